// Nodes and their data, structure operations, navigation, lazy
// initialisation and the freeing of nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "contracts/framework/Exceptions.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// An N of 0 gives true without reading P, so an empty area counts as zero-filled.
bool AllZero(const void* P, std::size_t N) {
  const auto* B = static_cast<const unsigned char*>(P);
  for (std::size_t i = 0; i < N; ++i)
    if (B[i] != 0) return false;
  return true;
}

TEST(NodeData, InternalAndUserAreasAreZeroFilledAlsoWhenMemoryIsReused) {
  TCustomHoloStringTree Tree;
  // The using declaration makes the reservation call a public member of this struct, so the test
  // can call it directly. It has to run while the tree has no nodes, so it comes before the first
  // AddChild.
  struct TSubclassTree : TCustomHoloStringTree {
    using TBaseHoloTree::AllocateInternalDataArea;
  } Sub;
  const unsigned Offset = Sub.AllocateInternalDataArea(20);
  EXPECT_EQ(Offset, HoloNodeHeaderSize);
  Sub.SetNodeDataSize(12);
  for (int Round = 0; Round < 3; ++Round) {
    std::vector<PHoloNode> Nodes;
    // Every fifth node starts at the top level and the next four each hang below the one before,
    // which gives ten chains of five nodes.
    for (int i = 0; i < 50; ++i) Nodes.push_back(Sub.AddChild(i % 5 == 0 || Nodes.empty() ? nullptr : Nodes.back()));
    for (PHoloNode N : Nodes) {
      char* Internal = reinterpret_cast<char*>(N) + Offset;
      ASSERT_TRUE(AllZero(Internal, 20));
      ASSERT_EQ(Sub.GetNodeData(N), static_cast<void*>(Internal + 24));  // 20 rounded up to 8
      ASSERT_TRUE(AllZero(Sub.GetNodeData(N), 12));
      // Scribble so that a reused block that is not cleared would show.
      std::memset(Internal, 0xAB, 20);
      std::memset(Sub.GetNodeData(N), 0xCD, 12);
    }
    // Free half of them, then all: the pool hands the blocks out again.
    for (std::size_t i = 0; i < Nodes.size(); i += 7) Sub.DeleteNode(Nodes[i]);
    EXPECT_TREE_OK(Sub);
    Sub.Clear();
    EXPECT_TREE_OK(Sub);
  }
  EXPECT_EQ(Tree.GetNodeData(nullptr), nullptr);
  EXPECT_EQ(Tree.GetNodeData(Tree.AddChild(nullptr)), nullptr) << "no user area while NodeDataSize is 0";
}

TEST(NodeData, InternalAreaOnlyBeforeAnyNodeExists) {
  struct TSubclassTree : TCustomHoloStringTree {
    using TBaseHoloTree::AllocateInternalDataArea;
  } Tree;
  Tree.AddChild(nullptr);
  EXPECT_THROW(Tree.AllocateInternalDataArea(8), EAssertionFailed);
  EXPECT_EQ(Tree.TotalCount(), 1u) << "the failed reservation leaves the nodes alone";
}

TEST(NodeData, ChangingTheDataSizeDeletesTheNodesWithTheirFreeHook) {
  TTestTree Tree;
  Tree.Add(Tree.Add(nullptr));
  Tree.ClearLog();
  // The constructor of TTestTree has set the size to 4, so 8 is a real change. The nodes were
  // never initialised, yet both get the hook, because Add passes a user value and that marks their
  // data as needing to be freed.
  Tree.SetNodeDataSize(8);
  EXPECT_EQ(Tree.TotalCount(), 0u);
  EXPECT_EQ(Tree.LogOf("free:").size(), 2u);
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, UserValueLandsInTheFirstFourBytesAndMarksDataToFree) {
  TTestTree Tree;
  // These calls bypass Add and NextId, so the user value itself is what the data holds. A negative
  // number shows that the sign survives the way through the four bytes.
  PHoloNode A = Tree.AddChild(nullptr, -7);
  PHoloNode B = Tree.InsertNode(A, amInsertBefore, 0x12345678);
  PHoloNode C = Tree.AddChild(nullptr);
  EXPECT_EQ(*Tree.GetNodeData<std::int32_t>(A), -7);
  EXPECT_EQ(*Tree.GetNodeData<std::int32_t>(B), 0x12345678);
  EXPECT_TRUE(A->States.Contains(nsDataToFree));
  EXPECT_FALSE(C->States.Contains(nsDataToFree));
  EXPECT_EQ(Tree.GetFirst(), B);
  EXPECT_EQ(C->Parent, Tree.RootNode()) << "a nil parent means the top level";
}

struct TInsertCase {
  THTNodeAttachMode Mode;
  const char* Expected;  // shape after inserting "x" relative to b
};

class InsertNodeModes : public ::testing::TestWithParam<TInsertCase> {};

// The new node would get id 5, after the four made by Add. With amNoWhere nothing is inserted and
// the call returns null, so there is no data to take an id from and the text is set only for a
// real node.
TEST_P(InsertNodeModes, PlacesTheNewNodeRelativeToTheTarget) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode B = Tree.Add(nullptr, "b");
  Tree.Add(B, "b1");
  Tree.Add(nullptr, "c");
  PHoloNode X = Tree.InsertNode(B, GetParam().Mode, Tree.NextId++);
  if (X != nullptr) Tree.Texts[Tree.Id(X)] = u"x";
  EXPECT_EQ(Shape(Tree), GetParam().Expected);
  EXPECT_TREE_OK(Tree);
  (void)A;
}

INSTANTIATE_TEST_SUITE_P(AllModes, InsertNodeModes,
                         ::testing::Values(TInsertCase{amNoWhere, "a b(b1) c"},
                                           TInsertCase{amInsertBefore, "a x b(b1) c"},
                                           TInsertCase{amInsertAfter, "a b(b1) x c"},
                                           TInsertCase{amAddChildFirst, "a b(x b1) c"},
                                           TInsertCase{amAddChildLast, "a b(b1 x) c"}));

TEST(Structure, InsertRelativeToNilOrRootGoesToTheTopLevelEnds) {
  TTestTree Tree;
  Tree.Add(nullptr, "a");
  // The insert runs first and Id reads the new node's id back, so the text is stored under the
  // right key without a separate variable for the node.
  Tree.Texts[Tree.Id(Tree.InsertNode(nullptr, amInsertBefore, Tree.NextId++))] = u"first";
  Tree.Texts[Tree.Id(Tree.InsertNode(Tree.RootNode(), amInsertAfter, Tree.NextId++))] = u"last";
  EXPECT_EQ(Shape(Tree), "first a last");
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, DeletingFreesTheWholeBranchChildrenFirst) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);  // 1
  PHoloNode B = Tree.Add(A);        // 2
  Tree.Add(B);                      // 3
  Tree.Add(A);                      // 4
  PHoloNode E = Tree.Add(nullptr);  // 5
  Tree.ClearLog();
  Tree.DeleteNode(A);
  // The order is post-order: 3 goes before its parent 2, then 2's sibling 4, and the deleted node
  // 1 comes last. Each hook therefore runs while the parent of its node still exists.
  EXPECT_EQ(Tree.LogOf("free:"), (std::vector<std::string>{"free:3", "free:2", "free:4", "free:1"}));
  EXPECT_EQ(Tree.TotalCount(), 1u);
  EXPECT_EQ(Tree.GetFirst(), E);
  // Index is the position among the siblings. E was at 1 behind A and has to move up to 0, or
  // later inserts and position lookups would count from a stale number.
  EXPECT_EQ(E->Index, 0u);
  EXPECT_TREE_OK(Tree);
  Tree.DeleteNode(Tree.RootNode());  // refused quietly
  Tree.DeleteNode(nullptr);
  EXPECT_EQ(Tree.TotalCount(), 1u);
}

TEST(Structure, FreeHookRunsOnlyForInitialisedNodesOrNodesWithData) {
  TTestTree Tree;
  Tree.SetRootNodeCount(3);  // no user value: nothing to free yet
  PHoloNode Second = Tree.GetNextSibling(Tree.GetFirst());
  Tree.ValidateNode(Second, false);
  // The flag is set by hand here, in place of passing a user value. The first node stays neither
  // initialised nor flagged, so it is freed without a hook and two of the three nodes are logged.
  Tree.GetLastChild(nullptr)->States.Include(nsDataToFree);
  Tree.ClearLog();
  Tree.Clear();
  EXPECT_EQ(Tree.LogOf("free:").size(), 2u) << "the initialised and the data-carrying node";
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, AFailingFreeHookStillFreesEveryNodeAndPassesTheErrorOn) {
  struct TFailingTree : TTestTree {
    void DoFreeNode(PHoloNode Node) override {
      TTestTree::DoFreeNode(Node);
      // The throw comes after the inherited hook has logged, so the failing node is in the log as
      // well. Node 2 is the first child of A, so nodes 3 and 1 are still waiting when the error is
      // raised. The three log lines show that the loop went on, and the error reaches the caller
      // only afterwards.
      if (Id(Node) == 2) throw EDatabaseError("cannot delete");
    }
  } Tree;
  PHoloNode A = Tree.Add(nullptr);
  Tree.Add(A);
  Tree.Add(A);
  Tree.Add(nullptr);
  Tree.ClearLog();
  EXPECT_THROW(Tree.DeleteNode(A), EDatabaseError);
  EXPECT_EQ(Tree.LogOf("free:").size(), 3u);
  EXPECT_EQ(Tree.TotalCount(), 1u);
  EXPECT_TREE_OK(Tree);
}

// Children made by SetChildCount carry no user value. Their data is zero-filled, so each of them
// has id 0 in the log, and they get the free hook only once they have been initialised.
TEST(Structure, SetChildCountAppendsUninitialisedChildrenAndShrinksFromTheEnd) {
  TTestTree Tree;
  PHoloNode P = Tree.Add(nullptr);
  Tree.SetExpanded(P, true);  // nothing happens: no children yet
  Tree.SetChildCount(P, 2);
  PHoloNode First = Tree.GetFirstChild(P);
  Tree.ValidateNode(First, false);
  Tree.SetChildCount(P, 3);
  PHoloNode Last = Tree.GetLastChild(P);
  EXPECT_EQ(Last->Index, 2u);
  EXPECT_FALSE(Last->States.Contains(nsInitialized)) << "one more child appends an uninitialised last child";
  EXPECT_EQ(Tree.GetFirstChild(P), First) << "the existing children stay";
  EXPECT_TRUE(Tree.HasChildren(P));
  EXPECT_TREE_OK(Tree);
  Tree.ClearLog();
  Tree.SetChildCount(P, 1);
  EXPECT_EQ(Tree.ChildCount(P), 1u);
  EXPECT_EQ(Tree.GetFirstChild(P), First);
  Tree.SetChildCount(P, 0);
  // The log was cleared before the count went from 3 to 1 and then to 0. Two of the three children
  // were never initialised and leave no line; the single line belongs to First.
  EXPECT_EQ(Tree.LogOf("free:"), std::vector<std::string>{"free:0"}) << "only the initialised child had a hook";
  EXPECT_FALSE(Tree.HasChildren(P));
  // P is still a top-level node and counts towards the ten, so nine nodes are added behind it.
  Tree.SetRootNodeCount(10);
  EXPECT_EQ(Tree.RootNodeCount(), 10u);
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, MoveCarriesBranchAndDataAndCallsDoNodeMovedOnce) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode B = Tree.Add(A, "b");
  Tree.Add(B, "b1");
  PHoloNode C = Tree.Add(nullptr, "c");
  void* DataBefore = Tree.GetNodeData(B);
  Tree.ClearLog();
  Tree.MoveTo(B, C, amAddChildLast);
  EXPECT_EQ(Shape(Tree), "a c(b(b1))");
  // The same address before and after shows that a move relinks the node and does not make a new
  // one, so pointers held by callers stay valid.
  EXPECT_EQ(Tree.GetNodeData(B), DataBefore);
  EXPECT_EQ(Tree.Id(B), 2);
  // Only the node that was passed to MoveTo is reported. Its child b1 moves along without a line
  // of its own.
  EXPECT_EQ(Tree.LogOf("moved:"), std::vector<std::string>{"moved:2:level=1"});
  EXPECT_TRUE(Tree.LogOf("free:").empty());
  EXPECT_FALSE(Tree.HasChildren(A)) << "the old parent has no children left";
  EXPECT_TREE_OK(Tree);
  Tree.MoveTo(B, nullptr, amInsertBefore);  // nil target: the top level
  EXPECT_EQ(Shape(Tree), "b(b1) a c");
  Tree.MoveTo(B, Tree.GetLast(), amInsertAfter);  // after the deepest last node, c
  EXPECT_EQ(Shape(Tree), "a c b(b1)");
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, MoveIntoTheOwnBranchIsRefused) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode B = Tree.Add(A, "b");
  // The target lies below the moved node, so carrying the move out would cut the branch off from
  // the root and close it into a ring. Using the node as its own parent, as in the next call, is
  // the same case.
  EXPECT_THROW(Tree.MoveTo(A, B, amAddChildLast), EAssertionFailed);
  EXPECT_THROW(Tree.MoveTo(A, A, amAddChildFirst), EAssertionFailed);
  Tree.MoveTo(A, A, amInsertAfter);  // a node next to itself: nothing to do
  EXPECT_EQ(Shape(Tree), "a(b)");
  EXPECT_TREE_OK(Tree);
}

TEST(Structure, CopyDuplicatesTheBranchAndItsData) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  Tree.Add(A, "a1");
  // A null target means the top level here too. Two nodes become four, because the child is copied
  // along with A.
  PHoloNode Copy = Tree.CopyTo(A, nullptr, amAddChildLast);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Shape(Tree), "a(a1) a(a1)") << "the ids (and so the texts) are copied with the data";
  EXPECT_EQ(Tree.TotalCount(), 4u);
  EXPECT_TREE_OK(Tree);
}

// a(b(c) d) e(f): tree order goes through collapsed branches.
struct TNavTree : TTestTree {
  PHoloNode a, b, c, d, e, f;
  // The ids follow the order of the Add calls, so a is 1, e is 5 and f is 6 in the log lines. No
  // node is initialised or expanded yet, and the tests rely on that.
  TNavTree() {
    a = Add(nullptr, "a");
    b = Add(a, "b");
    c = Add(b, "c");
    d = Add(a, "d");
    e = Add(nullptr, "e");
    f = Add(e, "f");
  }
};

TEST(Navigation, TreeOrderIncludesCollapsedBranchesAndEndsWithNil) {
  TNavTree T;
  std::vector<PHoloNode> Forward, Backward;
  for (PHoloNode N = T.GetFirst(); N != nullptr; N = T.GetNext(N)) Forward.push_back(N);
  for (PHoloNode N = T.GetLast(); N != nullptr; N = T.GetPrevious(N)) Backward.push_back(N);
  EXPECT_EQ(Forward, (std::vector<PHoloNode>{T.a, T.b, T.c, T.d, T.e, T.f}));
  EXPECT_EQ(Backward, (std::vector<PHoloNode>{T.f, T.e, T.d, T.c, T.b, T.a}));
  EXPECT_EQ(T.GetLast(T.a), T.d) << "the deepest last node of a's branch";
  EXPECT_EQ(T.GetLast(T.c), nullptr) << "c has no descendants";
  // Skips the whole branch of b, so c is passed over and d follows. From f there is nothing left
  // at any level above, which gives null.
  EXPECT_EQ(T.GetNextNotChild(T.b), T.d);
  EXPECT_EQ(T.GetNextNotChild(T.f), nullptr);
  // Top-level nodes hang below a hidden root. NodeParent answers null for them, while the Parent
  // field holds the root itself, so code that walks up through the field has to stop at RootNode.
  EXPECT_EQ(T.NodeParent(T.a), nullptr);
  EXPECT_EQ(T.a->Parent, T.RootNode());
  EXPECT_EQ(T.GetNodeLevel(T.a), 0);
  EXPECT_EQ(T.GetNodeLevel(T.c), 2);
  EXPECT_EQ(T.GetNodeLevel(nullptr), -1);
  EXPECT_TRUE(T.HasAsParent(T.c, T.a));
  // The test is for a true ancestor at any depth: a counts for its grandchild c, but a node is not
  // its own parent. MoveTo callers therefore have to compare the two nodes for equality as well.
  EXPECT_FALSE(T.HasAsParent(T.a, T.a));
  EXPECT_FALSE(T.HasAsParent(T.f, T.a));
  EXPECT_EQ(T.GetNext(nullptr), nullptr);
  EXPECT_EQ(T.GetPrevious(T.GetFirst()), nullptr);
}

TEST(Navigation, VisibleVariantsSkipCollapsedAndHiddenBranches) {
  TNavTree T;
  auto Visible = [&] {
    std::vector<PHoloNode> V;
    for (PHoloNode N = T.GetFirstVisible(); N != nullptr; N = T.GetNextVisible(N)) V.push_back(N);
    return V;
  };
  EXPECT_EQ(Visible(), (std::vector<PHoloNode>{T.a, T.e}));
  // Expanding a brings up b and d, and only expanding b brings up c. f never shows in this list,
  // because e stays collapsed.
  T.SetExpanded(T.a, true);
  T.SetExpanded(T.b, true);
  EXPECT_EQ(Visible(), (std::vector<PHoloNode>{T.a, T.b, T.c, T.d, T.e}));
  EXPECT_EQ(T.GetPreviousVisible(T.e), T.d);
  EXPECT_EQ(T.GetPreviousVisible(T.d), T.c);
  EXPECT_EQ(T.GetLastVisible(), T.e);
  // Hiding b takes c out of the walk too, although b is still expanded. Going back from d
  // therefore lands on a.
  T.SetVisible(T.b, false);
  EXPECT_EQ(Visible(), (std::vector<PHoloNode>{T.a, T.d, T.e}));
  EXPECT_EQ(T.GetPreviousVisible(T.d), T.a);
  EXPECT_FALSE(T.FullyVisible(T.c));
  EXPECT_TREE_OK(T);
  // Making a node fully visible also expands its ancestors, so e opens although nothing expanded
  // it directly.
  T.SetFullyVisible(T.f, true);
  EXPECT_TRUE(T.Expanded(T.e));
  EXPECT_EQ(T.GetLastVisible(), T.f);
  EXPECT_TREE_OK(T);
}

TEST(Navigation, IterateSubtreeFiltersByStateAndStopsOnAbort) {
  TNavTree T;
  T.ValidateNode(T.a, false);
  T.ValidateNode(T.c, false);
  T.ValidateNode(T.e, false);
  std::vector<PHoloNode> Seen;
  // Checks that the caller's data pointer arrives unchanged. It leaves the abort flag alone, so
  // every walk with it runs to the end of its range.
  auto Collect = [&](TBaseHoloTree*, PHoloNode N, void* Data, bool&) {
    EXPECT_EQ(Data, &Seen);
    Seen.push_back(N);
  };
  T.IterateSubtree(nullptr, Collect, &Seen, THoloNodeStates{nsInitialized});
  EXPECT_EQ(Seen, (std::vector<PHoloNode>{T.a, T.c, T.e}));
  Seen.clear();
  // A node has to carry all the given states. In this branch c is initialised but has no children,
  // and b has children but is not initialised, so only a passes. The start node itself is part of
  // the walk.
  T.IterateSubtree(T.a, Collect, &Seen, THoloNodeStates{nsInitialized, nsHasChildren});
  EXPECT_EQ(Seen, std::vector<PHoloNode>{T.a});
  Seen.clear();
  T.IterateSubtree(T.a, Collect, &Seen, {}, false, true);
  EXPECT_EQ(Seen, (std::vector<PHoloNode>{T.b, T.c, T.d})) << "children only, the branch's end respected";
  Seen.clear();
  PHoloNode Stopped = T.IterateSubtree(
      nullptr,
      [&](TBaseHoloTree*, PHoloNode N, void*, bool& Abort) {
        Seen.push_back(N);
        Abort = N == T.c;
      },
      nullptr);
  // The walk returns the node at which the callback set the flag. It was still passed to the
  // callback, so a, b and c make three entries.
  EXPECT_EQ(Stopped, T.c);
  EXPECT_EQ(Seen.size(), 3u);
  T.ClearLog();
  T.IterateSubtree(T.e, Collect, &Seen, {}, true);
  // e was initialised at the start of the test and is not asked again, so f is the only new line,
  // with e as its parent 5.
  EXPECT_EQ(T.LogOf("init:"), std::vector<std::string>{"init:6:parent=5"}) << "DoInit initialises on the way";
}

TEST(LazyInit, NodesInitialiseWhenFirstNeededAndChildrenOnExpansion) {
  TTestTree Tree;
  Tree.SetRootNodeCount(3);
  EXPECT_TRUE(Tree.Log.empty()) << "creating children asks no one";
  PHoloNode First = Tree.GetFirst();
  EXPECT_FALSE(First->States.Contains(nsInitialized));
  // Expanding an uninitialised node initialises it, asks for its children
  // and initialises them.
  Tree.InitStatesToGive = THTInitialStates{istHasChildren};
  Tree.ChildrenToGive = 2;
  Tree.SetExpanded(First, true);
  // Nodes made by count have id 0, so every line shows 0. The parent tells them apart: nil is the
  // top-level node, 0 is one of its children. The children are given istHasChildren too, but are
  // not asked for their own children, as they stay collapsed.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"init:0:parent=nil", "initchildren:0", "init:0:parent=0",
                                                "init:0:parent=0", "expanded:0"}));
  EXPECT_EQ(Tree.ChildCount(First), 2u);
  EXPECT_TREE_OK(Tree);
}

TEST(LazyInit, ValidateNodeRecursiveInitialisesTheWholeBranch) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  Tree.Add(Tree.Add(A));
  Tree.ValidateNode(A, false);
  EXPECT_EQ(Tree.LogOf("init:").size(), 1u);
  Tree.ValidateNode(A, true);
  // The log is not cleared in between, so the line for node 1 is still the one from the first
  // call. The recursive call adds only nodes 2 and 3, each parent before its child.
  EXPECT_EQ(Tree.LogOf("init:"), (std::vector<std::string>{"init:1:parent=nil", "init:2:parent=1", "init:3:parent=2"}));
  Tree.ValidateNode(A, true);
  EXPECT_EQ(Tree.LogOf("init:").size(), 3u) << "an initialised node is not initialised again";
}

// Children made inside DoInitNode, as a document-backed tree does.
struct TLazyTree : TTestTree {
  int Generation = 0;
  // Parent is null only for top-level nodes, so the children added here do not add children in
  // turn, which would never end. Each one gets a fresh id from NextId and a text with the current
  // Generation, which tells the children of one initialisation from those of the next.
  void DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) override {
    TTestTree::DoInitNode(Parent, Node, InitStates);
    if (Parent == nullptr) {
      for (int i = 0; i < 2; ++i) Texts[Id(Add(Node))] = UTF8ToWide("g" + std::to_string(Generation));
      InitStates.Include(istHasChildren);
    }
  }
};

TEST(LazyInit, ResetNodeDeletesChildrenKeepsDataAndTheNextInitCreatesThemAgain) {
  TLazyTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  *static_cast<std::int32_t*>(Tree.GetNodeData(A)) = 42;
  Tree.Texts[42] = u"a";
  Tree.SetExpanded(A, true);
  EXPECT_EQ(Shape(Tree), "a(g0 g0)");
  // Children made from here on are named g1, so the final shape can only come from a second
  // initialisation and not from old children that were kept.
  Tree.Generation = 1;
  Tree.ClearLog();
  Tree.BeginUpdate();
  Tree.ResetNode(A);
  EXPECT_EQ(Tree.LogOf("free:").size(), 2u);
  EXPECT_EQ(Tree.LogOf("reset:"), std::vector<std::string>{"reset:42"});
  EXPECT_FALSE(A->States.Contains(nsInitialized));
  EXPECT_FALSE(Tree.Expanded(A));
  // 42 was written into the data by hand and no hook writes it, so finding it again proves that
  // the reset left the data alone.
  EXPECT_EQ(Tree.Id(A), 42) << "the node's data stays";
  EXPECT_TREE_OK(Tree);
  Tree.SetExpanded(A, true);
  Tree.EndUpdate();
  EXPECT_EQ(Shape(Tree), "a(g1 g1)");
  EXPECT_TRUE(Tree.Expanded(A));
  EXPECT_TREE_OK(Tree);
}

TEST(Focus, DeletingTheFocusedNodeMovesTheFocusToANeighbour) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  PHoloNode B = Tree.Add(nullptr);
  PHoloNode B1 = Tree.Add(B);
  PHoloNode C = Tree.Add(nullptr);
  Tree.SetFocusedNode(B1);
  Tree.ClearLog();
  // The focus is on B1, inside the branch that goes. It has to leave the whole branch, not just
  // the deleted node, and it goes to B's next sibling C, whose id is 4, with a single
  // notification.
  Tree.DeleteNode(B);
  EXPECT_EQ(Tree.FocusedNode(), C);
  EXPECT_EQ(Tree.LogOf("focus:"), std::vector<std::string>{"focus:4"});
  Tree.DeleteNode(C);
  EXPECT_EQ(Tree.FocusedNode(), A) << "no next sibling: the previous one";
  PHoloNode A1 = Tree.Add(A);
  Tree.SetFocusedNode(A1);
  Tree.DeleteNode(A1);
  EXPECT_EQ(Tree.FocusedNode(), A) << "an only child: the parent";
  Tree.Clear();
  EXPECT_EQ(Tree.FocusedNode(), nullptr);
  EXPECT_TREE_OK(Tree);
}

TEST(Focus, DeletingManyChildrenMovesTheFocusOnceToWhatStays) {
  TTestTree Tree;
  PHoloNode P = Tree.Add(nullptr);
  std::vector<PHoloNode> C;
  for (int i = 0; i < 5; ++i) C.push_back(Tree.Add(P));
  Tree.Add(C[3]);
  Tree.SetFocusedNode(Tree.GetFirstChild(C[3]));
  Tree.ClearLog();
  // P has id 1 and its children have 2 to 6. The focus sits below C[3], and C[2] to C[4] all go.
  // The new focus is chosen among the children that stay, so the log has one line and no stops on
  // nodes that are about to be freed.
  Tree.SetChildCount(P, 2);
  EXPECT_EQ(Tree.LogOf("focus:"), std::vector<std::string>{"focus:3"}) << "the last child that stays";
  EXPECT_EQ(Tree.FocusedNode(), C[1]);
  Tree.ClearLog();
  Tree.DeleteChildren(P);
  EXPECT_EQ(Tree.LogOf("focus:"), std::vector<std::string>{"focus:1"}) << "the parent";
  EXPECT_EQ(Tree.FocusedNode(), P);
  EXPECT_TREE_OK(Tree);
}

// Random operations with the invariants checked after each one.
TEST(Invariants, HoldAfterEveryOperationOfARandomSequence) {
  TTestTree Tree;
  Tree.AddSelection(soMultiSelect);
  // The fixed seed repeats the same sequence on every run with the same standard library, so a
  // reported step can be reached again. How uniform_int_distribution maps the numbers may differ
  // between libraries.
  std::mt19937 Rng(12345);
  std::vector<PHoloNode> Live;
  // Runs before every step, because an operation can free nodes and leave old pointers dangling.
  // GetNext also reaches collapsed and hidden nodes, so these are picked as well.
  auto Refresh = [&] {
    Live.clear();
    for (PHoloNode N = Tree.GetFirst(); N != nullptr; N = Tree.GetNext(N)) Live.push_back(N);
  };
  auto Pick = [&]() -> PHoloNode {
    // Without this check Live.size() - 1 would wrap round to a huge number on an empty tree. The
    // null it returns lets Add and InsertNode work at the top level, which is how the tree starts
    // to grow.
    if (Live.empty()) return nullptr;
    return Live[std::uniform_int_distribution<std::size_t>(0, Live.size() - 1)(Rng)];
  };
  for (int Step = 0; Step < 1500; ++Step) {
    Refresh();
    PHoloNode N = Pick(), M = Pick();
    const int Op = std::uniform_int_distribution<int>(0, 13)(Rng);
    switch (Op) {
      case 0:
      case 1: Tree.Add(N); break;
      // The mode runs through the values 1 to 4 and is never 0; step 6, for example, gives 3.
      case 2: Tree.InsertNode(N, static_cast<THTNodeAttachMode>(1 + Step % 4), Tree.NextId++); break;
      case 3:
        // Keeps the tree from being deleted down to nothing too often. One delete can take a whole
        // branch, so the count may still drop below 20 afterwards.
        if (Live.size() > 20) Tree.DeleteNode(N);
        break;
      case 4:
        // Leaves out the moves that MoveTo answers with an assertion: a node relative to itself as
        // a child, and a node into its own branch.
        if (N && M && N != M && !Tree.HasAsParent(M, N))
          Tree.MoveTo(N, M, static_cast<THTNodeAttachMode>(1 + Step % 4));
        break;
      case 5:
        if (N) Tree.SetExpanded(N, !Tree.Expanded(N));
        break;
      case 6:
        if (N) Tree.SetSelected(N, !Tree.Selected(N));
        break;
      case 7:
        if (N) Tree.SetChildCount(N, Step % 4);
        break;
      case 8:
        if (N) Tree.SetVisible(N, !Tree.IsVisible(N));
        break;
      case 9:
        if (N) Tree.SetNodeHeight(N, 10 + Step % 20);
        break;
      case 10:
        if (N) Tree.ResetNode(N);
        break;
      case 11: Tree.SetFocusedNode(N); break;
      case 12:
        if (N) Tree.Sort(N, NoColumn, Step % 2 ? sdAscending : sdDescending);
        break;
      case 13:
        // Only every hundredth step may expand everything, so this case mostly does nothing and
        // collapsed branches stay common.
        if (Step % 100 == 0) Tree.FullExpand();
        break;
    }
    const auto V = TreeInvariantViolations(Tree);
    // The streamed text is evaluated only when the assertion fails, so V.front() is never called
    // on an empty list.
    ASSERT_TRUE(V.empty()) << "after step " << Step << " (operation " << Op << "): " << V.front();
  }
}

// The position index is kept for the rows before a change and extended only
// as far as lookups need; random changes with spot checks in between (a full
// check would extend it to the end every time).
TEST(Invariants, PositionsStayRightWhileTheIndexIsPartlyBuilt) {
  TTestTree Tree;
  std::mt19937 Rng(777);
  // Every seventh node is at the top level and the others go below the current last node, which
  // gives chains up to seven deep: 42 full ones and a last one of six.
  for (int i = 0; i < 300; ++i) Tree.Add(i % 7 == 0 || Tree.GetLast() == nullptr ? nullptr : Tree.GetLast());
  Tree.FullExpand();
  // Adds up the heights itself and does not ask GetNodeTop, so the expected tops do not depend on
  // the index under test. Rows of 18 and 20 give the tops 0, 18 and 38.
  auto Rows = [&] {
    std::vector<std::pair<PHoloNode, int>> R;
    int Top = 0;
    for (PHoloNode N = Tree.GetFirstVisible(); N != nullptr; N = Tree.GetNextVisible(N)) {
      R.emplace_back(N, Top);
      Top += N->NodeHeight;
    }
    return R;
  };
  for (int Step = 0; Step < 3000; ++Step) {
    auto R = Rows();
    ASSERT_FALSE(R.empty());
    auto Pick = [&] { return R[std::uniform_int_distribution<std::size_t>(0, R.size() - 1)(Rng)]; };
    // A spot check, mostly near the top so that the index stays partial.
    const auto [N, Top] =
        Step % 5 == 0 ? Pick()
                      : R[std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(R.size() - 1, 40))(Rng)];
    ASSERT_EQ(Tree.GetNodeTop(N), Top) << "step " << Step;
    // Half the height lies inside the row for every height used here; a row of 5 is asked at its
    // top plus 2. Both lookups run before the change below, so the change meets an index that is
    // already partly built.
    ASSERT_EQ(Tree.GetNodeAtContentY(Top + N->NodeHeight / 2), N) << "step " << Step;
    // A change somewhere.
    PHoloNode M = Pick().first;
    switch (std::uniform_int_distribution<int>(0, 6)(Rng)) {
      case 0:
        Tree.Add(M);
        Tree.SetExpanded(M, true);
        break;
      case 1:
        // The limit counts visible rows and not nodes. It keeps deleting and hiding from running
        // the list dry, which the assertion at the start of the step would report.
        if (R.size() > 50) Tree.DeleteNode(M);
        break;
      case 2: Tree.SetExpanded(M, !Tree.Expanded(M)); break;
      case 3: Tree.SetNodeHeight(M, 5 + Step % 30); break;
      case 4:
        if (R.size() > 50) Tree.SetVisible(M, false);
        break;
      case 5: {
        PHoloNode T = Pick().first;
        if (T != M && !Tree.HasAsParent(T, M)) Tree.MoveTo(M, T, amInsertAfter);
      } break;
      case 6: Tree.InsertNode(M, amInsertBefore, Tree.NextId++); break;
    }
    // Rows leaves hidden nodes out, so no step can pick one to show it again. Without this pass
    // the tree would slowly lose its rows.
    if (Step % 25 == 0)  // show the hidden nodes again
      for (PHoloNode H = Tree.GetFirst(); H != nullptr; H = Tree.GetNext(H))
        if (!Tree.IsVisible(H)) Tree.SetVisible(H, true);
    if (Step % 500 == 0) {
      const auto V = TreeInvariantViolations(Tree);
      ASSERT_TRUE(V.empty()) << "step " << Step << ": " << V.front();
    }
  }
  EXPECT_TREE_OK(Tree);
}

// Every pixel of the tree answers the row a plain walk gives, whatever the
// row heights: with the default height everywhere the lookup goes straight
// to the index entry, and layouts where that guess lands too early or too
// late must still find the right row. Asked top-down (the index grows with
// each lookup) and bottom-up (the index built at once).
struct THeightLayout {
  const char* Name;
  int DefaultHeight;         // 0 keeps the tree's own
  // A plain function pointer, so the layouts can be written as lambdas as long as they capture
  // nothing.
  int (*HeightOf)(int Row);  // 0 keeps the default
};

// GoogleTest finds this by argument-dependent lookup and prints the layout's name for a parameter
// in place of its raw bytes. It has to stay in the namespace of the type.
void PrintTo(const THeightLayout& L, std::ostream* Os) { *Os << L.Name; }

class PositionLookup : public ::testing::TestWithParam<THeightLayout> {};

TEST_P(PositionLookup, EveryPixelFindsTheRowOfAPlainWalk) {
  const THeightLayout& L = GetParam();
  // Each direction gets a new tree, as the index built by the first pass would otherwise already
  // be there for the second.
  for (const bool TopDown : {true, false}) {
    TTestTree Tree;
    if (L.DefaultHeight > 0) Tree.SetDefaultNodeHeight(L.DefaultHeight);
    // Top-level rows with a few expanded branches, so that the walk between
    // index entries goes into and out of children.
    for (int i = 0; i < 120; ++i) {
      PHoloNode N = Tree.Add(nullptr);
      if (i % 9 == 4)
        for (int k = 0; k < 1 + i % 5; ++k) Tree.Add(N);
    }
    Tree.FullExpand();
    Tree.SetExpanded(Tree.GetFirstChild(nullptr)->NextSibling->NextSibling->NextSibling->NextSibling->NextSibling,
                     false);
    std::vector<PHoloNode> Rows;
    for (PHoloNode N = Tree.GetFirstVisible(); N != nullptr; N = Tree.GetNextVisible(N)) Rows.push_back(N);
    // The row numbers count visible rows, children included, and the heights are set only after
    // Rows is complete, so r means the same row for every layout.
    for (std::size_t r = 0; r < Rows.size(); ++r)
      if (const int H = L.HeightOf(static_cast<int>(r)); H > 0) Tree.SetNodeHeight(Rows[r], H);
    std::vector<std::pair<PHoloNode, int>> ByPixel;  // pixel -> (row, its top)
    int Top = 0;
    for (PHoloNode N : Rows) {
      // One entry for each pixel: with heights 10 and 26, pixels 0 to 9 belong to the first row
      // with top 0, and 10 to 35 to the second with top 10.
      for (int y = 0; y < N->NodeHeight; ++y) ByPixel.emplace_back(N, Top);
      Top += N->NodeHeight;
    }
    ASSERT_EQ(Tree.GetTotalHeight(), Top);
    const int Total = Top;
    std::size_t Wrong = 0;
    for (int k = 0; k < Total; ++k) {
      // Bottom-up begins with the last pixel, Total - 1, so the very first lookup needs the whole
      // index.
      const int Y = TopDown ? k : Total - 1 - k;
      int FoundTop = -1;
      PHoloNode Found = Tree.GetNodeAtContentY(Y, &FoundTop);
      if (Found != ByPixel[Y].first || FoundTop != ByPixel[Y].second) {
        // Only the first three mismatches are printed, but all are counted, so one shifted row
        // does not flood the output.
        if (Wrong++ < 3)
          ADD_FAILURE() << L.Name << (TopDown ? " top-down" : " bottom-up") << ": y " << Y << " found row top "
                        << FoundTop << ", expected " << ByPixel[Y].second;
      }
    }
    EXPECT_EQ(Wrong, 0u) << L.Name << (TopDown ? " top-down" : " bottom-up");
    EXPECT_EQ(Tree.GetNodeAtContentY(-1), nullptr);
    EXPECT_EQ(Tree.GetNodeAtContentY(Total), nullptr);
  }
}

// In the mixed layout the test for 7 comes first, so row 35 gets 3 and not 40. In the last one
// every two rows add up to 36: even rows start exactly where rows of 18 would, and odd ones 8
// pixels earlier.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PositionLookup,
    ::testing::Values(THeightLayout{"default", 0, [](int) { return 0; }},
                      THeightLayout{"changed default", 7, [](int) { return 0; }},
                      THeightLayout{"all lower", 0, [](int) { return 11; }},
                      THeightLayout{"all taller", 0, [](int) { return 29; }},
                      THeightLayout{"one tall row early", 0, [](int r) { return r == 5 ? 200 : 0; }},
                      THeightLayout{"one short row early", 0, [](int r) { return r == 5 ? 1 : 0; }},
                      THeightLayout{"mixed", 0, [](int r) { return r % 7 == 0   ? 3
                                                                   : r % 5 == 0 ? 40
                                                                                : 0; }},
                      THeightLayout{"pairs that cancel out", 0, [](int r) { return r % 2 == 0 ? 10 : 26; }}),
    [](const ::testing::TestParamInfo<THeightLayout>& I) {
      // GoogleTest allows only letters, digits and underscores in the name of a parameterised
      // test, and the names have to differ from each other.
      std::string N = I.param.Name;
      for (char& c : N)
        if (c == ' ') c = '_';
      return N;
    });

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// Large trees take their nodes from big mapped slabs: the same zero-fill and
// reuse rules hold there.
TEST(NodeData, LargeTreesKeepZeroFilledDataThroughReuse) {
  TCustomHoloStringTree Tree;
  Tree.SetNodeDataSize(8);
  for (int Round = 0; Round < 2; ++Round) {
    Tree.SetRootNodeCount(60000);
    EXPECT_GT(Tree.NodePoolMappedBytes(), 0u);
    std::size_t Dirty = 0;
    for (PHoloNode N = Tree.GetFirst(); N != nullptr; N = Tree.GetNext(N)) {
      if (!AllZero(Tree.GetNodeData(N), 8)) ++Dirty;
      std::memset(Tree.GetNodeData(N), 0xEE, 8);
    }
    EXPECT_EQ(Dirty, 0u);
    // Free every other node, then fill the tree up again from the free list.
    for (PHoloNode N = Tree.GetFirst(); N != nullptr;) {
      // Both steps to the next node are taken from a node that still exists: Next is read before N
      // is freed, and the one after it is reached through Next. This deletes the first, third,
      // fifth and so on, and leaves 30000.
      PHoloNode Next = Tree.GetNextSibling(N);
      Tree.DeleteNode(N);
      N = Next != nullptr ? Tree.GetNextSibling(Next) : nullptr;
    }
    // The survivors still hold the 0xEE bytes written above, so they have to be told apart by
    // address and left out of the zero check after the refill.
    std::set<PHoloNode> Survivors;
    for (PHoloNode N = Tree.GetFirst(); N != nullptr; N = Tree.GetNext(N)) Survivors.insert(N);
    Tree.SetRootNodeCount(60000);
    Dirty = 0;
    std::size_t Reused = 0;
    for (PHoloNode N = Tree.GetFirst(); N != nullptr; N = Tree.GetNext(N)) {
      if (Survivors.count(N) != 0) continue;
      ++Reused;
      if (!AllZero(Tree.GetNodeData(N), 8)) ++Dirty;
    }
    EXPECT_EQ(Reused, 30000u);
    EXPECT_EQ(Dirty, 0u) << "blocks taken from the free list are cleared";
    EXPECT_TREE_OK(Tree);
    Tree.Clear();
    EXPECT_EQ(Tree.NodePoolBytes(), 0u) << "an empty tree gives its memory back";
  }
}

}  // namespace
}  // namespace holo::testing
