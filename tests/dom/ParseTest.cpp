// Loading text: the node model the loader builds, white space, parse errors.
#include <expat.h>

#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// Loads XML from strings and checks the resulting nodes, the namespaces in scope, white space
// handling and the reported errors. One shared document serves the node model table, where each
// row selects a node by path and compares its kind, name, text and prefix. The error table first
// loads a good document, then a bad one, then a good one again, so it covers what a failure leaves
// behind as well as its position. The last tests cover prefix scope, file errors and nodes held
// across a reload.
const char* const ModelDoc = "<?xml version=\"1.0\"?>\n"
                             "<!--top-->\n"
                             "<?app run fast?>\n"
                             "<list xmlns:x=\"urn:x\" a=\"1\" x:b=\"2\">\n"
                             "  <item id=\"7\">one<![CDATA[<two>]]></item>\n"
                             "  <x:item/>\n"
                             "  <!-- note -->\n"
                             "</list>\n";

struct ModelCase {
  const char* path;
  DOMNodeType type;
  const char* name;
  // For an element or the document this is the text and CDATA of the whole subtree joined in
  // order; comments and processing instructions below it add nothing.
  const char* text;
  const char* prefix;
};

class NodeModel : public DomTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(NodeModel, TypeNameTextAndPrefix) {
  const ModelCase& c = GetParam();
  IXMLDOMDocumentPtr doc = Parse(ModelDoc);
  IXMLDOMNodePtr n = doc->selectSingleNode(W(c.path));
  // Stops here when the path selects nothing, since the checks below dereference n.
  ASSERT_TRUE(n) << c.path;
  EXPECT_EQ(n->nodeType(), c.type);
  EXPECT_EQ(U(n->nodeName()), c.name);
  EXPECT_EQ(n->nodeNameUTF8(), c.name);
  EXPECT_EQ(U(n->text()), c.text);
  EXPECT_EQ(U(n->prefix()), c.prefix);
}

// Indices start at 0: node()[0] is the XML declaration, shown as a processing instruction,
// node()[1] the comment and node()[2] the app instruction. The line breaks between them therefore
// make no nodes, even with white space preserved. Inside list they do: its text is "\n  ", "one",
// "<two>", "\n  ", "\n  " and "\n" joined, with the note comment left out.
INSTANTIATE_TEST_SUITE_P(
    Loaded, NodeModel,
    ::testing::Values(ModelCase{"/", NODE_DOCUMENT, "#document", "\n  one<two>\n  \n  \n", ""},
                      ModelCase{"node()[0]", NODE_PROCESSING_INSTRUCTION, "xml", "version=\"1.0\"", ""},
                      ModelCase{"comment()", NODE_COMMENT, "#comment", "top", ""},
                      ModelCase{"node()[2]", NODE_PROCESSING_INSTRUCTION, "app", "run fast", ""},
                      ModelCase{"list", NODE_ELEMENT, "list", "\n  one<two>\n  \n  \n", ""},
                      ModelCase{"list/@a", NODE_ATTRIBUTE, "a", "1", ""},
                      ModelCase{"list/@x:b", NODE_ATTRIBUTE, "x:b", "2", "x"},
                      ModelCase{"list/@xmlns:x", NODE_ATTRIBUTE, "xmlns:x", "urn:x", "xmlns"},
                      ModelCase{"list/item/text()", NODE_TEXT, "#text", "one", ""},
                      ModelCase{"list/item/text()[1]", NODE_CDATA_SECTION, "#cdata-section", "<two>", ""},
                      ModelCase{"list/x:item", NODE_ELEMENT, "x:item", "", "x"},
                      ModelCase{"list/comment()", NODE_COMMENT, "#comment", " note ", ""}));

TEST_F(DomTest, NamespaceURIFollowsTheDeclarationsInScope) {
  IXMLDOMDocumentPtr doc = Parse("<r xmlns='urn:d' xmlns:x='urn:x'><x:a x:k='1' k='2'/><b xmlns='urn:e'/></r>");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/x:a")->namespaceURI()), "urn:x");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/x:a")->baseName()), "a");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/x:a/@x:k")->namespaceURI()), "urn:x");
  // The default namespace does not apply to attributes, so the unprefixed k has none although
  // urn:d is in scope.
  EXPECT_EQ(U(doc->selectSingleNode(u"r/x:a/@k")->namespaceURI()), "");
  EXPECT_EQ(U(doc->selectSingleNode(u"r")->namespaceURI()), "urn:d");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/b")->namespaceURI()), "urn:e");
}

TEST_F(DomTest, WhiteSpaceBetweenElementsIsKeptOnlyWhenPreserved) {
  const char* text = "<a>\n  <b> x </b>\n  <c/>\n</a>";
  struct Case {
    bool preserve;
    long children;
    const char* xml;
  };
  // Preserved, the root has 5 children: white space, b, white space, c, white space. Otherwise
  // only b and c remain, yet " x " survives because it is not white space alone. The newline after
  // the root is added by the writer in both cases.
  for (const Case& c :
       {Case{true, 5, "<a>\n  <b> x </b>\n  <c/>\n</a>\n"}, Case{false, 2, "<a><b> x </b><c/></a>\n"}}) {
    IXMLDOMDocumentPtr doc = Parse(text, c.preserve);
    EXPECT_EQ(doc->documentElement()->childNodes()->length(), c.children) << c.preserve;
    EXPECT_EQ(doc->xmlUTF8(), c.xml) << c.preserve;
  }
}

struct ErrorCase {
  const char* text;
  // An expat XML_ERROR_ constant, so errorCode has to hand on expat's own number.
  long code;
  // Line and column both count from 1.
  long line;
  long column;
};

class ParseErrors : public DomTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParseErrors, ReportCodeReasonLineAndColumn) {
  const ErrorCase& c = GetParam();
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  // Gives the failing load a tree to discard; without it the emptiness checks would pass
  // trivially.
  ASSERT_TRUE(doc->loadXML(u"<old/>"));
  EXPECT_FALSE(doc->loadXML(W(c.text)));
  IXMLDOMParseErrorPtr err = doc->parseError();
  EXPECT_EQ(err->errorCode(), c.code) << U(err->reason());
  EXPECT_EQ(err->line(), c.line) << U(err->reason());
  EXPECT_EQ(err->linepos(), c.column) << U(err->reason());
  EXPECT_FALSE(err->reason().empty());
  // a failed load leaves an empty document, never half a tree
  EXPECT_FALSE(doc->documentElement());
  EXPECT_FALSE(doc->hasChildNodes());
  // the next good load clears the error
  EXPECT_TRUE(doc->loadXML(u"<ok/>"));
  EXPECT_EQ(doc->parseError()->errorCode(), 0);
}

// The column depends on the error. A mismatched end tag is reported at its name: in "<a><b></a>"
// the "</" is at 7 and the name at 9. An unclosed token is reported where it starts, a duplicate
// attribute at its second name, column 10. With no element at all the position is the end of the
// input: the comment is 23 characters long, so column 24.
INSTANTIATE_TEST_SUITE_P(Malformed, ParseErrors,
                         ::testing::Values(ErrorCase{"<a>\n  </b>", XML_ERROR_TAG_MISMATCH, 2, 5},
                                           ErrorCase{"<a><b></a>", XML_ERROR_TAG_MISMATCH, 1, 9},
                                           ErrorCase{"<a>\n<b", XML_ERROR_UNCLOSED_TOKEN, 2, 1},
                                           ErrorCase{"<a>\n<!-- open", XML_ERROR_UNCLOSED_TOKEN, 2, 1},
                                           ErrorCase{"<a/>\n<b/>", XML_ERROR_JUNK_AFTER_DOC_ELEMENT, 2, 1},
                                           ErrorCase{"<a/>\n  junk", XML_ERROR_JUNK_AFTER_DOC_ELEMENT, 2, 3},
                                           ErrorCase{"<a>&bogus;</a>", XML_ERROR_UNDEFINED_ENTITY, 1, 4},
                                           ErrorCase{"<a x='1' x='2'/>", XML_ERROR_DUPLICATE_ATTRIBUTE, 1, 10},
                                           ErrorCase{"", XML_ERROR_NO_ELEMENTS, 1, 1},
                                           ErrorCase{"<!-- only a comment -->", XML_ERROR_NO_ELEMENTS, 1, 24},
                                           // undeclared namespace prefixes, reported where the tag starts
                                           ErrorCase{"<x:a/>", XML_ERROR_UNBOUND_PREFIX, 1, 1},
                                           ErrorCase{"<a>\n  <b x:c='1'/></a>", XML_ERROR_UNBOUND_PREFIX, 2, 3},
                                           ErrorCase{"<r><p xmlns:x='u'/><x:a/></r>", XML_ERROR_UNBOUND_PREFIX, 1, 20},
                                           ErrorCase{"<xmlns:a/>", XML_ERROR_UNBOUND_PREFIX, 1, 1}));

TEST_F(DomTest, DeclaredPrefixesLoadInTheirScope) {
  // The third text declares x separately on two siblings, each covering its own tag. The last uses
  // xml, which XML binds without a declaration.
  for (const char* text : {"<x:a xmlns:x='u'/>", "<r xmlns:x='u'><p><x:a x:k='1'/></p></r>",
                           "<r><x:a xmlns:x='u'/><x:b xmlns:x='v'/></r>", "<a xml:lang='en'/>"}) {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    EXPECT_TRUE(doc->loadXML(W(text))) << text << ": " << U(doc->parseError()->reason());
  }
}

TEST_F(DomTest, UndeclaredPrefixReasonNamesThePrefix) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  EXPECT_FALSE(doc->loadXML(u"<r><xsl:template/></r>"));
  EXPECT_NE(U(doc->parseError()->reason()).find("xsl"), String::npos);
}

TEST_F(DomTest, LoadReadsAFileAndReportsAMissingOne) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  EXPECT_FALSE(doc->load("/nonexistent/dir/file.xml"));
  EXPECT_NE(doc->parseError()->errorCode(), 0);
  EXPECT_NE(U(doc->parseError()->reason()).find("/nonexistent/dir/file.xml"), String::npos);
}

TEST_F(DomTest, LoadingAgainReplacesTheContentAndKeepsHeldNodesAlive) {
  IXMLDOMDocumentPtr doc = Parse("<a><b>old</b></a>");
  // This pointer is held across the reload below, so the old node has to outlive the tree it was
  // part of.
  IXMLDOMNodePtr b = doc->selectSingleNode(u"a/b");
  ASSERT_TRUE(doc->loadXML(u"<c/>"));
  EXPECT_EQ(doc->xmlUTF8(), "<c/>\n");
  // the held node left the document with its subtree and still reads
  EXPECT_EQ(U(b->text()), "old");
  EXPECT_FALSE(b->parentNode());
  // Detached from its parent, the node still reports the document that made it as its owner.
  EXPECT_EQ(b->ownerDocument(), doc);
}

}  // namespace
}  // namespace holo::testing
