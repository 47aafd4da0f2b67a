// Path selection: the steps, indices from 0 per context node, and the
// expressions that are refused.
#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// Runs path expressions against one small document and compares the selected nodes, in order, with
// a short text description of each. Every table row is evaluated from a context node, once as a
// list and once as a single selection, and the two must agree. Separate tests cover nodes outside
// the document tree and malformed expressions, which have to raise an error from both calls.
const char* const Doc =
    "<list>"
    "<item id=\"a\">1</item>"
    "<item id=\"b\">2<!--c--><![CDATA[3]]></item>"
    "<Item id=\"c\"/>"
    "<other><item id=\"d\"/><item id=\"e\"/></other>"
    "</list>";

// element: its id or name; attribute: @name=value; other: name=text
String Describe(const IXMLDOMNodePtr& n) {
  switch (n->nodeType()) {
    case NODE_ELEMENT: {
      WideString id = n->AsElement()->getAttribute(u"id");
      // An element without an id reads as an empty value here and falls back to its name, as
      // "other" does.
      return id.empty() ? U(n->nodeName()) : U(id);
    }
    case NODE_ATTRIBUTE: return "@" + U(n->nodeName()) + "=" + U(n->text());
    default: return U(n->nodeName()) + "=" + U(n->text());
  }
}

struct PathCase {
  const char* context;  // path from the document
  const char* expression;
  const char* expected;  // descriptions joined by " "
};

class Selection : public DomTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Selection, SelectsTheAddressedNodes) {
  const PathCase& c = GetParam();
  IXMLDOMDocumentPtr doc = Parse(Doc);
  // A context path that matches several nodes yields the first: "list/other/item" means d, and
  // "list/item/@id" the id of a.
  IXMLDOMNodePtr context = doc->selectSingleNode(W(c.context));
  ASSERT_TRUE(context) << c.context;
  IXMLDOMNodeListPtr list = context->selectNodes(W(c.expression));
  String got;
  for (long i = 0; i < list->length(); ++i) got += (i ? " " : "") + Describe(list->item(i));
  EXPECT_EQ(got, c.expected) << c.expression;
  // the single selection is the first of the list
  IXMLDOMNodePtr single = context->selectSingleNode(W(c.expression));
  if (list->length() == 0) {
    EXPECT_FALSE(single);
  } else {
    EXPECT_EQ(single, list->item(0));
  }
}

// Names are case-sensitive, so "item" skips the element c. Parents reached twice are listed once:
// both items lead "list/item/.." to a single list, while "list/item/@id/.." gives two different
// owners. The document's text is "1", "2" and "3" joined, without the comment. A step up from the
// document selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Steps, Selection,
    ::testing::Values(
        PathCase{"/", "list/item", "a b"},
        PathCase{"/", "list/item[0]", "a"},
        PathCase{"/", "list/item[1]", "b"},
        PathCase{"/", "list/item[2]", ""},
        PathCase{"/", "list/item[1]/@id", "@id=b"},
        PathCase{"/", "list/*", "a b c other"},
        PathCase{"/", "list/*[3]", "other"},
        PathCase{"/", "list/Item", "c"},
        PathCase{"/", "list/*/item", "d e"},
        PathCase{"/", "list/*/item[1]", "e"},  // the index counts under each context node
        PathCase{"/", "list/item/text()", "#text=1 #text=2 #cdata-section=3"},
        PathCase{"/", "list/item/comment()", "#comment=c"},
        PathCase{"/", "list/item[1]/node()", "#text=2 #comment=c #cdata-section=3"},
        PathCase{"/", "list/item/..", "list"},
        PathCase{"/", "list/item/@id/..", "a b"},
        PathCase{"/", "list/item/@*", "@id=a @id=b"},
        PathCase{"/", "list/@*", ""},
        PathCase{"/", "list/./other/./item[0]", "d"},
        PathCase{"/", "/", "#document=123"},
        PathCase{"/", "..", ""},
        PathCase{"list/other", "item", "d e"},
        PathCase{"list/other", "../item[1]", "b"},
        PathCase{"list/other", "/list/Item", "c"},
        PathCase{"list/other", "..", "list"},
        PathCase{"list/other/item", "*", ""},
        PathCase{"list/item/@id", "text()", ""},
        PathCase{"list", "..", "#document=123"}));

TEST_F(DomTest, SelectSingleStarIsTheFirstElementChild) {
  IXMLDOMDocumentPtr doc = Parse("<r>text<!--c--><b/><c/></r>");
  // The star matches elements only, so the text and the comment before b are passed over.
  EXPECT_EQ(U(doc->documentElement()->selectSingleNode(u"*")->nodeName()), "b");
  EXPECT_FALSE(doc->selectSingleNode(u"r/b")->selectSingleNode(u"*"));
}

TEST_F(DomTest, NodeOutsideTheTreeSelectsFromItsOwnTop) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMElementPtr top = doc->createElement(u"top");
  IXMLDOMNodePtr leaf = top->appendChild(doc->createElement(u"leaf"));
  // A leading slash starts at the topmost ancestor. Here that is the parentless element top, so
  // its child is "/leaf" and not "/top/leaf".
  EXPECT_EQ(leaf->selectSingleNode(u"/leaf"), leaf);
  EXPECT_EQ(leaf->selectSingleNode(u".."), IXMLDOMNodePtr(top));
}

class BadExpression : public DomTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadExpression, RaisesAnErrorNamingTheExpression) {
  IXMLDOMDocumentPtr doc = Parse(Doc);
  const String expression = GetParam();
  for (bool single : {false, true}) {
    try {
      if (single) doc->selectSingleNode(W(expression));
      else doc->selectNodes(W(expression));
      // Reached only when nothing was thrown. The failure is not fatal, so the other kind of
      // selection is still tried.
      ADD_FAILURE() << "accepted: " << expression;
    } catch (const EXMLDOMError& e) {
      // The expression must appear in the message whole and in double quotes.
      EXPECT_NE(String(e.what()).find("\"" + expression + "\""), String::npos) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Refused, BadExpression,
                         ::testing::Values("", "list//item", "//list", "list/", "list/item[", "list/item[x]",
                                           "list/item[-1]", "list/item[0]x", "count(list)", "@", "a b",
                                           "list/item[@id='a']", "list|other", "list/item[]", "1list"));

}  // namespace
}  // namespace holo::testing
