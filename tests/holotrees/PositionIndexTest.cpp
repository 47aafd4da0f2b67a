// The position index on its own, over node skeletons linked by hand from a
// real node pool: row tops and the row at a position against a brute-force
// list of the rows, for uniform and mixed heights, with the index partly
// built, and after changes that drop it from a row on (heights, collapsing,
// hiding, insertions, removals) in random order.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "contracts/holotrees/NodePool.h"
#include "contracts/holotrees/PositionIndex.h"

namespace holo::testing {
namespace {

// A skeleton of nodes: links, heights and the expanded / visible bits, which
// is all the index reads (besides the root's total height).
class TSkeleton {
 public:
  TSkeleton() : FPool(sizeof(THoloNode)) {
    FRoot = New(0);
    FRoot->States = THoloNodeStates{nsExpanded, nsVisible};
  }
  ~TSkeleton() {
    for (PHoloNode node : FNodes) FPool.Free(node);
  }
  PHoloNode Root() const { return FRoot; }
  const std::vector<PHoloNode>& Nodes() const { return FNodes; }

  // A node of the given height appended under parent (or before `before`).
  PHoloNode Add(PHoloNode parent, int height, PHoloNode before = nullptr) {
    PHoloNode node = New(height);
    node->States = THoloNodeStates{nsVisible};
    node->Parent = parent;
    if (before == nullptr) {
      node->PrevSibling = parent->LastChild;
      if (parent->LastChild != nullptr) parent->LastChild->NextSibling = node;
      else parent->FirstChild = node;
      parent->LastChild = node;
    } else {
      node->PrevSibling = before->PrevSibling;
      node->NextSibling = before;
      if (before->PrevSibling != nullptr) before->PrevSibling->NextSibling = node;
      else parent->FirstChild = node;
      before->PrevSibling = node;
    }
    ++parent->ChildCount;
    return node;
  }
  // Unlinks node (its branch stays attached to it, out of the tree).
  void Unlink(PHoloNode node) {
    PHoloNode parent = node->Parent;
    if (node->PrevSibling != nullptr) node->PrevSibling->NextSibling = node->NextSibling;
    else parent->FirstChild = node->NextSibling;
    if (node->NextSibling != nullptr) node->NextSibling->PrevSibling = node->PrevSibling;
    else parent->LastChild = node->PrevSibling;
    --parent->ChildCount;
    node->Parent = nullptr;
    node->PrevSibling = node->NextSibling = nullptr;
  }
  bool Linked(PHoloNode node) const {
    for (PHoloNode up = node; up != nullptr; up = up->Parent)
      if (up == FRoot) return true;
    return false;
  }

  // The rows in display order with their tops, the slow way; sets the
  // root's total height as the tree would keep it.
  struct TRow {
    PHoloNode Node;
    int Top;
  };
  std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    int top = 0;
    Collect(FRoot, rows, top);
    Totals(FRoot);
    EXPECT_EQ(FRoot->TotalHeight, static_cast<std::uint32_t>(top));
    return rows;
  }

 private:
  PHoloNode New(int height) {
    auto* node = static_cast<PHoloNode>(FPool.Allocate());
    node->NodeHeight = static_cast<std::uint16_t>(height);
    if (height > 0) FNodes.push_back(node);
    return node;
  }
  // Every node's TotalHeight as the tree keeps it: 0 when hidden, else its
  // row plus, when expanded, its children's totals.
  std::uint32_t Totals(PHoloNode node) {
    std::uint32_t children = 0;
    for (PHoloNode child = node->FirstChild; child != nullptr; child = child->NextSibling) children += Totals(child);
    if (node != FRoot && !node->States.Contains(nsVisible)) node->TotalHeight = 0;
    else node->TotalHeight = node->NodeHeight + (node->States.Contains(nsExpanded) ? children : 0);
    return node->TotalHeight;
  }
  void Collect(PHoloNode parent, std::vector<TRow>& rows, int& top) {
    for (PHoloNode child = parent->FirstChild; child != nullptr; child = child->NextSibling) {
      if (!child->States.Contains(nsVisible)) continue;
      rows.push_back({child, top});
      top += child->NodeHeight;
      if (child->States.Contains(nsExpanded)) Collect(child, rows, top);
    }
  }
  TNodePool FPool;
  PHoloNode FRoot;
  std::vector<PHoloNode> FNodes;
};

constexpr int DefaultHeight = 18;

// Every answer of the index against the brute-force rows; lookups are made
// in the order given by seed so that the index is met partly built.
void ExpectMatchesRows(TSkeleton& skeleton, TPositionIndex& index, unsigned seed) {
  const auto rows = skeleton.Rows();
  std::mt19937 rng(seed);
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  order.resize(std::min<std::size_t>(order.size(), 300));
  for (std::size_t r : order) {
    const auto& row = rows[r];
    ASSERT_EQ(index.NodeTop(row.Node), row.Top) << "row " << r;
    for (int y : {row.Top, row.Top + row.Node->NodeHeight - 1}) {
      int top = -1;
      ASSERT_EQ(index.NodeAt(y, DefaultHeight, sizeof(THoloNode), &top), row.Node) << "y " << y;
      ASSERT_EQ(top, row.Top);
    }
  }
  const int total = static_cast<int>(skeleton.Root()->TotalHeight);
  EXPECT_EQ(index.NodeAt(total, DefaultHeight, sizeof(THoloNode)), nullptr);
  EXPECT_EQ(index.NodeAt(-1, DefaultHeight, sizeof(THoloNode)), nullptr);
  // Entries are rows in display order with their tops, the first row among
  // them, at most Step rows apart; each indexed node knows its entry.
  const auto nodes = index.EntryNodes();
  const auto tops = index.EntryTops();
  ASSERT_EQ(nodes.size(), index.Count());
  ASSERT_EQ(tops.size(), index.Count());
  std::map<PHoloNode, std::size_t> rowOf;
  for (std::size_t r = 0; r < rows.size(); ++r) rowOf[rows[r].Node] = r;
  std::set<std::uint32_t> slots;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto found = rowOf.find(nodes[i]);
    ASSERT_NE(found, rowOf.end()) << "entry " << i << " is not a row";
    const std::size_t r = found->second;
    EXPECT_EQ(tops[i], rows[r].Top) << "entry " << i;
    if (i == 0) {
      EXPECT_EQ(r, 0u) << "the first row is an entry";
    } else {
      const std::size_t previous = rowOf[nodes[i - 1]];
      ASSERT_GT(r, previous) << "entries in display order";
      EXPECT_LE(r - previous, TPositionIndex::Step) << "entries " << i - 1 << " and " << i;
    }
    EXPECT_NE(nodes[i]->PositionSlot, 0u);
    slots.insert(nodes[i]->PositionSlot);
  }
  EXPECT_EQ(slots.size(), index.Count()) << "every entry has its own handle";
  std::size_t slotted = 0;
  for (PHoloNode node : skeleton.Nodes()) slotted += node->PositionSlot != 0 ? 1 : 0;
  EXPECT_EQ(slotted, index.Count()) << "only indexed nodes carry a slot";
  // Hidden and collapsed-away nodes have no top.
  for (PHoloNode node : skeleton.Nodes()) {
    if (!skeleton.Linked(node)) continue;
    bool shown = false;
    for (const auto& row : rows) shown = shown || row.Node == node;
    if (!shown) {
      ASSERT_EQ(index.NodeTop(node), -1);
    }
  }
}

// Three levels; heights either all default or mixed.
void Build(TSkeleton& skeleton, bool mixed, std::mt19937& rng) {
  std::uniform_int_distribution<int> height(1, 40);
  auto h = [&] { return mixed ? height(rng) : DefaultHeight; };
  for (int i = 0; i < 40; ++i) {
    PHoloNode top = skeleton.Add(skeleton.Root(), h());
    top->States.Include(nsExpanded);
    for (int j = 0; j < 6; ++j) {
      PHoloNode mid = skeleton.Add(top, h());
      if ((i + j) % 3 != 0) mid->States.Include(nsExpanded);
      for (int k = 0; k < 4; ++k) skeleton.Add(mid, h());
    }
  }
}

// Collapses or expands node and tells the index the way the tree does.
void ToggleAndPatch(TSkeleton& skeleton, TPositionIndex& index, PHoloNode node) {
  skeleton.Rows();  // fresh totals
  const std::uint32_t oldTotal = node->TotalHeight;
  if (node->States.Contains(nsExpanded)) node->States.Exclude(nsExpanded);
  else node->States.Include(nsExpanded);
  skeleton.Rows();
  index.BranchChanged(node, oldTotal);
}

class PositionIndexHeights : public ::testing::TestWithParam<bool> {};

TEST_P(PositionIndexHeights, AnswersLikeAWalkOverTheRows) {
  std::mt19937 rng(7);
  TSkeleton skeleton;
  Build(skeleton, GetParam(), rng);
  TPositionIndex index(skeleton.Root());
  ExpectMatchesRows(skeleton, index, 1);
  index.Extend(-1, nullptr);
  EXPECT_TRUE(index.Complete());
  ExpectMatchesRows(skeleton, index, 2);
}

TEST_P(PositionIndexHeights, ChangesDropTheIndexFromTheChangedRowOn) {
  std::mt19937 rng(GetParam() ? 11 : 12);
  TSkeleton skeleton;
  Build(skeleton, GetParam(), rng);
  TPositionIndex index(skeleton.Root());
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  for (int step = 0; step < 300; ++step) {
    // Any linked node; the change is announced the way the tree does it.
    std::vector<PHoloNode> linked;
    for (PHoloNode node : skeleton.Nodes())
      if (skeleton.Linked(node)) linked.push_back(node);
    PHoloNode node = linked[static_cast<std::size_t>(pick(rng)) % linked.size()];
    switch (pick(rng) % 7) {
      case 0:  // a new height
        node->NodeHeight = static_cast<std::uint16_t>(GetParam() ? 1 + pick(rng) % 40 : DefaultHeight);
        index.InvalidateFrom(node);
        break;
      case 1:  // collapse or expand (the node itself stays where it is)
        if (node->States.Contains(nsExpanded)) node->States.Exclude(nsExpanded);
        else node->States.Include(nsExpanded);
        index.InvalidateFrom(node);
        break;
      case 2:  // hide: announced while still shown; show: after
        if (node->States.Contains(nsVisible)) {
          index.InvalidateFrom(node);
          node->States.Exclude(nsVisible);
        } else {
          node->States.Include(nsVisible);
          index.InvalidateFrom(node);
        }
        break;
      case 3: {  // insert a sibling before it
        PHoloNode added = skeleton.Add(node->Parent, DefaultHeight, node);
        index.InvalidateFrom(added);
        break;
      }
      case 4:  // remove it with its branch
        index.InvalidateFrom(node);
        skeleton.Unlink(node);
        break;
      case 5:  // collapse or expand, patched around the branch
        ToggleAndPatch(skeleton, index, node);
        break;
      default:  // no change: only lookups
        break;
    }
    ExpectMatchesRows(skeleton, index, static_cast<unsigned>(step));
    if (HasFatalFailure()) return;
  }
}

// Collapsing and expanding near the top of a fully indexed tree patches the
// index: it stays complete and keeps its entries below the branch.
TEST_P(PositionIndexHeights, ABranchChangeKeepsTheRowsBelowIndexed) {
  std::mt19937 rng(5);
  TSkeleton skeleton;
  Build(skeleton, GetParam(), rng);
  TPositionIndex index(skeleton.Root());
  const auto rows = skeleton.Rows();
  index.Extend(-1, nullptr);
  ASSERT_TRUE(index.Complete());
  PHoloNode last = index.EntryNodes().back();
  const std::uint32_t lastSlot = last->PositionSlot;
  ASSERT_NE(lastSlot, 0u);
  ASSERT_GT(rows.size(), 200u);
  // Nodes of the second top-level branch: the branch itself and a middle node.
  PHoloNode top = skeleton.Root()->FirstChild->NextSibling;
  for (PHoloNode node : {top->FirstChild->NextSibling, top, top, top->FirstChild->NextSibling}) {
    ToggleAndPatch(skeleton, index, node);
    EXPECT_TRUE(index.Complete()) << "the walk was not sent back";
    EXPECT_EQ(last->PositionSlot, lastSlot) << "the entries below keep their handles";
    ExpectMatchesRows(skeleton, index, 9);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, PositionIndexHeights, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mixed" : "Uniform"; });

TEST(PositionIndex, ANewRootStartsEmpty) {
  TSkeleton first, second;
  for (int i = 0; i < 100; ++i) first.Add(first.Root(), DefaultHeight);
  for (int i = 0; i < 3; ++i) second.Add(second.Root(), DefaultHeight);
  TPositionIndex index(first.Root());
  first.Rows();
  index.Extend(-1, nullptr);
  // an entry every Step rows from row 0: rows 0, Step, 2 * Step, ... up to row 99
  EXPECT_EQ(index.Count(), (100 + TPositionIndex::Step - 1) / TPositionIndex::Step);
  for (PHoloNode node : first.Nodes()) node->PositionSlot = 0;  // the old nodes are let go by their owner
  index.SetRoot(second.Root());
  EXPECT_EQ(index.Count(), 0u);
  EXPECT_FALSE(index.Complete());
  ExpectMatchesRows(second, index, 3);
}

}  // namespace
}  // namespace holo::testing
