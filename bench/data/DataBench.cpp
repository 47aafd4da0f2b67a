// Opening and walking a 1,000,000-row SQLite table through TSqliteDataSet,
// side by side with a bare prepare/step loop that reads the same columns.
//
// The open-and-walk figures come from paired rounds in alternating order
// (bench/PairedRounds.h), the median of the rounds' ratios; each side times
// its open (prepare) and walk only, never closing or freeing.
//
// Ends by printing
//   figure: open_and_walk_over_bare_sqlite = <dataset time / bare time>
//   figure: reopen_and_walk_over_bare_sqlite = <the same dataset opened again / bare time>
//   figure: bytes_per_row = <heap bytes the open dataset holds per row>
//   figure: locate_1m_over_10k = <Locate of a key on 1,000,000 rows / on 10,000>
//   figure: locate_scan_1m_over_10k = <the same for a text field, which is scanned>
// (keys are drawn at random, so at 1,000,000 rows each look-up waits for
// memory; the scanned field shows what a linear look-up costs instead).
// The Locate figures are paired rounds too: per look-up, over a batch of
// random keys, the median of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairedRounds.h"
#include "bench/SqliteBenchFile.h"
#include "contracts/data/SqliteDataSet.h"

using namespace holo;

using holo::bench::CheckSqlite;

namespace {

constexpr int RowCount = 1'000'000;

std::string gFile;

void CreateDatabase() {
  gFile = (std::filesystem::temp_directory_path() / ("holo-bench-data-" + std::to_string(getpid()) + ".db")).string();
  std::filesystem::remove(gFile);
  holo::bench::WriteNodesTable(gFile, RowCount);
}

void BM_BareSqliteLoop(benchmark::State& state) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open_v2(gFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, "SELECT id, parent_id, name FROM nodes", -1, &stmt, nullptr), db);
    long long sum = 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int64(stmt, 0) + sqlite3_column_int64(stmt, 1);
      const unsigned char* text = sqlite3_column_text(stmt, 2);
      sum += sqlite3_column_bytes(stmt, 2) + text[0];
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    if (rows != RowCount) state.SkipWithError("wrong row count");
  }
  sqlite3_close(db);
}

long long WalkAll(TDataSet& ds) {
  TField* id = ds.FieldByName("id");
  TField* parent = ds.FieldByName("parent_id");
  TField* name = ds.FieldByName("name");
  long long sum = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    sum += id->AsInteger() + parent->AsInteger();
    const String text = name->AsString();
    sum += static_cast<long long>(text.size()) + text[0];
  }
  return sum;
}

// A connection to the benchmark file and a dataset on it with the query
// set, not yet open.
struct TQuery {
  explicit TQuery(const std::string& sql) {
    conn.SetDatabaseName(gFile);
    conn.Open();
    ds.SetConnection(&conn);
    ds.SetSQL(sql);
  }
  TSqliteConnection conn;
  TSqliteDataSet ds;
};
const std::string AllNodes = "SELECT id, parent_id, name FROM nodes";

// A new dataset each time: Open has no idea of the row count.
void BM_DataSetOpenAndWalk(benchmark::State& state) {
  TSqliteConnection conn;
  conn.SetDatabaseName(gFile);
  conn.Open();
  for (auto _ : state) {
    TSqliteDataSet ds;
    ds.SetConnection(&conn);
    ds.SetSQL(AllNodes);
    ds.Open();
    benchmark::DoNotOptimize(WalkAll(ds));
    if (ds.RecordCount() != RowCount) state.SkipWithError("wrong row count");
    ds.Close();
  }
}

// The same dataset closed and opened again (as Refresh does): it reserves
// room for the rows it had last time.
void BM_DataSetReopenAndWalk(benchmark::State& state) {
  TQuery q(AllNodes);
  q.ds.Open();
  q.ds.Close();
  for (auto _ : state) {
    q.ds.Open();
    benchmark::DoNotOptimize(WalkAll(q.ds));
    q.ds.Close();
  }
}

// ---- paired rounds

double BareRound(benchmark::State& state) {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    CheckSqlite(sqlite3_open_v2(gFile.c_str(), &d, SQLITE_OPEN_READONLY, nullptr), d);
    return d;
  }();
  sqlite3_stmt* stmt = nullptr;
  long long sum = 0;
  int rows = 0;
  const double seconds = bench::Seconds([&] {
    CheckSqlite(sqlite3_prepare_v2(db, AllNodes.c_str(), -1, &stmt, nullptr), db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int64(stmt, 0) + sqlite3_column_int64(stmt, 1);
      const unsigned char* text = sqlite3_column_text(stmt, 2);
      sum += sqlite3_column_bytes(stmt, 2) + text[0];
      ++rows;
    }
  });
  sqlite3_finalize(stmt);
  benchmark::DoNotOptimize(sum);
  if (rows != RowCount) state.SkipWithError("wrong row count");
  return seconds;
}

TSqliteConnection& SharedConnection() {
  static TSqliteConnection conn;
  if (!conn.Connected()) {
    conn.SetDatabaseName(gFile);
    conn.Open();
  }
  return conn;
}

// A new dataset each round (Open has no idea of the row count), or the same one opened again.
double DataSetRound(benchmark::State& state, bool Again) {
  static std::unique_ptr<TSqliteDataSet> kept;
  std::unique_ptr<TSqliteDataSet> fresh;
  TSqliteDataSet* ds = nullptr;
  if (Again) {
    if (!kept) {
      kept = std::make_unique<TSqliteDataSet>();
      kept->SetConnection(&SharedConnection());
      kept->SetSQL(AllNodes);
      kept->Open();
      kept->Close();
    }
    ds = kept.get();
  } else {
    fresh = std::make_unique<TSqliteDataSet>();
    fresh->SetConnection(&SharedConnection());
    fresh->SetSQL(AllNodes);
    ds = fresh.get();
  }
  long long sum = 0;
  const double seconds = bench::Seconds([&] {
    ds->Open();
    sum = WalkAll(*ds);
  });
  benchmark::DoNotOptimize(sum);
  if (ds->RecordCount() != RowCount) state.SkipWithError("wrong row count");
  ds->Close();
  fresh.reset();
  return seconds;
}

// The two halves on their own: reading the rows, and the cursor walk.
void BM_DataSetOpen(benchmark::State& state) {
  TQuery q(AllNodes);
  for (auto _ : state) {
    q.ds.Open();
    state.PauseTiming();
    q.ds.Close();
    state.ResumeTiming();
  }
}

void BM_DataSetWalk(benchmark::State& state) {
  TQuery q(AllNodes);
  q.ds.Open();
  for (auto _ : state) benchmark::DoNotOptimize(WalkAll(q.ds));
}

// Locate by the integer key at keys spread over the rows (the first N rows
// as one query); the index is built by the warm-up look-ups.
void BM_LocateInteger(benchmark::State& state) {
  TQuery q(AllNodes + " WHERE id <= " + std::to_string(state.range(0)));
  TSqliteDataSet& ds = q.ds;
  ds.Open();
  const auto n = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t x = 12345;
  auto nextKey = [&] {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((x >> 33) % n) + 1;
  };
  const bool scanned = state.range(1) != 0;
  for (int i = 0; i < 2; ++i) ds.Locate("id", TFieldValue(nextKey()));
  for (auto _ : state) {
    const std::int64_t key = nextKey();
    const bool found =
        scanned ? ds.Locate("name", TFieldValue("node " + std::to_string(key))) : ds.Locate("id", TFieldValue(key));
    if (!found) state.SkipWithError("key not found");
  }
}

// Paired Locate rounds: the datasets of 10,000 and 1,000,000 rows stay open
// across rounds, their index built before the first; a round times a fixed
// batch of look-ups at keys drawn at random (the keys drawn before the
// clock starts) and returns the seconds per look-up. A batch large enough
// that the keys cannot all stay in cache is what a user's look-ups meet.
TQuery& LocateQuery(int Rows) {
  static std::map<int, std::unique_ptr<TQuery>> queries;
  auto& q = queries[Rows];
  if (!q) {
    q = std::make_unique<TQuery>(AllNodes + " WHERE id <= " + std::to_string(Rows));
    q->ds.Open();
    for (std::int64_t key : {1, 2}) q->ds.Locate("id", TFieldValue(key));
  }
  return *q;
}

double LocateRound(benchmark::State& state, int Rows, bool Scanned) {
  TSqliteDataSet& ds = LocateQuery(Rows).ds;
  static std::uint64_t x = 12345;
  const int lookups = Scanned ? (Rows > 10'000 ? 100 : 10'000) : 1'000'000;
  std::vector<std::int64_t> keys;
  std::vector<TFieldValue> names;
  for (int i = 0; i < lookups; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::int64_t key = static_cast<std::int64_t>((x >> 33) % static_cast<std::uint64_t>(Rows)) + 1;
    if (Scanned) names.emplace_back("node " + std::to_string(key));
    else keys.push_back(key);
  }
  int found = 0;
  const double seconds = bench::Seconds([&] {
    for (int i = 0; i < lookups; ++i)
      found += Scanned ? ds.Locate("name", names[static_cast<std::size_t>(i)])
                       : ds.Locate("id", TFieldValue(keys[static_cast<std::size_t>(i)]));
  });
  if (found != lookups) state.SkipWithError("key not found");
  return seconds / lookups;
}

BENCHMARK(BM_DataSetOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareSqliteLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_DataSetOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_DataSetReopenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_LocateInteger)
    ->Args({10'000, 0})
    ->Args({1'000'000, 0})
    ->Args({10'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMicrosecond);

// Keeps the fastest repetition of each benchmark: on a shared machine the
// minimum is the least disturbed run.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> Times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        Times[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)].push_back(
            r.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  // the fastest run (the least disturbed), or the median
  double Min(const std::string& name) const {
    const auto& v = Times.at(name);
    return *std::min_element(v.begin(), v.end());
  }
  double Median(const std::string& name) const {
    auto v = Times.at(name);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  bool Has(const std::string& name) const { return Times.count(name) > 0; }
};

double BytesPerRow() {
  TSqliteConnection conn;
  conn.SetDatabaseName(gFile);
  conn.Open();
  TSqliteDataSet ds;
  ds.SetConnection(&conn);
  ds.SetTableName("nodes");
  malloc_trim(0);
  // heap in use: small chunks plus the large blocks malloc maps directly
  auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
  };
  const double before = inUse();
  ds.Open();
  const double perRow = (inUse() - before) / ds.RecordCount();
  ds.Close();
  return perRow;
}

}  // namespace

int main(int argc, char** argv) {
  CreateDatabase();
  // Interleave the repetitions of the dataset and the bare loop, so that a
  // busy spell on the shared machine hits both alike.
  bench::RegisterPairs(
      "PairedDataSetOpenAndWalk", [](benchmark::State& s) { return DataSetRound(s, false); }, "PairedBareSqlite",
      BareRound);
  bench::RegisterPairs(
      "PairedDataSetReopenAndWalk", [](benchmark::State& s) { return DataSetRound(s, true); },
      "PairedBareSqlite/reopen", BareRound);
  for (const bool scanned : {false, true})
    bench::RegisterPairs(
        scanned ? "PairedLocateScan/1000000" : "PairedLocate/1000000",
        [scanned](benchmark::State& s) { return LocateRound(s, 1'000'000, scanned); },
        scanned ? "PairedLocateScan/10000" : "PairedLocate/10000",
        [scanned](benchmark::State& s) { return LocateRound(s, 10'000, scanned); });
  benchmark::Initialize(&argc, argv);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bytes = BytesPerRow();
  std::filesystem::remove(gFile);
  const std::string bare = "BM_BareSqliteLoop", cold = "BM_DataSetOpenAndWalk", warm = "BM_DataSetReopenAndWalk";
  if (reporter.Has(bare) && reporter.Has(cold)) {
    std::printf("detail: open_and_walk_over_bare_sqlite (fastest repetitions, closing included) = %.3f\n",
                reporter.Min(cold) / reporter.Min(bare));
  }
  std::printf("figure: open_and_walk_over_bare_sqlite = %.3f\n",
              bench::MedianRatio("PairedDataSetOpenAndWalk", "PairedBareSqlite"));
  std::printf("figure: reopen_and_walk_over_bare_sqlite = %.3f\n",
              bench::MedianRatio("PairedDataSetReopenAndWalk", "PairedBareSqlite/reopen"));
  std::printf("figure: bytes_per_row = %.1f\n", bytes);
  std::printf("figure: locate_1m_over_10k = %.3f\n", bench::MedianRatio("PairedLocate/1000000", "PairedLocate/10000"));
  std::printf("figure: locate_scan_1m_over_10k = %.3f\n",
              bench::MedianRatio("PairedLocateScan/1000000", "PairedLocateScan/10000"));
  for (const char* kind : {"0", "1"}) {
    const std::string small = std::string("BM_LocateInteger/10000/") + kind,
                      large = std::string("BM_LocateInteger/1000000/") + kind;
    if (reporter.Has(small) && reporter.Has(large))
      std::printf("detail: %s (fastest runs of a few look-ups) = %.3f\n",
                  kind[0] == '0' ? "locate_1m_over_10k" : "locate_scan_1m_over_10k",
                  reporter.Min(large) / reporter.Min(small));
  }
  benchmark::Shutdown();
  return 0;
}
