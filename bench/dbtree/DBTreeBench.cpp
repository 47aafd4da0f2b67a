// Loading a 1,000,000-record SQLite table into THoloDBTree in parent
// structure, in path structure and flat, side by side in the same run with
// the dataset's own open and full walk (the floor every load stands on) and
// with building a QStandardItemModel tree from the same rows, the usual way
// a Qt program shows such a table.
//
// Every "first load" is what a user waits for: the dataset opened with the
// tree attached, until the tree is built; the floor is the dataset opened
// and walked once, reading the same columns. The passes are the tree's own
// part on an open dataset: a first pass into an empty tree, and a second
// pass with nothing changed. The Qt peer builds its model from the same open
// dataset, walking it once, which is what the first pass does too.
//
// Every figure compares two sides run in paired rounds in alternating order
// (bench/PairedRounds.h) and is the median of the rounds' ratios; opening
// is timed, closing and freeing are not, on either side.
//
// Ends by printing
//   figure: parent_load_over_walk = <first parent load / open and walk>
//   figure: path_load_over_walk = <first path load / open and walk>
//   figure: flat_load_over_walk = <first flat load / open and walk>
//   figure: reload_over_first_load = <second parent pass / first parent pass>
//   figure: qt_model_over_parent_load = <walk and model build / first parent pass>
//   figure: cursor_step_1m_over_10k = <tracked cursor step on 1,000,000 records / on 10,000>
//   figure: dbtree_memory_qt_over_ours = <heap bytes the Qt model holds / bytes the loaded tree holds>
// A tracked cursor step is the dataset's Next with the tree following it,
// then focusing the next node with the dataset following it (Locate).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <malloc.h>
#include <unistd.h>

#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

constexpr int RowCount = 1'000'000;

std::string gFile;

// Eight children per node, parents before their children, depth 7; the
// path field holds the ancestors' keys.
void CreateDatabase() {
  gFile = (std::filesystem::temp_directory_path() / ("holo-bench-dbtree-" + std::to_string(getpid()) + ".db")).string();
  std::filesystem::remove(gFile);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(gFile.c_str(), &db), db);
  CheckSqlite(sqlite3_exec(db,
                           "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT);"
                           "BEGIN",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_stmt* ins = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?1, ?2, ?3, ?4)", -1, &ins, nullptr), db);
  std::vector<std::string> paths(RowCount + 1);
  for (int id = 1; id <= RowCount; ++id) {
    const int parent = id / 8;
    if (parent != 0)
      paths[id] = paths[parent].empty() ? std::to_string(parent) : paths[parent] + "." + std::to_string(parent);
    const std::string name = "node " + std::to_string(id);
    sqlite3_bind_int(ins, 1, id);
    sqlite3_bind_int(ins, 2, parent);
    sqlite3_bind_text(ins, 3, paths[id].data(), static_cast<int>(paths[id].size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    CheckSqlite(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  // the same rows with bad input: every tenth record names a parent that
  // does not exist, so the pass makes 100,000 placeholders and sweeps them
  CheckSqlite(
      sqlite3_exec(db,
                   "CREATE TABLE orphans AS SELECT id, CASE WHEN id % 10 = 0 THEN id + 2000000 ELSE parent_id END "
                   "AS parent_id, path, name FROM nodes",
                   nullptr, nullptr, nullptr),
      db);
  CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

struct TSetup {
  TSqliteConnection connection;
  TSqliteDataSet data;
  TDataSource source;
  explicit TSetup(const char* table = "nodes") {
    connection.SetDatabaseName(gFile);
    connection.Open();
    data.SetConnection(&connection);
    data.SetTableName(table);
    source.SetDataSet(&data);
  }
};

std::unique_ptr<THoloDBTree> MakeTree(TDataSource& source, TDBHTOptions options) {
  auto tree = std::make_unique<THoloDBTree>();
  tree->SetDBOptions(options);
  tree->SetKeyFieldName("id");
  tree->SetParentFieldName("parent_id");
  tree->SetPathFieldName("path");
  tree->SetViewFieldName("name");
  tree->SetDataSource(&source);
  return tree;
}

// ---- one round of each side; every function returns the seconds of its timed part

double OpenAndWalk(benchmark::State&) {
  TSetup s;
  long long sum = 0;
  const double seconds = Seconds([&] {
    s.data.Open();
    TField* id = s.data.FieldByName("id");
    TField* parent = s.data.FieldByName("parent_id");
    TField* path = s.data.FieldByName("path");
    TField* name = s.data.FieldByName("name");
    for (s.data.First(); !s.data.Eof(); s.data.Next())
      sum += id->AsInteger() + parent->AsInteger() +
             static_cast<long long>(path->AsString().size() + name->AsString().size());
  });
  benchmark::DoNotOptimize(sum);
  s.data.Close();  // closing and freeing are outside, as for the loads
  return seconds;
}

double FirstLoad(benchmark::State& state, TDBHTOptions options) {
  TSetup s;
  auto tree = MakeTree(s.source, options);
  const double seconds = Seconds([&] { s.data.Open(); });  // the tree hears of it and loads
  if (tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  tree.reset();
  s.data.Close();
  return seconds;
}

const TDBHTOptions ParentOptions = DefaultDBOptions;
const TDBHTOptions PathOptions = (DefaultDBOptions - TDBHTOptions{dboParentStructure}) + TDBHTOptions{dboPathStructure};
const TDBHTOptions FlatOptions = (DefaultDBOptions - TDBHTOptions{dboAlwaysStructured}) + TDBHTOptions{dboListView};

// The tree's own passes on one open dataset, kept for all rounds.
struct TOpenTree {
  TSetup Setup;
  std::unique_ptr<THoloDBTree> Tree;
  explicit TOpenTree(const char* table = "nodes") : Setup(table) {
    Tree = MakeTree(Setup.source, ParentOptions);
    Setup.data.Open();
  }
};
TOpenTree& OpenTree() {
  static TOpenTree t;
  return t;
}

double ParentFirstPass(benchmark::State& state) {
  TOpenTree& t = OpenTree();
  t.Tree->Clear();
  t.Setup.data.First();
  const double seconds = Seconds([&] { t.Tree->RefreshNodes(); });
  if (t.Tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  return seconds;
}

// A first pass that starts on the last record walks the table backward:
// children before their parents, whose placeholders leave the top level one by one.
double ParentFirstPassFromLast(benchmark::State& state) {
  TOpenTree& t = OpenTree();
  t.Tree->Clear();
  t.Setup.data.Last();
  const double seconds = Seconds([&] { t.Tree->RefreshNodes(); });
  t.Setup.data.First();
  if (t.Tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  return seconds;
}

double ParentReload(benchmark::State& state) {
  TOpenTree& t = OpenTree();
  if (t.Tree->TotalCount() != static_cast<std::size_t>(RowCount)) t.Tree->RefreshNodes();
  const double seconds = Seconds([&] { t.Tree->RefreshNodes(); });
  if (t.Tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  return seconds;
}

// Not a figure: shows that sweeping many placeholders stays linear.
void BM_ParentFirstPassWithOrphans(benchmark::State& state) {
  TSetup s("orphans");
  auto tree = MakeTree(s.source, ParentOptions);
  s.data.Open();
  for (auto _ : state) {
    state.PauseTiming();
    tree->Clear();
    state.ResumeTiming();
    tree->RefreshNodes();
  }
  state.counters["nodes"] = static_cast<double>(tree->TotalCount());
  tree.reset();
}

// The way a competent Qt program builds such a model: the items made
// detached, each parent's children added with one appendRows, the top level
// added to the model last (one insertion for the model to report).
std::unique_ptr<QStandardItemModel> BuildQtModel(TDataSet& data) {
  auto model = std::make_unique<QStandardItemModel>();
  QHash<int, QStandardItem*> byKey;
  byKey.reserve(RowCount);
  QHash<QStandardItem*, QList<QStandardItem*>> children;
  QList<QStandardItem*> top;
  TField* id = data.FieldByName("id");
  TField* parent = data.FieldByName("parent_id");
  TField* name = data.FieldByName("name");
  for (data.First(); !data.Eof(); data.Next()) {
    auto* item = new QStandardItem(QString::fromStdString(name->AsString()));
    const int key = id->AsInteger();
    item->setData(key, Qt::UserRole);
    if (QStandardItem* owner = byKey.value(parent->AsInteger(), nullptr)) children[owner].append(item);
    else top.append(item);
    byKey.insert(key, item);
  }
  for (auto it = children.begin(); it != children.end(); ++it) it.key()->appendRows(it.value());
  model->invisibleRootItem()->appendRows(top);
  return model;
}

double QtStandardItemModel(benchmark::State& state) {
  TOpenTree& t = OpenTree();
  TDataSet& data = t.Setup.data;
  std::unique_ptr<QStandardItemModel> model;
  const double seconds = Seconds([&] { model = BuildQtModel(data); });
  data.First();
  if (model->rowCount() == 0) state.SkipWithError("no rows");
  model.reset();
  return seconds;
}

// ---- memory: heap bytes in use (the main arena and the mapped blocks)
// that a side still holds once built, per record. The dataset is open
// before either side starts, so its own rows count on neither side; what a
// side frees while building (the Qt side's helper hashes) counts neither.
// A round returns bytes per record in place of seconds, so the median
// ratio of the pair is the memory figure.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
TSetup& MemoryDataSet() {
  static TSetup s;
  if (!s.data.Active()) s.data.Open();
  return s;
}
double TreeBytesPerRecord(benchmark::State& state) {
  TSetup& s = MemoryDataSet();
  const std::size_t before = HeapInUse();
  auto tree = MakeTree(s.source, ParentOptions);
  if (tree->TotalCount() != static_cast<std::size_t>(RowCount)) tree->RefreshNodes();
  tree->FindNode(nullptr, RowCount / 2);  // the key index as FindNode keeps it between passes
  const std::size_t after = HeapInUse();
  if (tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  const double perRecord = static_cast<double>(after - before) / RowCount;
  state.counters["bytes_per_record"] = perRecord;
  tree.reset();
  s.data.First();
  return perRecord;
}
double QtModelBytesPerRecord(benchmark::State& state) {
  TSetup& s = MemoryDataSet();
  const std::size_t before = HeapInUse();
  std::unique_ptr<QStandardItemModel> model = BuildQtModel(s.data);
  const std::size_t after = HeapInUse();
  if (model->rowCount() == 0) state.SkipWithError("no rows");
  const double perRecord = static_cast<double>(after - before) / RowCount;
  state.counters["bytes_per_record"] = perRecord;
  model.reset();
  s.data.First();
  return perRecord;
}

// The first N records as one query, loaded in parent structure; a round
// moves the cursor and the focus, each CursorStepCount times.
constexpr int CursorStepCount = 2'000;
struct TStepTree {
  TSetup Setup;
  std::unique_ptr<THoloDBTree> Tree;
  explicit TStepTree(int n) {
    Setup.data.SetTableName("");
    Setup.data.SetSQL("SELECT id, parent_id, path, name FROM nodes WHERE id <= " + std::to_string(n));
    Setup.data.Open();
    Tree = MakeTree(Setup.source, DefaultDBOptions);
  }
};
double CursorSteps(benchmark::State& state, int n) {
  static std::map<int, std::unique_ptr<TStepTree>> trees;
  auto& slot = trees[n];
  if (!slot) slot = std::make_unique<TStepTree>(n);
  TDataSet& data = slot->Setup.data;
  THoloDBTree& tree = *slot->Tree;
  if (tree.TotalCount() != static_cast<std::size_t>(n)) state.SkipWithError("not loaded");
  auto step = [&] {
    data.Next();  // the tree follows
    PHoloNode next = tree.FocusedNode() ? tree.GetNext(tree.FocusedNode()) : nullptr;
    if (next == nullptr || data.Eof()) {
      data.First();
      return;
    }
    tree.SetFocusToNode(next);  // the dataset follows
  };
  for (int i = 0; i < 4; ++i) step();  // the indexes are built on first use
  const double seconds = Seconds([&] {
    for (int i = 0; i < CursorStepCount; ++i) step();
  });
  if (tree.CurID() != data.FieldByName("id")->AsInteger()) state.SkipWithError("out of step");
  return seconds;
}

}  // namespace

BENCHMARK(BM_ParentFirstPassWithOrphans)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  using holo::bench::MedianRatio;
  using holo::bench::RegisterPairs;
  CreateDatabase();
  RegisterPairs(
      "ParentFirstLoad", [](benchmark::State& s) { return FirstLoad(s, ParentOptions); }, "OpenAndWalk", OpenAndWalk);
  RegisterPairs(
      "PathFirstLoad", [](benchmark::State& s) { return FirstLoad(s, PathOptions); }, "OpenAndWalk/path", OpenAndWalk);
  RegisterPairs(
      "FlatFirstLoad", [](benchmark::State& s) { return FirstLoad(s, FlatOptions); }, "OpenAndWalk/flat", OpenAndWalk);
  RegisterPairs("ParentReload", ParentReload, "ParentFirstPass", ParentFirstPass);
  RegisterPairs("ParentFirstPassFromLast", ParentFirstPassFromLast, "ParentFirstPass/forward", ParentFirstPass, 5);
  RegisterPairs("QtStandardItemModel", QtStandardItemModel, "ParentFirstPass/qt", ParentFirstPass);
  RegisterPairs(
      "CursorSteps1m", [](benchmark::State& s) { return CursorSteps(s, 1'000'000); }, "CursorSteps10k",
      [](benchmark::State& s) { return CursorSteps(s, 10'000); });
  RegisterPairs("QtModelMemory", QtModelBytesPerRecord, "TreeMemory", TreeBytesPerRecord, 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(gFile);
  std::printf("figure: cursor_step_1m_over_10k = %.3f\n", MedianRatio("CursorSteps1m", "CursorSteps10k"));
  std::printf("figure: parent_load_over_walk = %.3f\n", MedianRatio("ParentFirstLoad", "OpenAndWalk"));
  std::printf("figure: path_load_over_walk = %.3f\n", MedianRatio("PathFirstLoad", "OpenAndWalk/path"));
  std::printf("figure: flat_load_over_walk = %.3f\n", MedianRatio("FlatFirstLoad", "OpenAndWalk/flat"));
  std::printf("figure: reload_over_first_load = %.3f\n", MedianRatio("ParentReload", "ParentFirstPass"));
  std::printf("detail: pass_from_last_record_over_from_first = %.3f\n",
              MedianRatio("ParentFirstPassFromLast", "ParentFirstPass/forward"));
  std::printf("figure: qt_model_over_parent_load = %.3f\n", MedianRatio("QtStandardItemModel", "ParentFirstPass/qt"));
  std::printf("figure: dbtree_memory_qt_over_ours = %.3f\n", MedianRatio("QtModelMemory", "TreeMemory"));
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::printf("detail: tree_bytes_per_record = %.1f, qt_model_bytes_per_record = %.1f\n",
              median(holo::bench::RoundSeconds()["TreeMemory"]), median(holo::bench::RoundSeconds()["QtModelMemory"]));
  return 0;
}
