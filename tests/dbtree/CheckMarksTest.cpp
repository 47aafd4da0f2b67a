// Check marks of the database tree: who may change one, checking the
// children, the checked-only filter, UnCheckAll, the reload of a
// path-structured tree (once per check action), a failing action putting
// every mark back, and no node freed while its check change still runs.
#include <set>

#include "tests/dbtree/DBTreeTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;
// check boxes need the cursor untracked
const O Checks = (D - O{dboTrackCursor}) + O{dboReadOnly, dboShowChecks, dboAllowChecking};
const O PathChecks = (Checks - O{dboParentStructure}) + O{dboPathStructure};

// 1(2(3),4(7(8))) 5(6)
const TTableRows Rows = {{1, 0, "", "a"},      {2, 1, "1", "b"},     {3, 2, "1.2", "c"}, {4, 1, "1", "d"},
                         {5, 0, "", "e"},      {6, 5, "5", "f"},     {7, 4, "1.4", "g"}, {8, 7, "1.4.7", "h"}};

// Keys of the checked nodes in tree order.
std::string CheckedKeys(const TBaseHoloDBTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n))
    if (n->CheckState == csChecked) out += (out.empty() ? "" : " ") + std::to_string(tree.GetDBData(n)->ID);
  return out;
}

// The shape of the nodes a user sees (hidden nodes and their branches left out).
std::string VisibleShape(const TBaseHoloDBTree& tree, PHoloNode parent = nullptr) {
  std::string out;
  for (PHoloNode n = tree.GetFirstChild(parent); n != nullptr; n = tree.GetNextSibling(n)) {
    if (!tree.IsVisible(n)) continue;
    if (!out.empty()) out += parent == nullptr ? " " : ",";
    out += std::to_string(tree.GetDBData(n)->ID);
    const std::string inner = VisibleShape(tree, n);
    if (!inner.empty()) out += "(" + inner + ")";
  }
  return out;
}

class CheckMarks : public DBTreeFixture {
 protected:
  void LoadChecks(O options = Checks) {
    Load(Rows, options);
    freed.clear();  // the former tree's nodes
    tree->FullExpand();
    tree->OnInitNode = [this](TBaseHoloTree*, PHoloNode, PHoloNode n, THTInitialStates&) { freed.erase(n); };
    tree->OnChecking = [this](TBaseHoloTree*, PHoloNode n, TCheckState&, bool&) { asked.push_back(Id(n)); };
    tree->OnChecked = [this](TBaseHoloTree*, PHoloNode n) {
      // a node handed on must be alive: never one that was freed
      EXPECT_EQ(freed.count(n), 0u) << "OnChecked got a freed node";
      checked.push_back(Id(n));
    };
    tree->OnFreeNode = [this](TBaseHoloTree*, PHoloNode n) { freed.insert(n); };
    tree->OnOpeningDataSet = [this](TBaseHoloDBTree*, bool&) { ++passes; };
  }
  PHoloNode Node(int key) const { return tree->FindNode(nullptr, key); }
  int Id(PHoloNode n) const { return tree->GetDBData(n)->ID; }
  void Check(int key, TCheckState state = csChecked) {
    PHoloNode n = Node(key);
    ASSERT_NE(n, nullptr) << key;
    tree->SetCheckState(n, state);
    EXPECT_EQ(freed.count(n), 0u) << "the node was freed while its check change ran";
  }
  void ResetCounts() {
    asked.clear();
    checked.clear();
    passes = 0;
  }

  std::vector<int> asked, checked;
  std::set<PHoloNode> freed;
  int passes = 0;
};

struct PermissionCase {
  const char* name;
  O options;
  bool changes;
  bool asks;  // OnChecking is raised
};

class CheckPermission : public CheckMarks, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(CheckPermission, OnlyShownAndAllowedMarksChange) {
  const PermissionCase& c = GetParam();
  LoadChecks(c.options);
  Check(3);
  EXPECT_EQ(CheckedKeys(*tree), c.changes ? "3" : "");
  EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
  EXPECT_EQ(checked.size(), c.changes ? 1u : 0u);
  // the same through the keyboard: space on the focused node
  tree->SetFocusedNode(Node(6));
  tree->KeyDown(VK_SPACE, {});
  EXPECT_EQ(Node(6)->CheckState == csChecked, c.changes && c.options.Contains(dboShowChecks));
}

INSTANTIATE_TEST_SUITE_P(Options, CheckPermission,
                         ::testing::Values(PermissionCase{"ShownAndAllowed", Checks, true, true},
                                           PermissionCase{"ShownOnly", Checks - O{dboAllowChecking}, false, false},
                                           PermissionCase{"AllowedOnly",
                                                          (D - O{dboTrackCursor}) + O{dboAllowChecking}, false,
                                                          false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckMarks, AHandlerMayRefuseAChange) {
  LoadChecks();
  tree->OnChecking = [](TBaseHoloTree*, PHoloNode, TCheckState&, bool& allowed) { allowed = false; };
  Check(3);
  EXPECT_EQ(CheckedKeys(*tree), "");
  EXPECT_TRUE(checked.empty());
}

TEST_F(CheckMarks, CheckingChildrenSpreadsDownAndUncheckingLeavesThem) {
  LoadChecks(Checks + O{dboCheckChildren});
  Check(4);
  EXPECT_EQ(CheckedKeys(*tree), "4 7 8");
  EXPECT_EQ(checked.size(), 3u);  // OnChecked for every node that changed
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsChecking));
  Check(4, csUnchecked);
  EXPECT_EQ(CheckedKeys(*tree), "7 8");
  // without the option only the node itself
  LoadChecks(Checks);
  Check(4);
  EXPECT_EQ(CheckedKeys(*tree), "4");
}

TEST_F(CheckMarks, CheckAllChildrenChecksDirectChildrenOnly) {
  LoadChecks();
  tree->CheckAllChildren(Node(1));
  EXPECT_EQ(CheckedKeys(*tree), "2 4");
  tree->CheckAllChildren(nullptr);  // the top level
  EXPECT_EQ(CheckedKeys(*tree), "1 2 4 5");
  // nothing without check boxes or without the right to change them
  LoadChecks(Checks - O{dboAllowChecking});
  tree->CheckAllChildren(Node(1));
  EXPECT_EQ(CheckedKeys(*tree), "");
}

TEST_F(CheckMarks, UnCheckAllWalksTheBranchOnly) {
  struct Case {
    int node;
    bool childrenOnly;
    const char* left;
  };
  const Case cases[] = {
      {4, false, "1 2 3 5 6"},        // the last child whose last child has children: down to 8, nothing after
      {4, true, "1 2 3 4 5 6"},       // the node itself stays checked
      {1, true, "1 5 6"},
      {5, false, "1 2 3 4 7 8"},      // the last branch of the tree
  };
  for (const Case& c : cases) {
    LoadChecks();
    for (int key : {1, 2, 3, 4, 5, 6, 7, 8}) Check(key);
    tree->UnCheckAll(Node(c.node), c.childrenOnly);
    EXPECT_EQ(CheckedKeys(*tree), c.left) << c.node << " " << c.childrenOnly;
    ExpectConsistent(*tree);
  }
  // without the right to change marks it does nothing
  LoadChecks();
  Check(3);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboAllowChecking});
  tree->UnCheckAll(nullptr, false);
  EXPECT_EQ(CheckedKeys(*tree), "3");
}

TEST_F(CheckMarks, UncheckingFiltersTheCheckedOnlyView) {
  LoadChecks();
  Check(3);
  Check(6);
  Check(8);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboViewAll});
  EXPECT_EQ(Shape(*tree), "1(2(3),4(7(8))) 5(6)");
  ResetCounts();
  Check(6, csUnchecked);  // 6 and the node above it leave the view
  EXPECT_EQ(VisibleShape(*tree), "1(2(3),4(7(8)))");
  EXPECT_EQ(checked, std::vector<int>{6});
  Check(3, csUnchecked);
  EXPECT_EQ(VisibleShape(*tree), "1(4(7(8)))");
  // the next pass frees what was held back and keeps the rest
  tree->RefreshNodes();
  EXPECT_EQ(Shape(*tree), "1(4(7(8)))");
  EXPECT_EQ(VisibleShape(*tree), Shape(*tree));
  // with all nodes shown, unchecking filters nothing
  LoadChecks();
  Check(6);
  Check(6, csUnchecked);
  EXPECT_EQ(Shape(*tree), "1(2(3),4(7(8))) 5(6)");
}

TEST_F(CheckMarks, UnCheckAllInTheCheckedOnlyViewFreesNoNodeItStillWalks) {
  LoadChecks();
  for (int key : {2, 3, 4, 7, 8, 6}) Check(key);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboViewAll});
  ResetCounts();
  tree->UnCheckAll(Node(1), true);
  EXPECT_EQ(checked, (std::vector<int>{2, 3, 4, 7, 8}));
  EXPECT_EQ(Shape(*tree), "5(6)");
  // showing all nodes again brings the records back (appended after the nodes that stayed)
  tree->SetDBOptions(tree->GetDBOptions() + O{dboViewAll});
  EXPECT_EQ(Shape(*tree), "5(6) 1(2(3),4(7(8)))");
  EXPECT_EQ(VisibleShape(*tree), Shape(*tree));
}

TEST_F(CheckMarks, ShowingAllNodesShowsTheNodesHeldBack) {
  LoadChecks();
  Check(6);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboViewAll});
  Check(6, csUnchecked);
  EXPECT_EQ(VisibleShape(*tree), "");
  tree->SetDBOptions(tree->GetDBOptions() + O{dboViewAll});
  EXPECT_EQ(VisibleShape(*tree), "5(6) 1(2(3),4(7(8)))");
  EXPECT_EQ(VisibleShape(*tree), Shape(*tree));
}

TEST_F(CheckMarks, ClearingATreeWithNodesHeldBackForgetsTheirRows) {
  // 9 after 5(6): the nodes held back stand first among the rows
  Load({{5, 0, "", "e"}, {6, 5, "5", "f"}, {9, 0, "", "i"}}, Checks);
  tree->FullExpand();
  tree->SetCheckState(tree->FindNode(nullptr, 6), csChecked);
  tree->SetCheckState(tree->FindNode(nullptr, 9), csChecked);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboViewAll});
  tree->SetCheckState(tree->FindNode(nullptr, 6), csUnchecked);
  EXPECT_EQ(VisibleShape(*tree), "9");
  // the rows' positions are asked for, then every node goes at once
  EXPECT_EQ(tree->GetNodeAt(5, 5), tree->FindNode(nullptr, 9));
  tree->UpdateTree();  // this tree keeps no marks: the reload's nodes are unchecked and filtered away
  EXPECT_EQ(Shape(*tree), "");
  EXPECT_EQ(tree->GetNodeAt(5, 5), nullptr);
  tree->SetDBOptions(tree->GetDBOptions() + O{dboViewAll});
  EXPECT_EQ(Shape(*tree), "5(6) 9");
  EXPECT_EQ(tree->GetNodeAt(5, 5), tree->FindNode(nullptr, 5));
}

TEST_F(CheckMarks, OneCheckActionReloadsAPathTreeOnce) {
  struct Case {
    const char* name;
    O options;
    int node;
    TCheckState state;
    int passes;
  };
  const Case cases[] = {
      {"leaf", PathChecks, 3, csChecked, 1},
      {"branch with its children", PathChecks + O{dboCheckChildren}, 1, csChecked, 1},
      {"unchecking", PathChecks, 3, csUnchecked, 1},
      {"parent structure", Checks + O{dboCheckChildren}, 1, csChecked, 0},
  };
  for (const Case& c : cases) {
    LoadChecks(c.options);
    if (c.state == csUnchecked) Check(c.node);
    ResetCounts();
    Check(c.node, c.state);
    EXPECT_EQ(passes, c.passes) << c.name;
    ExpectConsistent(*tree);
  }
  // the reload comes after the whole branch is checked
  LoadChecks(PathChecks + O{dboCheckChildren});
  std::string seen;
  tree->OnOpeningDataSet = [&](TBaseHoloDBTree*, bool&) { seen = CheckedKeys(*tree); };
  Check(1);
  EXPECT_EQ(seen, "1 2 3 4 7 8");
  EXPECT_EQ(CheckedKeys(*tree), "1 2 3 4 7 8");
}

TEST_F(CheckMarks, APathReloadInTheCheckedOnlyViewKeepsTheNodeBeingChanged) {
  LoadChecks(PathChecks);
  Check(3);
  Check(6);
  tree->SetDBOptions(tree->GetDBOptions() - O{dboViewAll});
  EXPECT_EQ(Shape(*tree), "1(2(3)) 5(6)");
  ResetCounts();
  Check(3, csUnchecked);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(VisibleShape(*tree), "5(6)");
  EXPECT_EQ(checked, std::vector<int>{3});
}

TEST_F(CheckMarks, AFailingActionPutsEveryMarkBack) {
  LoadChecks(Checks + O{dboCheckChildren});
  Check(6);
  tree->OnChecked = [this](TBaseHoloTree*, PHoloNode n) {
    if (Id(n) == 7) throw EDatabaseError("refused for 7");
  };
  EXPECT_THROW(Check(1), EDatabaseError);
  EXPECT_EQ(CheckedKeys(*tree), "6");
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsChecking));
  ExpectConsistent(*tree);
  // and the tree works on afterwards
  tree->OnChecked = nullptr;
  Check(1);
  EXPECT_EQ(CheckedKeys(*tree), "1 2 3 4 7 8 6");
}

}  // namespace
}  // namespace holo::testing
