// The server back end against a throwaway cluster started by this program
// (or the server named by HOLO_PG_CONNINFO):
//
//   figure: pg_open_and_walk_over_libpq = <dataset open and walk / libpq's fetch>
//     1,000,000 rows: TPgDataSet opened (streaming through a cursor) and
//     walked reading every field, against PQexec of the same SELECT reading
//     every value with PQgetvalue.
//   figure: pg_parent_load_over_walk = <first parent load / open and walk>
//     the same 1,000,000 records as a THoloDBTree in parent structure: the
//     dataset opened with the tree attached until the tree is built, against
//     the dataset's own open and walk.
//   figure: pg_notify_to_repaint_ms = <milliseconds>
//     a tree following a 10,000-record table; another connection renames a
//     record; the time from sending the UPDATE until the tree's node has the
//     new text, median of 100.
//
// The two ratios are medians of paired rounds: each round times both sides
// back to back (in alternating order), so that load drifting on a shared
// machine cancels out. Google Benchmark also reports each side on its own.
// Every side times its fetch or open and its reads, never freeing: closing
// the dataset and clearing libpq's result happen after the clock stops.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "contracts/data/DataSource.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "dbtree/HoloDBTree.h"
#include "dbtree/RemoteChanges.h"
#include "tests/support/PgCluster.h"

using namespace holo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 1'000'000;
constexpr int kSmallRows = 10'000;

std::string gConnInfo;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// libpq's own fetch: one PQexec, every value looked at. Returns the seconds
// of the fetch and the reads; freeing the result is not timed.
double LibpqFetch(PGconn* conn) {
  const auto t0 = Clock::now();
  PGresult* r = PQexec(conn, "SELECT id, parent_id, name FROM bench_nodes");
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "fetch failed: %s\n", PQerrorMessage(conn));
    std::exit(1);
  }
  long long sum = 0;
  const int rows = PQntuples(r);
  for (int i = 0; i < rows; ++i)
    for (int c = 0; c < 3; ++c)
      if (!PQgetisnull(r, i, c)) sum += PQgetvalue(r, i, c)[0] + PQgetlength(r, i, c);
  benchmark::DoNotOptimize(sum);
  const double seconds = Seconds(t0, Clock::now());
  PQclear(r);
  return seconds;
}

struct TSetup {
  TPgConnection connection;
  TPgDataSet data;
  TDataSource source;
  explicit TSetup(const char* table = "bench_nodes") {
    connection.SetConnectionString(gConnInfo);
    connection.SetStatementTimeout(600000);
    connection.Open();
    data.SetConnection(&connection);
    data.SetTableName(table);
    source.SetDataSet(&data);
  }
};

// The dataset opened and walked, every field read. Returns the seconds of
// the open and the walk; closing (which frees the rows) is not timed.
double OpenAndWalk(TPgDataSet& data) {
  const auto t0 = Clock::now();
  data.Open();
  TField* id = data.FieldByName("id");
  TField* parent = data.FieldByName("parent_id");
  TField* name = data.FieldByName("name");
  long long sum = 0;
  for (data.First(); !data.Eof(); data.Next())
    sum += id->AsInteger() + parent->AsInteger() + static_cast<long long>(name->AsString().size());
  benchmark::DoNotOptimize(sum);
  const double seconds = Seconds(t0, Clock::now());
  data.Close();
  return seconds;
}

std::unique_ptr<THoloDBTree> MakeTree(TDataSource& source) {
  auto tree = std::make_unique<THoloDBTree>();
  tree->SetKeyFieldName("id");
  tree->SetParentFieldName("parent_id");
  tree->SetViewFieldName("name");
  tree->SetDataSource(&source);
  return tree;
}

// Opens the dataset with a tree attached: the time until the tree is built.
double ParentLoad(TSetup& s) {
  auto tree = MakeTree(s.source);
  const auto t0 = Clock::now();
  s.data.Open();
  const auto t1 = Clock::now();
  if (tree->TotalCount() != static_cast<std::size_t>(kRows)) {
    std::fprintf(stderr, "not every record got a node\n");
    std::exit(1);
  }
  tree.reset();
  s.data.Close();
  return Seconds(t0, t1);
}

PGconn* RawConnection() {
  PGconn* conn = PQconnectdb(gConnInfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "cannot connect: %s\n", PQerrorMessage(conn));
    std::exit(1);
  }
  return conn;
}

void BM_LibpqFetch(benchmark::State& state) {
  PGconn* conn = RawConnection();
  for (auto _ : state) state.SetIterationTime(LibpqFetch(conn));
  PQfinish(conn);
}

void BM_OpenAndWalk(benchmark::State& state) {
  TSetup s;
  for (auto _ : state) state.SetIterationTime(OpenAndWalk(s.data));
}

void BM_ParentFirstLoad(benchmark::State& state) {
  TSetup s;
  for (auto _ : state) state.SetIterationTime(ParentLoad(s));
}

void CreateTables() {
  TPgConnection conn;
  conn.SetConnectionString(gConnInfo);
  conn.SetStatementTimeout(600000);
  conn.Open();
  conn.ExecSQL("DROP TABLE IF EXISTS bench_nodes, bench_small;"
               "CREATE TABLE bench_nodes (id integer PRIMARY KEY, parent_id integer, name text);"
               "INSERT INTO bench_nodes SELECT g, g / 8, 'node ' || g FROM generate_series(1, 1000000) g;"
               "CREATE TABLE bench_small (id integer PRIMARY KEY, parent_id integer, name text);"
               "INSERT INTO bench_small SELECT g, g / 8, 'node ' || g FROM generate_series(1, 10000) g;");
  conn.ExecSQL("VACUUM ANALYZE bench_nodes");
  conn.ExecSQL("VACUUM ANALYZE bench_small");
  conn.InstallChangeTrigger("bench_small");
}

double NotifyToRepaintMs() {
  TSetup s("bench_small");
  s.data.SetFollowChanges(true);
  auto tree = MakeTree(s.source);
  s.data.OnRecordsChanged = [&tree](TPgDataSet*, const std::vector<TFieldValue>& keys) {
    MarkRecordsChanged(*tree, keys);
  };
  s.data.Open();
  TPgConnection other;
  other.SetConnectionString(gConnInfo);
  other.Open();
  std::vector<double> ms;
  for (int i = 0; i < 100; ++i) {
    const int key = 1 + (i * 97) % kSmallRows;
    const std::string text = "renamed " + std::to_string(i);
    PHoloNode node = tree->FindNode(nullptr, key);
    const auto t0 = Clock::now();
    other.ExecSQL("UPDATE bench_small SET name = $1 WHERE id = $2", {text, key});
    const auto until = t0 + std::chrono::seconds(10);
    while (WideToUTF8(tree->GetNodeText(node)) != text) {
      if (Clock::now() > until) {
        std::fprintf(stderr, "the rename never showed\n");
        std::exit(1);
      }
      s.connection.WaitForNotifications(100);
      node = tree->FindNode(nullptr, key);
    }
    ms.push_back(Seconds(t0, Clock::now()) * 1000.0);
  }
  return Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<holo::testing::TPgCluster> cluster;
  if (const char* given = std::getenv("HOLO_PG_CONNINFO"); given && *given) {
    gConnInfo = given;
  } else {
    cluster = std::make_unique<holo::testing::TPgCluster>();
    gConnInfo = cluster->ConnInfo();
  }
  CreateTables();

  benchmark::RegisterBenchmark("LibpqFetch/1000000", BM_LibpqFetch)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->UseManualTime();
  benchmark::RegisterBenchmark("PgOpenAndWalk/1000000", BM_OpenAndWalk)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->UseManualTime();
  benchmark::RegisterBenchmark("PgParentFirstLoad/1000000", BM_ParentFirstLoad)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3)
      ->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // paired rounds
  PGconn* raw = RawConnection();
  TSetup s;
  std::vector<double> walkOverLibpq, loadOverWalk;
  constexpr int kRounds = 7;
  for (int round = 0; round < kRounds; ++round) {
    double libpq = 0, walk = 0, load = 0;
    auto timeLibpq = [&] { libpq = LibpqFetch(raw); };
    auto timeWalk = [&] { walk = OpenAndWalk(s.data); };
    if (round % 2 == 0) {
      timeLibpq();
      timeWalk();
      load = ParentLoad(s);
    } else {
      load = ParentLoad(s);
      timeWalk();
      timeLibpq();
    }
    walkOverLibpq.push_back(walk / libpq);
    loadOverWalk.push_back(load / walk);
    std::printf("round %d: libpq %.0f ms, open and walk %.0f ms, parent load %.0f ms\n", round + 1, libpq * 1000,
                walk * 1000, load * 1000);
  }
  PQfinish(raw);
  const double notifyMs = NotifyToRepaintMs();
  std::printf("figure: pg_open_and_walk_over_libpq = %.3f\n", Median(walkOverLibpq));
  std::printf("figure: pg_parent_load_over_walk = %.3f\n", Median(loadOverWalk));
  std::printf("figure: pg_notify_to_repaint_ms = %.2f\n", notifyMs);
  return 0;
}
