// What Paint draws, read back from the recording canvas.
#include <gtest/gtest.h>

#include <algorithm>

#include "contracts/framework/RecordingCanvas.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Paints a small tree into a recording canvas and checks the recorded calls by kind, colour and
// position. A change to the tree shows up only after another Paint, which first drops the earlier
// calls, so the lookups see just the latest picture. Tests give the part they look for a colour of
// its own and then pick its lines or fills out by that colour. Expected positions are worked out
// from the row height, margin, indent and column widths, or taken from the tree's own display
// rectangles.
struct PaintFixture : ::testing::Test {
  TTestTree Tree;
  TRecordingCanvas Canvas;
  PaintFixture() { Tree.SetClientSize(300, 200); }
  void Paint() {
    Canvas.ClearCalls();
    Tree.Paint(Canvas);
  }
  // Keeps the recorded order, which the tests rely on when they index into the result.
  std::vector<TCanvasCall> LinesIn(TColor Color) {
    std::vector<TCanvasCall> R;
    for (auto& C : Canvas.CallsOf(ccLine))
      if (C.PenColor == Color) R.push_back(C);
    return R;
  }
  // Finds the first text call with exactly this text, or returns null if it was not painted. The
  // result points to one shared copy that the next successful call overwrites, so a caller
  // comparing two paints must copy the value, as the right-to-left test does.
  const TCanvasCall* TextCall(const std::string& S) {
    static TCanvasCall Found;
    for (auto& C : Canvas.CallsOf(ccTextRect))
      if (C.TextUTF8() == S) {
        Found = C;
        return &Found;
      }
    return nullptr;
  }
};

TEST_F(PaintFixture, PaintsOnlyTheRowsInViewAtAnyScrollPosition) {
  for (int i = 0; i < 1000; ++i) Tree.Add(nullptr);
  Paint();
  // Rounded up, because a row cut by the bottom edge is painted too. With rows of 18 pixels: (200
  // + 17) / 18 = 12, eleven whole rows and a part of the twelfth.
  const int Rows = (200 + Tree.DefaultNodeHeight() - 1) / Tree.DefaultNodeHeight();
  EXPECT_EQ(static_cast<int>(Canvas.Texts().size()), Rows);
  EXPECT_EQ(Canvas.Texts().front(), "n1");
  // 500 whole rows and 5 pixels are scrolled away, so the top edge runs through the 501st row.
  Tree.SetOffsetY(500 * Tree.DefaultNodeHeight() + 5);
  Paint();
  EXPECT_EQ(Canvas.Texts().front(), "n501") << "the row cut by the top edge is painted";
  const int Offset = 500 * Tree.DefaultNodeHeight() + 5;
  // The row of the last pixel in view less the row of the first, plus one. With rows of 18 pixels
  // the offset is 9005: 9204 / 18 - 9005 / 18 + 1 = 511 - 500 + 1 = 12.
  EXPECT_EQ(static_cast<int>(Canvas.Texts().size()),
            (Offset + 199) / Tree.DefaultNodeHeight() - Offset / Tree.DefaultNodeHeight() + 1);
  const TCanvasCall* First = TextCall("n501");
  ASSERT_NE(First, nullptr);
  EXPECT_LT(First->P1.Y, 0 + Tree.DefaultNodeHeight());
  Tree.SetOffsetY(1 << 30);  // clamped to the end
  EXPECT_EQ(Tree.OffsetY(), Tree.GetTotalHeight() - 200);
  Paint();
  EXPECT_EQ(Canvas.Texts().back(), "n1000");
}

TEST_F(PaintFixture, GridLinesUseTheGridColourUnderRowsAndBetweenColumns) {
  // Red is set for the grid alone, so every red line can be taken for a grid line.
  Tree.Colors().SetColor(THTColors::GridLineColorIndex, clRed);
  Tree.Header().Columns().Add()->SetWidth(100);
  Tree.Header().Columns().Add()->SetWidth(120);
  Tree.Add(nullptr);
  Tree.Add(nullptr);
  Paint();
  EXPECT_TRUE(LinesIn(clRed).empty()) << "no grid lines by default";
  Tree.AddPaint(poShowHorzGridLines);
  Paint();
  auto H = LinesIn(clRed);
  ASSERT_EQ(H.size(), 2u);
  // The line lies on the last pixel of the row, inside it and not between two rows.
  EXPECT_EQ(H[0].P1.Y, Tree.DefaultNodeHeight() - 1);
  EXPECT_EQ(H[0].P1.Y, H[0].P2.Y);
  Tree.RemovePaint(poShowHorzGridLines);
  Tree.AddPaint(poShowVertGridLines);
  Paint();
  auto V = LinesIn(clRed);
  ASSERT_EQ(V.size(), 4u) << "two columns in two rows";
  // Each line takes the last pixel of its column: 100 - 1 = 99 and 100 + 120 - 1 = 219. The first
  // two entries belong to the first row, from left to right.
  EXPECT_EQ(V[0].P1.X, 99);
  EXPECT_EQ(V[1].P1.X, 219);
}

TEST_F(PaintFixture, TreeLinesFollowTheTreeLineColourAndVanishInBandMode) {
  Tree.Colors().SetTreeLineColor(clBlue);
  PHoloNode A = Tree.Add(nullptr);
  Tree.Add(A);
  Tree.Add(A);
  // The children have to be showing, since the strip edges are checked on a child's row further
  // down.
  Tree.SetExpanded(A, true);
  Paint();
  auto Normal = LinesIn(clBlue);
  ASSERT_FALSE(Normal.empty());
  EXPECT_TRUE(std::all_of(Normal.begin(), Normal.end(), [](auto& C) { return C.PenStyle == psDot; }));
  Tree.SetLineMode(lmBands);
  Paint();
  auto Bands = LinesIn(clBlue);
  ASSERT_FALSE(Bands.empty());
  EXPECT_TRUE(std::all_of(Bands.begin(), Bands.end(), [](auto& C) { return C.PenStyle == psSolid; }));
  // The child row (level 1, root shown: two strips) has strip edges at
  // margin + indent - 1 and margin + 2 * indent - 1.
  const int Top = Tree.DefaultNodeHeight();
  // Of all band lines, only the vertical ones that start at the top of the second row count, which
  // is the first child's.
  std::vector<int> Edges;
  for (auto& C : Bands)
    if (C.P1.X == C.P2.X && C.P1.Y == Top) Edges.push_back(C.P1.X);
  EXPECT_EQ(Edges, (std::vector<int>{Tree.Margin() + Tree.Indent() - 1, Tree.Margin() + 2 * Tree.Indent() - 1}));
}

TEST_F(PaintFixture, RightToLeftMainColumnMirrorsTheCell) {
  // Fixes the cell at 200 pixels, the width that the mirrored positions are computed from.
  Tree.Header().Columns().Add()->SetWidth(200);
  Tree.AddMisc(moCheckSupport);
  PHoloNode A = Tree.Add(nullptr, "abc");
  Tree.SetCheckType(A, ctCheckBox);
  Paint();
  // Copied by value, since the second TextCall below writes over the shared result.
  const TCanvasCall LTRText = *TextCall("abc");
  TCanvasCall LTRBox;
  // Leaves the last frame rectangle in the variable; the one check box is expected to be what
  // draws it.
  for (auto& C : Canvas.CallsOf(ccFrameRect)) LTRBox = C;
  Tree.Header().Columns()[0]->SetBiDiMode(bdRightToLeft);
  Paint();
  const TCanvasCall RTLText = *TextCall("abc");
  TCanvasCall RTLBox;
  for (auto& C : Canvas.CallsOf(ccFrameRect)) RTLBox = C;
  // Mirrored around the cell [0, 200).
  EXPECT_EQ(RTLBox.R.Left, 200 - LTRBox.R.Right);
  // Mirroring swaps the edges: a box from 20 to 33 would come to lie from 167 to 180.
  EXPECT_EQ(RTLBox.R.Right, 200 - LTRBox.R.Left);
  // The recording canvas gives all characters the same width, so the text's right end can be
  // worked out without measuring.
  const int W = 3 * TRecordingCanvas::CharWidth;
  EXPECT_EQ(RTLText.P1.X + W, 200 - LTRText.P1.X) << "text hugs the right edge of its area";
  // The hit test agrees with the painting.
  THTHitInfo Hit = Tree.GetHitTestInfoAt(RTLBox.R.Left + 3, RTLBox.R.Top + 3);
  EXPECT_TRUE(Hit.HitPositions.Contains(hiOnItemCheckbox));
}

TEST_F(PaintFixture, FocusRectangleAroundTheFocusedLabelUnlessHidden) {
  PHoloNode A = Tree.Add(nullptr, "a");
  Tree.Add(nullptr, "b");
  // The focused node and the keyboard focus of the tree are separate: this sets just the first,
  // and no rectangle is drawn until the second is there as well.
  Tree.SetFocusedNode(A);
  Paint();
  EXPECT_TRUE(Canvas.CallsOf(ccFocusRect).empty()) << "only while the tree has the keyboard focus";
  Tree.SetFocused(true);
  Paint();
  auto F = Canvas.CallsOf(ccFocusRect);
  ASSERT_EQ(F.size(), 1u);
  EXPECT_EQ(F[0].R, Tree.GetDisplayRect(A, NoColumn, true));
  EXPECT_EQ(F[0].R.Top, 0);
  Tree.AddPaint(poHideFocusRect);
  Paint();
  EXPECT_TRUE(Canvas.CallsOf(ccFocusRect).empty());
}

TEST_F(PaintFixture, SelectionFillsTheLabelOrTheFullRow) {
  Tree.Colors().SetFocusedSelectionColor(clLime);
  PHoloNode A = Tree.Add(nullptr, "abcd");
  Tree.SetSelected(A, true);
  // The lime colour is the one for a tree with the keyboard focus, so the fill would not be found
  // without this.
  Tree.SetFocused(true);
  Paint();
  auto Fills = Canvas.CallsOf(ccFillRect);
  auto Sel = std::find_if(Fills.begin(), Fills.end(), [](auto& C) { return C.BrushColor == clLime; });
  ASSERT_NE(Sel, Fills.end());
  EXPECT_EQ(Sel->R, Tree.GetDisplayRect(A, NoColumn, true));
  EXPECT_EQ(TextCall("abcd")->FontColor, Tree.Colors().SelectionTextColor());
  Tree.AddSelection(soFullRowSelect);
  Paint();
  // The list is replaced, which makes the old iterator invalid, so the search has to be run again.
  Fills = Canvas.CallsOf(ccFillRect);
  Sel = std::find_if(Fills.begin(), Fills.end(), [](auto& C) { return C.BrushColor == clLime; });
  ASSERT_NE(Sel, Fills.end());
  // Without columns the full row reaches to the client width of 300.
  EXPECT_EQ(Sel->R.Right, 300);
}

TEST_F(PaintFixture, EraseAndCellHooksColourRowsAndSeeEveryCell) {
  Tree.Header().Columns().Add()->SetWidth(100);
  Tree.Header().Columns().Add()->SetWidth(100);
  PHoloNode A = Tree.Add(nullptr), B = Tree.Add(nullptr);
  // Colour and action are passed by reference. They are changed for the second node only, so the
  // first one is erased as usual.
  Tree.OnBeforeItemErase = [&](TBaseHoloTree*, TCanvas&, PHoloNode N, TRect, TColor& C, TItemEraseAction& Action) {
    if (N == B) {
      C = clYellow;
      Action = eaColor;
    }
  };
  std::vector<std::pair<PHoloNode, TColumnIndex>> Cells;
  Tree.OnBeforeCellPaint = [&](TBaseHoloTree*, TCanvas& C, PHoloNode N, TColumnIndex Col, TRect R) {
    Cells.emplace_back(N, Col);
    // Both columns are 100 wide, so the cell's left edge follows from its index.
    EXPECT_EQ(R.Left, Col * 100);
    EXPECT_EQ(R.Width(), 100);
  };
  Paint();
  auto Fills = Canvas.CallsOf(ccFillRect);
  auto Yellow = std::find_if(Fills.begin(), Fills.end(), [](auto& C) { return C.BrushColor == clYellow; });
  ASSERT_NE(Yellow, Fills.end());
  EXPECT_EQ(Yellow->R.Top, Tree.DefaultNodeHeight());
  EXPECT_EQ(Yellow->R.Height(), Tree.DefaultNodeHeight());
  // Cells come row by row, and by column within a row.
  EXPECT_EQ(Cells, (std::vector<std::pair<PHoloNode, TColumnIndex>>{{A, 0}, {A, 1}, {B, 0}, {B, 1}}));
  EXPECT_NE(TextCall("n1/1"), nullptr) << "the second column's text";
}

TEST_F(PaintFixture, PaintTextHookSetsTheFontAndCheckBoxesShowTheirState) {
  Tree.AddMisc(moCheckSupport);
  PHoloNode A = Tree.Add(nullptr, "italic");
  Tree.SetCheckType(A, ctCheckBox);
  // The hook runs before the text is drawn, so a style set on the canvas font shows in the
  // recorded text call.
  Tree.OnPaintText = [](TBaseHoloTree*, TCanvas& C, PHoloNode, TColumnIndex, THSTTextType) {
    C.Font.SetStyle(TFontStyles{fsItalic});
  };
  Paint();
  EXPECT_TRUE(TextCall("italic")->FontStyle.Contains(fsItalic));
  // Other lines may be drawn in the same picture, so the count without the tick serves as the base
  // and only the difference is checked.
  const std::size_t Unchecked = Canvas.CallsOf(ccLine).size();
  Tree.SetCheckState(A, csChecked);
  Paint();
  EXPECT_EQ(Canvas.CallsOf(ccLine).size(), Unchecked + 2) << "the tick is two strokes";
}

TEST_F(PaintFixture, HeaderShowsCaptionsAndShiftsTheRows) {
  Tree.Header().Columns().Add()->SetText(std::string("Name"));
  Tree.Header().Columns()[0]->SetWidth(150);
  Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible});
  Tree.Add(nullptr, "row");
  Paint();
  ASSERT_NE(TextCall("Name"), nullptr);
  EXPECT_LT(TextCall("Name")->P1.Y, Tree.Header().Height());
  EXPECT_GE(TextCall("row")->P1.Y, Tree.Header().Height());
  // Client y includes the header, so the first row starts at the header's height, and a point
  // inside the header belongs to no node.
  EXPECT_EQ(Tree.GetNodeAt(10, Tree.Header().Height() + 2), Tree.GetFirst());
  EXPECT_EQ(Tree.GetNodeAt(10, 2), nullptr);
}

TEST_F(PaintFixture, ImagesComeFromTheImageIndexHook) {
  TCustomImageList Images;
  Images.SetCount(3);
  Tree.SetImages(&Images);
  PHoloNode A = Tree.Add(nullptr, "pic");
  // Asked again at each paint, so selecting the node is enough to switch the image from 1 to 2.
  Tree.OnGetImageIndex = [&](TBaseHoloTree*, PHoloNode N, THTImageKind Kind, TColumnIndex, bool&, int& Index) {
    Index = Kind == ikSelected ? 2 : 1;
  };
  Paint();
  auto Draws = Canvas.CallsOf(ccDraw);
  ASSERT_EQ(Draws.size(), 1u);
  EXPECT_EQ(Draws[0].ImageIndex, 1);
  EXPECT_GT(TextCall("pic")->P1.X, Draws[0].P1.X + Images.Width()) << "the text follows the image";
  Tree.SetSelected(A, true);
  Paint();
  EXPECT_EQ(Canvas.CallsOf(ccDraw)[0].ImageIndex, 2);
  // The image list is a local that is gone before the fixture's tree, so the tree must not keep
  // the pointer.
  Tree.SetImages(nullptr);
}

}  // namespace
}  // namespace holo::testing
