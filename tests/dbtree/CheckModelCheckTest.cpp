// A randomized check of check marks against a small model: random checks
// and unchecks (with and without dboCheckChildren), CheckAllChildren,
// UnCheckAll, records deleted through the dataset, the checked-only view
// switched on and off, reloads, and writes of marks that fail. After every
// step the stored marks (the check table read through a second connection,
// or the key list) equal the model, and the nodes a user sees are the
// model's: every record in the view (all, or the checked ones and the nodes
// above them), under its parent, with its mark. A failed step changes
// nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/CheckHoloDBTree.h"
#include "dbtree/DBCheckHoloDBTree.h"
#include "tests/dbtree/CheckTestKit.h"
#include "tests/dbtree/DBTreeTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;

// The values index the name table in CaseName and feed the random seed, so reordering them renames
// the cases and changes every run.
enum TKind { kListMemory, kDBMemory, kDBSqlite };

// One parameter set: each of the seeds builds a new model and tree, and steps is the number of
// random operations tried on it.
struct ModelCase {
  TKind kind;
  bool path;
  int seeds;
  int steps;
};

// The expected state, kept free of any tree code. The test changes it first, then runs the same
// action on the tree and compares the two.
class CheckModel {
 public:
  // A deleted record leaves its children here with a parent key that no longer exists; Valid keeps
  // such orphans out of the view.
  std::map<int, int> parent;  // record key -> parent key (0: top level)
  // May hold keys that are not in the view: an orphan keeps its mark, and the store is expected to
  // keep it too.
  std::set<int> marks;
  // Keys whose next new mark fails. A mark that is already set stays, and removing one is not
  // refused.
  std::set<int> refused;
  bool viewAll = true;
  bool checkChildren = false;

  // Climbs from key to the top level and fails at the first missing record. With 1(2(3)) and 2
  // deleted, 3 still names 2 as its parent, so Valid(3) is false. The guard ends the loop should
  // the parents ever form a ring.
  bool Valid(int key) const {
    for (int k = key, guard = 0; k != 0 && guard < 1000; ++guard) {
      auto it = parent.find(k);
      if (it == parent.end()) return false;
      k = it->second;
    }
    return true;
  }
  // The records a user sees: all (with a whole chain of ancestors), or the
  // checked ones and the nodes above them.
  std::set<int> Present() const {
    std::set<int> out;
    for (const auto& [key, p] : parent) {
      if (!Valid(key)) continue;
      if (viewAll) {
        out.insert(key);
      } else if (marks.count(key)) {
        // The path upwards goes in whether or not it is marked: with 1(2(3)) and just 3 marked,
        // the result is 1, 2 and 3. Valid has passed the whole chain, so at() finds each parent.
        for (int k = key; k != 0; k = parent.at(k)) out.insert(k);
      }
    }
    return out;
  }
  // Key 0 gives the top level, which is how the test expresses a null node.
  std::vector<int> PresentChildren(int key) const {
    std::vector<int> out;
    const std::set<int> present = Present();
    for (int k : present)
      if (parent.at(k) == key) out.push_back(k);
    return out;
  }
  // Checking a node: it and, with dboCheckChildren, every present child that
  // changes in turn. Returns the keys newly checked.
  void Checking(int key, std::set<int>& added) const {
    // A node that is already marked does not change, so the spread stops there: in 1(2(3)) with 2
    // marked, checking 1 adds 1 alone and leaves 3 unchecked.
    if (marks.count(key) || added.count(key)) return;
    added.insert(key);
    if (checkChildren)
      for (int c : PresentChildren(key)) Checking(c, added);
  }
  // Applies a check action that adds these keys; false when a write is refused.
  bool Apply(const std::set<int>& added) {
    // All keys are tested before one is stored, because an action takes effect as a whole: adding
    // 4, 7 and 8 with 7 refused leaves 4 and 8 unmarked as well.
    for (int k : added)
      if (refused.count(k)) return false;
    marks.insert(added.begin(), added.end());
    return true;
  }
  // Unlike Checking, this goes on below nodes whatever their marks, since UnCheckAll has to reach
  // marks beneath unmarked nodes.
  std::vector<int> Descendants(int key) const {
    std::vector<int> out;
    for (int c : PresentChildren(key)) {
      out.push_back(c);
      for (int d : Descendants(c)) out.push_back(d);
    }
    return out;
  }
};

std::string CaseName(const ModelCase& c) {
  const char* kinds[] = {"ListMemory", "DBMemory", "DBSqlite"};
  return std::string(kinds[c.kind]) + (c.path ? "Path" : "Parent");
}

class CheckModelCheck : public ::testing::TestWithParam<ModelCase> {
 protected:
  // Users go before what they point to: the tree, its data sources, the data sets, then the
  // connection. The directory goes last, after the connection to the file in it; dir is empty for
  // the memory kinds.
  void TearDown() override {
    tree.reset();
    nodeSource.reset();
    markSource.reset();
    nodes.reset();
    marks.reset();
    connection.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  void Build(std::mt19937& rng, const ModelCase& c) {
    model = CheckModel();
    const int count = 24;
    for (int key = 1; key <= count; ++key) {
      // A parent has a smaller key than its child, so no rings can arise, and rows written in key
      // order put parents before children.
      std::uniform_int_distribution<int> pick(0, key - 1);
      int p = pick(rng);
      // Turns about a third of the nested records into top-level ones, so that the tree has
      // several branches.
      if (p > 0 && rng() % 3 == 0) p = 0;
      model.parent[key] = p;
    }
    // Builds the path from the parent upwards, putting each key in front: for 8 under 7 under 4
    // under 1 it grows from "7" to "4.7" to "1.4.7". The record's own key is left out, and a
    // top-level record gets an empty path.
    auto pathOf = [&](int key) {
      std::string path;
      for (int k = model.parent[key]; k != 0; k = model.parent[k]) path = std::to_string(k) + (path.empty() ? "" : "." + path);
      return path;
    };
    TTableRows rows;
    for (const auto& [key, p] : model.parent) rows.push_back({key, p, pathOf(key), "n" + std::to_string(key)});
    if (c.kind == kDBSqlite) {
      std::string pattern = (std::filesystem::path(::testing::TempDir()) / "holo-checkmodel-XXXXXX").string();
      // mkdtemp writes the final name into the buffer itself, so pattern is the directory
      // afterwards. A failing assertion leaves just Build; the test has to look for it after the
      // call.
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      dir = pattern;
      file = dir + "/model.db";
      TSqliteConnection setup;
      setup.SetDatabaseName(file);
      setup.Open();
      // The trigger cannot see the model, so the refused keys are copied into a table of their
      // own. It fires on inserts alone, which keeps unchecking a refused node possible.
      setup.ExecSQL(
          "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT);"
          "CREATE TABLE marks (id INTEGER PRIMARY KEY, node_id INTEGER NOT NULL);"
          "CREATE TABLE refused (node_id INTEGER);"
          "CREATE TRIGGER refuse BEFORE INSERT ON marks WHEN NEW.node_id IN (SELECT node_id FROM refused) "
          "BEGIN SELECT RAISE(ABORT, 'mark refused'); END;");
      for (const auto& row : rows) setup.ExecSQL("INSERT INTO nodes VALUES (?, ?, ?, ?)", row);
      connection = std::make_unique<TSqliteConnection>();
      connection->SetDatabaseName(file);
      connection->Open();
      auto n = std::make_unique<TSqliteDataSet>();
      n->SetConnection(connection.get());
      n->SetTableName("nodes");
      auto m = std::make_unique<TSqliteDataSet>();
      m->SetConnection(connection.get());
      m->SetTableName("marks");
      nodes = std::move(n);
      marks = std::move(m);
    } else {
      nodes = MakeMemDataSet({{"id", ftInteger}, {"parent_id", ftInteger}, {"path", ftString}, {"name", ftString}},
                             rows);
      auto m = MakeMemDataSet({{"id", ftAutoInc}, {"node_id", ftInteger}});
      // The handler reads the model at the time of each post, so keys refused or allowed later
      // take effect without setting it again.
      m->BeforePost = [this](TDataSet* ds) {
        if (model.refused.count(ds->FieldByName("node_id")->AsInteger())) throw EDatabaseError("mark refused");
      };
      marks = std::move(m);
    }
    nodeSource = std::make_unique<TDataSource>();
    nodeSource->SetDataSet(nodes.get());
    markSource = std::make_unique<TDataSource>();
    markSource->SetDataSet(marks.get());
    nodes->Open();
    marks->Open();

    model.checkChildren = rng() % 2 == 0;
    if (c.kind == kListMemory) {
      auto t = std::make_unique<TCheckHoloDBTree>();
      // There is no table to refuse the write here, so the failure comes from the handler. It
      // tests for csChecked because unchecking must succeed for a refused key as well.
      t->OnChecked = [this](TBaseHoloTree* sender, PHoloNode node) {
        if (node->CheckState == csChecked && model.refused.count(static_cast<TBaseHoloDBTree*>(sender)->GetDBData(node)->ID))
          throw EDatabaseError("mark refused");
      };
      tree = std::move(t);
    } else {
      auto t = std::make_unique<TDBCheckHoloDBTree>();
      t->SetResultFieldName("node_id");
      t->SetCheckDataSource(markSource.get());
      tree = std::move(t);
    }
    // Starts from the tree's own defaults, which have to include dboViewAll, as the model begins
    // with viewAll set. The two structure options are swapped, not combined.
    O options = tree->GetDBOptions();
    if (model.checkChildren) options.Include(dboCheckChildren);
    if (c.path) options.Exclude(dboParentStructure).Include(dboPathStructure);
    tree->SetDBOptions(options);
    tree->SetKeyFieldName("id");
    tree->SetParentFieldName("parent_id");
    tree->SetPathFieldName("path");
    tree->SetViewFieldName("name");
    tree->SetDataSource(nodeSource.get());
  }

  // Returns the keys in ascending order to match the model's set. Duplicates are kept on purpose:
  // a key stored twice makes the comparison fail.
  std::vector<int> StoredMarks(const ModelCase& c) const {
    std::vector<int> keys;
    if (c.kind == kListMemory) {
      const TStringList& list = static_cast<TCheckHoloDBTree&>(*tree).CheckListKeys();
      for (int i = 0; i < list.Count(); ++i) keys.push_back(StrToInt(list.Get(i)));
      std::sort(keys.begin(), keys.end());
      return keys;
    }
    return c.kind == kDBSqlite ? MarksInFile(file) : MarksInRows(static_cast<const TMemDataSet&>(*marks));
  }

  // The visible nodes as key -> parent key, and their marks.
  void VisibleNodes(std::map<int, int>& parents, std::set<int>& checked) const {
    PHoloNode node = tree->GetFirst();
    while (node != nullptr) {
      if (!tree->IsVisible(node)) {
        // Leaves out the whole branch below a hidden node, not just the node.
        node = tree->GetNextNotChild(node);
        continue;
      }
      const int key = tree->GetDBData(node)->ID;
      // Checked here because the map would silently merge two nodes of the same record.
      EXPECT_EQ(parents.count(key), 0u) << "two visible nodes for " << key;
      parents[key] = node->Parent == tree->RootNode() ? 0 : tree->GetDBData(node->Parent)->ID;
      if (node->CheckState == csChecked) checked.insert(key);
      node = tree->GetNext(node);
    }
  }

  // Nodes that are still in the tree but hidden are passed over, since the model does not count
  // them as present. Returns null when nothing can be picked.
  PHoloNode VisibleNode(std::mt19937& rng) const {
    std::vector<PHoloNode> all;
    for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n))
      if (tree->IsVisible(n) && (n->Parent == tree->RootNode() || tree->IsVisible(n->Parent))) all.push_back(n);
    if (all.empty()) return nullptr;
    return all[rng() % all.size()];
  }

  // The memory kinds read the set directly; SQLite needs the row too. Refusing a key twice adds a
  // second row, which changes nothing for the trigger's IN test and goes with the rest in
  // AllowAll.
  void SetRefused(const ModelCase& c, int key) {
    model.refused.insert(key);
    if (c.kind == kDBSqlite) connection->ExecSQL("INSERT INTO refused VALUES (?)", {TFieldValue(key)});
  }
  void AllowAll(const ModelCase& c) {
    model.refused.clear();
    if (c.kind == kDBSqlite) connection->ExecSQL("DELETE FROM refused");
  }

  CheckModel model;
  std::string dir, file;
  // Declared ahead of the data sets, sources and tree, so that default destruction, which runs in
  // reverse, also ends with the connection.
  std::unique_ptr<TSqliteConnection> connection;
  std::unique_ptr<TDataSet> nodes, marks;
  std::unique_ptr<TDataSource> nodeSource, markSource;
  std::unique_ptr<TBaseHoloDBTree> tree;
};

TEST_P(CheckModelCheck, MarksTheViewAndTheStoreFollowTheModel) {
  const ModelCase& c = GetParam();
  int failedActions = 0, actions = 0;
  for (int seed = 1; seed <= c.seeds; ++seed) {
    // Each case repeats exactly from run to run. Kind and structure add at most 63, less than the
    // 7919 between seeds, so no two cases share a number: seed 1 of the SQLite path case gives
    // 7919 + 62 + 1 = 7982.
    std::mt19937 rng(static_cast<unsigned>(seed * 7919 + c.kind * 31 + (c.path ? 1 : 0)));
    Build(rng, c);
    if (HasFatalFailure()) return;
    std::string trail;
    for (int step = 0; step < c.steps; ++step) {
      const int op = static_cast<int>(rng() % 100);
      bool threw = false, expectFail = false;
      // Takes in database errors alone; another exception, or one from a step that does not use
      // run, fails the test.
      auto run = [&](auto&& body) {
        try {
          body();
        } catch (const EDatabaseError&) {
          threw = true;
        }
      };
      if (op < 40) {  // a user's check or uncheck
        PHoloNode node = VisibleNode(rng);
        if (node == nullptr) continue;
        // Read before the tree acts, because unchecking in the checked-only view can take the node
        // away.
        const int key = tree->GetDBData(node)->ID;
        const bool checking = node->CheckState != csChecked;
        trail += (checking ? " +" : " -") + std::to_string(key);
        if (checking) {
          std::set<int> added;
          model.Checking(key, added);
          expectFail = !model.Apply(added);
        } else {
          // Just this key, even with checkChildren: unchecking does not spread to the children.
          model.marks.erase(key);
        }
        run([&] { tree->SetCheckState(node, checking ? csChecked : csUnchecked); });
      } else if (op < 52) {  // CheckAllChildren
        PHoloNode node = rng() % 5 == 0 ? nullptr : VisibleNode(rng);
        const int key = node ? tree->GetDBData(node)->ID : 0;
        trail += " all" + std::to_string(key);
        // One set for all the children, so a single refused key undoes the marks of every branch
        // in the call.
        std::set<int> added;
        for (int child : model.PresentChildren(key)) model.Checking(child, added);
        expectFail = !model.Apply(added);
        run([&] { tree->CheckAllChildren(node); });
      } else if (op < 62) {  // UnCheckAll
        PHoloNode node = rng() % 5 == 0 ? nullptr : VisibleNode(rng);
        const bool childrenOnly = rng() % 2 == 0;
        const int key = node ? tree->GetDBData(node)->ID : 0;
        trail += " none" + std::to_string(key) + (childrenOnly ? "c" : "");
        if (node == nullptr) {
          // Marks of orphans stay, as no node stands for them. For the top level childrenOnly
          // makes no difference.
          for (int k : model.Present()) model.marks.erase(k);
        } else {
          if (!childrenOnly) model.marks.erase(key);
          // The list is complete before the first mark is erased; otherwise, in the checked-only
          // view, the branch would shrink while it is being walked.
          for (int d : model.Descendants(key)) model.marks.erase(d);
        }
        run([&] { tree->UnCheckAll(node, childrenOnly); });
      } else if (op < 70) {  // a record deleted through the dataset, then a reload
        if (model.parent.empty()) continue;
        auto it = model.parent.begin();
        std::advance(it, static_cast<long>(rng() % model.parent.size()));
        const int key = it->first;
        trail += " del" + std::to_string(key);
        // The children are not moved or deleted: they drop out of the view as orphans, while their
        // marks remain expected in the store.
        model.parent.erase(it);
        model.marks.erase(key);
        ASSERT_TRUE(nodes->Locate("id", TFieldValue(key)));
        nodes->Delete();
        tree->RefreshNodes();
      } else if (op < 78) {  // the checked-only view on or off
        model.viewAll = !model.viewAll;
        trail += model.viewAll ? " viewall" : " checkedonly";
        O options = tree->GetDBOptions();
        if (model.viewAll)
          options.Include(dboViewAll);
        else
          options.Exclude(dboViewAll);
        tree->SetDBOptions(options);
      } else if (op < 86) {  // a reload
        trail += " reload";
        // The model stays as it is, so the marks have to survive both ways of reloading.
        if (rng() % 2)
          tree->RefreshNodes();
        else
          tree->UpdateTree();
      } else if (op < 95) {  // from now on a mark cannot be written
        // Covers the keys Build creates. One that is already marked causes no failure until it is
        // unchecked and checked again.
        const int key = 1 + static_cast<int>(rng() % 24);
        trail += " refuse" + std::to_string(key);
        SetRefused(c, key);
      } else {
        trail += " allow";
        AllowAll(c);
      }
      if (op < 62) {
        ++actions;
        if (threw) ++failedActions;
        ASSERT_EQ(threw, expectFail) << "seed " << seed << ":" << trail;
      }
      // the store holds the model's marks, each once
      const std::vector<int> expected(model.marks.begin(), model.marks.end());
      // Runs after failed actions too, where the model is unchanged, so a partly written action
      // shows up here.
      ASSERT_EQ(StoredMarks(c), expected) << "seed " << seed << ":" << trail;
      // the nodes a user sees are the model's, under their parents, with their marks
      std::map<int, int> parents;
      std::set<int> checked;
      VisibleNodes(parents, checked);
      std::map<int, int> expectedParents;
      std::set<int> expectedChecked;
      for (int k : model.Present()) {
        expectedParents[k] = model.parent.at(k);
        if (model.marks.count(k)) expectedChecked.insert(k);
      }
      // Compares which nodes there are and their parents, not the order of siblings.
      ASSERT_EQ(parents, expectedParents) << "seed " << seed << ":" << trail;
      ASSERT_EQ(checked, expectedChecked) << "seed " << seed << ":" << trail;
      ExpectConsistent(*tree);
      // Stops at the first bad step, since the checks in the helpers do not end the test
      // themselves.
      if (HasFailure()) return;
    }
  }
  // the run went through failed actions as well as good ones
  EXPECT_GT(failedActions, 0);
  // Counted over all seeds of the case: more than half of the actions must succeed, so 30 failures
  // in 100 pass and 50 do not.
  EXPECT_GT(actions - failedActions, failedActions);
}

// The memory cases run up to 25 x 80 = 2000 steps each, the SQLite ones up to 4 x 60 = 240.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CheckModelCheck,
    ::testing::Values(ModelCase{kListMemory, false, 25, 80}, ModelCase{kListMemory, true, 25, 80},
                      ModelCase{kDBMemory, false, 25, 80}, ModelCase{kDBMemory, true, 25, 80},
                      ModelCase{kDBSqlite, false, 4, 60}, ModelCase{kDBSqlite, true, 4, 60}),
    [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace holo::testing
