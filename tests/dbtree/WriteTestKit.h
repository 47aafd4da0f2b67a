#pragma once
// Shared pieces of the writing suites: one table (id, parent_id, path,
// name, lvl) on either back end — the in-memory dataset or a real SQLite
// file read back through a second connection — with a database tree bound
// to it, a way to make chosen writes fail on both back ends, and helpers to
// edit, drop and compare.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <set>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/holotrees/DataObject.h"
#include "contracts/holotrees/EditLink.h"
#include "contracts/framework/ScopeGuard.h"
#include "tests/dbtree/DBTreeTestKit.h"

namespace holo::testing {

using TStoredRows = std::vector<std::vector<TFieldValue>>;

// One back end under the tree. Rows are {id, parent_id, path, name, lvl}.
class TWriteStore {
 public:
  virtual ~TWriteStore() = default;
  virtual TDataSet& DataSet() = 0;
  // What the back end holds (for SQLite: read through a connection of its own), by id.
  virtual TStoredRows Stored() = 0;
  virtual std::string Name() const = 0;
};

class TMemWriteStore : public TWriteStore {
 public:
  explicit TMemWriteStore(const TTableRows& rows)
      : FData(MakeMemDataSet(
            {{"id", ftAutoInc}, {"parent_id", ftInteger}, {"path", ftString}, {"name", ftString}, {"lvl", ftInteger}},
            rows)) {}
  TDataSet& DataSet() override { return *FData; }
  TStoredRows Stored() override {
    TStoredRows rows;
    for (int r = 0; r < FData->StoredRowCount(); ++r)
      rows.push_back({FData->StoredValue(r, "id"), FData->StoredValue(r, "parent_id"), FData->StoredValue(r, "path"),
                      FData->StoredValue(r, "name"), FData->StoredValue(r, "lvl")});
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].Integer() < b[0].Integer(); });
    return rows;
  }
  std::string Name() const override { return "Memory"; }

 private:
  std::unique_ptr<TMemDataSet> FData;
};

inline TStoredRows ReadSqliteFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  TStoredRows rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << file;
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<TFieldValue> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL: row.emplace_back(); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))); break;
        default: row.emplace_back(String(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

class TSqliteWriteStore : public TWriteStore {
 public:
  explicit TSqliteWriteStore(const TTableRows& rows, const std::string& extraSchema = "") {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "holo-dbwrite-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temp dir";
    FDir = pattern;
    FFile = FDir + "/tree.db";
    FConnection.SetDatabaseName(FFile);
    FConnection.Open();
    FConnection.ExecSQL(
        "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT, lvl INTEGER);" +
        extraSchema);
    for (const auto& row : rows) {
      std::vector<TFieldValue> params = row;
      params.resize(5);
      FConnection.ExecSQL("INSERT INTO nodes VALUES (?1, ?2, ?3, ?4, ?5)", params);
    }
    FData.SetConnection(&FConnection);
    FData.SetTableName("nodes");
    FData.Open();
  }
  ~TSqliteWriteStore() override {
    FData.Close();
    FConnection.Close();
    std::filesystem::remove_all(FDir);
  }
  TDataSet& DataSet() override { return FData; }
  TStoredRows Stored() override {
    return ReadSqliteFile(FFile, "SELECT id, parent_id, path, name, lvl FROM nodes ORDER BY id");
  }
  std::string Name() const override { return "Sqlite"; }
  TSqliteConnection& Connection() { return FConnection; }
  const std::string& File() const { return FFile; }

 private:
  std::string FDir, FFile;
  TSqliteConnection FConnection;
  TSqliteDataSet FData;
};

// Rows as text, one line each ("id|parent|path|name|lvl", null as "-"), for
// readable differences.
inline std::string RowsText(const TStoredRows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + (row[i].IsNull() ? "-" : row[i].ToString());
    out += "\n";
  }
  return out;
}

struct TStoreKind {
  std::string Name;
  std::function<std::unique_ptr<TWriteStore>(const TTableRows&)> Make;
};

inline std::vector<TStoreKind> WriteStores() {
  return {{"Memory", [](const TTableRows& r) { return std::unique_ptr<TWriteStore>(new TMemWriteStore(r)); }},
          {"Sqlite", [](const TTableRows& r) { return std::unique_ptr<TWriteStore>(new TSqliteWriteStore(r)); }}};
}

// A tree over a write store, and writes that fail on request on both back
// ends: a post or delete of a record whose key is in FailKeys raises.
class WriteFixture : public ::testing::TestWithParam<TStoreKind> {
 protected:
  void Load(const TTableRows& rows, TDBHTOptions options = DefaultDBOptions) {
    tree.reset();
    source.reset();
    store = GetParam().Make(rows);
    Bind(options);
  }
  void Bind(TDBHTOptions options) {
    TDataSet& ds = store->DataSet();
    ds.BeforePost = [this](TDataSet* d) { FailIfAsked(d, "post"); };
    ds.BeforeDelete = [this](TDataSet* d) { FailIfAsked(d, "delete"); };
    source = std::make_unique<TDataSource>();
    source->SetDataSet(&ds);
    tree = std::make_unique<TTestDBTree>();
    tree->SetClientSize(400, 4000);
    tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() +
                                            THTSelectionOptions{soMultiSelect});
    tree->SetDBOptions(options);
    tree->SetKeyFieldName("id");
    tree->SetParentFieldName("parent_id");
    tree->SetPathFieldName("path");
    tree->SetLevelFieldName("lvl");
    tree->SetViewFieldName("name");
    tree->SetDataSource(source.get());
    tree->ExpandAll();
  }
  void FailIfAsked(TDataSet* d, const char* what) {
    if (FailKeys.count(d->FieldByName("id")->AsInteger()))
      throw EDatabaseError(std::string("refused to ") + what + " record " + d->FieldByName("id")->AsString());
  }
  void TearDown() override {
    if (tree) ExpectConsistent(*tree);
    tree.reset();
    source.reset();
    store.reset();
  }

  PHoloNode Node(int key) {
    PHoloNode n = tree->FindNode(nullptr, key);
    EXPECT_NE(n, nullptr) << "no node " << key;
    return n;
  }
  TDataSet& Data() { return store->DataSet(); }
  // Opens the editor on the node's main column, types Text, and accepts.
  bool TypeAndAccept(PHoloNode node, const String& text) {
    if (!tree->EditNode(node, tree->Header().MainColumn())) return false;
    auto* link = dynamic_cast<THeadlessEditLink*>(tree->EditLink());
    EXPECT_NE(link, nullptr);
    if (link == nullptr) return false;
    link->SetText(text);
    return tree->EndEditNode();
  }
  // Drags the nodes with the keys as the user does (they are selected, the
  // drag starts, the mouse is released over the target) and drops them on
  // the node with TargetKey (0: below the last row). Returns the effect the
  // drop reported to OnDragDrop; -1 when no drop happened (the drag-over
  // rule refused). Counts the drops in Dropped.
  int Drop(const std::vector<int>& keys, int targetKey) {
    tree->ClearSelection();
    for (int k : keys) tree->SetSelected(Node(k), true);
    TPoint pt{5, tree->ClientHeight() - 2};
    if (targetKey != 0) {
      PHoloNode target = Node(targetKey);
      tree->ScrollIntoView(target);
      const TRect r = tree->GetDisplayRect(target, NoColumn, false);
      pt = TPoint{r.Left + 5, (r.Top + r.Bottom) / 2};
    }
    int effect = -1;
    tree->OnDragDrop = [&](TBaseHoloTree*, TObject*, THTDataObject*, const std::vector<String>&, TShiftState, TPoint,
                           int& e, TDropMode) {
      ++Dropped;
      effect = e;
    };
    TScopeGuard unhook([this] { tree->OnDragDrop = nullptr; });
    EXPECT_EQ(tree->BeginDrag(), -1);  // headless: followed through the mouse
    tree->MouseUp(mbLeft, {}, pt.X, pt.Y);
    EXPECT_FALSE(tree->IsDragging());
    return effect;
  }

  std::unique_ptr<TWriteStore> store;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<TTestDBTree> tree;
  std::set<int> FailKeys;
  int Dropped = 0;
};

inline std::string StoreName(const ::testing::TestParamInfo<TStoreKind>& info) { return info.param.Name; }

}  // namespace holo::testing
