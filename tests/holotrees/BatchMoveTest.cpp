// MoveNodes: many nodes moved in one pass land where a drop of the same
// nodes (ProcessDrop, one MoveTo per node) puts them, on twin random trees;
// refused, covered and self-containing nodes stay; indices stay right also
// when a hook raises half way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "contracts/framework/Exceptions.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Walks the whole tree and returns nil for an unknown id. Ids start at 1, so 0 stands for "no
// target" below.
PHoloNode FindId(TTestTree& tree, int id) {
  for (PHoloNode node = tree.GetFirst(); node != nullptr; node = tree.GetNext(node))
    if (tree.Id(node) == id) return node;
  return nullptr;
}

// The tree depends on the seed alone, so two calls with one seed give twins whose nodes carry
// equal ids. A parent is picked from the nodes already added, which rules out cycles.
void BuildTwin(TTestTree& tree, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<PHoloNode> nodes;
  const int count = 10 + static_cast<int>(rng() % 100);
  for (int i = 0; i < count; ++i) {
    PHoloNode parent = nodes.empty() || rng() % 3 == 0 ? nullptr : nodes[rng() % nodes.size()];
    nodes.push_back(tree.Add(parent));
  }
  for (PHoloNode node : nodes)
    if (rng() % 2 == 0) tree.SetExpanded(node, true);
}

TEST(BatchMove, LandsWhereADropOfTheSameNodesPutsThem) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TTestTree batch, dropped;
    BuildTwin(batch, seed);
    BuildTwin(dropped, seed);
    std::mt19937 rng(seed * 31);
    // Picks are kept as ids because each twin has its own node objects; a pointer from one tree
    // means nothing in the other.
    std::vector<int> ids;
    for (PHoloNode node = batch.GetFirst(); node != nullptr; node = batch.GetNext(node))
      if (rng() % 4 == 0) ids.push_back(batch.Id(node));
    // The nodes are handed over out of tree order, in the same shuffled order for both trees.
    std::shuffle(ids.begin(), ids.end(), rng);
    // One time in five there is no target. Otherwise it may be any node, including a picked one or
    // one inside a picked branch.
    const int targetId = rng() % 5 == 0 ? 0 : static_cast<int>(1 + rng() % batch.TotalCount());
    const auto mode = static_cast<THTNodeAttachMode>(1 + rng() % 4);

    // All pointers are looked up before anything moves, one list per tree.
    std::vector<PHoloNode> ours, theirs;
    for (int id : ids) {
      ours.push_back(FindId(batch, id));
      theirs.push_back(FindId(dropped, id));
    }
    batch.ClearLog();
    dropped.ClearLog();
    batch.MoveNodes(ours, FindId(batch, targetId), mode);
    THTDataObject data(&dropped, theirs);
    int effect = DROPEFFECT_MOVE;
    dropped.ProcessDrop(&data, FindId(dropped, targetId), effect, mode);

    EXPECT_TREE_OK(batch);
    EXPECT_TREE_OK(dropped);
    // Stops at the first seed whose trees differ, since the trace and the message already name the
    // case to replay.
    ASSERT_EQ(Shape(batch), Shape(dropped)) << "mode " << mode << " target " << targetId;
    EXPECT_EQ(batch.LogOf("moved:"), dropped.LogOf("moved:")) << "the same nodes, in the same order, at their new level";
  }
}

TEST(BatchMove, SkipsWhatCannotOrMayNotMove) {
  struct TRefusingTree : TTestTree {
    int Refused = 0;
    // Turns down one id before the inherited hook is asked; 0 refuses nobody.
    bool DoNodeMoving(PHoloNode node, PHoloNode target, THTNodeAttachMode mode) override {
      return Id(node) != Refused && TTestTree::DoNodeMoving(node, target, mode);
    }
  } tree;
  PHoloNode a = tree.Add(nullptr, "a");
  PHoloNode a1 = tree.Add(a, "a1");
  PHoloNode b = tree.Add(nullptr, "b");
  PHoloNode b1 = tree.Add(b, "b1");
  PHoloNode c = tree.Add(nullptr, "c");
  PHoloNode d = tree.Add(nullptr, "d");
  tree.Refused = tree.Id(c);
  // b holds the target b1; a1 travels with a; c is refused; d follows a.
  tree.MoveNodes({b, a1, c, a, d, a, nullptr, tree.RootNode()}, b1, amAddChildLast);
  EXPECT_EQ(Shape(tree), "b(b1(a(a1) d)) c");
  // Ids follow the order of adding, so these are a and d. Although a is listed twice it moves
  // once, and a1 gets no entry of its own even though it comes before a in the list. Level 2 is
  // one below b1.
  EXPECT_EQ(tree.LogOf("moved:"), (std::vector<std::string>{"moved:1:level=2", "moved:6:level=2"}));
  tree.MoveNodes({b1}, b1, amInsertAfter);
  EXPECT_EQ(Shape(tree), "b(b1(a(a1) d)) c") << "a node is not moved relative to itself";
  // Both nodes end up in front of b in list order, a before d, not reversed by each being inserted
  // "before".
  tree.MoveNodes({a, d}, nullptr, amInsertBefore);
  EXPECT_EQ(Shape(tree), "a(a1) d b(b1) c") << "nil target: the top level, before = first";
  EXPECT_TREE_OK(tree);
}

TEST(BatchMove, AHookThatRaisesHalfWayLeavesTheIndicesRight) {
  struct TFailingTree : TTestTree {
    int FailOn = 0;
    bool DoNodeMoving(PHoloNode node, PHoloNode target, THTNodeAttachMode mode) override {
      if (Id(node) == FailOn) throw EDatabaseError("no");
      return TTestTree::DoNodeMoving(node, target, mode);
    }
  } tree;
  std::vector<PHoloNode> nodes;
  for (int i = 0; i < 8; ++i) nodes.push_back(tree.Add(nullptr));
  PHoloNode target = tree.Add(nodes[7]);
  tree.FailOn = tree.Id(nodes[3]);
  // The target is n9, the only child of n8. n1 and n2 move behind it in list order, the hook
  // raises on n4, and n5 is never reached. The top level has then lost two nodes and the children
  // of n8 have gained two, so both lists need right indices despite the exception.
  EXPECT_THROW(tree.MoveNodes({nodes[0], nodes[1], nodes[3], nodes[4]}, target, amInsertAfter), EDatabaseError);
  EXPECT_EQ(Shape(tree), "n3 n4 n5 n6 n7 n8(n9 n1 n2)") << "the moves before the failure stay";
  EXPECT_TREE_OK(tree);
}

}  // namespace
}  // namespace holo::testing
