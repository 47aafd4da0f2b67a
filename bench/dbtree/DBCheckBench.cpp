// Checking a branch in TDBCheckHoloDBTree: a top-level node with 10,000 or
// 100,000 children on a SQLite file, checked with dboCheckChildren, so that
// one check action writes a check record for every child in one
// transaction. Beside it, in the same run, the floor a competent user of
// SQLite would write for the same rows: one prepared INSERT in a loop
// inside one transaction.
//
// The two sides of every figure run in paired rounds in alternating order
// (bench/PairedRounds.h); a figure is the median of the rounds' ratios.
// Ends by printing
//   figure: check_branch_100k_over_10k = <check of 100,000 children / of 10,000> (linear: 10)
//   figure: check_branch_100k_over_raw_sql = <check of 100,000 children / prepared INSERT loop>
//   figure: uncheck_branch_100k_over_10k = <UnCheckAll of 100,000 checked children / of 10,000> (linear: 10)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairedRounds.h"
#include "bench/SqliteBenchFile.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/DBCheckHoloDBTree.h"

using namespace holo;

using holo::bench::CheckSqlite;

namespace {

std::map<int, std::string> gFiles;  // children -> database file

// nodes: 1 at the top and its children 2..children+1; marks: empty.
void CreateDatabase(int children) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("holo-bench-dbcheck-" + std::to_string(getpid()) + "-" + std::to_string(children) + ".db"))
                               .string();
  gFiles[children] = file;
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  CheckSqlite(sqlite3_exec(db,
                           "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT);"
                           "CREATE TABLE marks (id INTEGER PRIMARY KEY, node_id INTEGER NOT NULL);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_stmt* st = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?, ?, ?)", -1, &st, nullptr), db);
  for (int id = 1; id <= children + 1; ++id) {
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_int(st, 2, id == 1 ? 0 : 1);
    sqlite3_bind_text(st, 3, id == 1 ? "branch" : "leaf", -1, SQLITE_STATIC);
    CheckSqlite(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  CheckSqlite(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void ClearMarks(const std::string& file) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  CheckSqlite(sqlite3_exec(db, "DELETE FROM marks;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// The tree over the file, loaded; the check of its branch is what is timed
// (Uncheck: the branch checked first, then UnCheckAll of its children timed).
double Branch(benchmark::State& state, int children, bool uncheck) {
  const std::string& file = gFiles[children];
  ClearMarks(file);
  TSqliteConnection connection;
  connection.SetDatabaseName(file);
  connection.Open();
  TSqliteDataSet nodes, marks;
  nodes.SetConnection(&connection);
  nodes.SetTableName("nodes");
  marks.SetConnection(&connection);
  marks.SetTableName("marks");
  TDataSource nodeSource, markSource;
  nodeSource.SetDataSet(&nodes);
  markSource.SetDataSet(&marks);
  nodes.Open();
  marks.Open();
  auto tree = std::make_unique<TDBCheckHoloDBTree>();
  tree->SetDBOptions(tree->GetDBOptions() + TDBHTOptions{dboCheckChildren});
  tree->SetKeyFieldName("id");
  tree->SetParentFieldName("parent_id");
  tree->SetViewFieldName("name");
  tree->SetResultFieldName("node_id");
  tree->SetCheckDataSource(&markSource);
  tree->SetDataSource(&nodeSource);
  if (uncheck) tree->SetCheckState(tree->GetFirst(), csChecked);
  const double seconds = holo::bench::Seconds([&] {
    if (uncheck) tree->UnCheckAll(tree->GetFirst(), true);
    else tree->SetCheckState(tree->GetFirst(), csChecked);
  });
  if (marks.RecordCount() != (uncheck ? 1 : children + 1)) state.SkipWithError("the marks are not what was asked");
  state.SetLabel(std::to_string(children) + " children");
  tree.reset();
  return seconds;
}

// The same rows written by hand: one prepared INSERT, one transaction.
double RawInsert(benchmark::State& state, int children) {
  const std::string& file = gFiles[children];
  ClearMarks(file);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  const double seconds = holo::bench::Seconds([&] {
    CheckSqlite(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO marks (node_id) VALUES (?)", -1, &st, nullptr), db);
    for (int id = 1; id <= children + 1; ++id) {
      sqlite3_bind_int(st, 1, id);
      CheckSqlite(sqlite3_step(st), db);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    CheckSqlite(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  });
  sqlite3_stmt* count = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "SELECT count(*) FROM marks", -1, &count, nullptr), db);
  CheckSqlite(sqlite3_step(count), db);
  if (sqlite3_column_int(count, 0) != children + 1) state.SkipWithError("the marks are not what was asked");
  sqlite3_finalize(count);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  using holo::bench::MedianRatio;
  using holo::bench::RegisterPairs;
  CreateDatabase(10'000);
  CreateDatabase(100'000);
  auto check = [](int children) { return [children](benchmark::State& s) { return Branch(s, children, false); }; };
  auto uncheck = [](int children) { return [children](benchmark::State& s) { return Branch(s, children, true); }; };
  RegisterPairs("CheckBranch100k", check(100'000), "CheckBranch10k", check(10'000), 5);
  RegisterPairs(
      "CheckBranch100k/sql", check(100'000), "RawInsert100k", [](benchmark::State& s) { return RawInsert(s, 100'000); },
      5);
  RegisterPairs("UncheckBranch100k", uncheck(100'000), "UncheckBranch10k", uncheck(10'000), 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [children, file] : gFiles) std::filesystem::remove(file);
  std::printf("figure: check_branch_100k_over_10k = %.2f\n", MedianRatio("CheckBranch100k", "CheckBranch10k"));
  std::printf("figure: check_branch_100k_over_raw_sql = %.2f\n", MedianRatio("CheckBranch100k/sql", "RawInsert100k"));
  std::printf("figure: uncheck_branch_100k_over_10k = %.2f\n", MedianRatio("UncheckBranch100k", "UncheckBranch10k"));
  return 0;
}
