// Mouse, keyboard, wheel, incremental search and drag and drop.
#include <gtest/gtest.h>

#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Feeds a tree made-up mouse, wheel and key calls and checks what they do to focus, selection,
// check states, scroll offset and structure. Tests add their nodes first, then turn rows and
// labels into client coordinates with Row and LabelX, and send press, move and release in the
// order a user would. Row only holds while the tree is unscrolled, has no header showing and all
// its rows have the default height H. The drag tests build on the same fixture and add hooks that
// record the drag and carry out the drop. Each test gets a fresh tree.
struct InputFixture : ::testing::Test {
  TTestTree Tree;
  int H;
  InputFixture() {
    Tree.SetClientSize(300, 200);
    H = Tree.DefaultNodeHeight();
  }
  // Client y of the middle of row i.
  int Row(int i) const { return i * H + H / 2; }
  // Client x in the middle of a node's label.
  int LabelX(PHoloNode N) {
    // The rectangle is measured at the time of the call, so a node has to be displayed (its
    // parents expanded) before its label is asked for.
    TRect R = Tree.GetDisplayRect(N, NoColumn, true);
    return (R.Left + R.Right) / 2;
  }
  // A whole click at one point. The press carries ssLeft and the release does not, because the
  // button is up by then; modifiers such as ssCtrl go with both. Tests that look at the state
  // between press and release call MouseDown and MouseUp themselves.
  void Click(int X, int Y, TShiftState Shift = {}) {
    Tree.MouseDown(mbLeft, Shift + TShiftState{ssLeft}, X, Y);
    Tree.MouseUp(mbLeft, Shift, X, Y);
  }
};

TEST_F(InputFixture, HitTestFindsButtonCheckBoxAndLabel) {
  Tree.AddMisc(moCheckSupport);
  PHoloNode A = Tree.Add(nullptr, "label");
  // The child gives the node something to expand, so that it has a button to hit.
  Tree.Add(A);
  Tree.SetCheckType(A, ctCheckBox);
  const int Y = Row(0);
  // Root shown: the button sits in the first indent slot after the margin.
  THTHitInfo Button = Tree.GetHitTestInfoAt(Tree.Margin() + Tree.Indent() / 2, Y);
  EXPECT_EQ(Button.HitNode, A);
  EXPECT_TRUE(Button.HitPositions.Contains(hiOnItemButton));
  // The box follows the button's indent slot, so the point is one indent past the margin and 8
  // pixels into the box.
  THTHitInfo Check = Tree.GetHitTestInfoAt(Tree.Margin() + Tree.Indent() + 8, Y);
  EXPECT_TRUE(Check.HitPositions.Contains(hiOnItemCheckbox));
  THTHitInfo Label = Tree.GetHitTestInfoAt(LabelX(A), Y);
  EXPECT_TRUE(Label.HitPositions.Contains(hiOnItemLabel));
  // x 290 is still inside the 300 pixel client width but well past the end of the short label.
  THTHitInfo Right = Tree.GetHitTestInfoAt(290, Y);
  EXPECT_TRUE(Right.HitPositions.Contains(hiOnItemRight));
  // The node is collapsed, so there is one row only and the middle of row 5 lies under it.
  THTHitInfo Below = Tree.GetHitTestInfoAt(10, Row(5));
  EXPECT_EQ(Below.HitNode, nullptr);
  EXPECT_TRUE(Below.HitPositions.Contains(hiNowhere));
}

TEST_F(InputFixture, ClickOnButtonTogglesAndDoubleClickOnLabelToggles) {
  PHoloNode A = Tree.Add(nullptr);
  Tree.Add(A);
  Click(Tree.Margin() + Tree.Indent() / 2, Row(0));
  EXPECT_TRUE(Tree.Expanded(A));
  EXPECT_EQ(Tree.SelectedCount(), 0u) << "the button does not select";
  // The node was expanded by the button just before, so this toggle has to collapse it.
  Tree.DoubleClick(mbLeft, {}, LabelX(A), Row(0));
  EXPECT_FALSE(Tree.Expanded(A));
}

TEST_F(InputFixture, CheckBoxShowsPressedWhileHeldAndTogglesOnRelease) {
  Tree.AddMisc(moCheckSupport);
  PHoloNode A = Tree.Add(nullptr);
  Tree.SetCheckType(A, ctCheckBox);
  const int X = Tree.Margin() + Tree.Indent() + 8, Y = Row(0);
  // Press and release are sent apart because the pressed state exists only between them: the box
  // looks pressed, while Checked and the log still tell of the old state.
  Tree.MouseDown(mbLeft, {ssLeft}, X, Y);
  EXPECT_EQ(Tree.CheckState(A), csUncheckedPressed);
  EXPECT_FALSE(Tree.Checked(A));
  EXPECT_TRUE(Tree.LogOf("checking:").empty()) << "pressing is not a change";
  Tree.MouseUp(mbLeft, {}, X, Y);
  EXPECT_EQ(Tree.CheckState(A), csChecked);
  // The prefix is cut short so that it matches both events, which also checks that the asking one
  // comes before the one that reports the change.
  EXPECT_EQ(Tree.LogOf("check"), (std::vector<std::string>{"checking:1:2", "checked:1:2"}));
  // Released elsewhere: no change.
  Tree.MouseDown(mbLeft, {ssLeft}, X, Y);
  EXPECT_EQ(Tree.CheckState(A), csCheckedPressed);
  // x 250 is in the same row but off the box, so the pressed look is taken back and the node keeps
  // the state it had before the press.
  Tree.MouseUp(mbLeft, {}, 250, Y);
  EXPECT_EQ(Tree.CheckState(A), csChecked);
  // Without check support the box takes no clicks.
  Tree.SetMisc(Tree.Misc() - THTMiscOptions{moCheckSupport});
  Click(X, Y);
  EXPECT_EQ(Tree.CheckState(A), csChecked);
}

TEST_F(InputFixture, ClickSelectsCtrlTogglesShiftExtends) {
  Tree.AddSelection(soMultiSelect);
  std::vector<PHoloNode> N;
  for (int i = 0; i < 5; ++i) N.push_back(Tree.Add(nullptr));
  Click(LabelX(N[1]), Row(1));
  EXPECT_EQ(Tree.FocusedNode(), N[1]);
  EXPECT_EQ(Tree.GetSelectedNodes(), std::vector<PHoloNode>{N[1]});
  Click(LabelX(N[3]), Row(3), {ssCtrl});
  EXPECT_EQ(Tree.GetSelectedNodes(), (std::vector<PHoloNode>{N[1], N[3]}));
  // Ctrl on a selected node takes it out of the selection but still makes it the anchor. That is
  // why the Shift click on row 4 below selects rows 1 to 4 and not just 3 and 4.
  Click(LabelX(N[1]), Row(1), {ssCtrl});
  EXPECT_EQ(Tree.GetSelectedNodes(), std::vector<PHoloNode>{N[3]});
  Click(LabelX(N[4]), Row(4), {ssShift});
  EXPECT_EQ(Tree.GetSelectedNodes(), (std::vector<PHoloNode>{N[1], N[2], N[3], N[4]}))
      << "from the anchor, the last node clicked";
  Tree.MouseDown(mbLeft, {ssLeft}, LabelX(N[2]), Row(2));
  EXPECT_EQ(Tree.SelectedCount(), 4u) << "pressing on a selected node keeps the selection for a drag";
  Tree.MouseUp(mbLeft, {}, LabelX(N[2]), Row(2));
  EXPECT_EQ(Tree.GetSelectedNodes(), std::vector<PHoloNode>{N[2]}) << "releasing narrows it";
  // There are five rows, 0 to 4, so row 8 is empty space.
  Click(10, Row(8));
  EXPECT_EQ(Tree.SelectedCount(), 0u) << "a click below the rows clears the selection";
  EXPECT_TREE_OK(Tree);
}

TEST_F(InputFixture, ArrowsHomeEndPagesAndPlusMinusStar) {
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode A1 = Tree.Add(A, "a1");
  // The grandchild makes the middle node expandable; without it the check that the star key opens
  // the whole branch would have nothing to show on a1.
  Tree.Add(A1, "a11");
  // Enough rows to overflow the 200 pixel client height, so that End has to scroll and Page Down
  // has somewhere to go.
  for (int i = 0; i < 30; ++i) Tree.Add(nullptr);
  EXPECT_TRUE(Tree.KeyDown(VK_DOWN, {}));
  EXPECT_EQ(Tree.FocusedNode(), A) << "the first key focuses the first row";
  Tree.KeyDown(VK_RIGHT, {});
  EXPECT_TRUE(Tree.Expanded(A));
  Tree.KeyDown(VK_RIGHT, {});
  EXPECT_EQ(Tree.FocusedNode(), A1) << "right on an expanded node goes to its first child";
  Tree.KeyDown(VK_LEFT, {});
  EXPECT_EQ(Tree.FocusedNode(), A) << "left on a collapsed node goes to the parent";
  // The same key as before, but the focused node is now an expanded one, so it collapses instead
  // of passing the focus to a parent.
  Tree.KeyDown(VK_LEFT, {});
  EXPECT_FALSE(Tree.Expanded(A));
  Tree.KeyDown(VK_MULTIPLY, {});
  EXPECT_TRUE(Tree.Expanded(A));
  EXPECT_TRUE(Tree.Expanded(A1));
  Tree.KeyPress(u'-');
  EXPECT_FALSE(Tree.Expanded(A));
  Tree.KeyPress(u'+');
  EXPECT_TRUE(Tree.Expanded(A));
  Tree.KeyDown(VK_END, {});
  EXPECT_EQ(Tree.FocusedNode(), Tree.GetLastVisible());
  EXPECT_EQ(Tree.OffsetY(), Tree.GetTotalHeight() - 200) << "the focused row is scrolled into view";
  Tree.KeyDown(VK_HOME, {});
  EXPECT_EQ(Tree.FocusedNode(), A);
  EXPECT_EQ(Tree.OffsetY(), 0);
  Tree.KeyDown(VK_NEXT, {});
  // A page is the number of whole rows in the view less one, so one row of the old page stays in
  // sight. With rows of 20 pixels that would be 200 / 20 - 1 = 9.
  const int Page = 200 / H - 1;
  PHoloNode Expected = A;
  // Counted over visible rows and not siblings, since the first node is expanded and its child
  // takes up a row.
  for (int i = 0; i < Page; ++i) Expected = Tree.GetNextVisible(Expected);
  EXPECT_EQ(Tree.FocusedNode(), Expected);
  Tree.KeyDown(VK_UP, {});
  EXPECT_EQ(Tree.FocusedNode(), Tree.GetPreviousVisible(Expected));
  EXPECT_EQ(Tree.SelectedCount(), 1u) << "keyboard moves select the focused node";
}

TEST_F(InputFixture, SpaceTogglesTheFocusedCheckBox) {
  Tree.AddMisc(moCheckSupport);
  PHoloNode A = Tree.Add(nullptr);
  Tree.SetCheckType(A, ctCheckBox);
  // Space acts on the focused node, so the focus has to be set first.
  Tree.SetFocusedNode(A);
  EXPECT_TRUE(Tree.KeyDown(VK_SPACE, {}));
  EXPECT_EQ(Tree.CheckState(A), csChecked);
  Tree.KeyDown(VK_SPACE, {});
  EXPECT_EQ(Tree.CheckState(A), csUnchecked);
  Tree.AddMisc(moReadOnly);
  Tree.KeyDown(VK_SPACE, {});
  EXPECT_EQ(Tree.CheckState(A), csUnchecked) << "a read-only tree takes no check changes from the user";
}

TEST_F(InputFixture, WheelScrollsThreeRowsPerNotch) {
  for (int i = 0; i < 100; ++i) Tree.Add(nullptr);
  // One notch is 120 and a negative delta scrolls down.
  EXPECT_TRUE(Tree.MouseWheel(-120, {}));
  EXPECT_EQ(Tree.OffsetY(), 3 * H);
  EXPECT_EQ(Tree.TopNode(), Tree.GetFirstChild(nullptr)->NextSibling->NextSibling->NextSibling);
  // Two notches up would be six rows, but only three were scrolled, so the offset stops at 0.
  Tree.MouseWheel(240, {});
  EXPECT_EQ(Tree.OffsetY(), 0);
  EXPECT_FALSE(Tree.MouseWheel(120, {})) << "already at the top";
  Tree.MouseWheel(-120, {ssCtrl});
  EXPECT_EQ(Tree.OffsetY(), 200 - H) << "a page with Ctrl";
  // The column is wider than the 300 pixel client area; without it there would be nothing to
  // scroll sideways.
  Tree.Header().Columns().Add()->SetWidth(1000);
  EXPECT_TRUE(Tree.MouseWheel(-120, {ssShift}));
  EXPECT_EQ(Tree.OffsetX(), 3 * Tree.Indent()) << "sideways with Shift";
}

TEST_F(InputFixture, IncrementalSearchFindsByPrefixAndTimesOut) {
  unsigned long long Now = 1000;
  // The clock is a local variable, so the test steps past the search timeout by adding to it and
  // never has to wait.
  Tree.TickCount = [&] { return Now; };
  Tree.SetIncrementalSearch(isAll);
  for (const char* S : {"alpha", "bravo", "beta", "charlie"}) Tree.Add(nullptr, S);
  // Added under the last top-level node, which stays collapsed, so the search has to look beyond
  // the visible rows to find it.
  PHoloNode Hidden = Tree.Add(Tree.GetLastChild(nullptr), "buried");
  Tree.KeyPress(u'b');
  EXPECT_EQ(Tree.T(Tree.FocusedNode()), "bravo");
  Now += 100;
  // Typed within the timeout, so the search text grows to "be": "bravo" no longer fits and the
  // focus moves on to "beta".
  Tree.KeyPress(u'E');
  EXPECT_EQ(Tree.T(Tree.FocusedNode()), "beta") << "case does not matter";
  Now += 5000;
  Tree.KeyPress(u'b');
  EXPECT_EQ(Tree.SearchBuffer(), u"b") << "the timeout starts a new search";
  Now += 100;
  // The text is now "bu", which only the buried node starts with.
  Tree.KeyPress(u'u');
  EXPECT_EQ(Tree.FocusedNode(), Hidden) << "the whole tree is searched and the hit made visible";
  EXPECT_TRUE(Tree.FullyVisible(Hidden));
}

// Adds automatic dragging, so that a press followed by a far enough move starts a drag. Each
// drag-over call is logged in Over as source, drop mode, verdict and effect, and a drop moves the
// nodes to the end of the target's children.
struct DragFixture : InputFixture {
  std::vector<std::string> Over;
  DragFixture() {
    Tree.SetDragMode(dmAutomatic);
    Tree.AddSelection(soMultiSelect);
    // The hook writes neither Accept nor Effect, so what it records is the tree's own decision.
    Tree.OnDragOver = [&](TBaseHoloTree* Sender, TObject* Source, TShiftState, TDragState State, TPoint, TDropMode Mode,
                          int& Effect, bool& Accept) {
      Over.push_back(std::string(Source == Sender ? "self" : "other") + ":" + std::to_string(Mode) + ":" +
                     (Accept ? "accept" : "refuse") + ":" + std::to_string(Effect));
    };
    Tree.OnDragDrop = [&](TBaseHoloTree* Sender, TObject*, THTDataObject* Data, const std::vector<String>& Formats,
                          TShiftState, TPoint, int& Effect, TDropMode) {
      EXPECT_EQ(Formats, std::vector<String>{CF_HOLONODES});
      Sender->ProcessDrop(Data, Sender->DropTargetNode(), Effect, amAddChildLast);
    };
  }
  // The first move goes 10 pixels down from the press to get the drag started, the second one
  // travels to the target. The release there makes the drop.
  void Drag(int FromX, int FromY, int ToX, int ToY) {
    Tree.MouseDown(mbLeft, {ssLeft}, FromX, FromY);
    Tree.MouseMove({ssLeft}, FromX, FromY + 10);
    Tree.MouseMove({ssLeft}, ToX, ToY);
    Tree.MouseUp(mbLeft, {}, ToX, ToY);
  }
};

TEST_F(DragFixture, DraggingANodeOntoAnotherMovesItThroughTheDropHook) {
  PHoloNode A = Tree.Add(nullptr, "a");
  Tree.Add(nullptr, "b");
  PHoloNode C = Tree.Add(nullptr, "c");
  // The middle of a row means the node itself, not the gap above or below it, so the node becomes
  // a child.
  Drag(LabelX(A), Row(0), LabelX(C), Row(2));
  EXPECT_EQ(Shape(Tree), "b c(a)");
  EXPECT_EQ(Tree.LogOf("dragdrop:"), std::vector<std::string>{"dragdrop:2"}) << "dropped on the node";
  EXPECT_EQ(Tree.LogOf("moved:"), std::vector<std::string>{"moved:1:level=1"});
  ASSERT_FALSE(Over.empty());
  EXPECT_EQ(Over.back(), "self:2:accept:2");
  EXPECT_FALSE(Tree.IsDragging());
  EXPECT_EQ(Tree.DropTargetNode(), nullptr);
  EXPECT_TREE_OK(Tree);
}

TEST_F(DragFixture, DropModeFollowsThePositionInTheRowAndOwnBranchIsRefused) {
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode A1 = Tree.Add(A, "a1");
  Tree.Add(nullptr, "b");
  Tree.SetExpanded(A, true);
  Tree.MouseDown(mbLeft, {ssLeft}, LabelX(A), Row(0));
  Tree.MouseMove({ssLeft}, LabelX(A), Row(0) + 10);
  ASSERT_TRUE(Tree.IsDragging());
  // One pixel into the second row, close enough to its top edge to mean "above".
  Tree.MouseMove({ssLeft}, LabelX(A1), H + 1);
  EXPECT_EQ(Tree.DropTargetNode(), A1);
  EXPECT_EQ(Tree.LastDropMode(), dmAbove);
  EXPECT_EQ(Over.back(), "self:1:refuse:2") << "a node cannot go into its own branch";
  // With three rows showing, 3 * H - 1 is the last pixel of the third, so this point is just above
  // its bottom edge and means "below".
  Tree.MouseMove({ssLeft}, 100, 3 * H - 2);
  EXPECT_EQ(Tree.LastDropMode(), dmBelow);
  // Escape ends the drag without a release, so the drop hook never runs and the tree keeps its
  // shape.
  Tree.KeyDown(VK_ESCAPE, {});
  EXPECT_FALSE(Tree.IsDragging());
  EXPECT_EQ(Shape(Tree), "a(a1) b");
}

TEST_F(DragFixture, ProcessDropMovesEveryDraggedNodeInOrderAndSkipsUnsafeOnes) {
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode B = Tree.Add(nullptr, "b");
  PHoloNode B1 = Tree.Add(B, "b1");
  PHoloNode C = Tree.Add(nullptr, "c");
  PHoloNode T = Tree.Add(nullptr, "t");
  // The list holds a node together with its own child, and the target itself; neither of these two
  // may be moved on its own.
  THTDataObject Data(&Tree, {A, B, B1, C, T});
  int Effect = DROPEFFECT_MOVE;
  Tree.ClearLog();
  Tree.ProcessDrop(&Data, T, Effect, amAddChildLast);
  EXPECT_EQ(Shape(Tree), "t(a b(b1) c)") << "b1 travels with b; the target itself stays";
  EXPECT_EQ(Tree.LogOf("moved:"), (std::vector<std::string>{"moved:1:level=1", "moved:2:level=1", "moved:4:level=1"}));
  // Listed against the tree order on purpose: the nodes land in the order of the list, c before a.
  THTDataObject Back(&Tree, {C, A});
  Tree.ProcessDrop(&Back, nullptr, Effect, amAddChildLast);
  EXPECT_EQ(Shape(Tree), "t(b(b1)) c a") << "a nil target is the top level";
  // Data of another tree or plain text moves nothing here.
  TTestTree Other;
  // The data names the other tree as its source. The effect is set to none, which tells the caller
  // that nothing was taken over.
  THTDataObject Foreign(&Other, {Other.Add(nullptr)});
  Effect = DROPEFFECT_MOVE;
  Tree.ProcessDrop(&Foreign, T, Effect, amAddChildLast);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  THTDataObject Text(u"hello");
  Effect = DROPEFFECT_COPY;
  Tree.ProcessDrop(&Text, T, Effect, amAddChildLast);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  EXPECT_TREE_OK(Tree);
}

TEST_F(DragFixture, AHostRunsTheDragAndTheTargetTreeSeesIt) {
  // A host that, like a real drag loop, delivers the drop to another tree.
  TTestTree Target;
  Target.SetClientSize(300, 200);
  PHoloNode Goal = Target.Add(nullptr, "goal");
  struct THost : TTreeHost {
    TTestTree* To;
    // Runs inside the MouseMove that starts the drag, so the whole drag, drop included, is over
    // when that call returns. The drop is made only if the target accepts the position.
    int ExecuteDrag(TBaseHoloTree& Tree, THTDataObject& Data, int Allowed) override {
      int Effect = DROPEFFECT_MOVE;
      if (To->DragOver(&Tree, {}, dsDragMove, TPoint{40, 9}, Effect)) To->DragDrop(Data, {}, TPoint{40, 9}, Effect);
      return Effect;
    }
  } Host;
  Host.To = &Target;
  bool TargetSawNodes = false;
  Target.OnDragDrop = [&](TBaseHoloTree*, TObject* Source, THTDataObject* Data, const std::vector<String>&, TShiftState,
                          TPoint, int& Effect, TDropMode) {
    TargetSawNodes = Source == &Tree && Data->Nodes().size() == 1;
    Target.ProcessDrop(Data, Target.DropTargetNode(), Effect, amAddChildLast);  // foreign: nothing moves
  };
  Tree.SetHost(&Host);
  PHoloNode A = Tree.Add(nullptr, "a");
  Tree.MouseDown(mbLeft, {ssLeft}, LabelX(A), Row(0));
  Tree.MouseMove({ssLeft}, LabelX(A), Row(0) + 10);
  EXPECT_TRUE(TargetSawNodes);
  EXPECT_FALSE(Tree.IsDragging());
  EXPECT_EQ(Target.DropTargetNode(), nullptr);
  EXPECT_EQ(Target.ChildCount(Goal), 0u);
  // The host has finished the drag already; this release just ends the press, so that the next one
  // starts afresh.
  Tree.MouseUp(mbLeft, {}, LabelX(A), Row(0) + 10);
  // An internal drag type keeps the drag inside the tree, host or not.
  TargetSawNodes = false;
  Tree.SetDragType(dtInternal);
  Tree.MouseDown(mbLeft, {ssLeft}, LabelX(A), Row(0));
  Tree.MouseMove({ssLeft}, LabelX(A), Row(0) + 10);
  EXPECT_TRUE(Tree.IsDragging());
  EXPECT_FALSE(TargetSawNodes);
  Tree.MouseUp(mbLeft, {}, 100, 150);
  EXPECT_FALSE(Tree.IsDragging());
  // The host is a local of this test while the tree belongs to the fixture and outlives it, so the
  // tree must let go of the pointer here.
  Tree.SetHost(nullptr);
}

TEST_F(DragFixture, DeletingADraggedNodeDuringTheDragDropsItFromTheData) {
  PHoloNode A = Tree.Add(nullptr, "a");
  PHoloNode B = Tree.Add(nullptr, "b");
  // With both nodes selected, pressing on one of them keeps the selection and the drag carries the
  // two.
  Tree.SetSelected(A, true);
  Tree.SetSelected(B, true);
  Tree.MouseDown(mbLeft, {ssLeft}, LabelX(A), Row(0));
  Tree.MouseMove({ssLeft}, LabelX(A), Row(0) + 10);
  ASSERT_TRUE(Tree.IsDragging());
  ASSERT_EQ(Tree.DragData()->Nodes().size(), 2u);
  // The drag data holds plain node pointers, so a deleted node has to leave the list or the later
  // drop would work on freed memory.
  Tree.DeleteNode(A);
  EXPECT_EQ(Tree.DragData()->Nodes(), std::vector<PHoloNode>{B});
  Tree.MouseUp(mbLeft, {}, 100, 150);
  EXPECT_FALSE(Tree.IsDragging());
  EXPECT_TREE_OK(Tree);
}

}  // namespace
}  // namespace holo::testing
