// DeleteNodes: a batch of nodes (each with its branch, in any order, some
// inside others' branches) leaves the same tree, focus, selection and freed
// nodes as deleting them one by one, checked on twin trees built by the same
// random steps; the focus never lands on a node that goes; failures free
// everything or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "contracts/framework/Exceptions.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Ids of the nodes whose free hook ran, from the log.
std::vector<int> FreedIds(const TTestTree& tree) {
  std::vector<int> ids;
  for (const auto& line : tree.LogOf("free:")) ids.push_back(std::stoi(line.substr(5)));
  return ids;
}

PHoloNode FindId(TTestTree& tree, int id) {
  for (PHoloNode node = tree.GetFirst(); node != nullptr; node = tree.GetNext(node))
    if (tree.Id(node) == id) return node;
  return nullptr;
}

// Every row's id and top, in display order.
std::vector<std::pair<int, int>> Rows(TTestTree& tree) {
  std::vector<std::pair<int, int>> rows;
  for (PHoloNode node = tree.GetFirstVisible(); node != nullptr; node = tree.GetNextVisible(node))
    rows.emplace_back(tree.Id(node), tree.GetNodeTop(node));
  return rows;
}

// The same random tree on both twins: nesting, expansion, visibility,
// selection, initialisation and focus.
void BuildTwin(TTestTree& tree, unsigned seed) {
  std::mt19937 rng(seed);
  tree.AddSelection(soMultiSelect);
  std::vector<PHoloNode> nodes;
  const int count = 20 + static_cast<int>(rng() % 120);
  for (int i = 0; i < count; ++i) {
    PHoloNode parent = nodes.empty() || rng() % 4 == 0 ? nullptr : nodes[rng() % nodes.size()];
    if (parent != nullptr && tree.GetNodeLevel(parent) >= 4) parent = nullptr;
    nodes.push_back(tree.Add(parent));
  }
  for (PHoloNode node : nodes) {
    if (rng() % 3 != 0) tree.SetExpanded(node, true);
    if (rng() % 7 == 0) tree.SetVisible(node, false);
    if (rng() % 4 == 0) tree.SetSelected(node, true);
    if (rng() % 5 == 0) tree.ValidateNode(node, false);
  }
  tree.SetFocusedNode(nodes[rng() % nodes.size()]);
}

TEST(BatchDelete, LeavesWhatDeletingOneByOneLeaves) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TTestTree batch, single;
    BuildTwin(batch, seed);
    BuildTwin(single, seed);
    ASSERT_EQ(Shape(batch), Shape(single));
    // Pick a share of the nodes: often the focused one, often nodes inside
    // other picked branches (the tree order makes both likely), repeats too.
    std::mt19937 rng(seed * 7919);
    std::vector<int> ids;
    const unsigned share = 1 + rng() % 8;  // of 8
    for (PHoloNode node = batch.GetFirst(); node != nullptr; node = batch.GetNext(node))
      if (rng() % 8 < share) ids.push_back(batch.Id(node));
    if (rng() % 2 == 0) ids.push_back(batch.Id(batch.FocusedNode()));
    if (!ids.empty() && rng() % 3 == 0) ids.push_back(ids.front());
    std::shuffle(ids.begin(), ids.end(), rng);

    batch.ClearLog();
    single.ClearLog();
    std::vector<PHoloNode> list;
    for (int id : ids) list.push_back(FindId(batch, id));
    batch.DeleteNodes(list);
    for (int id : ids) {
      PHoloNode node = FindId(single, id);  // nil once it went with another branch
      if (node != nullptr) single.DeleteNode(node);
    }

    EXPECT_TREE_OK(batch);
    EXPECT_TREE_OK(single);
    ASSERT_EQ(Shape(batch), Shape(single));
    EXPECT_EQ(batch.TotalCount(), single.TotalCount());
    EXPECT_EQ(batch.SelectedCount(), single.SelectedCount());
    EXPECT_EQ(batch.Id(batch.FocusedNode()), single.Id(single.FocusedNode()));
    EXPECT_EQ(Rows(batch), Rows(single));
    std::vector<int> freedBatch = FreedIds(batch), freedSingle = FreedIds(single);
    std::sort(freedBatch.begin(), freedBatch.end());
    std::sort(freedSingle.begin(), freedSingle.end());
    EXPECT_EQ(freedBatch, freedSingle);
    // One focus change at most, and never to a node that went.
    const auto focusLines = batch.LogOf("focus:");
    EXPECT_LE(focusLines.size(), 1u);
    for (const auto& line : focusLines) {
      const int id = std::stoi(line.substr(6));
      EXPECT_FALSE(std::binary_search(freedBatch.begin(), freedBatch.end(), id)) << line;
    }
  }
}

// The focus rule on a row of siblings a b c d e under p (ids 2 .. 6).
struct TFocusCase {
  const char* Name;
  std::vector<int> Deleted;  // child positions 0 .. 4
  int Focused;               // child position
  const char* Expected;      // text of the focused node after, "" for none
};

class BatchDeleteFocus : public ::testing::TestWithParam<TFocusCase> {};

TEST_P(BatchDeleteFocus, LandsOnTheNearestNodeThatStays) {
  const TFocusCase& c = GetParam();
  TTestTree tree;
  PHoloNode p = tree.Add(nullptr, "p");
  std::vector<PHoloNode> kids;
  for (const char* t : {"a", "b", "c", "d", "e"}) kids.push_back(tree.Add(p, t));
  tree.Add(kids[2], "c1");
  tree.SetFocusedNode(kids[static_cast<std::size_t>(c.Focused)]);
  std::vector<PHoloNode> list;
  for (int i : c.Deleted) list.push_back(kids[static_cast<std::size_t>(i)]);
  tree.ClearLog();
  tree.DeleteNodes(list);
  EXPECT_EQ(tree.FocusedNode() == nullptr ? std::string() : tree.T(tree.FocusedNode()), c.Expected);
  EXPECT_EQ(tree.LogOf("focus:").size(), 1u);
  EXPECT_TREE_OK(tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchDeleteFocus,
                         ::testing::Values(TFocusCase{"NextThatStays", {1, 2}, 1, "d"},
                                           TFocusCase{"SkipsGoingSiblings", {1, 2, 3}, 1, "e"},
                                           TFocusCase{"PreviousWhenNoneAfter", {3, 4}, 4, "c"},
                                           TFocusCase{"PreviousSkipsGoing", {1, 2, 3, 4}, 2, "a"},
                                           TFocusCase{"ParentWhenAllGo", {4, 0, 2, 1, 3}, 3, "p"},
                                           TFocusCase{"OrderDoesNotMatter", {4, 3}, 4, "c"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BatchDelete, FocusInsideAGoingBranchLeavesTheOutermostBranch) {
  TTestTree tree;
  PHoloNode a = tree.Add(nullptr, "a");
  PHoloNode b = tree.Add(nullptr, "b");
  PHoloNode b1 = tree.Add(b, "b1");
  PHoloNode b11 = tree.Add(b1, "b11");
  tree.Add(nullptr, "c");
  tree.SetFocusedNode(b11);
  tree.ClearLog();
  tree.DeleteNodes({b11, b, b1, b11});
  EXPECT_EQ(tree.T(tree.FocusedNode()), "c");
  EXPECT_EQ(tree.LogOf("free:").size(), 3u) << "each node freed once";
  EXPECT_EQ(Shape(tree), "a c");
  tree.DeleteNodes({nullptr, tree.RootNode()});
  EXPECT_EQ(Shape(tree), "a c") << "nil and the root are ignored";
  tree.DeleteNodes({});
  EXPECT_EQ(tree.TotalCount(), 2u);
  (void)a;
  EXPECT_TREE_OK(tree);
}

TEST(BatchDelete, ClosesAnEditorAndLetsGoOfDraggedNodesInTheBranches) {
  TTestTree tree;
  tree.AddMisc(moEditable);
  PHoloNode a = tree.Add(nullptr, "a");
  PHoloNode a1 = tree.Add(a, "a1");
  PHoloNode b = tree.Add(nullptr, "b");
  ASSERT_TRUE(tree.EditNode(a1, NoColumn));
  tree.DeleteNodes({a});
  EXPECT_FALSE(tree.IsEditing());
  EXPECT_EQ(tree.EditedNode(), nullptr);
  EXPECT_EQ(tree.FocusedNode(), b);
  // A drag of c1 and b (headless: the tree follows it); c's branch goes.
  tree.AddSelection(soMultiSelect);
  PHoloNode c = tree.Add(nullptr, "c");
  PHoloNode c1 = tree.Add(c, "c1");
  tree.SetSelected(c1, true);
  tree.SetSelected(b, true);
  tree.BeginDrag();
  ASSERT_TRUE(tree.IsDragging());
  ASSERT_EQ(tree.DragData()->Nodes().size(), 2u);
  tree.DeleteNodes({c});
  EXPECT_EQ(tree.DragData()->Nodes(), std::vector<PHoloNode>{b});
  EXPECT_EQ(tree.SelectedCount(), 1u);
  tree.KeyDown(VK_ESCAPE, {});
  EXPECT_FALSE(tree.IsDragging());
  EXPECT_TREE_OK(tree);
}

TEST(BatchDelete, AFailingFreeHookStillFreesEveryNodeAndPassesTheErrorOn) {
  struct TFailingTree : TTestTree {
    void DoFreeNode(PHoloNode node) override {
      TTestTree::DoFreeNode(node);
      if (Id(node) == 2 || Id(node) == 5) throw EDatabaseError("cannot delete");
    }
  } tree;
  PHoloNode a = tree.Add(nullptr);  // 1
  tree.Add(a);                      // 2
  tree.Add(a);                      // 3
  PHoloNode b = tree.Add(nullptr);  // 4
  tree.Add(b);                      // 5
  tree.Add(nullptr);                // 6
  tree.ClearLog();
  EXPECT_THROW(tree.DeleteNodes({a, b}), EDatabaseError);
  EXPECT_EQ(tree.LogOf("free:").size(), 5u);
  EXPECT_EQ(tree.TotalCount(), 1u);
  EXPECT_TREE_OK(tree);
}

TEST(BatchDelete, AFailingFocusHookLeavesEveryNodeInPlace) {
  struct TFailingTree : TTestTree {
    bool Fail = false;
    void DoFocusChange(PHoloNode node, TColumnIndex column) override {
      TTestTree::DoFocusChange(node, column);
      if (Fail) throw EDatabaseError("no");
    }
  } tree;
  PHoloNode a = tree.Add(nullptr, "a");
  PHoloNode b = tree.Add(nullptr, "b");
  tree.Add(b, "b1");
  tree.SetFocusedNode(a);
  tree.Fail = true;
  tree.ClearLog();
  EXPECT_THROW(tree.DeleteNodes({a, b}), EDatabaseError);
  EXPECT_TRUE(tree.LogOf("free:").empty());
  EXPECT_EQ(Shape(tree), "a b(b1)");
  EXPECT_FALSE(a->States.Contains(nsDeleting)) << "the marks are taken back";
  EXPECT_FALSE(b->States.Contains(nsDeleting));
  EXPECT_TREE_OK(tree);
  tree.Fail = false;
  tree.DeleteNodes({a, b});
  EXPECT_EQ(tree.TotalCount(), 0u) << "a later batch deletes them";
  EXPECT_TREE_OK(tree);
}

// ---- the siblings that stay are renumbered when a number is next read ----

// Children a .. j under p; the batch takes a, b and c.
struct TPendingList {
  TTestTree Tree;
  PHoloNode Parent;
  std::vector<PHoloNode> Children;
  TPendingList() {
    Parent = Tree.Add(nullptr, "p");
    for (char c = 'a'; c <= 'j'; ++c) Children.push_back(Tree.Add(Parent, std::string(1, c)));
    Tree.SetExpanded(Parent, true);
    Tree.DeleteNodes({Children[0], Children[1], Children[2]});
    Children.erase(Children.begin(), Children.begin() + 3);
  }
};

TEST(BatchDelete, EveryStayingSiblingReadsItsNewPosition) {
  TPendingList list;
  ASSERT_TRUE(list.Parent->States.Contains(nsChildIndexPending)) << "the batch left the renumbering to the first read";
  // Read from the back: the first read renumbers the whole list.
  for (std::size_t i = list.Children.size(); i-- > 0;) EXPECT_EQ(list.Children[i]->Index, i);
  EXPECT_FALSE(list.Parent->States.Contains(nsChildIndexPending));
  EXPECT_EQ(Shape(list.Tree), "p(d e f g h i j)");
  EXPECT_TREE_OK(list.Tree);
}

// Every change that numbers siblings from a neighbour, or writes some of the
// numbers itself, made while the renumbering is still pending.
struct TPendingCase {
  const char* Name;
  std::function<void(TPendingList&)> Change;
  const char* Shape;
};

class BatchDeletePending : public ::testing::TestWithParam<TPendingCase> {};

TEST_P(BatchDeletePending, NumbersEverySiblingAfterTheNextChange) {
  TPendingList list;
  ASSERT_TRUE(list.Parent->States.Contains(nsChildIndexPending));
  GetParam().Change(list);
  EXPECT_EQ(Shape(list.Tree), GetParam().Shape);
  EXPECT_TREE_OK(list.Tree);  // every child's Index is its position
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BatchDeletePending,
    ::testing::Values(
        TPendingCase{"InsertBeforeTheThird",
                     [](TPendingList& l) {
                       l.Tree.Texts[l.Tree.Id(l.Tree.InsertNode(l.Children[2], amInsertBefore, l.Tree.NextId++))] =
                           u"x";
                     },
                     "p(d e x f g h i j)"},
        TPendingCase{"InsertAfterTheFirst",
                     [](TPendingList& l) {
                       l.Tree.Texts[l.Tree.Id(l.Tree.InsertNode(l.Children[0], amInsertAfter, l.Tree.NextId++))] = u"x";
                     },
                     "p(d x e f g h i j)"},
        TPendingCase{"AddAtTheEnd", [](TPendingList& l) { l.Tree.Add(l.Parent, "x"); }, "p(d e f g h i j x)"},
        TPendingCase{"MoveTheLastToTheFront",
                     [](TPendingList& l) { l.Tree.MoveTo(l.Children.back(), l.Children.front(), amInsertBefore); },
                     "p(j d e f g h i)"},
        TPendingCase{"SortDescending", [](TPendingList& l) { l.Tree.Sort(l.Parent, NoColumn, sdDescending); },
                     "p(j i h g f e d)"},
        TPendingCase{"DeleteOneInTheMiddle", [](TPendingList& l) { l.Tree.DeleteNode(l.Children[3]); },
                     "p(d e f h i j)"},
        TPendingCase{"ASecondBatch",
                     [](TPendingList& l) {
                       l.Tree.DeleteNodes({l.Children[1], l.Children[4]});
                     },
                     "p(d f g i j)"},
        TPendingCase{"MoveTwoInOneBatch",
                     [](TPendingList& l) {
                       l.Tree.MoveNodes({l.Children[0], l.Children[1]}, nullptr, amAddChildLast);
                     },
                     "p(f g h i j) d e"},
        TPendingCase{"CopyTheParent", [](TPendingList& l) { l.Tree.CopyTo(l.Parent, nullptr, amAddChildLast); },
                     "p(d e f g h i j) p(d e f g h i j)"}),
    [](const ::testing::TestParamInfo<TPendingCase>& info) { return std::string(info.param.Name); });

TEST(BatchDelete, AFreeHookReadsTheSiblingsPositionsAsIfTheBranchesWentOneByOne) {
  struct TReadingTree : TTestTree {
    PHoloNode Watched = nullptr;
    std::vector<std::uint32_t> Seen;
    void DoFreeNode(PHoloNode node) override {
      Seen.push_back(Watched->Index);
      TTestTree::DoFreeNode(node);
    }
  } tree;
  std::vector<PHoloNode> row;
  for (int i = 0; i < 5; ++i) row.push_back(tree.Add(nullptr));
  tree.Watched = row[4];
  tree.DeleteNodes({row[0], row[2]});
  // a went first (b c d e stayed), then c (b d e stayed)
  EXPECT_EQ(tree.Seen, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(row[4]->Index, 2u);
  EXPECT_TREE_OK(tree);
}

}  // namespace
}  // namespace holo::testing
