// Options classes, the header and its columns, colours, hints and the host hooks.
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Sets options, columns, colours, hints and hosts on a test tree through its public calls and
// simulated mouse events, then reads back what the tree, header or host ended up with. Tests that
// need a tree build their own, so no state passes between them. Hosts are local structs that
// override one callback and record into plain members. A test attaches its host, resets the record
// where setup may have touched it, acts, compares, and detaches the host before leaving.
TEST(Options, TheOptionsObjectComesFromTheMostDerivedClassAndKeepsEarlierSettings) {
  struct TPlainTree : TBaseHoloTree {};
  TPlainTree Plain;
  EXPECT_EQ(Plain.TreeOptions().ClassName(), "TCustomHoloTreeOptions");
  TCustomHoloStringTree Custom;
  EXPECT_EQ(Custom.TreeOptions().ClassName(), "TCustomStringTreeOptions");
  TTestTree Published;  // asks for TStringTreeOptions
  EXPECT_EQ(Published.TreeOptions().ClassName(), "TStringTreeOptions");
  // The reference is kept across SetTreeOptions below, so the later checks through O also show
  // that the settings are copied into the existing object and that it is not replaced. The cast
  // throws if the tree made a less derived options class.
  auto& O = dynamic_cast<TStringTreeOptions&>(Published.TreeOptions());
  EXPECT_TRUE(O.MiscOptions().Contains(moEditable));
  EXPECT_FALSE(O.MiscOptions().Contains(moCheckSupport));
  EXPECT_TRUE(O.PaintOptions().Contains(poShowRoot));
  EXPECT_TRUE(O.PaintOptions().Contains(poShowButtons));
  // Assigning copies every group, the protected miscellaneous one included.
  TTestTree Other;
  Other.AddMisc(moCheckSupport);
  Other.AddPaint(poShowHorzGridLines);
  Published.SetTreeOptions(Other.TreeOptions());
  EXPECT_TRUE(O.MiscOptions().Contains(moCheckSupport));
  EXPECT_TRUE(O.PaintOptions().Contains(poShowHorzGridLines));
  // A header is not an options object, so Assign must raise instead of silently copying nothing.
  EXPECT_THROW(O.Assign(&Published.Header()), EConvertError);
}

// Pins the ordinals of enumerators. A set stores a member as the bit 1 << ordinal, so
// poShowHorzGridLines at ordinal 7 gives 128. Inserting or reordering enumerators ahead of a
// pinned one shifts its bit and fails here.
TEST(Options, FixedMemberNumbers) {
  EXPECT_EQ(THTPaintOptions{poShowHorzGridLines}.RawValue(), 1u << 7);
  EXPECT_EQ(THTPaintOptions{poShowVertGridLines}.RawValue(), 1u << 10);
  EXPECT_EQ(THTMiscOptions{moCheckSupport}.RawValue(), 1u << 1);
  EXPECT_EQ(THTSelectionOptions{soFullRowSelect}.RawValue(), 1u << 2);
  EXPECT_EQ(THTHeaderOptions{hoVisible}.RawValue(), 1u << 10);
  EXPECT_EQ(THoloNodeStates{nsDataToFree}.RawValue(), 1u << 9);
  EXPECT_EQ(THTInitialStates{istHasChildren}.RawValue(), 1u << 2);
  EXPECT_EQ(static_cast<int>(csMixedPressed), 5);
  EXPECT_EQ(static_cast<int>(ctCheckBox), 2);
  EXPECT_EQ(static_cast<int>(amAddChildLast), 4);
}

TEST(Header, MainColumnIsNoColumnWithoutColumnsAndAutoSizeFillsTheWidth) {
  TTestTree Tree;
  Tree.SetClientSize(400, 100);
  EXPECT_EQ(Tree.Header().MainColumn(), NoColumn);
  THTColumn* A = Tree.Header().Columns().Add();
  THTColumn* B = Tree.Header().Columns().Add();
  EXPECT_EQ(Tree.Header().MainColumn(), 0);
  Tree.Header().SetMainColumn(1);
  EXPECT_EQ(Tree.Header().MainColumn(), 1);
  A->SetWidth(100);
  Tree.Header().SetAutoSizeIndex(1);
  Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoAutoResize});
  // The auto-size column takes what the others leave: 400 - 100 = 300, and after the resize 500 -
  // 100 = 400.
  EXPECT_EQ(B->Width(), 300);
  Tree.SetClientSize(500, 100);
  EXPECT_EQ(B->Width(), 400) << "follows the client width";
  EXPECT_EQ(Tree.GetTotalWidth(), 500);
  EXPECT_THROW(Tree.Header().Columns().Items(2), EListError);
  // Deleting column 0 moves B from index 1 to 0, which leaves the main column index 1 past the
  // end.
  Tree.Header().Columns().Delete(0);
  EXPECT_EQ(B->Index(), 0);
  EXPECT_EQ(Tree.Header().MainColumn(), 0) << "a main column beyond the columns falls back to 0";
}

TEST(Header, ColumnBidiModeFollowsTheTreeUntilSetAndPositionsReorder) {
  TTestTree Tree;
  THTColumn* A = Tree.Header().Columns().Add();
  THTColumn* B = Tree.Header().Columns().Add();
  A->SetWidth(50);
  B->SetWidth(70);
  Tree.SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(A->BiDiMode(), bdRightToLeft);
  // The mode differs from the tree's, so the checks can tell a column's own setting from the
  // inherited one; B, never set, still reads the tree's.
  A->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(A->BiDiMode(), bdLeftToRight);
  EXPECT_EQ(B->BiDiMode(), bdRightToLeft);
  // Position is the display order and does not change the index. B now spans 0 to 70 and A starts
  // at 70, so x 10 hits B, and the answer is its index 1, not its position 0.
  B->SetPosition(0);
  EXPECT_EQ(B->Left(), 0);
  EXPECT_EQ(A->Left(), 70);
  EXPECT_EQ(Tree.Header().Columns().ColumnFromPosition(10), 1);
}

TEST(Header, DraggingAColumnBorderResizesTheColumn) {
  TTestTree Tree;
  Tree.SetClientSize(400, 100);
  // The header has to be visible for the presses at y 5 to land on it and not on the rows.
  Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible});
  THTColumn* A = Tree.Header().Columns().Add();
  A->SetWidth(100);
  Tree.Header().Columns().Add()->SetWidth(100);
  std::vector<TColumnIndex> Resized, Clicked;
  Tree.OnColumnResize = [&](TBaseHoloTree*, TColumnIndex C) { Resized.push_back(C); };
  Tree.OnColumnClick = [&](TBaseHoloTree*, TColumnIndex C, TShiftState) { Clicked.push_back(C); };
  // The press is one pixel past the border at 100. The width grows by the distance dragged, 141 -
  // 101 = 40, and so ends at 140, not at the mouse's x.
  Tree.MouseDown(mbLeft, {ssLeft}, 101, 5);
  Tree.MouseMove({ssLeft}, 141, 5);
  Tree.MouseUp(mbLeft, {}, 141, 5);
  EXPECT_EQ(A->Width(), 140);
  EXPECT_FALSE(Resized.empty());
  EXPECT_TRUE(Clicked.empty()) << "a border drag is not a click";
  // Well inside column 0 and away from its border, so this counts as a click, reported on the
  // press without waiting for the release.
  Tree.MouseDown(mbLeft, {ssLeft}, 60, 5);
  EXPECT_EQ(Clicked, std::vector<TColumnIndex>{0});
  A->SetOptions(A->Options() - THTColumnOptions{coResizable});
  // The border now lies at 140. With coResizable still set, this drag of 60 would widen the column
  // to 200.
  Tree.MouseDown(mbLeft, {ssLeft}, 140, 5);
  Tree.MouseMove({ssLeft}, 200, 5);
  EXPECT_EQ(A->Width(), 140) << "a fixed-width column keeps its width";
}

TEST(Colors, FixedIndicesAndBoundsChecks) {
  TTestTree Tree;
  Tree.Colors().SetColor(4, 0x00112233);
  EXPECT_EQ(Tree.Colors().GridLineColor(), 0x00112233u);
  // Reads through the index operator and writes through SetColor, so both must agree on what index
  // 4 holds.
  Tree.Colors().SetColor(5, Tree.Colors()[4]);
  EXPECT_EQ(Tree.Colors().TreeLineColor(), 0x00112233u);
  // ColorCount is the first index past the end, and -1 the last one before the start; both raise.
  EXPECT_THROW(Tree.Colors().SetColor(THTColors::ColorCount, clRed), EListError);
  EXPECT_THROW(Tree.Colors().GetColor(-1), EListError);
}

TEST(Hints, TheHintHookAnswersAndTheHostShowsItForTheNodeUnderTheMouse) {
  struct THost : TTreeHost {
    std::vector<std::string> Shown;
    void ShowHint(const TPoint&, const WideString& Text) override { Shown.push_back(WideToUTF8(Text)); }
  } Host;
  TTestTree Tree;
  Tree.SetHost(&Host);
  Tree.SetClientSize(200, 100);
  Tree.SetShowHint(true);
  Tree.SetHint("tree hint");
  PHoloNode A = Tree.Add(nullptr, "a");
  Tree.Add(nullptr, "b");
  Tree.OnGetHint = [&](TBaseHoloTree*, PHoloNode N, TColumnIndex, THSTTextType T, WideString& Hint) {
    EXPECT_EQ(T, ttNormal);
    // For b the handler leaves Hint alone, and the tree's own hint is shown in its place.
    if (N == A) Hint = u"about a";
  };
  Tree.MouseMove({}, 30, 5);
  Tree.MouseMove({}, 31, 6);  // the same node: shown once
  Tree.MouseMove({}, 30, 25);
  EXPECT_EQ(Host.Shown, (std::vector<std::string>{"about a", "tree hint"}));
  Tree.SetHost(nullptr);
}

TEST(Host, ScrollingAndResizingReachTheHost) {
  struct THost : TTreeHost {
    int ScrollBars = 0;
    void UpdateScrollBars() override { ++ScrollBars; }
  } Host;
  TTestTree Tree;
  Tree.SetHost(&Host);
  Tree.SetClientSize(200, 100);
  for (int i = 0; i < 50; ++i) Tree.Add(nullptr);
  // Attaching, sizing and adding nodes may already have updated the scroll bars, so counting
  // starts here.
  Host.ScrollBars = 0;
  int Scrolled = 0;
  Tree.OnScroll = [&](TBaseHoloTree*, int DX, int DY) { Scrolled += DY; };
  Tree.SetOffsetY(40);
  // The scroll event reports how far the content moved, which is opposite to the offset: going
  // from 0 to 40 moves the rows by -40.
  EXPECT_EQ(Scrolled, -40);
  EXPECT_EQ(Host.ScrollBars, 1);
  EXPECT_TRUE(Tree.ScrollIntoView(Tree.GetLast(), false, false));
  // The last row ends flush with the bottom of the 100 pixel client area, which makes it the
  // bottom node too.
  EXPECT_EQ(Tree.OffsetY(), Tree.GetTotalHeight() - 100);
  EXPECT_EQ(Tree.BottomNode(), Tree.GetLast());
  Tree.SetTopNode(Tree.GetFirst());
  EXPECT_EQ(Tree.OffsetY(), 0);
  EXPECT_EQ(Tree.TopNode(), Tree.GetFirst());
  Tree.SetHost(nullptr);
}

TEST(Host, AnImageListThatGoesAwayIsForgotten) {
  TTestTree Tree;
  auto Images = std::make_unique<TCustomImageList>();
  Tree.SetImages(Images.get());
  // The unique_ptr owns the list and the tree only refers to it. The tree must drop its pointer
  // when the list is destroyed, or Images() would return a dangling one.
  Images.reset();
  EXPECT_EQ(Tree.Images(), nullptr);
}

}  // namespace
}  // namespace holo::testing
