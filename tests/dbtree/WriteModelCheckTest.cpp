// Randomized check of the tree's writes against a model of the table.
//
// A random forest of records (paths and levels consistent with the parent
// keys) is loaded in parent or in path structure. Then random steps: an
// in-place rename accepted, a new record (accepted or cancelled), deleting
// a random selection, dragging random nodes onto a random node or to the top
// level. Before some steps writes are made to fail: a post or delete of a
// record whose key is in the failure set raises (key 0: the new record).
// The model says whether the step must fail; a step that fails must leave
// the table exactly as it was, a step that succeeds must leave it as the
// model changed it. After every step the table, read from the file through
// a second connection (or from the in-memory rows), equals the model, and
// the tree equals the table: one node per record, under the node of its
// parent key, with its level and its name.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>

#include "tests/dbtree/WriteTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;

struct MRow {
  int parent = 0;
  std::string path;
  std::string name;
  int level = 0;
};
using TModel = std::map<int, MRow>;

TStoredRows AsRows(const TModel& model) {
  TStoredRows rows;
  for (const auto& [id, r] : model) rows.push_back({id, r.parent, r.path, r.name, r.level});
  return rows;
}

// The record and everything below it, by parent keys.
std::vector<int> BranchOf(const TModel& model, int top) {
  std::vector<int> out{top};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const auto& [id, r] : model)
      if (r.parent == out[i]) out.push_back(id);
  return out;
}

// Paths and levels below a record, from its own.
void Renumber(TModel& model, int id) {
  const MRow& me = model.at(id);
  const std::string below = me.path.empty() ? std::to_string(id) : me.path + "." + std::to_string(id);
  for (auto& [child, r] : model)
    if (r.parent == id) {
      r.path = below;
      r.level = me.level + 1;
      Renumber(model, child);
    }
}

class WriteModelCheck : public WriteFixture {
 protected:
  TModel model;
  std::mt19937 rng;

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  int RandomKey() {
    auto it = model.begin();
    std::advance(it, Pick(static_cast<int>(model.size())));
    return it->first;
  }
  bool Touches(const std::vector<int>& keys) const {
    for (int k : keys)
      if (FailKeys.count(k)) return true;
    return false;
  }

  void MakeForest(int n) {
    model.clear();
    for (int id = 1; id <= n; ++id) {
      MRow r;
      r.parent = id > 1 && Pick(4) != 0 ? 1 + Pick(id - 1) : 0;  // parents before their children
      if (r.parent != 0) {
        const MRow& p = model.at(r.parent);
        r.path = p.path.empty() ? std::to_string(r.parent) : p.path + "." + std::to_string(r.parent);
        r.level = p.level + 1;
      }
      r.name = "n" + std::to_string(id);
      model[id] = r;
    }
  }

  void ExpectTreeEqualsTable(const std::string& step) {
    SCOPED_TRACE(step);
    const TStoredRows rows = store->Stored();
    ASSERT_EQ(RowsText(rows), RowsText(AsRows(model)));
    EXPECT_EQ(tree->TotalCount(), model.size());
    for (const auto& [id, r] : model) {
      PHoloNode n = tree->FindNode(nullptr, id);
      ASSERT_NE(n, nullptr) << "no node for record " << id;
      EXPECT_EQ(IdOf(*tree, tree->NodeParent(n)), r.parent == 0 ? -1 : r.parent) << "record " << id;
      EXPECT_EQ(tree->GetDBData(n)->Level, r.level) << "record " << id;
      EXPECT_EQ(WideToUTF8(tree->GetNodeText(n)), r.name) << "record " << id;
    }
    ExpectConsistent(*tree);
    // the cursor follows the focus
    if (PHoloNode f = tree->FocusedNode()) {
      EXPECT_EQ(Data().FieldByName("id")->AsInteger(), IdOf(*tree, f)) << "the cursor is not on the focused record";
    }
    EXPECT_FALSE(Data().InTransaction());
    EXPECT_EQ(Data().State(), dsBrowse);
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsDragDrop));
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsEditing));
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsInsert));
  }

  // Runs the step; it must throw exactly when the model says it fails.
  template <typename F>
  void Step(const std::string& what, bool mustFail, F&& run) {
    bool failed = false;
    try {
      run();
    } catch (const EDatabaseError&) {
      failed = true;
    }
    EXPECT_EQ(failed, mustFail) << what;
    ++Outcomes[what.substr(0, what.find(' '))][failed ? 1 : 0];
  }
  // per kind of step: how many succeeded and failed (the check is not vacuous)
  std::map<std::string, std::array<int, 2>> Outcomes;

  void Rename(int step) {
    if (model.empty()) return;
    const int id = RandomKey();
    const std::string name = "r" + std::to_string(step);
    const bool fail = FailKeys.count(id) > 0;
    Step("rename " + std::to_string(id), fail, [&] { TypeAndAccept(Node(id), name); });
    if (!fail) model[id].name = name;
  }

  void Add(int step) {
    const int parent = Pick(3) == 0 || model.empty() ? 0 : RandomKey();
    const bool cancel = Pick(4) == 0;
    const bool fail = !cancel && FailKeys.count(0) > 0;
    const std::string name = "a" + std::to_string(step);
    int newKey = 0;
    Step("add below " + std::to_string(parent), fail, [&] {
      tree->AddNode(parent ? Node(parent) : nullptr);
      ASSERT_TRUE(tree->IsEditing());
      PHoloNode node = tree->FocusedNode();
      dynamic_cast<THeadlessEditLink*>(tree->EditLink())->SetText(String(name));
      if (cancel) {
        tree->CancelEditNode();
        return;
      }
      tree->EndEditNode();
      newKey = tree->GetDBData(node)->ID;
    });
    if (fail || cancel) return;
    MRow r;
    r.parent = parent;
    r.name = name;
    if (parent != 0) {
      r.path =
          model.at(parent).path.empty() ? std::to_string(parent) : model.at(parent).path + "." + std::to_string(parent);
      r.level = model.at(parent).level + 1;
    }
    ASSERT_EQ(model.count(newKey), 0u) << "a key given twice: " << newKey;
    model[newKey] = r;
  }

  void Delete() {
    if (model.empty()) return;
    std::vector<int> chosen;
    for (int i = 0, n = 1 + Pick(2); i < n; ++i) chosen.push_back(RandomKey());
    std::vector<int> doomed;
    for (int k : chosen)
      for (int d : BranchOf(model, k)) doomed.push_back(d);
    const bool fail = Touches(doomed);
    tree->ClearSelection();
    tree->SetFocusedNode(Node(RandomKey()));
    tree->ClearSelection();
    for (int k : chosen) tree->SetSelected(Node(k), true);
    Step("delete", fail, [&] { tree->DeleteSelection(); });
    if (fail) return;
    for (int d : doomed) model.erase(d);
    if (PHoloNode f = tree->FocusedNode()) {
      EXPECT_EQ(model.count(IdOf(*tree, f)), 1u) << "the focus is on a deleted record";
    }
  }

  void Drag() {
    if (model.empty()) return;
    std::vector<int> chosen;
    for (int i = 0, n = 1 + Pick(2); i < n; ++i) chosen.push_back(RandomKey());
    // the drag carries the top-most chosen nodes
    std::vector<int> dragged;
    for (int k : chosen) {
      bool covered = false;
      for (int other : chosen)
        if (other != k) {
          const auto branch = BranchOf(model, other);
          if (std::find(branch.begin() + 1, branch.end(), k) != branch.end()) covered = true;
        }
      if (!covered && std::find(dragged.begin(), dragged.end(), k) == dragged.end()) dragged.push_back(k);
    }
    const int target = Pick(5) == 0 ? 0 : RandomKey();
    bool intoOwn = false;
    std::vector<int> moved;
    for (int k : dragged) {
      const auto branch = BranchOf(model, k);
      if (std::find(branch.begin(), branch.end(), target) != branch.end()) intoOwn = true;
      moved.insert(moved.end(), branch.begin(), branch.end());
    }
    const bool fail = !intoOwn && Touches(moved);
    tree->ExpandAll();
    int effect = -1;
    Step("drag", fail, [&] { effect = Drop(dragged, target); });
    if (intoOwn) {
      EXPECT_EQ(effect, -1) << "a drop into its own branch was accepted";
      return;
    }
    if (fail) return;
    EXPECT_EQ(effect, DROPEFFECT_LINK);
    for (int k : dragged) {
      MRow& r = model.at(k);
      r.parent = target;
      r.path = target == 0 ? std::string()
                           : (model.at(target).path.empty() ? std::to_string(target)
                                                            : model.at(target).path + "." + std::to_string(target));
      r.level = target == 0 ? 0 : model.at(target).level + 1;
      Renumber(model, k);
    }
  }

  void Run(unsigned seed, O options, int steps) {
    rng.seed(seed);
    MakeForest(12 + Pick(20));
    TTableRows rows;
    for (const auto& [id, r] : model) rows.push_back({id, r.parent, r.path, r.name, r.level});
    Load(rows, options);
    if (auto* sqlite = dynamic_cast<TSqliteWriteStore*>(store.get()))
      sqlite->Connection().ExecSQL("PRAGMA synchronous = OFF");  // the file's content is the same
    ExpectTreeEqualsTable("loaded");
    for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
      FailKeys.clear();
      if (Pick(3) == 0)
        for (int i = 0, n = 1 + Pick(2); i < n; ++i) FailKeys.insert(Pick(4) == 0 || model.empty() ? 0 : RandomKey());
      // a table that has shrunk gets records again
      const int op = model.size() < 6 ? 3 : Pick(10);
      std::string what;
      if (op < 3) {
        what = "rename";
        Rename(step);
      } else if (op < 5) {
        what = "add";
        Add(step);
      } else if (op < 7) {
        what = "delete";
        Delete();
      } else {
        what = "drag";
        Drag();
      }
      FailKeys.clear();
      ExpectTreeEqualsTable("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
      if (HasFailure()) return;
    }
  }
};

TEST_P(WriteModelCheck, RandomWritesWithFailuresKeepTheTableAndTheTreeInStep) {
  const O parent = DefaultDBOptions;
  const O path = DefaultDBOptions - O{dboParentStructure} + O{dboPathStructure};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Run(seed, seed % 2 ? parent : path, 60);
    if (HasFailure()) return;
  }
  for (const char* kind : {"rename", "add", "delete", "drag"}) {
    EXPECT_GT(Outcomes[kind][0], 10) << kind << " succeeded too seldom";
    EXPECT_GT(Outcomes[kind][1], 3) << kind << " failed too seldom";
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, WriteModelCheck, ::testing::ValuesIn(WriteStores()), StoreName);

}  // namespace
}  // namespace holo::testing
