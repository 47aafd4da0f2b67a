// The tree: counted lifetime, navigation, changes, copies, attributes, lists.
#include <functional>

#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// Builds small documents from literal XML or the create calls, changes them through counted
// pointers, and checks the outcome by serializing, by walking the links or by counting live nodes.
// Most tests keep a handle on a node while the tree around it changes, so they show both what the
// tree holds and what a handle alone keeps alive. The lifetime tests compare this count with an
// earlier reading of it, since it is static and not tied to one document. Handles still in scope
// therefore matter to the expected numbers: a temporary releases its node at the end of its
// statement, a named one at the end of its block or when it is set to null.
std::size_t Live() { return IXMLDOMNode::LiveNodeCount(); }

// ---------------------------------------------------------------- lifetime

TEST_F(DomTest, RemovedNodeLivesWhileReferencedAndGoesWithItsLastReference) {
  IXMLDOMDocumentPtr doc = Parse("<r><s><g>t</g><h/></s></r>");
  const std::size_t all = Live();
  IXMLDOMNodePtr s = doc->documentElement()->removeChild(doc->selectSingleNode(u"r/s"));
  EXPECT_EQ(Live(), all) << "the removed subtree is referenced";
  EXPECT_FALSE(s->parentNode());
  doc = nullptr;  // the held node keeps its document
  EXPECT_EQ(U(s->xml()), "<s><g>t</g><h/></s>");
  EXPECT_TRUE(s->ownerDocument());
  s = nullptr;
  EXPECT_EQ(Live(), all - 6);  // document, r, s, g, its text and h
}

TEST_F(DomTest, ReferencedDescendantOutlivesTheFreedSubtree) {
  IXMLDOMDocumentPtr doc = Parse("<r><s><g>t</g><h/></s></r>");
  IXMLDOMNodePtr g = doc->selectSingleNode(u"r/s/g");
  const std::size_t all = Live();
  // The returned handle is dropped at the end of this statement, so s loses its last reference at
  // once, while g is still held from outside.
  doc->documentElement()->removeChild(doc->selectSingleNode(u"r/s"));
  EXPECT_EQ(Live(), all - 2) << "s and h are freed, g and its text live on";
  EXPECT_EQ(U(g->text()), "t");
  EXPECT_FALSE(g->parentNode());
}

TEST_F(DomTest, AReferenceToAnyNodeKeepsTheWholeDocument) {
  // Declared outside the block so that it outlives doc, which leaves this handle on the deepest
  // node as the sole outside reference.
  IXMLDOMNodePtr leaf;
  {
    IXMLDOMDocumentPtr doc = Parse("<r><a><b>x</b></a></r>");
    leaf = doc->selectSingleNode(u"r/a/b/text()");
  }
  IXMLDOMNodePtr up = leaf;
  int steps = 0;
  while (up->parentNode()) {
    up = up->parentNode();
    ++steps;
  }
  // The text's parents are b, a, r and the document: four steps, and the document itself has no
  // parent to go on to.
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(up->nodeType(), NODE_DOCUMENT);
  EXPECT_EQ(U(up->AsDocument()->documentElement()->nodeName()), "r");
}

TEST_F(DomTest, ParentLinksDoNotKeepChildrenAlive) {
  const std::size_t before = Live();
  {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    IXMLDOMElementPtr e = doc->createElement(u"e");
    // appendChild returns the node it added, so the chained call puts the text into the new c and
    // not into e.
    for (int i = 0; i < 10; ++i) e->appendChild(doc->createElement(u"c"))->appendChild(doc->createTextNode(u"t"));
    // The document, e, ten c elements and ten texts make 22; e counts although it was never put
    // into the document.
    EXPECT_EQ(Live(), before + 22);
  }
  EXPECT_EQ(Live(), before);
}

TEST_F(DomTest, ReplacingContentFreesTheOldChildren) {
  IXMLDOMDocumentPtr doc = Parse("<r><a/><b>x</b><!--c--></r>");
  const std::size_t all = Live();
  doc->documentElement()->Settext(u"new");
  // Four nodes go (a, b, the text in b and the comment) and one text comes in their place.
  EXPECT_EQ(Live(), all - 4 + 1);
  // A document serializes with a line break after its root element, while an element's own
  // xmlUTF8, as in the tests below, ends at its closing tag.
  EXPECT_EQ(doc->xmlUTF8(), "<r>new</r>\n");
}

// ---------------------------------------------------------------- navigation and changes

TEST_F(DomTest, SiblingsAndChildrenNavigate) {
  IXMLDOMDocumentPtr doc = Parse("<r><a/><b/><c/></r>");
  IXMLDOMNodePtr r = doc->documentElement();
  EXPECT_EQ(U(r->firstChild()->nodeName()), "a");
  EXPECT_EQ(U(r->lastChild()->nodeName()), "c");
  EXPECT_EQ(U(r->firstChild()->nextSibling()->nodeName()), "b");
  EXPECT_EQ(U(r->lastChild()->previousSibling()->nodeName()), "b");
  EXPECT_FALSE(r->firstChild()->previousSibling());
  EXPECT_FALSE(r->lastChild()->nextSibling());
  // The document handle is converted so that both sides have the same pointer type and the
  // comparison is one of node identity.
  EXPECT_EQ(r->parentNode(), IXMLDOMNodePtr(doc));
  EXPECT_FALSE(doc->parentNode());
  EXPECT_FALSE(doc->ownerDocument());
  EXPECT_EQ(r->firstChild()->ownerDocument(), doc);
}

TEST_F(DomTest, InsertMoveAndReplaceKeepOrder) {
  IXMLDOMDocumentPtr doc = Parse("<r><a/><b/><c/></r>");
  IXMLDOMNodePtr r = doc->documentElement();
  IXMLDOMNodePtr a = r->firstChild(), c = r->lastChild();
  r->insertBefore(doc->createElement(u"n"), c);
  EXPECT_EQ(r->xmlUTF8(), "<r><a/><b/><n/><c/></r>");
  r->appendChild(a);  // moves, does not copy
  EXPECT_EQ(r->xmlUTF8(), "<r><b/><n/><c/><a/></r>");
  // c is already a child of r, so this moves it from third place to the front, with the then first
  // child b as the reference.
  r->insertBefore(c, r->firstChild());
  EXPECT_EQ(r->xmlUTF8(), "<r><c/><b/><n/><a/></r>");
  // The new node comes first and the one to replace second; the call hands back the replaced node,
  // which has left the tree but lives on through this handle.
  IXMLDOMNodePtr old = r->replaceChild(doc->createComment(u"x"), r->selectSingleNode(u"b"));
  EXPECT_EQ(U(old->nodeName()), "b");
  EXPECT_FALSE(old->parentNode());
  EXPECT_EQ(r->xmlUTF8(), "<r><c/><!--x--><n/><a/></r>");
  r->insertBefore(a, a);  // before itself: stays
  EXPECT_EQ(r->xmlUTF8(), "<r><c/><!--x--><n/><a/></r>");
  EXPECT_EQ(r->childNodes()->length(), 4);
}

TEST_F(DomTest, RefusedChangesRaiseAndChangeNothing) {
  IXMLDOMDocumentPtr doc = Parse("<r><a><b/></a></r>");
  IXMLDOMDocumentPtr other = Parse("<o/>");
  IXMLDOMNodePtr r = doc->documentElement(), a = doc->selectSingleNode(u"r/a"), b = doc->selectSingleNode(u"r/a/b");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // All cases run in turn on the same document, which works because a refused change leaves the
  // tree usable for the next one. The lambdas capture by reference, so they must not outlive the
  // handles above.
  const Case cases[] = {
      {"ancestor below its descendant", [&] { b->appendChild(a); }},
      {"node below itself", [&] { a->appendChild(a); }},
      {"remove a non-child", [&] { r->removeChild(b); }},
      {"reference node not a child", [&] { r->insertBefore(doc->createElement(u"x"), b); }},
      {"second document element", [&] { doc->appendChild(doc->createElement(u"x")); }},
      {"text under the document", [&] { doc->appendChild(doc->createTextNode(u"x")); }},
      {"attribute as child", [&] { r->appendChild(doc->createAttribute(u"x")); }},
      {"document as child", [&] { r->appendChild(other); }},
      {"child of a text", [&] { b->appendChild(doc->createTextNode(u"t"))->appendChild(doc->createComment(u"c")); }},
      {"element into an attribute", [&] { doc->createAttribute(u"k")->appendChild(doc->createElement(u"e")); }},
      {"missing new node", [&] { r->appendChild(nullptr); }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, because the case "child of a text" does change the document and
    // the later ones must be compared with that state.
    const String before = doc->xmlUTF8();
    EXPECT_THROW(c.change(), EXMLDOMError) << c.what;
    // That case makes two calls: the text goes under b rightfully, and the comment under the text
    // is what raises. The document thus differs from the snapshot by the added text.
    if (String(c.what) != "child of a text") {
      EXPECT_EQ(doc->xmlUTF8(), before) << c.what;
    }
  }
}

TEST_F(DomTest, ReplaceChildTakesANodeOfAnotherDocument) {
  IXMLDOMDocumentPtr doc = Parse("<r><old/><keep/></r>");
  IXMLDOMNodePtr moved;
  {
    IXMLDOMDocumentPtr source = Parse("<n a=\"1\"><m>text</m></n>");
    // The clone has no parent but still belongs to the source document, so replaceChild has to
    // bring over a whole subtree with its attribute and text.
    moved = source->documentElement()->cloneNode(true);
    doc->documentElement()->replaceChild(moved, doc->selectSingleNode(u"r/old"));
  }  // the source document goes; the moved node belongs to doc now
  EXPECT_EQ(moved->ownerDocument(), doc);
  EXPECT_EQ(moved->parentNode(), IXMLDOMNodePtr(doc->documentElement()));
  EXPECT_EQ(doc->xmlUTF8(), "<r><n a=\"1\"><m>text</m></n><keep/></r>\n");
  // Editing and serializing after the source has gone would show a name, value or link that still
  // pointed into the old document.
  moved->AsElement()->setAttribute(u"b", u"2");
  moved->firstChild()->Settext(u"changed");
  EXPECT_EQ(doc->xmlUTF8(), "<r><n a=\"1\" b=\"2\"><m>changed</m></n><keep/></r>\n");
}

TEST_F(DomTest, CloneCopiesDeepOrShallow) {
  IXMLDOMDocumentPtr doc = Parse("<r><e a=\"1\" b=\"2\"><c>t</c></e></r>");
  IXMLDOMNodePtr e = doc->selectSingleNode(u"r/e");
  // A shallow clone leaves out the children but keeps the attributes, as the expected text of flat
  // shows.
  IXMLDOMNodePtr deep = e->cloneNode(true), flat = e->cloneNode(false);
  EXPECT_EQ(deep->xmlUTF8(), "<e a=\"1\" b=\"2\"><c>t</c></e>");
  EXPECT_EQ(flat->xmlUTF8(), "<e a=\"1\" b=\"2\"/>");
  EXPECT_FALSE(deep->parentNode());
  EXPECT_EQ(deep->ownerDocument(), doc);
  // Changes an attribute and a nested text in the copy; the original must serialize as before, so
  // neither may be shared in a way that an edit shows through.
  deep->AsElement()->setAttribute(u"a", u"changed");
  deep->firstChild()->Settext(u"changed");
  EXPECT_EQ(e->xmlUTF8(), "<e a=\"1\" b=\"2\"><c>t</c></e>");
  IXMLDOMNodePtr docCopy = doc->cloneNode(true);
  ASSERT_EQ(docCopy->nodeType(), NODE_DOCUMENT);
  EXPECT_EQ(docCopy->xmlUTF8(), doc->xmlUTF8());
  EXPECT_NE(docCopy, IXMLDOMNodePtr(doc));
}

// ---------------------------------------------------------------- texts and names

TEST_F(DomTest, TextConcatenatesTextsAndCDataButNotCommentsOrInstructions) {
  IXMLDOMDocumentPtr doc = Parse("<r>a<!--x--><b>b<?p y?></b><![CDATA[c]]></r>");
  // "a" comes from r, "b" from the nested element and "c" from the CDATA section; the comment and
  // the instruction add nothing here, though each gives its own data when asked directly below.
  EXPECT_EQ(U(doc->documentElement()->text()), "abc");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/comment()")->text()), "x");
  // Positions count from 0 in these queries: node()[0] is the text "b" and node()[1] the
  // instruction, whose text is its data "y" without the target.
  EXPECT_EQ(U(doc->selectSingleNode(u"r/b/node()[1]")->text()), "y");
  EXPECT_EQ(U(doc->documentElement()->nodeValue()), "");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/comment()")->nodeValue()), "x");
}

TEST_F(DomTest, InvalidNamesAreRefused) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  for (const char16_t* name : {u"", u"1a", u"a b", u"<a>", u"-x", u"a/b", u"a=b"}) {
    EXPECT_THROW(doc->createElement(name), EXMLDOMError) << U(name);
    EXPECT_THROW(doc->createAttribute(name), EXMLDOMError) << U(name);
  }
  // A colon, a leading underscore, letters beyond ASCII, and dots, hyphens and digits after the
  // first character are all accepted; a digit or hyphen in front is refused above.
  for (const char16_t* name : {u"a", u"x:y", u"_a.b-c1", u"\u00e9l\u00e8ve"})
    EXPECT_EQ(doc->createElement(name)->nodeName(), name);
}

// ---------------------------------------------------------------- attributes

TEST_F(DomTest, AttributesReadWriteAndKeepTheirOrder) {
  IXMLDOMDocumentPtr doc = Parse("<r z=\"1\" a=\"2\" m=\"3\"/>");
  IXMLDOMElementPtr r = doc->documentElement();
  EXPECT_EQ(U(r->getAttribute(u"a")), "2");
  // A missing attribute reads as an empty string, just as one with an empty value does, so
  // hasAttribute is needed to tell them apart.
  EXPECT_EQ(U(r->getAttribute(u"none")), "");
  EXPECT_FALSE(r->hasAttribute(u"none"));
  r->setAttribute(u"a", u"changed");  // stays in its place
  r->setAttribute(u"new", u"4");      // goes last
  EXPECT_EQ(r->xmlUTF8(), "<r z=\"1\" a=\"changed\" m=\"3\" new=\"4\"/>");
  r->removeAttribute(u"z");
  // Removing a name that is not there does nothing and raises no error.
  r->removeAttribute(u"absent");
  EXPECT_EQ(r->xmlUTF8(), "<r a=\"changed\" m=\"3\" new=\"4\"/>");
  IXMLDOMNamedNodeMapPtr map = r->attributes();
  ASSERT_EQ(map->length(), 3);
  EXPECT_EQ(U(map->item(2)->nodeName()), "new");
  EXPECT_FALSE(map->item(3));
  EXPECT_FALSE(map->item(-1));
  EXPECT_EQ(U(map->getNamedItem(u"m")->text()), "3");
  EXPECT_FALSE(map->getNamedItem(u"z"));
  // Removing through the map changes the element itself: the map's length drops to 2 and the query
  // for @m finds nothing, while the returned handle keeps the attribute readable.
  IXMLDOMNodePtr removed = map->removeNamedItem(u"m");
  EXPECT_EQ(U(removed->text()), "3");
  EXPECT_EQ(map->length(), 2);
  EXPECT_FALSE(doc->selectSingleNode(u"r/@m"));
  EXPECT_FALSE(doc->createTextNode(u"t")->attributes());
}

TEST_F(DomTest, AttributeNodesAreAddedAndReplacedByName) {
  IXMLDOMDocumentPtr doc = Parse("<r a=\"1\"/>");
  IXMLDOMElementPtr r = doc->documentElement();
  IXMLDOMNodePtr a = doc->createAttribute(u"a");
  a->Settext(u"2");
  IXMLDOMNodePtr old = r->setAttributeNode(a);
  ASSERT_TRUE(old);
  EXPECT_EQ(U(old->text()), "1");
  IXMLDOMNodePtr b = doc->createAttribute(u"b");
  // No b existed before, so there is no replaced node to return; above, setAttributeNode returned
  // the old a.
  EXPECT_FALSE(r->attributes()->setNamedItem(b));
  EXPECT_EQ(r->xmlUTF8(), "<r a=\"2\" b=\"\"/>");
  // The element takes the very node it was given, not a copy, so the handle a still reaches the
  // live attribute.
  EXPECT_EQ(r->getAttributeNode(u"a"), a);
  EXPECT_FALSE(a->parentNode()) << "attributes have no parent node";
  // The query's parent step does lead from an attribute to its element, unlike parentNode.
  EXPECT_EQ(a->selectSingleNode(u".."), IXMLDOMNodePtr(r));
}

TEST_F(DomTest, AttributeValueIsATextChild) {
  IXMLDOMDocumentPtr doc = Parse("<r a=\"v\" e=\"\"/>");
  IXMLDOMNodePtr a = doc->selectSingleNode(u"r/@a"), e = doc->selectSingleNode(u"r/@e");
  EXPECT_TRUE(a->hasChildNodes());
  // An empty value has no text node, so code that reads firstChild of an attribute must expect
  // null.
  EXPECT_FALSE(e->hasChildNodes());
  ASSERT_TRUE(a->firstChild());
  EXPECT_EQ(a->firstChild()->nodeType(), NODE_TEXT);
  EXPECT_EQ(U(a->firstChild()->text()), "v");
  a->appendChild(doc->createTextNode(u"w"));
  // The value is now two text children, "v" and "w", and both reading and serializing join them.
  EXPECT_EQ(U(a->text()), "vw");
  EXPECT_EQ(doc->documentElement()->xmlUTF8(), "<r a=\"vw\" e=\"\"/>");
  // emptying the value leaves no child at all
  a->Settext(u"");
  EXPECT_FALSE(a->hasChildNodes());
  EXPECT_FALSE(a->firstChild());
  EXPECT_EQ(doc->documentElement()->xmlUTF8(), "<r a=\"\" e=\"\"/>");
}

// ---------------------------------------------------------------- lists

TEST_F(DomTest, ChildListIsLiveAndIndexedFromZero) {
  IXMLDOMDocumentPtr doc = Parse("<r><a/><b/><c/></r>");
  IXMLDOMNodePtr r = doc->documentElement();
  IXMLDOMNodeListPtr list = r->childNodes();
  ASSERT_EQ(list->length(), 3);
  String names;
  for (long i = 0; i < list->length(); ++i) names += U(list->item(i)->nodeName());
  EXPECT_EQ(names, "abc");
  EXPECT_EQ(U(list->item(1)->nodeName()), "b");  // backwards from the cursor
  EXPECT_FALSE(list->item(3));
  EXPECT_FALSE(list->item(-1));
  r->insertBefore(doc->createElement(u"n"), r->firstChild());
  r->removeChild(r->lastChild());
  // One child added in front and one removed at the end leave the length at 3, so a list that
  // noticed changes by length alone would still give the old children; the names read next show
  // "nab".
  EXPECT_EQ(list->length(), 3);
  names.clear();
  for (long i = 0; i < list->length(); ++i) names += U(list->item(i)->nodeName());
  EXPECT_EQ(names, "nab");
}

TEST_F(DomTest, LongChildListIsWalkedInBothDirections) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMElementPtr r = doc->createElement(u"r");
  doc->appendChild(r);
  for (int i = 0; i < 1000; ++i) r->appendChild(doc->createElement(W("e" + IntToStr(i))));
  IXMLDOMNodeListPtr list = r->childNodes();
  // Steps of 7 go forward up to item 994, then steps of 13 go back from 999 to 11, so a position
  // remembered from the previous call is used from both sides and across gaps.
  for (long i = 0; i < 1000; i += 7) EXPECT_EQ(U(list->item(i)->nodeName()), "e" + IntToStr(i));
  for (long i = 999; i >= 0; i -= 13) EXPECT_EQ(U(list->item(i)->nodeName()), "e" + IntToStr(i));
}

TEST_F(DomTest, SetDocumentElementReplacesTheRoot) {
  IXMLDOMDocumentPtr doc = Parse("<!--c-->\n<old/>\n");
  doc->SetdocumentElement(doc->createElement(u"new"));
  // The new root stands where the old one was, after the comment, which stays.
  EXPECT_EQ(doc->xmlUTF8(), "<!--c-->\n<new/>\n");
  IXMLDOMDocumentPtr empty = CoDOMDocument::Create();
  // With no root to replace, the same setter adds the element as the first one.
  empty->SetdocumentElement(empty->createElement(u"first"));
  EXPECT_EQ(empty->xmlUTF8(), "<first/>\n");
}

}  // namespace
}  // namespace holo::testing
