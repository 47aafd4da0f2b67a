// One record changed from outside the tree, on a tree of 1,000,000 records
// against one of 10,000 (SQLite files, parent structure, every default
// tracking option on, so the tree follows the cursor too):
//
//  - a posted rename: Locate a record, Edit, a new name, Post, with the tree
//    following; the node shows the new name;
//  - a record inserted and one deleted: Append a new leaf under a record,
//    Post, then Delete it; the tree has its node in between and none after.
//
// A round does a fixed number of operations at records spread over the
// table; the two sizes run in paired rounds in alternating order and the
// figure is the median of the rounds' ratios. Work that grows with the
// table (a load pass per change) shows as a ratio far above 1.
//
// Ends by printing
//   figure: record_edit_1m_over_10k = <rename on 1,000,000 records / on 10,000>
//   figure: record_insert_delete_1m_over_10k = <insert and delete on 1,000,000 / on 10,000>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/PairedRounds.h"
#include "bench/SqliteBenchFile.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"

using namespace holo;
using holo::bench::Seconds;

using holo::bench::CheckSqlite;

namespace {

constexpr int OperationsPerRound = 40;  // per round

std::filesystem::path gDir;

// Eight children per node, parents before their children.
std::string MakeFile(int rows) {
  const std::string file = (gDir / ("nodes-" + std::to_string(rows) + ".db")).string();
  holo::bench::WriteNodesTable(file, rows);
  return file;
}

// An open table with a loaded tree, made once per size (outside every timed part).
struct TLoaded {
  int Rows;
  TSqliteConnection Connection;
  TSqliteDataSet Data;
  TDataSource Source;
  THoloDBTree Tree;
  int NextKey;
  int Round = 0;
  explicit TLoaded(int rows) : Rows(rows), NextKey(rows + 1) {
    Connection.SetDatabaseName(MakeFile(rows));
    Connection.Open();
    Data.SetConnection(&Connection);
    Data.SetTableName("nodes");
    Source.SetDataSet(&Data);
    Tree.SetKeyFieldName("id");
    Tree.SetParentFieldName("parent_id");
    Tree.SetViewFieldName("name");
    Tree.SetDataSource(&Source);
    Data.Open();
  }
  // records spread over the table, another spread each round
  int Key(int op) const {
    const long long step = Rows / OperationsPerRound;
    return static_cast<int>(1 + (op * step + Round * 7919LL) % Rows);
  }
};

TLoaded& Loaded(int rows) {
  static std::unique_ptr<TLoaded> small, large;
  std::unique_ptr<TLoaded>& slot = rows == 10'000 ? small : large;
  if (!slot) slot = std::make_unique<TLoaded>(rows);
  return *slot;
}

double Rename(benchmark::State& state, int rows) {
  TLoaded& t = Loaded(rows);
  if (t.Tree.TotalCount() != static_cast<std::size_t>(rows)) state.SkipWithError("not loaded");
  const std::string name = "renamed " + std::to_string(++t.Round);
  TField* nameField = t.Data.FieldByName("name");
  const double s = Seconds([&] {
    for (int op = 0; op < OperationsPerRound; ++op) {
      t.Data.Locate("id", TFieldValue(t.Key(op)));
      t.Data.Edit();
      nameField->SetAsString(name);
      t.Data.Post();
    }
  });
  PHoloNode node = t.Tree.FindNode(nullptr, t.Key(OperationsPerRound - 1));
  if (node == nullptr || WideToUTF8(t.Tree.GetNodeText(node)) != name)
    state.SkipWithError("the node shows another name");
  if (t.Tree.FocusedNode() != node) state.SkipWithError("the tree did not follow the cursor");
  return s;
}

double InsertDelete(benchmark::State& state, int rows) {
  TLoaded& t = Loaded(rows);
  ++t.Round;
  TField* idField = t.Data.FieldByName("id");
  TField* parentField = t.Data.FieldByName("parent_id");
  TField* nameField = t.Data.FieldByName("name");
  bool shown = true;
  const double s = Seconds([&] {
    for (int op = 0; op < OperationsPerRound; ++op) {
      const int key = t.NextKey++;
      t.Data.Append();
      idField->SetAsInteger(key);
      parentField->SetAsInteger(t.Key(op));
      nameField->SetAsString("added");
      t.Data.Post();
      shown = shown && t.Tree.FindNode(nullptr, key) != nullptr;
      t.Data.Delete();  // the cursor stands on the new record
    }
  });
  if (!shown) state.SkipWithError("an inserted record got no node");
  if (t.Tree.TotalCount() != static_cast<std::size_t>(rows)) state.SkipWithError("a deleted record kept its node");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  gDir = std::filesystem::temp_directory_path() / ("holo-bench-dbchange-" + std::to_string(getpid()));
  std::filesystem::create_directories(gDir);
  using holo::bench::MedianRatio;
  using holo::bench::RegisterPairs;
  RegisterPairs(
      "RecordEdit1m", [](benchmark::State& s) { return Rename(s, 1'000'000); }, "RecordEdit10k",
      [](benchmark::State& s) { return Rename(s, 10'000); });
  RegisterPairs(
      "RecordInsertDelete1m", [](benchmark::State& s) { return InsertDelete(s, 1'000'000); }, "RecordInsertDelete10k",
      [](benchmark::State& s) { return InsertDelete(s, 10'000); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gDir);
  std::printf("figure: record_edit_1m_over_10k = %.3f\n", MedianRatio("RecordEdit1m", "RecordEdit10k"));
  std::printf("figure: record_insert_delete_1m_over_10k = %.3f\n",
              MedianRatio("RecordInsertDelete1m", "RecordInsertDelete10k"));
  return 0;
}
