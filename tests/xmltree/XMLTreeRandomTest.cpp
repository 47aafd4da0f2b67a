// Randomized check: random documents and random edits (value edits, new
// nodes, element text replaced, reloads with restored state, expanding and
// collapsing) against the DOM. After every step the tree passes the base
// control's invariant checker, every initialised row's children are exactly
// the DOM node's shown attributes and children in order with the expected
// path keys, and every row's DOM node leads back to its own row.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// Generates small XML documents from a seeded random source, drives a tree through random edits
// and compares its rows with the DOM. The document, the row and the kind of edit are drawn from
// one shared generator, so adding or removing a draw changes what follows for that seed. Hidden
// serves both the tree's OnCheckNode handler and the expected child list, so the two sides must
// keep agreeing on it. Edits that alter the tree are followed by CheckAgainstDom, and a failure
// ends the steps of that seed.
class TRandomDoc {
 public:
  explicit TRandomDoc(std::mt19937& Rng) : FRng(Rng) {}
  // Gives 0 to N - 1. N must be at least 1, since a distribution whose upper bound lies below its
  // lower one is undefined.
  int Pick(int N) { return std::uniform_int_distribution<int>(0, N - 1)(FRng); }
  String Name() {
    // Holds a and A to catch case-insensitive matching, and x:e, which parses because Document
    // declares the x prefix on the root.
    static const char* const names[] = {"a", "b", "A", "item", "x:e"};
    return names[Pick(5)];
  }
  String Text() {
    // None of these contains an angle bracket, a quote or a double hyphen, so each can stand in an
    // element, an attribute value or a comment. The entity parses to one character inside a
    // document, but handed to DoNewText it is five literal characters.
    static const char* const texts[] = {"t", " two words ", "", "&amp;", "\xC3\xA4"};
    return texts[Pick(5)];
  }
  String Element(int Depth) {
    const String name = Name();
    String s = "<" + name;
    const int attrs = Pick(3);
    std::set<String> used;
    for (int i = 0; i < attrs; ++i) {
      const String a = Pick(2) ? "k" : (Pick(2) ? "h" : "v");
      // XML forbids a repeated attribute name in one tag, so a second draw of the same name is
      // dropped.
      if (!used.insert(a).second) continue;
      s += " " + a + "=\"" + (a == "h" ? String(Pick(3) == 0 ? "1" : "0") : Text()) + "\"";
    }
    s += ">";
    // Depth falls by one per nested element, and at 0 the default case yields text, which ends the
    // recursion: Element(3) nests at most four levels.
    const int children = Depth > 0 ? Pick(5) : Pick(2);
    for (int i = 0; i < children; ++i) {
      switch (Pick(4)) {
        case 0: s += Text(); break;
        case 1: s += "<!--" + Text() + "-->"; break;
        default: s += Depth > 0 ? Element(Depth - 1) : Text(); break;
      }
    }
    return s + "</" + name + ">";
  }
  // The root carries no h attribute, so a freshly loaded document has a top-level row that the
  // handler does not hide.
  String Document() { return "<root xmlns:x=\"urn:x\">" + Element(3) + Element(2) + "</root>"; }

 private:
  std::mt19937& FRng;
};

bool Hidden(const IXMLDOMNodePtr& x) {
  return x->nodeType() == NODE_ELEMENT && x->AsElement()->getAttribute(u"h") == u"1";
}

// The DOM nodes that must have rows under a row showing X, in order.
std::vector<IXMLDOMNodePtr> ShownChildren(const IXMLDOMNodePtr& X) {
  // Attributes come before children, as the rows must. Text, CDATA and processing instructions get
  // no row, and a hidden element takes its whole subtree with it.
  std::vector<IXMLDOMNodePtr> out;
  if (IXMLDOMNamedNodeMapPtr attrs = X->attributes())
    for (long i = 0; i < attrs->length(); ++i) {
      IXMLDOMNodePtr a = attrs->item(i);
      // the namespace aid's declarations have no rows
      if (a->prefix() == u"xmlns" && a->text() == u"dummy") continue;
      out.push_back(a);
    }
  for (IXMLDOMNodePtr c = X->firstChild(); c; c = c->nextSibling())
    if ((c->nodeType() == NODE_ELEMENT && !Hidden(c)) || c->nodeType() == NODE_COMMENT) out.push_back(c);
  return out;
}

void CheckAgainstDom(TXMLTree& Tree, const char* Step) {
  SCOPED_TRACE(Step);
  EXPECT_TREE_OK(Tree);
  IXMLDOMDocumentPtr doc = Tree.GetXmlDoc();
  // the top level
  std::vector<IXMLDOMNodePtr> expected = ShownChildren(doc);
  // The null parent stands for the top level: its DOM node is the document and its paths have no
  // prefix.
  std::vector<PHoloNode> parents{nullptr};
  // Rows not yet initialised are left out, since their child rows may not exist yet.
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n))
    if (n->States.Contains(nsInitialized)) parents.push_back(n);
  for (PHoloNode p : parents) {
    const IXMLDOMNodePtr x = p ? Tree.GetData(p)->XmlNode : IXMLDOMNodePtr(doc);
    const std::vector<IXMLDOMNodePtr> want = ShownChildren(x);
    std::vector<IXMLDOMNodePtr> have;
    std::map<WideString, int> seen;
    const String prefix = p ? Tree.GetData(p)->Path.Get() + "/" : String();
    for (PHoloNode c = Tree.GetFirstChild(p); c; c = Tree.GetNextSibling(c)) {
      const TNodeData* d = Tree.GetData(c);
      have.push_back(d->XmlNode);
      String path;
      if (d->XmlNode->nodeType() == NODE_ATTRIBUTE) path = prefix + "@" + WideToUTF8(d->XmlNode->nodeName());
      else if (d->XmlNode->nodeType() == NODE_ELEMENT) {
        // Repeated names among the shown siblings are numbered from 1 and the first stays bare: a,
        // b, a gives a, b, a[1]. Hidden siblings are not counted, so this index can differ from
        // the position in the DOM.
        const int k = seen[d->XmlNode->nodeName()]++;
        path = prefix + WideToUTF8(d->XmlNode->nodeName()) + (k ? "[" + IntToStr(k) + "]" : String());
      } else {
        // Comments carry no index, so sibling comments share one path key.
        path = prefix + "!";
      }
      EXPECT_EQ(d->Path.Get(), path);
    }
    // Skips just the inner row with no children on either side, where there is nothing to compare.
    if (!p || Tree.ChildCount(p) > 0 || !want.empty()) {
      // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this
      // function only; the caller then stops on HasFailure.
      ASSERT_EQ(have.size(), want.size()) << (p ? Tree.GetData(p)->Path.Get() : String("top"));
      for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(have[i].get(), want[i].get()) << i;
    }
  }
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n)) {
    const IXMLDOMNodePtr& x = Tree.GetData(n)->XmlNode;
    const bool addressable = x->nodeType() == NODE_ELEMENT || x->nodeType() == NODE_ATTRIBUTE;
    // The lookup may initialise rows but does not expand them. Comment rows are not addressable,
    // so it must give null for them.
    EXPECT_EQ(Tree.FindNode(x, true, false), addressable ? n : nullptr) << Tree.GetData(n)->Path.Get();
  }
  // A count above 0 would mean that an operation left an update block open.
  EXPECT_EQ(Tree.UpdateCount(), 0);
}

PHoloNode RandomRow(TXMLTree& Tree, TRandomDoc& R) {
  std::vector<PHoloNode> rows;
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n)) rows.push_back(n);
  return rows.empty() ? nullptr : rows[R.Pick(static_cast<int>(rows.size()))];
}

std::vector<const IXMLDOMNode*> NonTextChildren(const IXMLDOMNodePtr& X) {
  // Bare pointers serve for identity: an edit that recreated or reordered these children would
  // change the list.
  std::vector<const IXMLDOMNode*> out;
  for (IXMLDOMNodePtr c = X->firstChild(); c; c = c->nextSibling())
    if (c->nodeType() != NODE_TEXT && c->nodeType() != NODE_CDATA_SECTION) out.push_back(c.get());
  return out;
}

TEST(XMLTreeRandom, EditsAgainstTheDom) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TRandomDoc r(rng);
    TTestXMLTree tree;
    TTestXMLTree::AddColumns(tree);
    // Installed before SetXml so that the first rows are already filtered.
    tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int&, bool& add) {
      if (Hidden(x)) add = false;
    };
    // element text given to SetNodeXml may use the prefix the document declares
    tree.GetXmlNamespaces()->Add("x");
    tree.SetXml(r.Document());
    CheckAgainstDom(tree, "load");
    for (int step = 0; step < 30 && !::testing::Test::HasFailure(); ++step) {
      PHoloNode n = RandomRow(tree, r);
      if (!n) break;
      TNodeData* d = tree.GetData(n);
      const IXMLDOMNodePtr x = d->XmlNode;
      // Of the seven draws, 1 and 2 both add a node, making that twice as likely, and 6 falls to
      // the toggle.
      switch (r.Pick(7)) {
        case 0: {  // a value edit
          const WideString text = UTF8ToWide(r.Text());
          const bool comment = d->NodeType == xnkComment;
          const auto kept = NonTextChildren(x);
          // A comment is edited in column 0, other rows in the value column 1.
          tree.DoNewText(n, comment ? 0 : 1, text);
          if (d->NodeType >= 3 && d->NodeType <= 5) { EXPECT_EQ(NonTextChildren(x), kept); }
          // text() also collects the text of child elements, so for type 5 the exact comparison is
          // limited to elements that had no non-text children.
          if (comment || d->NodeType == 3 || d->NodeType == 4 || (d->NodeType == 5 && x->nodeType() == NODE_ELEMENT &&
                                                                   kept.empty())) {
            EXPECT_EQ(x->text(), text);
          }
          CheckAgainstDom(tree, "value edit");
          break;
        }
        case 1:
        case 2: {  // a new node
          const int kind = 2 + r.Pick(4);
          const bool before = r.Pick(2) == 1;
          IXMLDOMNodePtr parent = x->parentNode();
          // Kind 4 needs an element row. Other kinds placed before a row need a parent that is not
          // the document, so the root cannot get a sibling; placed otherwise they need an element
          // row. A comment row thus accepts kind 2 with before set, but not without it.
          const bool valid = (x->nodeType() == NODE_ELEMENT || x->nodeType() == NODE_COMMENT) &&
                             (before || kind == 4 || x->nodeType() == NODE_ELEMENT) &&
                             (kind == 4 || !before || (parent && parent->nodeType() != NODE_DOCUMENT)) &&
                             (kind != 4 || x->nodeType() == NODE_ELEMENT);
          if (!valid) break;
          tree.NewNode(n, kind, r.Pick(2) ? "n" : "item", r.Text(), before, r.Pick(3) == 0);
          CheckAgainstDom(tree, "new node");
          break;
        }
        case 3: {  // element text replaced
          if (x->nodeType() != NODE_ELEMENT) break;
          // the row keeps showing the replacement: its root is not one the handler hides
          String fragment = r.Element(1);
          // No generated value contains a closing bracket, so the first one ends the root's start
          // tag. A match before it belongs to the root; a later one belongs to a descendant, which
          // may stay hidden. Without a match npos fails the comparison.
          const std::size_t hide = fragment.find(" h=\"1\"");
          if (hide < fragment.find('>')) fragment.replace(hide, 6, " h=\"0\"");
          // Taken before the edit, because x itself is replaced: the new node is then found just
          // before the old next sibling, or as the last child.
          IXMLDOMNodePtr next = x->nextSibling(), domParent = x->parentNode();
          tree.SetNodeXml(n, fragment);
          IXMLDOMNodePtr replaced = next ? next->previousSibling() : domParent->lastChild();
          // The same fragment is parsed separately under a wrapper that declares x, giving an
          // expected result that does not depend on the tree.
          IXMLDOMDocumentPtr reference = CoDOMDocument::Create();
          reference->SetpreserveWhiteSpace(true);
          ASSERT_TRUE(reference->loadXMLUTF8("<w xmlns:x=\"urn:x\">" + fragment + "</w>"));
          const IXMLDOMNodePtr want = reference->documentElement()->firstChild();
          EXPECT_EQ(replaced->nodeName(), want->nodeName());
          EXPECT_EQ(replaced->text(), want->text());
          EXPECT_EQ(replaced->childNodes()->length(), want->childNodes()->length());
          PHoloNode row = tree.FindNode(replaced, true, false);
          ASSERT_TRUE(row);
          // The type is worked out from the new node, so one left over from the old content would
          // fail.
          EXPECT_EQ(tree.GetData(row)->NodeType, tree.GetDefaultNodeType(replaced));
          CheckAgainstDom(tree, "node xml");
          break;
        }
        case 4: {  // broken element text changes nothing
          if (x->nodeType() != NODE_ELEMENT) break;
          const String before = tree.GetXml();
          EXPECT_THROW(tree.SetNodeXml(n, "<a><b></a>"), EXMLParseError);
          EXPECT_EQ(tree.GetXml(), before);
          break;
        }
        case 5: {  // a reload of the same text with the state restored
          tree.SetFullyVisible(n, true);  // the user focuses a row they see
          tree.SetFocusedNode(n);
          // Copied as a string because d belongs to a row that the reload replaces.
          const String focusedPath = d->Path.Get();
          std::vector<std::pair<String, bool>> open;
          std::map<String, int> count;
          for (PHoloNode m = tree.GetFirst(); m; m = tree.GetNext(m)) ++count[tree.GetData(m)->Path.Get()];
          // A row is recorded only if its path is unique, since the check after the reload looks
          // it up by path and would otherwise hit the first match.
          for (PHoloNode m = tree.GetFirst(); m; m = tree.GetNext(m))
            if (tree.FullyVisible(m) && m->States.Contains(nsInitialized) && tree.HasChildren(m) &&
                count[tree.GetData(m)->Path.Get()] == 1)
              open.emplace_back(tree.GetData(m)->Path.Get(), tree.Expanded(m));
          const String text = tree.GetXml();
          tree.SetXml(text);
          EXPECT_EQ(tree.GetXml(), text);
          for (const auto& [path, expanded] : open) {
            PHoloNode m = NodeByPath(tree, path);
            ASSERT_TRUE(m) << path;
            EXPECT_EQ(tree.Expanded(m), expanded) << path;
          }
          ASSERT_TRUE(tree.FocusedNode());
          // Compared by path, as focus on one of several sibling comments may return to another of
          // them.
          EXPECT_EQ(tree.GetData(tree.FocusedNode())->Path.Get(), focusedPath);
          CheckAgainstDom(tree, "reload");
          break;
        }
        default:
          tree.SetExpanded(n, !tree.Expanded(n));
          CheckAgainstDom(tree, "toggle");
          break;
      }
    }
  }
}

}  // namespace
}  // namespace holo::testing
