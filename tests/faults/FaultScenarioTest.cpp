// Every step fails once: the database tree's scenario runs once per step
// that can fail, with exactly that step failing, against an in-memory
// dataset whose reads, cursor moves, Posts and Deletes fail on demand, and
// against SQLite through a VFS shim whose file reads, writes and syncs fail
// on demand (plus the dataset's Post, Delete and cursor moves). After each
// failure: the error reached the caller, the tree is sound with every guard
// and bracket released, the database holds what it held before the failing
// operation (read around the dataset), and the operation works when tried
// again. At the end the database holds what a run without faults leaves.
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "contracts/data/MemDataSet.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "tests/dbtree/DBTreeTestKit.h"
#include "tests/faults/FailingVfs.h"
#include "tests/faults/FaultScenario.h"
#include "tests/support/FileFaults.h"

namespace holo::testing {
namespace {

// ---- back ends ----------------------------------------------------------------------------

// A back end whose Posts, Deletes and cursor moves ask the plan first; its
// field reads too when ReadsFail (the in-memory one: SQLite's reads are the
// failing VFS's).
template <typename TBase>
class TFaultyDataSet : public TBase {
 public:
  TFaultyDataSet(TFaultPlan& Plan, bool ReadsFail) : FPlan(Plan), FReadsFail(ReadsFail) {
    this->EnableRecordAccessHook(true);
  }

 protected:
  void RecordAccessed(int Row, TRecordAccess Access) override {
    if (Access == raMove || FReadsFail) FPlan.Step(Access == raMove ? fkMove : fkRead);
    TBase::RecordAccessed(Row, Access);
  }
  void InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                    int Row) override {
    FPlan.Step(fkPost);
    TBase::InternalPost(Buffer, Changed, Inserting, Row);
  }
  void InternalDelete(int Row) override {
    FPlan.Step(fkDelete);
    TBase::InternalDelete(Row);
  }

 private:
  TFaultPlan& FPlan;
  bool FReadsFail;
};
using TFaultyMemDataSet = TFaultyDataSet<TMemDataSet>;
using TFaultySqliteDataSet = TFaultyDataSet<TSqliteDataSet>;

class TMemBackEnd : public TScenarioBackEnd {
 public:
  explicit TMemBackEnd(TFaultPlan& Plan) : FPlan(Plan) {}
  TDataSet* Fresh(TFaultPlan& Plan) override {
    FData = std::make_unique<TFaultyMemDataSet>(Plan, true);
    FData->AddField("id", ftInteger);
    FData->AddField("parent_id", ftInteger);
    FData->AddField("path", ftString);
    FData->AddField("name", ftString);
    for (const TStartRow& r : StartRows()) FData->AppendRecord({r.Id, r.ParentId, r.Path, r.Name});
    return FData.get();
  }
  std::string Stored() override {
    FPlan.Pause(true);
    std::map<std::int64_t, std::string> rows;
    for (int r = 0; r < FData->StoredRowCount(); ++r) {
      std::string line;
      for (const char* f : {"id", "parent_id", "path", "name"}) line += FData->StoredValue(r, f).ToString() + "|";
      rows[FData->StoredValue(r, "id").Integer()] += line + "\n";
    }
    FPlan.Pause(false);
    std::string out;
    for (const auto& [key, line] : rows) out += line;
    return out;
  }

 private:
  TFaultPlan& FPlan;
  std::unique_ptr<TFaultyMemDataSet> FData;
};

class TSqliteBackEnd : public TScenarioBackEnd {
 public:
  explicit TSqliteBackEnd(TFaultPlan& Plan) : FPlan(Plan), FFile(FDir / "tree.db") { UseFailingVfs(&Plan); }
  ~TSqliteBackEnd() override {
    FData.reset();
    FConnection.reset();
    UseFailingVfs(nullptr);
  }
  TDataSet* Fresh(TFaultPlan& Plan) override {
    FData.reset();
    FConnection.reset();
    FPlan.Pause(true);
    std::remove(FFile.c_str());
    {
      TSqliteConnection setup;
      setup.SetDatabaseName(FFile);
      setup.Open();
      setup.ExecSQL("CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT)");
      for (const TStartRow& r : StartRows())
        setup.ExecSQL("INSERT INTO nodes VALUES (?1, ?2, ?3, ?4)", {r.Id, r.ParentId, r.Path, r.Name});
    }
    FPlan.Pause(false);
    FConnection = std::make_unique<TSqliteConnection>();
    FConnection->SetDatabaseName(FFile);
    FData = std::make_unique<TFaultySqliteDataSet>(Plan, false);
    FData->SetConnection(FConnection.get());
    FData->SetTableName("nodes");
    return FData.get();
  }
  // Through a connection of its own, as another program would see the file.
  std::string Stored() override {
    FPlan.Pause(true);
    std::string out;
    sqlite3* db = nullptr;
    // read-write, as another program would open it: it may have to roll a
    // hot journal back first
    if (sqlite3_open_v2(FFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT id, parent_id, path, name FROM nodes ORDER BY id", -1, &st, nullptr) ==
          SQLITE_OK) {
        int rc = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          for (int i = 0; i < 4; ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            out += std::string(t ? t : "") + "|";
          }
          out += "\n";
        }
        if (rc != SQLITE_DONE) out += std::string("read error: ") + sqlite3_errmsg(db);
      } else {
        out += std::string("prepare error: ") + sqlite3_errmsg(db);
      }
      sqlite3_finalize(st);
    } else {
      out = "cannot open";
    }
    sqlite3_close(db);
    FPlan.Pause(false);
    return out;
  }

 private:
  TFaultPlan& FPlan;
  TScratchDir FDir;
  std::string FFile;
  std::unique_ptr<TSqliteConnection> FConnection;
  std::unique_ptr<TFaultySqliteDataSet> FData;
};

// ---- the runner ------------------------------------------------------------------------------

// The database tree classes the scenario runs on.
struct TTreeKind {
  const char* Name;
  std::unique_ptr<TBaseHoloDBTree> (*Make)();
};
const TTreeKind kTrees[] = {
    {"THoloDBTree", [] { return std::unique_ptr<TBaseHoloDBTree>(std::make_unique<THoloDBTree>()); }},
};

struct TTreeUnderTest {
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TBaseHoloDBTree> Tree;
  void Bind(const TTreeKind& Kind, TDataSet* DataSet) {
    Source = std::make_unique<TDataSource>();
    Source->SetDataSet(DataSet);
    Tree = Kind.Make();
    Tree->SetKeyFieldName("id");
    Tree->SetParentFieldName("parent_id");
    Tree->SetPathFieldName("path");
    Tree->SetViewFieldName("name");
    Tree->SetDataSource(Source.get());
  }
  ~TTreeUnderTest() {
    Tree.reset();
    Source.reset();
  }
};

struct TRunCounts {
  long Injected = 0;
  long ByKind[fkKindCount] = {};
  long AfterOwnWrite = 0;  // reads that failed after the step's write was stored
};

// What the database holds after each step of a run without faults.
using TStepStates = std::vector<std::string>;

bool IsWrite(TFaultKind Kind) { return Kind == fkWrite || Kind == fkSync || Kind == fkPost || Kind == fkDelete; }

// Runs the scenario with the N-th step failing (0: none, and then fills
// States) and checks every failure; returns the database at the end.
std::string RunOnce(const TTreeKind& kind, TScenarioBackEnd& backEnd, TFaultPlan& plan,
                    const std::vector<TScenarioStep>& scenario, long failAt, TStepStates& states,
                    long* afterOwnWrite = nullptr) {
  plan.Arm(0);
  TDataSet* ds = backEnd.Fresh(plan);
  TTreeUnderTest t;
  t.Bind(kind, ds);
  plan.Arm(failAt);
  TScenarioContext c{*t.Tree, *ds, backEnd};
  for (std::size_t i = 0; i < scenario.size(); ++i) {
    const TScenarioStep& step = scenario[i];
    const std::string before = backEnd.Stored();
    const bool firedBefore = plan.Fired();
    bool raised = false;
    try {
      step.Run(c);
    } catch (const Exception& e) {
      raised = true;
      if (!plan.Fired() || firedBefore) ADD_FAILURE() << "\"" << step.Name << "\" raised without an injected failure: " << e.what();
    }
    if (failAt == 0) states.push_back(backEnd.Stored());
    const bool failedHere = plan.Fired() && !firedBefore;
    if (!failedHere) continue;
    SCOPED_TRACE("failure " + std::to_string(failAt) + " (a " + FaultKindName(plan.FiredKind()) + ") in \"" +
                 step.Name + "\"");
    if (!raised) {
      ADD_FAILURE() << "the failure was swallowed: nobody was told";
      continue;
    }
    // the failure reached the caller: nothing is held, the tree is sound
    holo::testing::ExpectConsistent(*t.Tree);
    const std::string now = backEnd.Stored();
    if (IsWrite(plan.FiredKind())) {
      EXPECT_EQ(now, before) << "a failed write changed the database";
    } else if (now != before) {
      // a read after the step's own write (the tree following the change):
      // the write stands, complete
      EXPECT_EQ(now, states[i]) << "the database holds part of the step";
      if (afterOwnWrite) ++*afterOwnWrite;
      continue;
    }
    // the caller gives up the failed edit and tries again: it works
    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
    try {
      step.Run(c);
    } catch (const Exception& e) {
      ADD_FAILURE() << "tried again, \"" << step.Name << "\" raised: " << e.what();
    }
    holo::testing::ExpectConsistent(*t.Tree);
    EXPECT_EQ(backEnd.Stored(), states[i]) << "tried again";
  }
  return backEnd.Stored();
}

TRunCounts RunWithEveryStepFailing(const TTreeKind& kind, TScenarioBackEnd& backEnd, TFaultPlan& plan,
                              const std::vector<TScenarioStep>& scenario) {
  TRunCounts counts;
  TStepStates states;
  const std::string expected = RunOnce(kind, backEnd, plan, scenario, 0, states);
  const long steps = plan.Count();
  EXPECT_GT(steps, 0);
  for (long n = 1; n <= steps; ++n) {
    EXPECT_EQ(RunOnce(kind, backEnd, plan, scenario, n, states, &counts.AfterOwnWrite), expected)
        << "with failure " << n;
    EXPECT_TRUE(plan.Fired()) << "step " << n << " of " << steps << " was never reached";
    if (plan.Fired()) {
      ++counts.Injected;
      ++counts.ByKind[plan.FiredKind()];
    }
    if (::testing::Test::HasFailure()) break;  // one broken run tells enough
  }
  return counts;
}

void Report(const std::string& what, const TRunCounts& counts) {
  std::string line = what + ": " + std::to_string(counts.Injected) + " injected failures (";
  for (int k = 0; k < fkKindCount; ++k)
    if (counts.ByKind[k])
      line += std::string(FaultKindName(static_cast<TFaultKind>(k))) + " " + std::to_string(counts.ByKind[k]) + ", ";
  line.resize(line.size() - 2);
  line += "); " + std::to_string(counts.AfterOwnWrite) + " of them failed after the step's own write was stored";
  std::printf("%s\n", line.c_str());
  ::testing::Test::RecordProperty("injected_failures", static_cast<int>(counts.Injected));
}

class EveryStepFailsOnce : public ::testing::TestWithParam<TTreeKind> {};

TEST_P(EveryStepFailsOnce, InMemoryDataSet) {
  TFaultPlan plan;
  TMemBackEnd backEnd(plan);
  const TRunCounts counts = RunWithEveryStepFailing(GetParam(), backEnd, plan, StandardTreeScenario());
  EXPECT_GT(counts.ByKind[fkRead], 0);
  EXPECT_GT(counts.ByKind[fkPost], 0);
  EXPECT_GT(counts.ByKind[fkDelete], 0);
  EXPECT_GT(counts.ByKind[fkMove], 0);
  Report(std::string(GetParam().Name) + " on the in-memory dataset", counts);
}

TEST_P(EveryStepFailsOnce, SqliteThroughAFailingVfs) {
  TFaultPlan plan;
  TSqliteBackEnd backEnd(plan);
  const TRunCounts counts = RunWithEveryStepFailing(GetParam(), backEnd, plan, StandardTreeScenario());
  EXPECT_GT(counts.ByKind[fkRead], 0);
  EXPECT_GT(counts.ByKind[fkWrite], 0);
  EXPECT_GT(counts.ByKind[fkSync], 0);
  EXPECT_GT(counts.ByKind[fkPost], 0);
  Report(std::string(GetParam().Name) + " on SQLite through the failing VFS", counts);
}

INSTANTIATE_TEST_SUITE_P(Trees, EveryStepFailsOnce, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace holo::testing
