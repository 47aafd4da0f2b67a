// Writing XML: round trips of loaded text, escaping, namespace declarations
// of a written subtree.
#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// Checks the XML writer in two directions: loaded text must come back byte for byte, and trees
// built through the DOM must be written with the right escapes and load back to the same values.
// Further tests write single nodes and subtrees. A subtree cut from its context has to carry the
// namespace declarations it relies on, so each one is also loaded alone.
class RoundTrip : public DomTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTrip, LoadedTextIsWrittenBackUnchanged) {
  const String text = GetParam();
  // Parse preserves white space by default, which the indented documents need to come back
  // unchanged.
  IXMLDOMDocumentPtr doc = Parse(text);
  EXPECT_EQ(doc->xmlUTF8(), text);
  EXPECT_EQ(doc->xml(), W(text));
}

// Text keeps both kinds of quotes, while attribute values escape the double quote and keep the
// single one. Line breaks and tabs in attributes stay as character references, because a parser
// turns literal ones into spaces.
INSTANTIATE_TEST_SUITE_P(
    Documents, RoundTrip,
    ::testing::Values(
        "<a/>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r/>\n",
        "<!--lead-->\n<?style href=\"s.css\"?>\n<r>\n  <a z=\"1\" b=\"2\" m=\"3\">t</a>\n\t<b/>\n</r>\n<!--tail-->\n",
        "<r>x &amp; y &lt; z &gt; w \"q\" 'a'</r>\n",
        "<r v=\"&amp;&lt;&gt;&quot;'\" w=\"a&#10;b&#9;c&#13;\"/>\n",
        "<r><![CDATA[<raw> & ]]><![CDATA[]]></r>\n",
        "<r><!-- c1 --><?p?><?q data?><e/></r>\n",
        "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:a x:k=\"1\"/></r>\n",
        "<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!ENTITY e \"v\">\n]>\n<r/>\n",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html/>\n",
        "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>\n"));

TEST_F(DomTest, TextAndAttributeValuesAreEscaped) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMElementPtr r = doc->createElement(u"r");
  doc->appendChild(r);
  r->setAttribute(u"v", u"\"q\" & <t>\n\t");
  // The carriage return must be written as &#13;, since a parser reads a literal one as a line
  // feed.
  r->appendChild(doc->createTextNode(u"a<b&c>d\r"));
  // A CDATA section cannot contain "]]>", so the writer splits it: the first section holds "x]]"
  // and the second ">y", which join to the same text on loading.
  r->appendChild(doc->createCDATASection(u"x]]>y"));
  r->appendChild(doc->createComment(u" note "));
  r->appendChild(doc->createProcessingInstruction(u"pi", u"go"));
  EXPECT_EQ(r->xmlUTF8(),
            "<r v=\"&quot;q&quot; &amp; &lt;t&gt;&#10;&#9;\">a&lt;b&amp;c&gt;d&#13;"
            "<![CDATA[x]]]]><![CDATA[>y]]><!-- note --><?pi go?></r>");
  // the written text loads back to the same values
  IXMLDOMDocumentPtr again = Parse(doc->xmlUTF8());
  EXPECT_EQ(again->documentElement()->getAttribute(u"v"), u"\"q\" & <t>\n\t");
  EXPECT_EQ(again->documentElement()->text(), u"a<b&c>d\rx]]>y");
}

TEST_F(DomTest, NodeXmlOfEachKind) {
  IXMLDOMDocumentPtr doc = Parse("<r a=\"1&amp;\"><e>t&lt;</e><!--c--><![CDATA[d]]></r>");
  struct Case {
    const char* path;
    const char* xml;
  };
  // The path "r/text()" finds the CDATA section, because text() matches both kinds of text node.
  for (const Case& c : {Case{"r/@a", "a=\"1&amp;\""}, Case{"r/e", "<e>t&lt;</e>"}, Case{"r/e/text()", "t&lt;"},
                        Case{"r/comment()", "<!--c-->"}, Case{"r/text()", "<![CDATA[d]]>"}}) {
    EXPECT_EQ(doc->selectSingleNode(W(c.path))->xmlUTF8(), c.xml) << c.path;
  }
}

TEST_F(DomTest, SubtreeXmlDeclaresThePrefixesItUses) {
  IXMLDOMDocumentPtr doc = Parse(
      "<r xmlns=\"urn:d\" xmlns:x=\"urn:x\" xmlns:y=\"urn:y\">"
      "<x:a y:k=\"1\"><b/><x:c/></x:a><p xmlns:x=\"urn:inner\"><x:q/></p></r>");
  struct Case {
    const char* path;
    const char* xml;
  };
  for (const Case& c : {
           // Missing declarations follow the element's own attributes: x for its name, y for its
           // attribute. The child x:c needs none, as x is now declared above it, but the
           // unprefixed b needs the default namespace urn:d.
           Case{"r/x:a", "<x:a y:k=\"1\" xmlns:x=\"urn:x\" xmlns:y=\"urn:y\"><b xmlns=\"urn:d\"/><x:c/></x:a>"},
           Case{"r/x:a/b", "<b xmlns=\"urn:d\"/>"},
           // the nearest declaration wins
           Case{"r/p/x:q", "<x:q xmlns:x=\"urn:inner\"/>"},
       }) {
    const String xml = doc->selectSingleNode(W(c.path))->xmlUTF8();
    EXPECT_EQ(xml, c.xml) << c.path;
    // each written subtree loads on its own
    IXMLDOMDocumentPtr alone = CoDOMDocument::Create();
    EXPECT_TRUE(alone->loadXMLUTF8(xml)) << xml;
  }
  // the whole document is written as it is
  EXPECT_EQ(doc->documentElement()->xmlUTF8().find("xmlns=\"urn:d\"", 10), String::npos);
}

TEST_F(DomTest, ElementWithoutChildrenIsWrittenEmpty) {
  IXMLDOMDocumentPtr doc = Parse("<r><a>text</a></r>");
  IXMLDOMNodePtr a = doc->selectSingleNode(u"r/a");
  // Setting empty text removes the old child and leaves no empty text node, so the short form is
  // written.
  a->Settext(u"");
  EXPECT_FALSE(a->hasChildNodes());
  EXPECT_EQ(doc->xmlUTF8(), "<r><a/></r>\n");
}

}  // namespace
}  // namespace holo::testing
