// Population and display: which DOM nodes get rows, their kind codes and
// path keys, the OnCheckNode contract, the name and value columns, hints,
// images and the lazy filling.
#include <gtest/gtest.h>

#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// Tests how an XML document becomes rows and what those rows show. SetXml creates the top-level
// rows, and deeper ones appear when their parent is initialised, which is why many tests call
// FullExpand before they look. On the way in, a DOM node gets a default kind and add flag, and
// OnCheckNode may change both or swap the node; the outcome is kept in the row's data. Paths, cell
// texts, hints, images and fonts are then read back from the rows. A handler that should see the
// top level must be assigned before SetXml.
TEST(XMLTreeNodes, PathsCountEarlierShownSiblingsLetterForLetter) {
  TXMLTree tree;
  // The first item has no index, the second is item[1] and the third item[2]; the a between them
  // does not count. Names are compared with case, so A starts its own series. The comment's key is
  // "!", and the processing instruction gets no row by default.
  tree.SetXml("<list><item/><a/><item id=\"1\"/><A/><item/><!--c--><?pi x?></list>");
  tree.FullExpand();
  EXPECT_EQ(AllPaths(tree), (std::vector<String>{"list", "list/item", "list/a", "list/item[1]", "list/item[1]/@id",
                                                 "list/A", "list/item[2]", "list/!"}));
  EXPECT_TREE_OK(tree);
}

TEST(XMLTreeNodes, KindCodesByNodeType) {
  TXMLTree tree;
  // Forces a row for every node offered, as processing instructions and texts are hidden by
  // default. Texts are not even offered unless SetUseTextNodes is on, so both settings are needed.
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr&, int&, bool& add) { add = true; };
  tree.SetUseTextNodes(true);
  tree.SetXml("<?pi x?><r a=\"1\"><leaf>t</leaf><inner><x/></inner><!--c--><![CDATA[d]]>txt</r>");
  tree.FullExpand();
  std::vector<std::pair<String, int>> got;
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    got.emplace_back(WideToUTF8(tree.GetData(n)->XmlNode->nodeName()), tree.GetData(n)->NodeType);
  // Below the top level an element is 6 when it has child elements and 5 when it has none: leaf
  // stays 5 although its text has a row. The top-level element is 1 in spite of its children.
  // CDATA shares kind 3 with text.
  const std::vector<std::pair<String, int>> expected{
      {"pi", 1},     {"r", 1},     {"a", 4},          {"leaf", 5}, {"#text", 3},
      {"inner", 6}, {"x", 5},     {"#comment", 2},   {"#cdata-section", 3}, {"#text", 3}};
  EXPECT_EQ(got, expected);
}

TEST(XMLTreeNodes, HiddenFirstSiblingLeavesTheSecondIndexFree) {
  TXMLTree tree;
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int&, bool& add) {
    // The type is tested first because only an element can be asked for the attribute. The other
    // nodes keep their default add flag.
    if (x->nodeType() == NODE_ELEMENT && x->AsElement()->getAttribute(u"hide") == u"1") add = false;
  };
  tree.SetXml("<l><i hide=\"1\"/><i/><i/></l>");
  tree.FullExpand();
  // The hidden i uses up no index: the second and third i of the document become l/i and l/i[1].
  EXPECT_EQ(AllPaths(tree), (std::vector<String>{"l", "l/i", "l/i[1]"}));
}

TEST(XMLTreeNodes, TextNodesReachTheHandlerOnlyWithUseTextNodes) {
  for (bool useText : {false, true}) {
    TXMLTree tree;
    tree.SetUseTextNodes(useText);
    int offered = 0;
    tree.OnCheckNode = [&](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int& kind, bool& add) {
      // Elements pass through the same handler, so they are left out of the count.
      if (x->nodeType() != NODE_TEXT) return;
      ++offered;
      EXPECT_FALSE(add);
      EXPECT_EQ(kind, 3);
    };
    tree.SetXml("<r>a<b>c</b></r>");
    tree.FullExpand();
    // The two texts are "a" under r and "c" under b. Each is offered exactly once, with add false
    // and kind 3.
    EXPECT_EQ(offered, useText ? 2 : 0);
    EXPECT_EQ(tree.TotalCount(), 2u);  // r and b; texts stay hidden unless the handler adds them
  }
}

TEST(XMLTreeNodes, HandlerContractTopLevelPiAndComment) {
  TXMLTree tree;
  std::vector<std::tuple<int, int, bool, bool>> seen;  // node type, kind, add, receiver is root
  tree.OnCheckNode = [&](TXMLTree* t, PHoloNode n, IXMLDOMNodePtr& x, int& kind, bool& add) {
    seen.emplace_back(x->nodeType(), kind, add, n == t->RootNode());
  };
  tree.SetXml("<?pi data?><!--top--><r/>");
  // No expanding is needed: SetXml alone offers all three top-level nodes, in document order and
  // with the tree's root node as receiver.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_tuple(int(NODE_PROCESSING_INSTRUCTION), 1, false, true));
  EXPECT_EQ(seen[1], std::make_tuple(int(NODE_COMMENT), 2, true, true));
  EXPECT_EQ(AllPaths(tree), (std::vector<String>{"!", "r"}));
}

TEST(XMLTreeNodes, HandlerCanReplaceTheNodeAndAskForDefaultsAgain) {
  TXMLTree tree;
  int calls = 0;
  tree.OnCheckNode = [&](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int& kind, bool& add) {
    ++calls;
    if (x->nodeType() == NODE_ELEMENT && x->nodeName() == u"swap") {
      // The node is passed by reference, so inner takes swap's place in the row. Setting the kind
      // to -1 asks for the default of the new node, which is 6 because inner contains z.
      x = x->selectSingleNode(u"inner");
      kind = -1;
    }
    // selectSingleNode gives null when nothing matches, hence the test of x before its name is
    // read.
    if (x && x->nodeName() == u"odd") kind = 9;
  };
  tree.SetXml("<r><swap><inner><z/></inner></swap><odd/></r>");
  tree.FullExpand();
  PHoloNode r = tree.GetFirst();
  PHoloNode first = tree.GetFirstChild(r);
  EXPECT_EQ(tree.GetData(first)->XmlNode->nodeName(), u"inner");
  EXPECT_EQ(tree.GetData(first)->NodeType, 6);  // worked out again for the replacement
  EXPECT_EQ(tree.GetData(tree.GetNextSibling(first))->NodeType, 9);  // stored as the handler left it
  // At least r, swap, odd and z are offered; z is reached only if the children are read from the
  // replacement.
  EXPECT_GE(calls, 4);
}

TEST(XMLTreeNodes, ChildrenAreCreatedOnlyWhenANodeIsInitialised) {
  TXMLTree tree;
  // Must be off before loading, since the default mode opens the top level and so reads further,
  // as the second tree below shows.
  tree.SetAutoExpand(aeDisabled);
  tree.SetXml("<r><a><b><c/></b></a></r>");
  EXPECT_EQ(tree.TotalCount(), 1u);  // the top level only
  // Initialising r creates a, but a stays uninitialised and b does not exist yet, so the count is
  // 2.
  tree.ValidateNode(tree.GetFirst(), false);
  EXPECT_EQ(tree.TotalCount(), 2u);
  EXPECT_FALSE(tree.GetFirstChild(tree.GetFirst())->States.Contains(nsInitialized));
  tree.FullExpand();
  EXPECT_EQ(tree.TotalCount(), 4u);
  EXPECT_TREE_OK(tree);
  // opening the top level reads one level more (its children are initialised), no further
  TXMLTree open;
  open.SetXml("<r><a><b><c/></b></a></r>");
  // Validating r also expands it, which initialises a and creates b. That makes three rows, with c
  // still unread.
  open.ValidateNode(open.GetFirst(), false);
  EXPECT_TRUE(open.Expanded(open.GetFirst()));
  EXPECT_EQ(open.TotalCount(), 3u);
}

TEST(XMLTreeNodes, NameColumnShowsAttributesInlineWhileCollapsed) {
  TXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetAutoExpand(aeDisabled);
  tree.SetXml("<r><e id=\"1\" x=\"y\"><k/></e><!--  note  --></r>");
  PHoloNode r = tree.GetFirst();
  tree.SetExpanded(r, true);
  PHoloNode e = tree.GetFirstChild(r);
  tree.ValidateNode(e, false);
  // Once e is expanded its attributes have rows of their own, so the name cell drops them and
  // shows just "e".
  EXPECT_EQ(Cell(tree, e, 0), "e id=\"1\" x=\"y\"");
  tree.SetExpanded(e, true);
  EXPECT_EQ(Cell(tree, e, 0), "e");
  EXPECT_EQ(Cell(tree, tree.GetNextSibling(e), 0), "note");
}

// Name becomes the suffix of the generated test, so it must be unique and consist of characters
// GoogleTest accepts in a test name.
struct TValueCase {
  const char* Name;
  const char* Xml;
  const char* Path;
  const char* Value;
};

class XMLTreeValueColumn : public ::testing::TestWithParam<TValueCase> {};

TEST_P(XMLTreeValueColumn, ShowsTheNodesValue) {
  TXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetXml(GetParam().Xml);
  tree.FullExpand();
  PHoloNode n = NodeByPath(tree, GetParam().Path);
  // Stops here if the path finds no row, before Cell is called with a null node.
  ASSERT_TRUE(n);
  EXPECT_EQ(Cell(tree, n, 1), GetParam().Value);
}

// A mixed element joins only its own texts: " one " and "\n two " give "one two", without "inner".
// A leaf takes its whole text including CDATA, so "  a ", "b" and " " give "a b". A comment has an
// empty value because its text stands in the name column.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreeValueColumn,
    ::testing::Values(TValueCase{"MixedElementOwnTexts", "<r><m> one <c>inner</c>\n two </m></r>", "r/m", "one two"},
                    TValueCase{"LeafWholeText", "<r><l>  a <![CDATA[b]]> </l></r>", "r/l", "a b"},
                    TValueCase{"Attribute", "<r a=\"  v  \"/>", "r/@a", "v"},
                    TValueCase{"Comment", "<r><!-- c --></r>", "r/!", ""},
                    TValueCase{"EmptyElement", "<r><e/></r>", "r/e", ""},
                    TValueCase{"TopLevelLeaf", "<r> t </r>", "r", "t"}),
    [](const ::testing::TestParamInfo<TValueCase>& i) { return std::string(i.param.Name); });

TEST(XMLTreeNodes, HintIsThePathInTheMainColumn) {
  TTestXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetHint("control hint");
  tree.SetXml("<l><i/><i/></l>");
  PHoloNode second = NodeByPath(tree, "l/i[1]");
  ASSERT_TRUE(second);
  EXPECT_EQ(WideToUTF8(tree.DoGetNodeHint(second, 0)), "l/i[1]");
  EXPECT_EQ(WideToUTF8(tree.DoGetNodeHint(second, 1)), "control hint");
  // The handler gets the finished hint by reference and can extend it, here from "l/i[1]" to
  // "l/i[1]!".
  tree.OnGetHint = [](TBaseHoloTree*, PHoloNode, TColumnIndex, THSTTextType type, WideString& hint) {
    EXPECT_EQ(type, ttNormal);
    hint += u"!";
  };
  EXPECT_EQ(WideToUTF8(tree.DoGetNodeHint(second, 0)), "l/i[1]!");
}

TEST(XMLTreeNodes, ImageIndexIsTheKindCode) {
  TTestXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetXml("<r a=\"1\"><e/><!--c--></r>");
  tree.FullExpand();
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    bool ghosted = false;
    int index = -1;
    tree.DoGetImageIndex(n, ikNormal, 0, ghosted, index);
    EXPECT_EQ(index, tree.GetData(n)->NodeType);
    // Reset so that an untouched index can be told from a kind code. The state image and the value
    // column must both leave it at -1, so one reset serves both calls.
    index = -1;
    tree.DoGetImageIndex(n, ikState, 0, ghosted, index);
    EXPECT_EQ(index, -1);
    tree.DoGetImageIndex(n, ikNormal, 1, ghosted, index);
    EXPECT_EQ(index, -1);
  }
}

TEST(XMLTreeNodes, CommentsPaintInItalics) {
  TXMLTree tree;
  tree.SetXml("<r><!--note--><e/></r>");
  TRecordingCanvas canvas;
  PaintOnce(tree, canvas);
  bool sawComment = false;
  for (const TCanvasCall& c : canvas.CallsOf(ccTextRect)) {
    if (c.TextUTF8() == "note") {
      sawComment = true;
      EXPECT_TRUE(c.FontStyle.Contains(fsItalic));
    } else if (c.TextUTF8() == "e") {
      EXPECT_FALSE(c.FontStyle.Contains(fsItalic));
    }
  }
  // Without this the test would pass even if the comment were never drawn, as the checks in the
  // loop would not run.
  EXPECT_TRUE(sawComment);
}

TEST(XMLTreeNodes, RealNamespaceDeclarationShowsDummiesDoNot) {
  TXMLTree tree;
  // The document uses the prefix x without declaring it, so it is registered before loading. The
  // row list then holds xmlns:y, which the source does declare, but nothing for x.
  tree.GetXmlNamespaces()->Add("x");
  tree.SetXml("<x:r xmlns:y=\"urn:y\" a=\"1\"/>");
  tree.FullExpand();
  EXPECT_EQ(AllPaths(tree), (std::vector<String>{"x:r", "x:r/@xmlns:y", "x:r/@a"}));
}

TEST(XMLTreeNodes, ValueColumnAndAutoExpandSetters) {
  TXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  // Values below -2 are raised to -2, so -5 is stored as -2.
  tree.SetValueColumn(-5);
  EXPECT_EQ(tree.ValueColumn(), -2);
  tree.SetValueColumn(0);  // the main column: ignored
  EXPECT_EQ(tree.ValueColumn(), -2);
  tree.SetValueColumn(1);
  EXPECT_EQ(tree.ValueColumn(), 1);

  tree.SetXml("<r><a><b/></a><c><d/></c></r>");
  // The setter works on the loaded document at once: every node with children is open afterwards,
  // without a new SetXml.
  tree.SetAutoExpand(aeFullExpand);
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (tree.HasChildren(n)) { EXPECT_TRUE(tree.Expanded(n)); }
  tree.SetAutoExpand(aeRootNodes);  // collapses nothing
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (tree.HasChildren(n)) { EXPECT_TRUE(tree.Expanded(n)); }
  tree.SetAutoExpand(aeFullExpand);
  // Unlike aeRootNodes, this mode closes what is open, so the loop finds no expanded node.
  tree.SetAutoExpand(aeDisabled);
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n)) EXPECT_FALSE(tree.Expanded(n));
}

TEST(XMLTreeNodes, AssertionsNameTheirOperation) {
  TXMLTree tree;
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text; whatever follows it may vary.
  EXPECT_EQ(MessageOf([&] { tree.GetData(nullptr); }).rfind("GetData: Node must not be nil.", 0), 0u);
  EXPECT_EQ(MessageOf([&] { tree.GetDefaultNodeType(nullptr); }).rfind("GetDefaultNodeType", 0), 0u);
  // A null DOM node is not an error here, unlike in the two calls above: nothing is added and 0
  // comes back.
  EXPECT_EQ(tree.AddChildren(nullptr, nullptr), 0);
  tree.SetXml("<r a=\"1\"><!--c--></r>");
  // leaf kinds have no children to add
  IXMLDOMNodePtr attr = tree.GetXmlDoc()->selectSingleNode(u"r/@a");
  EXPECT_EQ(tree.AddChildren(nullptr, attr), 0);
  EXPECT_FALSE(tree.AddingChildren());
}

TEST(XMLTreeNodes, FailingHandlerLeavesTheUpdateBracketClosed) {
  TXMLTree tree;
  tree.SetXml("<r><a/><b/></r>");
  // Assigned after SetXml, so r already has its row. Validating r then offers a, which goes
  // through, and b, which throws while the children are being added.
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int&, bool&) {
    if (x->nodeName() == u"b") throw Exception("refused");
  };
  EXPECT_THROW(tree.ValidateNode(tree.GetFirst(), false), Exception);
  // The exception must still end the update and reset the adding flag on its way out. A count left
  // above 0 would keep the tree in its update state for good.
  EXPECT_EQ(tree.UpdateCount(), 0);
  EXPECT_FALSE(tree.AddingChildren());
  EXPECT_TREE_OK(tree);
}

}  // namespace
}  // namespace holo::testing
