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
// Ends by printing
//   figure: parent_load_over_walk = <first parent load / open and walk>
//   figure: path_load_over_walk = <first path load / open and walk>
//   figure: flat_load_over_walk = <first flat load / open and walk>
//   figure: reload_over_first_load = <second parent pass / first parent pass>
//   figure: qt_model_over_parent_load = <walk and model build / first parent pass>
//   figure: cursor_step_1m_over_10k = <tracked cursor step on 1,000,000 records / on 10,000>
// A tracked cursor step is the dataset's Next with the tree following it,
// then focusing the next node with the dataset following it (Locate).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"

using namespace holo;

namespace {

constexpr int RowCount = 1'000'000;

std::string gFile;
std::map<std::string, double> gSeconds;  // mean seconds per benchmark

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Eight children per node, parents before their children, depth 7; the
// path field holds the ancestors' keys.
void CreateDatabase() {
  gFile = (std::filesystem::temp_directory_path() / ("holo-bench-dbtree-" + std::to_string(getpid()) + ".db")).string();
  std::filesystem::remove(gFile);
  sqlite3* db = nullptr;
  Check(sqlite3_open(gFile.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?1, ?2, ?3, ?4)", -1, &ins, nullptr), db);
  std::vector<std::string> paths(RowCount + 1);
  for (int id = 1; id <= RowCount; ++id) {
    const int parent = id / 8;
    if (parent != 0) paths[id] = paths[parent].empty() ? std::to_string(parent) : paths[parent] + "." + std::to_string(parent);
    const std::string name = "node " + std::to_string(id);
    sqlite3_bind_int(ins, 1, id);
    sqlite3_bind_int(ins, 2, parent);
    sqlite3_bind_text(ins, 3, paths[id].data(), static_cast<int>(paths[id].size()), SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  // the same rows with bad input: every tenth record names a parent that
  // does not exist, so the pass makes 100,000 placeholders and sweeps them
  Check(sqlite3_exec(db,
                     "CREATE TABLE orphans AS SELECT id, CASE WHEN id % 10 = 0 THEN id + 2000000 ELSE parent_id END "
                     "AS parent_id, path, name FROM nodes",
                     nullptr, nullptr, nullptr),
        db);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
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

void BM_OpenAndWalk(benchmark::State& state) {
  TSetup s;
  long long sum = 0;
  for (auto _ : state) {
    s.data.Open();
    TField* id = s.data.FieldByName("id");
    TField* parent = s.data.FieldByName("parent_id");
    TField* path = s.data.FieldByName("path");
    TField* name = s.data.FieldByName("name");
    for (s.data.First(); !s.data.Eof(); s.data.Next())
      sum += id->AsInteger() + parent->AsInteger() + static_cast<long long>(path->AsString().size() + name->AsString().size());
    state.PauseTiming();
    s.data.Close();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
}

void FirstLoad(benchmark::State& state, TDBHTOptions options) {
  TSetup s;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = MakeTree(s.source, options);
    state.ResumeTiming();
    s.data.Open();  // the tree hears of it and loads
    state.PauseTiming();
    if (tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
    tree.reset();
    s.data.Close();
    state.ResumeTiming();
  }
}

const TDBHTOptions ParentOptions = DefaultDBOptions;
const TDBHTOptions PathOptions = (DefaultDBOptions - TDBHTOptions{dboParentStructure}) + TDBHTOptions{dboPathStructure};
const TDBHTOptions FlatOptions = (DefaultDBOptions - TDBHTOptions{dboAlwaysStructured}) + TDBHTOptions{dboListView};

void BM_ParentFirstLoad(benchmark::State& state) { FirstLoad(state, ParentOptions); }
void BM_PathFirstLoad(benchmark::State& state) { FirstLoad(state, PathOptions); }
void BM_FlatFirstLoad(benchmark::State& state) { FirstLoad(state, FlatOptions); }

// First parent passes into an emptied tree over an open dataset; the number
// of nodes the last pass made.
std::size_t ParentFirstPasses(benchmark::State& state, TSetup& s) {
  auto tree = MakeTree(s.source, ParentOptions);
  s.data.Open();
  for (auto _ : state) {
    state.PauseTiming();
    tree->Clear();
    state.ResumeTiming();
    tree->RefreshNodes();
  }
  return tree->TotalCount();
}

void BM_ParentFirstPass(benchmark::State& state) {
  TSetup s;
  if (ParentFirstPasses(state, s) != static_cast<std::size_t>(RowCount))
    state.SkipWithError("not every record got a node");
}

// Not a figure: shows that sweeping many placeholders stays linear.
void BM_ParentFirstPassWithOrphans(benchmark::State& state) {
  TSetup s("orphans");
  state.counters["nodes"] = static_cast<double>(ParentFirstPasses(state, s));
}


void BM_ParentReload(benchmark::State& state) {
  TSetup s;
  auto tree = MakeTree(s.source, ParentOptions);
  s.data.Open();
  for (auto _ : state) tree->RefreshNodes();
  if (tree->TotalCount() != static_cast<std::size_t>(RowCount)) state.SkipWithError("not every record got a node");
  tree.reset();
}

void BM_QtStandardItemModel(benchmark::State& state) {
  TSetup s;
  s.data.Open();
  for (auto _ : state) {
    auto model = std::make_unique<QStandardItemModel>();
    QHash<int, QStandardItem*> byKey;
    byKey.reserve(RowCount);
    TField* id = s.data.FieldByName("id");
    TField* parent = s.data.FieldByName("parent_id");
    TField* name = s.data.FieldByName("name");
    QStandardItem* root = model->invisibleRootItem();
    for (s.data.First(); !s.data.Eof(); s.data.Next()) {
      auto* item = new QStandardItem(QString::fromStdString(name->AsString()));
      const int key = id->AsInteger();
      item->setData(key, Qt::UserRole);
      QStandardItem* owner = byKey.value(parent->AsInteger(), root);
      owner->appendRow(item);
      byKey.insert(key, item);
    }
    state.PauseTiming();
    if (model->rowCount() == 0) state.SkipWithError("no rows");
    model.reset();
    state.ResumeTiming();
  }
}

// The first N records as one query, loaded in parent structure; the timed
// part moves the cursor and the focus, each once per iteration.
void BM_CursorStep(benchmark::State& state) {
  TSetup s;
  s.data.SetTableName("");
  s.data.SetSQL("SELECT id, parent_id, path, name FROM nodes WHERE id <= " + std::to_string(state.range(0)));
  s.data.Open();
  auto tree = MakeTree(s.source, DefaultDBOptions);
  if (tree->TotalCount() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not loaded");
  auto step = [&] {
    s.data.Next();  // the tree follows
    PHoloNode next = tree->FocusedNode() ? tree->GetNext(tree->FocusedNode()) : nullptr;
    if (next == nullptr || s.data.Eof()) {
      s.data.First();
      return;
    }
    tree->SetFocusToNode(next);  // the dataset follows
  };
  for (int i = 0; i < 4; ++i) step();  // the indexes are built on first use
  for (auto _ : state) step();
  if (tree->CurID() != s.data.FieldByName("id")->AsInteger()) state.SkipWithError("out of step");
  state.SetLabel(std::to_string(state.range(0)) + " records");
}

// Keeps the mean real time of every benchmark for the figures.
class TFigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        gSeconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_OpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParentFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PathFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlatFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParentFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParentFirstPassWithOrphans)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParentReload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CursorStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  CreateDatabase();
  benchmark::Initialize(&argc, argv);
  TFigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove(gFile);
  auto t = [](const char* name) {
    for (const auto& [k, v] : gSeconds)
      if (k.rfind(name, 0) == 0) return v;
    return 0.0;
  };
  const double walk = t("BM_OpenAndWalk"), parent = t("BM_ParentFirstLoad"), path = t("BM_PathFirstLoad"),
               flat = t("BM_FlatFirstLoad"), pass = t("BM_ParentFirstPass"), reload = t("BM_ParentReload"),
               qt = t("BM_QtStandardItemModel");
  const double step10k = t("BM_CursorStep/10000"), step1m = t("BM_CursorStep/1000000");
  if (step10k > 0 && step1m > 0) std::printf("figure: cursor_step_1m_over_10k = %.3f\n", step1m / step10k);
  if (walk <= 0 || parent <= 0 || pass <= 0) return 1;
  std::printf("figure: parent_load_over_walk = %.3f\n", parent / walk);
  std::printf("figure: path_load_over_walk = %.3f\n", path / walk);
  std::printf("figure: flat_load_over_walk = %.3f\n", flat / walk);
  std::printf("figure: reload_over_first_load = %.3f\n", reload / pass);
  std::printf("figure: qt_model_over_parent_load = %.3f\n", qt / pass);
  return 0;
}
