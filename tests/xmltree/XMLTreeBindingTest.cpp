// Attaching documents: XML text in and out, the cleared state, parse errors
// with their positions, the namespace aid and the hidden document element.
#include <gtest/gtest.h>

#include "contracts/framework/StringList.h"
#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// A tree that was not given XML yet reads as cleared, and its text is an empty string instead of
// an error. HasXmlNamespaces is asked here without going through GetXmlNamespaces, because reading
// the list would itself switch the namespace aid on.
TEST(XMLTreeBinding, ConstructionDefaults) {
  TXMLTree tree;
  EXPECT_TRUE(tree.GetCleared());
  EXPECT_EQ(tree.AutoExpand(), aeRootNodes);
  EXPECT_EQ(tree.GridMode(), gmBands);
  EXPECT_EQ(tree.Color(), clWhite);
  EXPECT_EQ(tree.DefaultText(), WideString(1, char16_t(0xF8F7)));
  EXPECT_EQ(tree.ValueColumn(), 0);  // made by code: no columns
  EXPECT_EQ(tree.Header().Columns().Count(), 0);
  EXPECT_FALSE(tree.UseTextNodes());
  EXPECT_FALSE(tree.HideDocumentElement());
  EXPECT_FALSE(tree.HasXmlNamespaces());
  EXPECT_EQ(tree.GetOptions().ClassName(), "TStringTreeOptions");
  EXPECT_EQ(tree.GetXml(), "");
}

// The expected text comes from a second document parsed with whitespace kept, not from the
// literal, because the DOM's own writing may differ from its input, for example by a line break
// after the root.
TEST(XMLTreeBinding, TextRoundTripKeepsWhitespaceAndEmptyTextClears) {
  TXMLTree tree;
  const String text = "<list>\n  <item id=\"1\">a</item>\n  <!-- c -->\n</list>";
  tree.SetXml(text);
  EXPECT_FALSE(tree.GetCleared());
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(true);
  ASSERT_TRUE(doc->loadXMLUTF8(text));
  EXPECT_EQ(tree.GetXml(), doc->xmlUTF8());
  // The comparison above would also hold if both sides had lost their whitespace, so the line
  // break and the indent are looked for directly.
  EXPECT_NE(tree.GetXml().find("\n  <item"), String::npos);
  EXPECT_EQ(tree.RootNodeCount(), 1u);
  EXPECT_TREE_OK(tree);
  tree.SetXml("");
  EXPECT_TRUE(tree.GetCleared());
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(tree.GetXml(), "");
}

// Asking a cleared tree for its document creates one and attaches it, so this read ends the
// cleared state although no row appears. A second call must return the same object, and Clear
// brings the cleared state back.
TEST(XMLTreeBinding, GetXmlDocAttachesAnEmptyDocumentWithoutNodes) {
  TXMLTree tree;
  IXMLDOMDocumentPtr doc = tree.GetXmlDoc();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->preserveWhiteSpace());
  EXPECT_FALSE(tree.GetCleared());
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(tree.GetXmlDoc().get(), doc.get());
  tree.Clear();
  EXPECT_TRUE(tree.GetCleared());
}

// The count of live DOM nodes is taken before the inner block and compared after it. The document
// and the tree are both destroyed at the end of that block, so a reference that a row failed to
// give back would leave the count too high.
TEST(XMLTreeBinding, DocumentStaysSharedAndNodesHoldTheirReferences) {
  const std::size_t before = IXMLDOMNode::LiveNodeCount();
  {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXMLUTF8("<a><b/><c x='1'/></a>"));
    TXMLTree tree;
    tree.SetXmlDoc(doc);
    EXPECT_EQ(tree.GetXmlDoc().get(), doc.get());
    tree.FullExpand();
    PHoloNode a = tree.GetFirst();
    PHoloNode b = tree.GetFirstChild(a);
    IXMLDOMNodePtr bx = tree.GetData(b)->XmlNode;
    // the DOM node cut out of the document lives while its row does
    doc->documentElement()->removeChild(bx);
    // The parent has let the node go and the local pointer is now empty as well, so the read that
    // follows depends on the reference held in the row's data.
    bx = nullptr;
    EXPECT_EQ(WideToUTF8(tree.GetData(b)->XmlNode->nodeName()), "b");
  }
  EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), before);
}

struct TParseErrorCase {
  const char* Name;
  const char* Text;
  // True puts the prefix x in the tree's list before loading. The text is then changed before it
  // is parsed, and the reported position has to be counted back to the text the caller passed in.
  bool Aid;
  int Line;    // zero-based, in the caller's text
  int Column;  // zero-based
};

class XMLTreeParseError : public ::testing::TestWithParam<TParseErrorCase> {};

// A good document is loaded first, so that the failing load has something to lose. Afterwards the
// text and the number of rows must be as before, and the position must be available both from the
// exception and from the tree.
TEST_P(XMLTreeParseError, ReportsTheCallersPositionAndKeepsTheDocument) {
  const TParseErrorCase& c = GetParam();
  TXMLTree tree;
  if (c.Aid) tree.GetXmlNamespaces()->Add("x");
  tree.SetXml("<old><kept/></old>");
  tree.FullExpand();
  const String before = tree.GetXml();
  const std::size_t rows = tree.TotalCount();
  try {
    tree.SetXml(c.Text);
    // FAIL returns from the test body, so the checks behind the try block run after a caught parse
    // error and not after a load that wrongly succeeded.
    FAIL() << "no parse error";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(e.Line(), c.Line);
    EXPECT_EQ(e.Column(), c.Column);
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("Parse Error: ", 0), 0u) << m;
    EXPECT_NE(m.find(Format("(Line: %d, Pos: %d)", c.Line + 1, c.Column + 1)), std::string::npos) << m;
    EXPECT_NE(e.Code(), 0);
  }
  // TPoint takes the column first, as X, and the line second, as Y, the reverse of the order in
  // the case table.
  EXPECT_EQ(tree.ErrorPos(), (TPoint{c.Column, c.Line}));
  EXPECT_NE(tree.ErrorCode(), 0);
  EXPECT_EQ(tree.GetXml(), before);
  EXPECT_EQ(tree.TotalCount(), rows);
  EXPECT_TREE_OK(tree);
}

// A wrong end tag is reported at its name: in "<a><b></c></a>" the "c" is character 8. Text that
// ends too early is reported at its length, 6 for "<a><b>". In "<a>x</a><b/>" the second root
// starts at 8, although the declaration put into the first tag moves it further right in the text
// that is really parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreeParseError,
    ::testing::Values(
        // the second line closes an element that was not opened there
        TParseErrorCase{"SecondLine", "<a>\n</b>", false, 1, 2},
        TParseErrorCase{"SecondLineWithAid", "<a>\n</b>", true, 1, 2},
        // the aid replaces the declaration and adds a line of its own
        TParseErrorCase{"DeclarationWithAid", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b></c>\n</a>", true, 2,
                        7},
        TParseErrorCase{"FirstLineWithAid", "<a><b></c></a>", true, 0, 8},
        // an error in the root tag after the place where the declarations go
        TParseErrorCase{"AfterInsertedDeclarations", "<a>x</a><b/>", true, 0, 8},
        TParseErrorCase{"UndeclaredPrefix", "<r>\n <y:e/>\n</r>", true, 1, 1},
        TParseErrorCase{"InvalidUTF8", "<a>\xC3\x28</a>", false, 0, 3},
        TParseErrorCase{"InvalidUTF8WithAid", "<a>\n\xFF</a>", true, 1, 0},
        TParseErrorCase{"TwoRoots", "<a/>\n<b/>", false, 1, 0},
        TParseErrorCase{"Truncated", "<a><b>", false, 0, 6}),
    [](const ::testing::TestParamInfo<TParseErrorCase>& i) { return std::string(i.param.Name); });

// A successful load does not reset the stored error, so ErrorPos and ErrorCode describe the last
// failure, not the current document. A caller can't use them to tell whether the latest load
// worked.
TEST(XMLTreeBinding, ParseErrorPositionStaysUntilTheNextFailedParse) {
  TXMLTree tree;
  EXPECT_THROW(tree.SetXml("<a>\n\n<b></a>"), EXMLParseError);
  const TPoint pos = tree.ErrorPos();
  const int code = tree.ErrorCode();
  tree.SetXml("<ok/>");
  EXPECT_EQ(tree.ErrorPos(), pos);
  EXPECT_EQ(tree.ErrorCode(), code);
  // The two line breaks before "<b>" put the error on the third line, which is 2 when counted from
  // zero.
  EXPECT_EQ(pos.Y, 2);
}

// The same text fails without the prefix in the list and loads with it. GetXml gives it back
// without the helper declaration, while the attached document still contains it.
TEST(XMLTreeBinding, NamespaceAidLoadsUndeclaredPrefixesAndTakesTheDummiesOut) {
  TXMLTree tree;
  EXPECT_THROW(tree.SetXml("<x:a/>"), EXMLParseError);
  tree.GetXmlNamespaces()->Add("x");
  tree.SetXml("<x:a/>");
  EXPECT_EQ(tree.GetXml(), "<x:a/>\n");
  // the stored document carries the aid's declaration and the fixed declaration
  const String raw = tree.GetXmlDoc()->xmlUTF8();
  EXPECT_NE(raw.find("xmlns:x=\"dummy\""), String::npos);
  // A result of 0 from rfind with start position 0 means "begins with"; the tests use this form
  // for messages too.
  EXPECT_EQ(raw.rfind("<?xml version=\"1.0\"?>", 0), 0u);
}

// The blanks around "fo" must not reach the start tag, and the dummy for fo has to go from the
// output although no element uses that prefix. The XML declaration with its encoding is not given
// back either.
TEST(XMLTreeBinding, NamespaceAidExampleWithDeclarationAndTwoPrefixes) {
  TXMLTree tree;
  tree.GetXmlNamespaces()->Add("xsl");
  tree.GetXmlNamespaces()->Add("  fo ");
  const String body = "<xsl:stylesheet version=\"1.0\"/>";
  tree.SetXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body);
  EXPECT_EQ(tree.GetXml(), body + "\n");
}

// Removal works from the front of the root's attributes and ends at the first one that is not a
// dummy. Here xmlns:y comes first, so the dummy for x behind it stays in the returned text.
TEST(XMLTreeBinding, RealDeclarationBeforeTheDummyStopsTheRemoval) {
  TXMLTree tree;
  tree.GetXmlNamespaces()->Add("x");
  tree.SetXml("<r xmlns:y=\"urn:y\"><x:a/></r>");
  EXPECT_NE(tree.GetXml().find("xmlns:y=\"urn:y\" xmlns:x=\"dummy\""), String::npos) << tree.GetXml();
}

// An empty list is enough to make the aid active once it has been read. The sign of it is the XML
// declaration, which comes out without the encoding that the input had.
TEST(XMLTreeBinding, ReadingTheListMakesTheAidActive) {
  TXMLTree tree;
  tree.GetXmlNamespaces();
  tree.SetXml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
  EXPECT_EQ(tree.GetXmlDoc()->xmlUTF8().rfind("<?xml version=\"1.0\"?>", 0), 0u);
  // an empty list given to the setter switches the aid off again
  TStringList empty;
  tree.SetXmlNamespaces(&empty);
  EXPECT_FALSE(tree.HasXmlNamespaces());
  EXPECT_THROW(tree.SetXml("<x:a/>"), EXMLParseError);
  TStringList one;
  one.Add("x");
  tree.SetXmlNamespaces(&one);
  ASSERT_TRUE(tree.HasXmlNamespaces());
  EXPECT_EQ(tree.GetXmlNamespaces()->Count(), 1);
  EXPECT_NO_THROW(tree.SetXml("<x:a/>"));
}

// The declarations go into the root element's start tag, wherever the prolog
// puts a ">" before it.
struct TAidPlacementCase {
  const char* Name;
  const char* Text;
};

class XMLTreeAidPlacement : public ::testing::TestWithParam<TAidPlacementCase> {};

// This loads the text through the aid, then checks that the root was recognised and that the
// prolog came through the insertion unharmed.
TEST_P(XMLTreeAidPlacement, LoadsAndGivesTheTextBack) {
  TXMLTree tree;
  tree.GetXmlNamespaces()->Add("x");
  const String text = GetParam().Text;
  ASSERT_NO_THROW(tree.SetXml(text)) << text;
  // the same text parsed with a real declaration of x, for comparison
  IXMLDOMDocumentPtr expected = CoDOMDocument::Create();
  expected->SetpreserveWhiteSpace(true);
  String declared = text;
  // "<x:root" is 7 characters long, so the declaration lands right behind the element name. The
  // name in a DOCTYPE has no "<" directly before it and is not matched.
  const std::size_t at = declared.find("<x:root") + 7;
  declared.insert(at, " xmlns:x=\"dummy\"");
  // This shows that the input is well formed once x is declared, so a failed load above would be
  // due to the aid and not to the case's text.
  ASSERT_TRUE(expected->loadXMLUTF8(declared)) << declared;
  IXMLDOMNodePtr root = tree.GetXmlDoc()->documentElement();
  EXPECT_EQ(WideToUTF8(root->nodeName()), "x:root");
  // nothing but the declaration was added: every prolog node kept its text
  const String xml = tree.GetXml();
  EXPECT_EQ(xml.find("dummy"), String::npos) << xml;
  EXPECT_NE(xml.find("<x:root"), String::npos);
  // The DOM writes attribute values in double quotes and escapes ">", so both ways of quoting in
  // the input are looked for in one output form.
  if (text.find("t=\"a > b\"") != String::npos || text.find("t='a > b'") != String::npos) {
    EXPECT_NE(xml.find("t=\"a &gt; b\""), String::npos) << xml;
  }
  for (const char* part : {"<!-- a > b -->", "<?pi a > b?>", "<!DOCTYPE"})
    if (text.find(part) != String::npos) { EXPECT_NE(xml.find(part), String::npos) << part << " in " << xml; }
}

// In the DocumentType case three ">" come before the root tag: one inside the entity's value, one
// closing the entity and one closing the DOCTYPE. Taking the first ">" as the end of the root's
// start tag would put the declaration inside the entity.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreeAidPlacement,
    ::testing::Values(TAidPlacementCase{"Plain", "<x:root/>"},
                    TAidPlacementCase{"CommentFirst", "<!-- a > b -->\n<x:root/>"},
                    TAidPlacementCase{"ProcessingInstructionFirst", "<?pi a > b?>\n<x:root><x:c/></x:root>"},
                    TAidPlacementCase{"DeclarationAndPi", "<?xml version=\"1.0\"?>\n<?pi a > b?>\n<x:root/>"},
                    TAidPlacementCase{"DocumentType", "<!DOCTYPE x:root [ <!ENTITY e \"a > b\"> ]>\n<x:root>&e;</x:root>"},
                    TAidPlacementCase{"QuotedGreaterThan", "<x:root t=\"a > b\"/>"},
                    TAidPlacementCase{"SingleQuotedGreaterThan", "<x:root t='a > b' u=\"1\">text</x:root>"}),
    [](const ::testing::TestParamInfo<TAidPlacementCase>& i) { return std::string(i.param.Name); });

// The content holds exactly the characters that the aid inserts, so a plain search and replace
// over the output would delete user text. GetNodeXml is checked separately from GetXml for the
// same reason.
TEST(XMLTreeBinding, TextThatLooksLikeADummyInContentIsKept) {
  TXMLTree tree;
  tree.GetXmlNamespaces()->Add("x");
  tree.SetXml("<x:r><e> xmlns:x=\"dummy\"</e><!-- xmlns:x=\"dummy\" --></x:r>");
  const String xml = tree.GetXml();
  EXPECT_NE(xml.find("<e> xmlns:x=\"dummy\"</e>"), String::npos) << xml;
  EXPECT_NE(xml.find("<!-- xmlns:x=\"dummy\" -->"), String::npos) << xml;
  tree.FullExpand();
  PHoloNode e = NodeByPath(tree, "x:r/e");
  ASSERT_TRUE(e);
  EXPECT_EQ(tree.GetNodeXml(e), "<e> xmlns:x=\"dummy\"</e>");
}

// Loading into a tree that already shows a document carries the collapsed state over by path.
// Paths that were not collapsed before, including the new r/c, come up expanded.
TEST(XMLTreeBinding, AttachingToALoadedControlKeepsCollapsedPaths) {
  TXMLTree tree;
  tree.SetXml("<r><a><a1/></a><b><b1/></b></r>");
  tree.FullExpand();
  tree.SetExpanded(NodeByPath(tree, "r/a"), false);
  tree.SetXml("<r><a><a1/></a><b><b1/></b><c><c1/></c></r>");
  EXPECT_FALSE(tree.Expanded(NodeByPath(tree, "r/a")));
  EXPECT_TRUE(tree.Expanded(NodeByPath(tree, "r/b")));
  EXPECT_TRUE(tree.Expanded(NodeByPath(tree, "r/c")));  // new parents open
  EXPECT_TREE_OK(tree);
}

TEST(XMLTreeBinding, AutoExpandAppliesWhenAttachingToACleared) {
  struct TCase {
    TAutoExpand Mode;
    bool RootOpen, InnerOpen;
  };
  for (const TCase c : {TCase{aeDisabled, false, false}, TCase{aeRootNodes, true, false},
                        TCase{aeFullExpand, true, true}}) {
    TXMLTree tree;
    tree.SetAutoExpand(c.Mode);
    tree.SetXml("<r><a><b/></a></r>");
    PHoloNode r = tree.GetFirst();
    // The row is validated before its state is read, so the answer does not depend on whether
    // something else has initialised it already.
    tree.ValidateNode(r, false);
    EXPECT_EQ(tree.Expanded(r), c.RootOpen) << c.Mode;
    // The child can be fetched while its parent is collapsed, which the aeDisabled case needs.
    PHoloNode a = tree.GetFirstChild(r);
    ASSERT_TRUE(a);
    tree.ValidateNode(a, false);
    EXPECT_EQ(tree.Expanded(a), c.InnerOpen) << c.Mode;
  }
}

// Without a row for the document element, its name is also missing from the paths: "item" instead
// of "list/item". Looking up that element by DOM node gives null.
TEST(XMLTreeBinding, HideDocumentElementShowsItsAttributesAndChildrenOnTop) {
  TXMLTree tree;
  tree.SetHideDocumentElement(true);
  tree.SetXml("<list id=\"7\"><item/><item/></list>");
  EXPECT_EQ(AllPaths(tree), (std::vector<String>{"@id", "item", "item[1]"}));
  // the rows of the hidden element's children are still found by DOM node
  IXMLDOMNodePtr second = tree.GetXmlDoc()->selectSingleNode(u"list/item[1]");
  // The index counts from zero in the query as well as in the row path, so "item[1]" is the second
  // item in both.
  EXPECT_EQ(tree.FindNode(second, true, false), NodeByPath(tree, "item[1]"));
  EXPECT_EQ(tree.FindNode(tree.GetXmlDoc()->documentElement(), true, false), nullptr);
}

// One illegal declaration in the start tag would make the whole document unreadable: "1x" is no
// valid name, and xml and xmlns are reserved. Such entries must be passed over without losing the
// good prefix behind them.
TEST(XMLTreeBinding, BadPrefixEntriesAreSkippedNotInserted) {
  TXMLTree tree;
  for (const char* bad : {"   ", "a b", "p:q", "1x", "<", "xmlns", "xml", "&amp;"}) tree.GetXmlNamespaces()->Add(bad);
  tree.GetXmlNamespaces()->Add("x");
  EXPECT_NO_THROW(tree.SetXml("<x:a/>"));
  EXPECT_EQ(tree.GetXml(), "<x:a/>\n");
}

}  // namespace
}  // namespace holo::testing
