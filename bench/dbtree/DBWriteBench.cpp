// The database tree's writes of many records on a SQLite file, side by side
// in the same run with what a competent programmer writes by hand:
//
//  - moving a branch of 100,000 records in path structure (a drop: every
//    record of the branch gets parent key, path and level) against a loop of
//    one prepared UPDATE per row in one transaction, writing the same values;
//  - deleting 100,000 selected nodes with their records (DeleteSelection)
//    against a loop of one prepared DELETE per row in one transaction;
//  - deleting the first 100,000 of 1,000,000 top-level nodes against the
//    first 10,000 of 100,000 (linear work gives 10).
//
// Every round starts from a fresh copy of a prepared file; opening the file
// and loading the tree are outside the timed part, the commit is inside.
// The two sides of a figure run in paired rounds, in alternating order
// (A B, B A, A B ...); the figure is the median of the rounds' ratios.
//
// Ends by printing
//   figure: branch_move_100k_over_raw_sql = <tree drop / UPDATE loop>
//   figure: delete_selection_100k_over_raw_sql = <DeleteSelection / DELETE loop>
//   figure: delete_front_100k_over_10k = <first 100,000 of 1,000,000 / first 10,000 of 100,000>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairedRounds.h"
#include "bench/SqliteBenchFile.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"

using namespace holo;
using holo::bench::Seconds;

using holo::bench::CheckSqlite;

namespace {

constexpr int kRounds = 5;
constexpr int kBranch = 100'000;       // records in the moved branch
constexpr int kBranchChildren = 100;   // children of the branch's top record
constexpr int kOtherRecords = 10'000;  // records outside the branch
constexpr int kSelectParents = 1'000;  // parents of the selected children
constexpr int kSelectChildren = 100;   // selected children per parent

std::filesystem::path gDir;

struct TRow {
  int Id, Parent;
  std::string Path;
  int Level;
};

// Writes the rows into a new file with the table the tree reads.
std::string MakeFile(const std::string& name, const std::vector<TRow>& rows) {
  const std::string file = (gDir / name).string();
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  CheckSqlite(
      sqlite3_exec(
          db,
          "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT, lvl INTEGER); BEGIN",
          nullptr, nullptr, nullptr),
      db);
  sqlite3_stmt* ins = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?1, ?2, ?3, ?4, ?5)", -1, &ins, nullptr), db);
  for (const TRow& r : rows) {
    const std::string text = "node " + std::to_string(r.Id);
    sqlite3_bind_int(ins, 1, r.Id);
    sqlite3_bind_int(ins, 2, r.Parent);
    sqlite3_bind_text(ins, 3, r.Path.data(), static_cast<int>(r.Path.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 5, r.Level);
    CheckSqlite(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return file;
}

// A working copy of a prepared file for one round.
std::string FreshCopy(const std::string& file) {
  const std::string work = file + ".work";
  std::filesystem::remove(work);
  std::filesystem::remove(work + "-journal");
  std::filesystem::copy_file(file, work);
  return work;
}

// The branch to move: record 1 at the top level with kBranchChildren
// children, the other records of the branch spread over them as
// grandchildren; record kBranch + 1 is the drop target at the top level,
// followed by other top-level records.
std::vector<TRow> gMoveRows;
std::string gMoveFile;
std::vector<TRow> gSelectRows;
std::string gSelectFile;
std::string gFront1m, gFront100k;

void PrepareFiles() {
  gMoveRows.push_back({1, 0, "", 0});
  for (int c = 0; c < kBranchChildren; ++c) gMoveRows.push_back({2 + c, 1, "1", 1});
  for (int id = 2 + kBranchChildren; id <= kBranch; ++id) {
    const int parent = 2 + (id % kBranchChildren);
    gMoveRows.push_back({id, parent, "1." + std::to_string(parent), 2});
  }
  for (int id = kBranch + 1; id <= kBranch + kOtherRecords; ++id) gMoveRows.push_back({id, 0, "", 0});
  gMoveFile = MakeFile("move.db", gMoveRows);

  int id = 1;
  for (int p = 0; p < kSelectParents; ++p) {
    const int parent = id++;
    gSelectRows.push_back({parent, 0, "", 0});
    for (int c = 0; c < kSelectChildren; ++c) gSelectRows.push_back({id++, parent, std::to_string(parent), 1});
  }
  gSelectFile = MakeFile("select.db", gSelectRows);

  auto flat = [](int n) {
    std::vector<TRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) rows.push_back({i, 0, "", 0});
    return rows;
  };
  gFront1m = MakeFile("front1m.db", flat(1'000'000));
  gFront100k = MakeFile("front100k.db", flat(100'000));
}

// A tree over one working file, loaded and fully expanded.
struct TTreeOnFile {
  TSqliteConnection Connection;
  TSqliteDataSet Data;
  TDataSource Source;
  THoloDBTree Tree;

  TTreeOnFile(const std::string& file, TDBHTOptions options) {
    Connection.SetDatabaseName(file);
    Connection.Open();
    Data.SetConnection(&Connection);
    Data.SetTableName("nodes");
    Source.SetDataSet(&Data);
    Tree.SetClientSize(400, 600);
    Tree.TreeOptions().SetSelectionOptions(Tree.TreeOptions().SelectionOptions() + THTSelectionOptions{soMultiSelect});
    Tree.SetDBOptions(options);
    Tree.SetKeyFieldName("id");
    Tree.SetParentFieldName("parent_id");
    Tree.SetPathFieldName("path");
    Tree.SetLevelFieldName("lvl");
    Tree.SetViewFieldName("name");
    Tree.SetDataSource(&Source);
    Data.Open();
  }
  ~TTreeOnFile() { Tree.SetDataSource(nullptr); }
};

int CountRows(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
  CheckSqlite(sqlite3_step(s), db);
  const int n = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return n;
}

int CountRows(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  const int n = CountRows(db, sql);
  sqlite3_close(db);
  return n;
}

// ---- the sides

const TDBHTOptions kPathOptions = DefaultDBOptions - TDBHTOptions{dboParentStructure} + TDBHTOptions{dboPathStructure};

double TreeBranchMove(benchmark::State& state) {
  const std::string file = FreshCopy(gMoveFile);
  auto t = std::make_unique<TTreeOnFile>(file, kPathOptions);
  THoloDBTree& tree = t->Tree;
  PHoloNode branch = tree.FindNode(nullptr, 1);
  PHoloNode target = tree.FindNode(nullptr, kBranch + 1);
  tree.ClearSelection();
  tree.SetFocusedNode(branch);
  tree.SetSelected(branch, true);
  tree.ScrollIntoView(target);
  const TRect r = tree.GetDisplayRect(target, NoColumn, false);
  const double s = Seconds([&] {
    tree.BeginDrag();
    tree.MouseUp(mbLeft, {}, r.Left + 5, (r.Top + r.Bottom) / 2);
  });
  if (tree.NodeParent(branch) != target) state.SkipWithError("the branch did not move");
  t.reset();
  if (CountRows(file, "SELECT count(*) FROM nodes WHERE path LIKE '100001.1%'") != kBranch - 1)
    state.SkipWithError("the file does not hold the moved branch");
  return s;
}

double RawBranchMove(benchmark::State& state) {
  const std::string file = FreshCopy(gMoveFile);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  const int target = kBranch + 1;
  const double s = Seconds([&] {
    CheckSqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* up = nullptr;
    CheckSqlite(
        sqlite3_prepare_v2(db, "UPDATE nodes SET parent_id = ?1, path = ?2, lvl = ?3 WHERE id = ?4", -1, &up, nullptr),
        db);
    // in key order, the order of the table; each row's new values follow
    // from its old ones
    const std::string top = std::to_string(target);
    for (int i = 0; i < kBranch; ++i) {
      const TRow& row = gMoveRows[static_cast<std::size_t>(i)];
      const int parent = row.Id == 1 ? target : row.Parent;
      const std::string path = row.Path.empty() ? top : top + "." + row.Path;
      sqlite3_bind_int(up, 1, parent);
      sqlite3_bind_text(up, 2, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(up, 3, row.Level + 1);
      sqlite3_bind_int(up, 4, row.Id);
      CheckSqlite(sqlite3_step(up), db);
      sqlite3_reset(up);
    }
    sqlite3_finalize(up);
    CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  });
  if (CountRows(db, "SELECT count(*) FROM nodes WHERE path LIKE '100001.1%'") != kBranch - 1)
    state.SkipWithError("the branch was not rewritten");
  sqlite3_close(db);
  return s;
}

double TreeDeleteSelection(benchmark::State& state) {
  const std::string file = FreshCopy(gSelectFile);
  auto t = std::make_unique<TTreeOnFile>(file, DefaultDBOptions);
  THoloDBTree& tree = t->Tree;
  tree.ClearSelection();
  PHoloNode first = nullptr;
  for (PHoloNode p = tree.GetFirstChild(nullptr); p != nullptr; p = tree.GetNextSibling(p))
    for (PHoloNode c = tree.GetFirstChild(p); c != nullptr; c = tree.GetNextSibling(c)) {
      if (first == nullptr) first = c;
      tree.SetSelected(c, true);
    }
  tree.SetFocusedNode(first);
  if (tree.SelectedCount() != static_cast<std::size_t>(kSelectParents * kSelectChildren))
    state.SkipWithError("not every child selected");
  const double s = Seconds([&] { tree.DeleteSelection(); });
  if (tree.TotalCount() != static_cast<std::size_t>(kSelectParents)) state.SkipWithError("nodes left");
  t.reset();
  if (CountRows(file, "SELECT count(*) FROM nodes") != kSelectParents) state.SkipWithError("records left");
  return s;
}

double RawDeleteSelection(benchmark::State& state) {
  const std::string file = FreshCopy(gSelectFile);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(file.c_str(), &db), db);
  const double s = Seconds([&] {
    CheckSqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* del = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, "DELETE FROM nodes WHERE id = ?1", -1, &del, nullptr), db);
    for (const TRow& row : gSelectRows) {
      if (row.Parent == 0) continue;
      sqlite3_bind_int(del, 1, row.Id);
      CheckSqlite(sqlite3_step(del), db);
      sqlite3_reset(del);
    }
    sqlite3_finalize(del);
    CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  });
  if (CountRows(db, "SELECT count(*) FROM nodes") != kSelectParents) state.SkipWithError("records left");
  sqlite3_close(db);
  return s;
}

double TreeDeleteFront(benchmark::State& state, const std::string& prepared, int total, int deleted) {
  const std::string file = FreshCopy(prepared);
  auto t = std::make_unique<TTreeOnFile>(file, DefaultDBOptions);
  THoloDBTree& tree = t->Tree;
  tree.ClearSelection();
  PHoloNode n = tree.GetFirstChild(nullptr);
  for (int i = 0; i < deleted && n != nullptr; ++i, n = tree.GetNextSibling(n)) tree.SetSelected(n, true);
  tree.SetFocusedNode(tree.GetFirstChild(nullptr));
  const double s = Seconds([&] { tree.DeleteSelection(); });
  if (tree.TotalCount() != static_cast<std::size_t>(total - deleted)) state.SkipWithError("wrong node count");
  if (tree.FocusedNode() == nullptr || tree.GetDBData(tree.FocusedNode())->ID != deleted + 1)
    state.SkipWithError("the focus is not on the first node left");
  t.reset();
  if (CountRows(file, "SELECT count(*) FROM nodes") != total - deleted) state.SkipWithError("wrong record count");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  using holo::bench::MedianRatio;
  auto RegisterPairs = [](const std::string& A, holo::bench::TRoundFunction RunA, const std::string& B,
                          holo::bench::TRoundFunction RunB) {
    holo::bench::RegisterPairs(A, std::move(RunA), B, std::move(RunB), kRounds);
  };
  gDir = std::filesystem::temp_directory_path() / ("holo-bench-dbwrite-" + std::to_string(getpid()));
  std::filesystem::create_directories(gDir);
  PrepareFiles();
  RegisterPairs("TreeBranchMove", TreeBranchMove, "RawBranchMove", RawBranchMove);
  RegisterPairs("TreeDeleteSelection", TreeDeleteSelection, "RawDeleteSelection", RawDeleteSelection);
  RegisterPairs(
      "TreeDeleteFront100kOf1m", [](benchmark::State& s) { return TreeDeleteFront(s, gFront1m, 1'000'000, 100'000); },
      "TreeDeleteFront10kOf100k", [](benchmark::State& s) { return TreeDeleteFront(s, gFront100k, 100'000, 10'000); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gDir);
  std::printf("figure: branch_move_100k_over_raw_sql = %.3f\n", MedianRatio("TreeBranchMove", "RawBranchMove"));
  std::printf("figure: delete_selection_100k_over_raw_sql = %.3f\n",
              MedianRatio("TreeDeleteSelection", "RawDeleteSelection"));
  std::printf("figure: delete_front_100k_over_10k = %.3f\n",
              MedianRatio("TreeDeleteFront100kOf1m", "TreeDeleteFront10kOf100k"));
  return 0;
}
