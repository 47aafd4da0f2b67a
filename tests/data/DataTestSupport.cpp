#include "tests/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace holo::testing {

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "holo-data-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::vector<std::vector<TFieldValue>> ReadFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(msg);
  }
  std::vector<std::vector<TFieldValue>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<TFieldValue> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL: row.emplace_back(); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt, i)); break;
        default:
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

namespace {

class TMemBackEnd : public TBackEnd {
 public:
  explicit TMemBackEnd(const TTableRows& rows)
      : FData(MakeMemDataSet({{"id", ftAutoInc}, {"parent_id", ftInteger}, {"name", ftString}}, rows)) {}
  TDataSet& DataSet() override { return *FData; }
  std::vector<std::vector<TFieldValue>> Stored() override {
    std::vector<std::vector<TFieldValue>> rows;
    for (int r = 0; r < FData->StoredRowCount(); ++r)
      rows.push_back({FData->StoredValue(r, "id"), FData->StoredValue(r, "parent_id"), FData->StoredValue(r, "name")});
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a[0].Integer() < b[0].Integer(); });
    return rows;
  }
  void AddColumn(const std::string& name) override { FData->AddField(name, ftInteger); }

 private:
  std::unique_ptr<TMemDataSet> FData;
};

class TSqliteBackEnd : public TBackEnd {
 public:
  explicit TSqliteBackEnd(const TTableRows& rows) : FFile(FDir.File("nodes.db")) {
    FConnection.SetDatabaseName(FFile);
    FConnection.Open();
    FConnection.ExecSQL("CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT)");
    for (const auto& row : rows) {
      std::vector<TFieldValue> params = row;
      params.resize(3);
      FConnection.ExecSQL("INSERT INTO nodes (id, parent_id, name) VALUES (?1, ?2, ?3)", params);
    }
    FData.SetConnection(&FConnection);
    FData.SetTableName("nodes");
    FData.Open();
  }
  TDataSet& DataSet() override { return FData; }
  std::vector<std::vector<TFieldValue>> Stored() override {
    return ReadFile(FFile, "SELECT id, parent_id, name FROM nodes ORDER BY id");
  }
  void AddColumn(const std::string& name) override {
    FConnection.ExecSQL("ALTER TABLE nodes ADD COLUMN " + QuoteIdentifier(name) + " INTEGER");
    FData.Refresh();
  }

 private:
  TTempDir FDir;
  std::string FFile;
  TSqliteConnection FConnection;
  TSqliteDataSet FData;
};

}  // namespace

std::vector<TBackEndKind> BackEnds() {
  return {
      {"Memory", [](const TTableRows& rows) { return std::unique_ptr<TBackEnd>(new TMemBackEnd(rows)); }},
      {"Sqlite", [](const TTableRows& rows) { return std::unique_ptr<TBackEnd>(new TSqliteBackEnd(rows)); }},
  };
}

}  // namespace holo::testing
