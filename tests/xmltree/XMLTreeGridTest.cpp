// Grid presets, the colour table, the erase and cell hooks in normal and
// band line mode (left-to-right and mirrored).
#include <gtest/gtest.h>

#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// Tests how the XML tree colours its rows and cells: what each grid preset sets, which background
// a node gets from its kind code, and what the erase and cell hooks do with it. Apart from the
// preset test, the tests load a small document, expand it and call the hooks directly. Fills land
// in a recording canvas and are compared as rectangles and brush colours, not pixels. For the band
// tests, PrepareBands must run before BandFills, because BandFills looks up the node r/a/b that
// PrepareBands loads.
struct TGridState {
  bool Horz, Vert, Root;
  THTLineMode Line;
  TColor TreeLines;
};

// Returns a snapshot by value, so it has to be taken again after each SetGridMode. The braces fill
// TGridState by position: a field added or moved there must be moved here too.
TGridState StateOf(TXMLTree& t) {
  const THTPaintOptions p = t.TreeOptions().PaintOptions();
  return {p.Contains(poShowHorzGridLines), p.Contains(poShowVertGridLines), p.Contains(poShowRoot), t.LineMode(),
          t.Colors().GetColor(THTColors::TreeLineColorIndex)};
}

TEST(XMLTreeGrid, PresetsSetGridLinesLineModeAndTreeLineColour) {
  TXMLTree tree;
  TGridState s = StateOf(tree);
  // A new tree already has the band preset's look, with the tree lines in the grid line colour, so
  // nothing is set before this check.
  EXPECT_TRUE(s.Horz && s.Vert && s.Root);
  EXPECT_EQ(s.Line, lmBands);
  EXPECT_EQ(s.TreeLines, tree.Colors().GetColor(THTColors::GridLineColorIndex));

  tree.SetGridMode(gmNoGrid);
  s = StateOf(tree);
  EXPECT_FALSE(s.Horz || s.Vert);
  EXPECT_TRUE(s.Root);  // leaving the bands keeps the root lines
  EXPECT_EQ(s.Line, lmNormal);
  EXPECT_EQ(s.TreeLines, static_cast<TColor>(0x80000010));

  // Brings both grid lines back after gmNoGrid, while the line mode stays lmNormal; that is what
  // separates this preset from the bands.
  tree.SetGridMode(gmNormal);
  s = StateOf(tree);
  EXPECT_TRUE(s.Horz && s.Vert);
  EXPECT_EQ(s.Line, lmNormal);

  // the custom preset leaves what the application set
  tree.SetLineMode(lmBands);
  // The tree is in lmNormal before these two settings, so a gmCustom that reset the mode or the
  // colour would show up below.
  tree.Colors().SetColor(THTColors::TreeLineColorIndex, 0x00123456);
  tree.SetGridMode(gmCustom);
  s = StateOf(tree);
  EXPECT_EQ(s.Line, lmBands);
  EXPECT_EQ(s.TreeLines, static_cast<TColor>(0x00123456));
  EXPECT_TRUE(s.Horz && s.Vert);
}

TEST(XMLTreeGrid, ColourByKindHandlerAndControlColour) {
  TTestXMLTree tree;
  // Has to be assigned before SetXml, which already offers the top-level nodes to it. It gives one
  // element a kind beyond the colour table (9) and one the lowest index (0).
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int& kind, bool& add) {
    if (x->nodeName() == u"odd") kind = 9;
    if (x->nodeName() == u"zero") kind = 0;
  };
  tree.SetXml("<r a=\"1\"><leaf/><inner><x/></inner><!--c--><odd/><zero/></r>");
  tree.FullExpand();
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    TColor c = 0;
    tree.DoGetBackColor(n, c);
    const int kind = tree.GetData(n)->NodeType;
    // Kinds 0 to 6 index the table and any other kind falls back to the control colour. Here leaf
    // has 5 and takes BackColors[5], while odd has 9 and takes tree.Color(). The range check also
    // keeps the test itself from reading past the table.
    EXPECT_EQ(c, kind >= 0 && kind <= 6 ? TXMLTree::BackColors[kind] : tree.Color()) << kind;
  }
  EXPECT_EQ(TXMLTree::BackColors[0], static_cast<TColor>(0x000000EE));  // red
  PHoloNode seen = nullptr;
  // The handler receives the colour already chosen from the kind and has the last word on it. It
  // is assigned after the loop, whose expectations it would break, and is asked only about leaf,
  // so BackColors[kind] stays in range.
  tree.OnGetBackColor = [&](TXMLTree*, PHoloNode node, const IXMLDOMNodePtr& x, int kind, TColor& c) {
    seen = node;
    EXPECT_EQ(x.get(), tree.GetData(node)->XmlNode.get());
    EXPECT_EQ(c, TXMLTree::BackColors[kind]);
    c = 0x00010203;
  };
  PHoloNode leaf = NodeByPath(tree, "r/leaf");
  TColor c = 0;
  tree.DoGetBackColor(leaf, c);
  EXPECT_EQ(seen, leaf);
  EXPECT_EQ(c, static_cast<TColor>(0x00010203));
}

TEST(XMLTreeGrid, NormalModeErasesRowsThatDifferFromTheControlColour) {
  TTestXMLTree tree;
  tree.SetGridMode(gmNoGrid);
  // The comment's row is expected to have this same colour, so the hook has nothing to erase
  // there; the three element rows differ from it and are painted.
  tree.SetColor(0x00EEEEEE);
  tree.SetXml("<r><!--c--><inner><x/></inner></r>");
  tree.FullExpand();
  TRecordingCanvas canvas;
  struct TCase {
    const char* Path;
    bool Painted;
    TColor Expected;
  };
  for (const TCase c : {TCase{"r/!", false, 0}, TCase{"r", true, clWhite}, TCase{"r/inner", true, clWhite},
                        TCase{"r/inner/x", true, 0x00EEFFEE}}) {
    // A start value that no case expects. If it comes back unchanged together with eaDefault, the
    // hook touched neither argument.
    TColor color = 0x00ABCDEF;
    TItemEraseAction action = eaDefault;
    tree.DoBeforeItemErase(canvas, NodeByPath(tree, c.Path), TRect{0, 0, 100, 18}, color, action);
    EXPECT_EQ(action == eaColor, c.Painted) << c.Path;
    EXPECT_EQ(color, c.Painted ? c.Expected : static_cast<TColor>(0x00ABCDEF)) << c.Path;
  }
  // in band mode the erase hook changes nothing
  tree.SetGridMode(gmBands);
  // Uses r/inner/x again, which was painted in normal mode, so the unchanged result can only come
  // from the switch to bands.
  TColor color = 1;
  TItemEraseAction action = eaDefault;
  tree.DoBeforeItemErase(canvas, NodeByPath(tree, "r/inner/x"), TRect{0, 0, 100, 18}, color, action);
  EXPECT_EQ(action, eaDefault);
  EXPECT_EQ(color, static_cast<TColor>(1));
}

// The fills of the band hook for the node on level 2 with distinct colours per level.
std::vector<std::pair<TRect, TColor>> BandFills(TTestXMLTree& tree, TColumnIndex column, const TRect& cell) {
  PHoloNode leaf = NodeByPath(tree, "r/a/b");
  TRecordingCanvas canvas;
  tree.DoBeforeCellPaint(canvas, leaf, column, cell);
  std::vector<std::pair<TRect, TColor>> out;
  // Keeps the order of the calls, since the tests compare fill by fill. Later fills cover earlier
  // ones where they overlap.
  for (const TCanvasCall& c : canvas.CallsOf(ccFillRect)) out.emplace_back(c.R, c.BrushColor);
  return out;
}

// Gives levels 0, 1 and 2 the colours 0x10, 0x11 and 0x12, so each fill can be traced to the level
// it stands for. The handler may come after SetXml because colours are asked for only when a cell
// is painted.
void PrepareBands(TTestXMLTree& tree) {
  TTestXMLTree::AddColumns(tree);
  tree.SetXml("<r><a><b/></a></r>");
  tree.FullExpand();
  tree.OnGetBackColor = [](TXMLTree* t, PHoloNode node, const IXMLDOMNodePtr&, int, TColor& c) {
    c = 0x00000010 + static_cast<TColor>(t->GetNodeLevel(node));  // level 0, 1, 2
  };
}

bool SameFill(const std::pair<TRect, TColor>& a, const std::pair<TRect, TColor>& b) {
  return a.first.Left == b.first.Left && a.first.Right == b.first.Right && a.first.Top == b.first.Top &&
         a.first.Bottom == b.first.Bottom && a.second == b.second;
}

TEST(XMLTreeGrid, BandsShowOneStripPerAncestor) {
  TTestXMLTree tree;
  PrepareBands(tree);
  const int i = tree.Indent();
  // Starts at 10, not 0, so that a strip measured from the wrong origin is noticed. With an indent
  // of 20, b on level 2 would fill 50 to 310, then the strips 50 to 70, 30 to 50 and 10 to 30. The
  // strips end at 19, one below the cell.
  const TRect cell{10, 0, 310, 18};
  const auto fills = BandFills(tree, 0, cell);
  const std::vector<std::pair<TRect, TColor>> expected{
      {TRect{10 + 2 * i, 0, 310, 18}, 0x12},           // own colour from its level on
      {TRect{10 + 2 * i, 0, 10 + 3 * i, 19}, 0x12},    // its own strip
      {TRect{10 + i, 0, 10 + 2 * i, 19}, 0x11},        // the parent's
      {TRect{10, 0, 10 + i, 19}, 0x10}};               // the grandparent's
  ASSERT_EQ(fills.size(), expected.size());
  for (std::size_t k = 0; k < fills.size(); ++k) EXPECT_TRUE(SameFill(fills[k], expected[k])) << k;
  // another column: the whole cell in the node's own colour, no strips
  const auto value = BandFills(tree, 1, cell);
  ASSERT_EQ(value.size(), 1u);
  EXPECT_TRUE(SameFill(value[0], {cell, 0x12}));
}

TEST(XMLTreeGrid, BandsAreMirroredInARightToLeftColumn) {
  TTestXMLTree tree;
  PrepareBands(tree);
  // Levels now count from the right edge. With an indent of 20 the own area would be 10 to 270 and
  // the strips 250 to 270, 270 to 290 and 290 to 310, still painted from the node outwards to its
  // top ancestor.
  tree.Header().Columns()[0]->SetBiDiMode(bdRightToLeft);
  const int i = tree.Indent();
  const TRect cell{10, 0, 310, 18};
  const auto fills = BandFills(tree, 0, cell);
  const std::vector<std::pair<TRect, TColor>> expected{{TRect{10, 0, 310 - 2 * i, 18}, 0x12},
                                                       {TRect{310 - 3 * i, 0, 310 - 2 * i, 19}, 0x12},
                                                       {TRect{310 - 2 * i, 0, 310 - i, 19}, 0x11},
                                                       {TRect{310 - i, 0, 310, 19}, 0x10}};
  ASSERT_EQ(fills.size(), expected.size());
  for (std::size_t k = 0; k < fills.size(); ++k) EXPECT_TRUE(SameFill(fills[k], expected[k])) << k;
}

TEST(XMLTreeGrid, AreasInTheControlColourAreNotPainted) {
  TTestXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetXml("<r><a><b/></a></r>");  // r (1) and a (6) are white like the control
  tree.FullExpand();
  PHoloNode b = NodeByPath(tree, "r/a/b");
  TRecordingCanvas canvas;
  // The same r/a/b shape gives four fills when every level has its own colour; here the two for r
  // and a drop out.
  tree.DoBeforeCellPaint(canvas, b, 0, TRect{0, 0, 300, 18});
  const auto fills = canvas.CallsOf(ccFillRect);
  ASSERT_EQ(fills.size(), 2u);  // b's own area and strip; the white ancestors leave the background
  for (const TCanvasCall& c : fills) EXPECT_EQ(c.BrushColor, TXMLTree::BackColors[5]);
}

TEST(XMLTreeGrid, AParentsHandlerColourReachesTheStripsOfItsDescendants) {
  TTestXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetXml("<r><a><b><c/></b></a></r>");
  tree.FullExpand();
  PHoloNode a = NodeByPath(tree, "r/a");
  // Only a is recoloured. Its strip in the rows below can take this colour only if the hook asks
  // the handler about the ancestor too, not just about the node being painted.
  tree.OnGetBackColor = [a](TXMLTree*, PHoloNode node, const IXMLDOMNodePtr&, int, TColor& c) {
    if (node == a) c = 0x00ABCDEF;
  };
  for (const char* path : {"r/a/b", "r/a/b/c"}) {
    TRecordingCanvas canvas;
    tree.DoBeforeCellPaint(canvas, NodeByPath(tree, path), 0, TRect{0, 0, 300, 18});
    int strips = 0;
    for (const TCanvasCall& c : canvas.CallsOf(ccFillRect))
      if (c.BrushColor == static_cast<TColor>(0x00ABCDEF)) {
        ++strips;
        // The cell starts at 0, so a's strip begins one indent in, for b on level 2 as well as for
        // c on level 3.
        EXPECT_EQ(c.R.Left, tree.Indent());  // level 1
      }
    EXPECT_EQ(strips, 1) << path;
  }
}

}  // namespace
}  // namespace holo::testing
