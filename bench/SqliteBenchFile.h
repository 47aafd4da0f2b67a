#pragma once
// The SQLite files the database benchmarks read: a failed call in a
// benchmark's setup ends the program with SQLite's message (there is no
// one to report to), and the usual table of nodes, eight children per
// node with parents before their children.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace holo::bench {

inline void CheckSqlite(int Rc, sqlite3* Db) {
  if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(1);
  }
}

// Writes File with the table nodes (id INTEGER PRIMARY KEY, parent_id
// INTEGER, name TEXT): ids 1 to Rows, parent id / 8, name "node <id>".
inline void WriteNodesTable(const std::string& File, int Rows) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(File.c_str(), &db), db);
  CheckSqlite(sqlite3_exec(db, "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT); BEGIN",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_stmt* ins = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?1, ?2, ?3)", -1, &ins, nullptr), db);
  for (int id = 1; id <= Rows; ++id) {
    const std::string name = "node " + std::to_string(id);
    sqlite3_bind_int(ins, 1, id);
    sqlite3_bind_int(ins, 2, id / 8);
    sqlite3_bind_text(ins, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    CheckSqlite(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

}  // namespace holo::bench
