// Expansion, selection, focus, check states, update brackets and sorting.
#include <gtest/gtest.h>

#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Checks that state changes pass through the tree's hooks in the right order, can be refused, and
// leave counts, heights and links consistent. Results are read from the test tree's log, whose
// entries carry a node number and sometimes a state, from handlers that record their calls, and
// from EXPECT_TREE_OK after structural changes. This host adds full and partial repaints into one
// counter, so tests can demand an exact number whichever way the tree repaints. They zero the
// counters after attaching it and detach it before it is destroyed.
struct TCountingHost : TTreeHost {
  int Invalidates = 0;
  int ScrollBarUpdates = 0;
  void Invalidate() override { ++Invalidates; }
  void InvalidateRect(const TRect&) override { ++Invalidates; }
  void UpdateScrollBars() override { ++ScrollBarUpdates; }
};

TEST(Expansion, HooksCanRefuseAndFullExpandReachesEveryLevel) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  PHoloNode B = Tree.Add(A);
  Tree.Add(B);
  bool Allow = false;
  // Allow is captured by reference, so the same handler refuses the first expansion and permits
  // the later ones once the flag is flipped.
  Tree.OnExpanding = [&](TBaseHoloTree*, PHoloNode, bool& Allowed) { Allowed = Allow; };
  Tree.SetExpanded(A, true);
  EXPECT_FALSE(Tree.Expanded(A));
  EXPECT_TRUE(Tree.LogOf("expanded:").empty());
  Allow = true;
  Tree.FullExpand();
  EXPECT_TRUE(Tree.Expanded(A));
  EXPECT_TRUE(Tree.Expanded(B));
  // The three nodes form a chain, so they fill three rows only if both A and B were expanded.
  EXPECT_EQ(Tree.GetTotalHeight(), 3 * Tree.DefaultNodeHeight());
  EXPECT_TREE_OK(Tree);
  Tree.ClearLog();
  Tree.FullCollapse();
  // The parent is reported before its child, and the third node, which has no children, is not
  // reported at all.
  EXPECT_EQ(Tree.LogOf("collapsed:"), (std::vector<std::string>{"collapsed:1", "collapsed:2"}));
  EXPECT_EQ(Tree.GetTotalHeight(), Tree.DefaultNodeHeight());
  EXPECT_TREE_OK(Tree);
}

TEST(Expansion, InitialStatesFromDoInitNodeApply) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  Tree.Add(A);
  // Has to be set before ValidateNode, which initialises A and applies these states. Adding a
  // child has not initialised A yet.
  Tree.InitStatesToGive = THTInitialStates{istExpanded};
  Tree.ValidateNode(A, false);
  EXPECT_TRUE(Tree.Expanded(A));
  EXPECT_EQ(Tree.GetTotalHeight(), 2 * Tree.DefaultNodeHeight());
  EXPECT_TREE_OK(Tree);
}

TEST(Selection, SingleAndMultiSelectionKeepTheCount) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr), B = Tree.Add(nullptr), C = Tree.Add(nullptr);
  Tree.SetSelected(A, true);
  // Selecting B drops A, because multi-select is still off.
  Tree.SetSelected(B, true);
  EXPECT_EQ(Tree.SelectedCount(), 1u) << "without multi-select one node at a time";
  EXPECT_FALSE(Tree.Selected(A));
  Tree.AddSelection(soMultiSelect);
  Tree.SetSelected(A, true);
  Tree.SetSelected(C, true);
  EXPECT_EQ(Tree.SelectedCount(), 3u);
  // The nodes were selected in the order B, A, C but are returned in tree order.
  EXPECT_EQ(Tree.GetSelectedNodes(), (std::vector<PHoloNode>{A, B, C}));
  Tree.DeleteNode(B);
  EXPECT_EQ(Tree.SelectedCount(), 2u) << "a freed node leaves the selection";
  EXPECT_TREE_OK(Tree);
  Tree.ClearSelection();
  EXPECT_EQ(Tree.SelectedCount(), 0u);
  EXPECT_EQ(Tree.GetFirstSelected(), nullptr);
}

TEST(Focus, SettingTheFocusAsksFirstThenCallsDoFocusChange) {
  std::vector<std::string> Order;  // outlives the tree, whose clearing reports the focus loss
  bool Allow = true;
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr), B = Tree.Add(nullptr);
  Tree.OnFocusChanging = [&](TBaseHoloTree*, PHoloNode Old, PHoloNode New, TColumnIndex, TColumnIndex, bool& Allowed) {
    Order.push_back("changing");
    Allowed = Allow;
  };
  Tree.OnFocusChanged = [&](TBaseHoloTree*, PHoloNode N, TColumnIndex) { Order.push_back("changed"); };
  Tree.SetFocusedNode(A);
  EXPECT_EQ(Order, (std::vector<std::string>{"changing", "changed"}));
  EXPECT_EQ(Tree.LogOf("focus:"), std::vector<std::string>{"focus:1"});
  EXPECT_TRUE(A->States.Contains(nsInitialized)) << "a focused node is initialised";
  // Not even the changing handler is asked, or Order would have grown past two entries.
  Tree.SetFocusedNode(A);
  EXPECT_EQ(Order.size(), 2u) << "the same node again changes nothing";
  Allow = false;
  Tree.SetFocusedNode(B);
  EXPECT_EQ(Tree.FocusedNode(), A);
  // The refused move did reach the changing handler, but the focus hook did not run a second time.
  EXPECT_EQ(Tree.LogOf("focus:").size(), 1u);
}

TEST(Check, NewStateIsAskedOfDoCheckingThenDoCheckedRuns) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  Tree.SetCheckType(A, ctCheckBox);
  Tree.SetCheckState(A, csChecked);
  // The entries end in the node number and the ordinal of the proposed state: 2 for csChecked, and
  // 0 for csUnchecked further down.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"checking:1:2", "checked:1:2"}));
  EXPECT_TRUE(Tree.Checked(A));
  Tree.ClearLog();
  Tree.SetCheckState(A, csChecked);
  EXPECT_TRUE(Tree.Log.empty()) << "no change, no hooks";
  Tree.RefuseChecking = true;
  Tree.SetCheckState(A, csUnchecked);
  EXPECT_EQ(Tree.Log, std::vector<std::string>{"checking:1:0"});
  EXPECT_EQ(Tree.CheckState(A), csChecked) << "a refused change keeps the old state";
  // The handler may change the proposed state.
  Tree.RefuseChecking = false;
  // The handler overrides the proposal and leaves the permission flag alone, so asking for
  // csUnchecked ends in csMixed.
  Tree.OnChecking = [](TBaseHoloTree*, PHoloNode, TCheckState& S, bool&) { S = csMixed; };
  Tree.SetCheckState(A, csUnchecked);
  EXPECT_EQ(Tree.CheckState(A), csMixed);
}

TEST(Check, TriStateBoxesFollowChildrenAndParents) {
  TTestTree Tree;
  PHoloNode P = Tree.Add(nullptr);
  PHoloNode C1 = Tree.Add(P), C2 = Tree.Add(P);
  // The parent and both children get the tri-state type before any state changes, so that states
  // can pass between them in either direction.
  for (PHoloNode N : {P, C1, C2}) Tree.SetCheckType(N, ctTriStateCheckBox);
  Tree.SetCheckState(C1, csChecked);
  // One of two children is checked, so the parent is mixed; it becomes checked once both are.
  // Setting the parent then pushes its state down to both.
  EXPECT_EQ(Tree.CheckState(P), csMixed);
  Tree.SetCheckState(C2, csChecked);
  EXPECT_EQ(Tree.CheckState(P), csChecked);
  Tree.SetCheckState(P, csUnchecked);
  EXPECT_EQ(Tree.CheckState(C1), csUnchecked);
  EXPECT_EQ(Tree.CheckState(C2), csUnchecked);
}

TEST(Update, NestedBracketsRepaintOnceAtTheEnd) {
  TTestTree Tree;
  TCountingHost Host;
  Tree.SetHost(&Host);
  Host.Invalidates = Host.ScrollBarUpdates = 0;
  std::vector<THTUpdateState> States;
  Tree.OnUpdating = [&](TBaseHoloTree*, THTUpdateState S) { States.push_back(S); };
  Tree.BeginUpdate();
  Tree.BeginUpdate();
  for (int i = 0; i < 100; ++i) Tree.Add(nullptr);
  Tree.FullExpand();
  // Closes only the inner bracket: the count falls from 2 to 1 and repaints stay held back.
  Tree.EndUpdate();
  EXPECT_EQ(Host.Invalidates, 0);
  EXPECT_EQ(Tree.UpdateCount(), 1);
  Tree.EndUpdate();
  EXPECT_EQ(Host.Invalidates, 1);
  EXPECT_EQ(Host.ScrollBarUpdates, 1);
  // Only the outermost pair is announced; the nested BeginUpdate and EndUpdate raise no events.
  EXPECT_EQ(States, (std::vector<THTUpdateState>{usBegin, usEnd}));
  Tree.EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(Tree.UpdateCount(), 0);
  // The host is declared after the tree and so is destroyed first. Without detaching, the tree's
  // destructor would run with a pointer to a dead host.
  Tree.SetHost(nullptr);
}

TEST(Update, InvalidateNodeReachesTheHostOnlyForShownRows) {
  TTestTree Tree;
  TCountingHost Host;
  Tree.SetHost(&Host);
  PHoloNode A = Tree.Add(nullptr);
  // A is never expanded, so its child has no row and invalidating it must not reach the host.
  PHoloNode Hidden = Tree.Add(A);
  Host.Invalidates = 0;
  Tree.InvalidateNode(A);
  Tree.InvalidateNode(Hidden);
  EXPECT_EQ(Host.Invalidates, 1);
  Tree.SetHost(nullptr);
}

TEST(Sorting, SortsChildrenWithDoCompareInBothDirections) {
  TTestTree Tree;
  for (const char* S : {"delta", "Alpha", "charlie", "bravo"}) Tree.Add(nullptr, S);
  // This is "delta", first before sorting. Its children must travel with it when it moves.
  PHoloNode Parent = Tree.GetFirst();
  for (const char* S : {"z", "x", "y"}) Tree.Add(Parent, S);
  Tree.SortTree(NoColumn, sdAscending);
  EXPECT_EQ(Shape(Tree), "Alpha bravo charlie delta(x y z)");
  // Sorts only the top level, so the children of delta keep the ascending order that SortTree gave
  // them.
  Tree.Sort(nullptr, NoColumn, sdDescending);
  EXPECT_EQ(Shape(Tree), "delta(x y z) charlie bravo Alpha");
  EXPECT_TREE_OK(Tree);
}

TEST(Sorting, AnInconsistentComparisonCannotBreakTheTree) {
  // Compares like a tree that answers -1 for equal texts: not a strict order.
  TTestTree Tree;
  for (int i = 0; i < 300; ++i) Tree.Add(nullptr, i % 3 == 0 ? "same" : std::to_string(i % 17));
  // Every pair answers -1, whichever way round it is asked, so no order satisfies the comparison.
  // A sort that relies on a strict order, as std::sort does, could run out of bounds on this.
  Tree.OnCompareNodes = [](TBaseHoloTree*, PHoloNode, PHoloNode, TColumnIndex, int& Result) { Result = -1; };
  Tree.Sort(nullptr, 0, sdAscending);
  // The count shows that no node was lost, and the check after it that the links still hold
  // together.
  EXPECT_EQ(Tree.RootNodeCount(), 300u);
  EXPECT_TREE_OK(Tree);
}

TEST(Sorting, HeaderClickSortsAndASecondClickReverses) {
  TTestTree Tree;
  Tree.Header().Columns().Add()->SetWidth(100);
  Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible, hoHeaderClickAutoSort});
  for (const char* S : {"b", "c", "a"}) Tree.Add(nullptr, S);
  // x 10 lies inside the 100 pixel column and y 5 in the visible header. The press alone sorts,
  // with no release needed.
  Tree.MouseDown(mbLeft, {ssLeft}, 10, 5);
  EXPECT_EQ(Shape(Tree), "a b c");
  EXPECT_EQ(Tree.Header().SortColumn(), 0);
  // Column 0 is already the sort column, so the same press flips the direction to descending.
  Tree.MouseDown(mbLeft, {ssLeft}, 10, 5);
  EXPECT_EQ(Shape(Tree), "c b a");
  EXPECT_EQ(Tree.Header().SortDirection(), sdDescending);
}

}  // namespace
}  // namespace holo::testing
