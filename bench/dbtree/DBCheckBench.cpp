// Checking a branch in TDBCheckHoloDBTree: a top-level node with 10,000 or
// 100,000 children on a SQLite file, checked with dboCheckChildren, so that
// one check action writes a check record for every child in one
// transaction. Beside it, in the same run, the floor a competent user of
// SQLite would write for the same rows: one prepared INSERT in a loop
// inside one transaction.
//
// The sizes and the floor run back to back in each of five rounds; the
// figures are the medians of the rounds' ratios. Ends by printing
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

#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/DBCheckHoloDBTree.h"

using namespace holo;

namespace {

constexpr int kRounds = 5;
std::map<int, std::string> gFiles;      // children -> database file
std::map<std::string, double> gSeconds;  // benchmark -> seconds of its one iteration

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// nodes: 1 at the top and its children 2..children+1; marks: empty.
void CreateDatabase(int children) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("holo-bench-dbcheck-" + std::to_string(getpid()) + "-" + std::to_string(children) + ".db"))
                               .string();
  gFiles[children] = file;
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT);"
                     "CREATE TABLE marks (id INTEGER PRIMARY KEY, node_id INTEGER NOT NULL);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?, ?, ?)", -1, &st, nullptr), db);
  for (int id = 1; id <= children + 1; ++id) {
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_int(st, 2, id == 1 ? 0 : 1);
    sqlite3_bind_text(st, 3, id == 1 ? "branch" : "leaf", -1, SQLITE_STATIC);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void ClearMarks(const std::string& file) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, "DELETE FROM marks;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// The tree over the file, loaded; the check of its branch is what is timed
// (Uncheck: the branch checked first, then UnCheckAll of its children timed).
void BM_Branch(benchmark::State& state, int children, bool uncheck) {
  const std::string& file = gFiles[children];
  for (auto _ : state) {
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
    const auto start = std::chrono::steady_clock::now();
    if (uncheck)
      tree->UnCheckAll(tree->GetFirst(), true);
    else
      tree->SetCheckState(tree->GetFirst(), csChecked);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (marks.RecordCount() != (uncheck ? 1 : children + 1)) state.SkipWithError("the marks are not what was asked");
    tree.reset();
  }
  state.SetLabel(std::to_string(children) + " children");
}

// The same rows written by hand: one prepared INSERT, one transaction.
void BM_RawInsert(benchmark::State& state, int children) {
  const std::string& file = gFiles[children];
  for (auto _ : state) {
    ClearMarks(file);
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db), db);
    const auto start = std::chrono::steady_clock::now();
    Check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO marks (node_id) VALUES (?)", -1, &st, nullptr), db);
    for (int id = 1; id <= children + 1; ++id) {
      sqlite3_bind_int(st, 1, id);
      Check(sqlite3_step(st), db);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    sqlite3_close(db);
  }
}

class TFigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        gSeconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string RoundName(const char* what, int children, int round) {
  return std::string(what) + "/" + std::to_string(children) + "/round" + std::to_string(round);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  CreateDatabase(10'000);
  CreateDatabase(100'000);
  benchmark::Initialize(&argc, argv);
  for (int round = 0; round < kRounds; ++round) {
    for (int children : {10'000, 100'000})
      for (bool uncheck : {false, true})
        benchmark::RegisterBenchmark(RoundName(uncheck ? "uncheck_branch" : "check_branch", children, round).c_str(),
                                     [children, uncheck](benchmark::State& s) { BM_Branch(s, children, uncheck); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(RoundName("raw_insert", 100'000, round).c_str(),
                                 [](benchmark::State& s) { BM_RawInsert(s, 100'000); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  TFigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [children, file] : gFiles) std::filesystem::remove(file);
  auto seconds = [](const std::string& prefix) {
    for (const auto& [name, s] : gSeconds)
      if (name.rfind(prefix, 0) == 0) return s;
    return 0.0;
  };
  std::vector<double> sizes, raw, unchecks;
  for (int round = 0; round < kRounds; ++round) {
    const double small = seconds(RoundName("check_branch", 10'000, round));
    const double large = seconds(RoundName("check_branch", 100'000, round));
    const double floor = seconds(RoundName("raw_insert", 100'000, round));
    if (small <= 0 || large <= 0 || floor <= 0) return 1;
    sizes.push_back(large / small);
    const double uncheckSmall = seconds(RoundName("uncheck_branch", 10'000, round));
    const double uncheckLarge = seconds(RoundName("uncheck_branch", 100'000, round));
    if (uncheckSmall <= 0 || uncheckLarge <= 0) return 1;
    unchecks.push_back(uncheckLarge / uncheckSmall);
    raw.push_back(large / floor);
  }
  std::printf("figure: check_branch_100k_over_10k = %.2f\n", Median(sizes));
  std::printf("figure: check_branch_100k_over_raw_sql = %.2f\n", Median(raw));
  std::printf("figure: uncheck_branch_100k_over_10k = %.2f\n", Median(unchecks));
  return 0;
}
