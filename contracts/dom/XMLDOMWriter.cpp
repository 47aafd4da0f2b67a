// The serializer: writes a node as XML text without recursion, so documents
// nested a hundred thousand levels deep are written like flat ones.
#include <utility>
#include <vector>

#include "contracts/dom/DOMImpl.h"

namespace holo {

namespace {

// Text escapes "&", "<", ">" and CR; an attribute value also the quote and
// the white space that attribute normalisation would otherwise fold.
void Escape(std::string_view s, std::string& out, bool attribute) {
  // start is the first byte not yet copied. Plain characters only extend the run, and a
  // replacement flushes it first: for "a<b" the "<" appends "a" and "&lt;" and sets start to 2,
  // and the final append adds "b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* rep;
    switch (s[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '\r': rep = "&#13;"; break;
      // This continue belongs to the for loop, so the character stays in the pending run and is
      // copied unchanged.
      case '"': if (!attribute) continue; rep = "&quot;"; break;
      case '\t': if (!attribute) continue; rep = "&#9;"; break;
      case '\n': if (!attribute) continue; rep = "&#10;"; break;
      default: continue;
    }
    out.append(s, start, i - start);
    out += rep;
    start = i + 1;
  }
  out.append(s, start, std::string_view::npos);
}

void EscapeText(std::string_view s, std::string& out) { Escape(s, out, false); }
void EscapeAttribute(std::string_view s, std::string& out) { Escape(s, out, true); }

void WriteCData(std::string_view s, std::string& out) {
  // "]]>" cannot stand inside one section: split it over two
  out += "<![CDATA[";
  // The cut falls after the two brackets, so neither half holds the full terminator: "a]]>b"
  // becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which reads back as the same text.
  std::size_t pos;
  while ((pos = s.find("]]>")) != std::string_view::npos) {
    out.append(s.substr(0, pos + 2));
    out += "]]><![CDATA[";
    s.remove_prefix(pos + 2);
  }
  out.append(s);
  out += "]]>";
}

// Namespace declarations in scope outside the written subtree, nearest first;
// a prefix used inside and declared only out there is declared again on the
// first element that needs it.
class TNamespaceFixer {
 public:
  explicit TNamespaceFixer(const IXMLDOMNode* root) {
    // The walk starts at the parent, since declarations on the root itself are written with its
    // attributes. An attribute root collects nothing.
    for (IXMLDOMNodePtr e = root->nodeType() == NODE_ATTRIBUTE ? nullptr : root->parentNode(); e;
         e = e->parentNode()) {
      IXMLDOMNamedNodeMapPtr attrs = e->attributes();
      if (!attrs) continue;
      for (long i = 0, n = attrs->length(); i < n; ++i) {
        IXMLDOMNodePtr a = attrs->item(i);
        const String name = WideToUTF8(a->nodeName());
        std::string_view prefix;
        if (name == "xmlns") prefix = "";
        else if (name.rfind("xmlns:", 0) == 0) prefix = std::string_view(name).substr(6);
        else continue;
        // The walk goes outwards, so a prefix already collected came from a nearer ancestor and
        // hides this declaration.
        bool seen = false;
        for (auto& d : FOutside) seen = seen || d.first == prefix;
        if (!seen) FOutside.emplace_back(String(prefix), WideToUTF8(a->text()));
      }
    }
  }
  bool Active() const { return !FOutside.empty(); }

  // Called for each start tag at the given depth below the written root.
  void StartTag(const IXMLDOMNode* e, std::size_t depth, std::string& out) {
    while (!FScope.empty() && FScope.back().second >= depth) FScope.pop_back();
    IXMLDOMNamedNodeMapPtr attrs = const_cast<IXMLDOMNode*>(e)->attributes();
    const long n = attrs->length();
    for (long i = 0; i < n; ++i) {  // declarations written by the element itself
      const String name = WideToUTF8(attrs->item(i)->nodeName());
      if (name == "xmlns") FScope.emplace_back(String(), depth);
      else if (name.rfind("xmlns:", 0) == 0) FScope.emplace_back(name.substr(6), depth);
    }
    // The element's own declarations are in FScope by now, so Need does not write one of them a
    // second time. Each declaration Need adds is recorded too, so an element p:a with an attribute
    // p:b gets xmlns:p once.
    Need(Prefix(WideToUTF8(e->nodeName())), true, depth, out);
    for (long i = 0; i < n; ++i) {
      const String name = WideToUTF8(attrs->item(i)->nodeName());
      std::string_view p = Prefix(name);
      if (!p.empty() && p != "xmlns") Need(p, false, depth, out);
    }
  }

 private:
  static std::string_view Prefix(std::string_view name) {
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  }
  void Need(std::string_view prefix, bool element, std::size_t depth, std::string& out) {
    // The xml prefix is bound without a declaration, and an attribute without a prefix is in no
    // namespace, so the default one does not concern it.
    if (prefix == "xml" || (prefix.empty() && !element)) return;
    for (auto& s : FScope)
      if (s.first == prefix) return;
    // A prefix found in neither list is left as it stands, with no declaration added.
    for (auto& d : FOutside) {
      if (d.first != prefix) continue;
      if (prefix.empty() && d.second.empty()) return;  // no default namespace out there
      out += prefix.empty() ? " xmlns" : " xmlns:";
      out += prefix;
      out += "=\"";
      EscapeAttribute(d.second, out);
      out += '"';
      // Recorded at this depth, the declaration serves all descendants; the next start tag at the
      // same or a smaller depth drops it, and a later sibling that uses the prefix declares it
      // again.
      FScope.emplace_back(String(prefix), depth);
      return;
    }
  }

  // Prefix and namespace of each outer declaration; the empty prefix is the default namespace.
  std::vector<std::pair<String, String>> FOutside;
  // Prefixes declared inside the written text, with the depth of the declaring element. Depths
  // never fall from front to back, so closed elements can be popped off the end.
  std::vector<std::pair<String, std::size_t>> FScope;
};

}  // namespace

// Walks the tree through the first-child, next-sibling and parent links in place of a call stack.
// For "<a><b/>t</a>" it writes the start of a, goes down to b, across to the text, finds no
// further sibling, climbs back to a and writes its end tag.
void TDOMImpl::Serialize(const IXMLDOMNode* root, std::string& out) {
  TNamespaceFixer fixer(root);
  // Redeclaring is needed only when an element is cut out of a tree whose ancestors declare
  // namespaces.
  const bool fix = fixer.Active() && root->FType == NODE_ELEMENT;
  std::size_t depth = 0;
  const bool wholeDocument = root->FType == NODE_DOCUMENT;
  auto writeStart = [&](const IXMLDOMNode* n) {
    switch (n->FType) {
      case NODE_ELEMENT: {
        out += '<';
        out += Name(n);
        for (const IXMLDOMNode* a = Attrs(n); a; a = a->FNext) {
          out += ' ';
          out += Name(a);
          out += "=\"";
          if (a->FFlags & ValueInChildrenFlag) EscapeAttribute(TextUTF8(a), out);
          else EscapeAttribute(Value(a), out);
          out += '"';
        }
        // Must run before the tag is closed, because it appends further attributes to it.
        if (fix) fixer.StartTag(n, depth, out);
        // writeEnd tests the same link, so an element closed here with "/>" gets no end tag.
        out += n->FFirst ? ">" : "/>";
        break;
      }
      case NODE_ATTRIBUTE:
        out += Name(n);
        out += "=\"";
        EscapeAttribute(TextUTF8(n), out);
        out += '"';
        break;
      case NODE_TEXT:
        EscapeText(Value(n), out);
        break;
      case NODE_CDATA_SECTION:
        WriteCData(Value(n), out);
        break;
      case NODE_COMMENT:
        out += "<!--";
        out += Value(n);
        out += "-->";
        break;
      case NODE_PROCESSING_INSTRUCTION:
        out += "<?";
        out += Name(n);
        if (n->FValue) {
          out += ' ';
          out += Value(n);
        }
        out += "?>";
        break;
      case NODE_DOCUMENT_TYPE:
        out += "<!DOCTYPE ";
        out += Name(n);
        if (n->FValue) {
          out += ' ';
          out += Value(n);
        }
        out += '>';
        break;
      case NODE_ENTITY_REFERENCE:
        out += '&';
        out += Name(n);
        out += ';';
        break;
      default:
        break;
    }
  };
  auto writeEnd = [&](const IXMLDOMNode* n) {
    if (n->FType == NODE_ELEMENT && n->FFirst) {
      out += "</";
      out += Name(n);
      out += '>';
    }
    // top-level nodes of a document stand on lines of their own
    if (wholeDocument && n->FParent == root) out += '\n';
  };

  if (root->FType == NODE_ATTRIBUTE) {
    writeStart(root);
    return;
  }
  const IXMLDOMNode* n = root->FType == NODE_DOCUMENT || root->FType == NODE_DOCUMENT_FRAGMENT
                             ? FirstChild(root)
                             : root;
  // An empty document or fragment adds nothing to the output.
  if (!n) return;
  const IXMLDOMNode* stop = n == root ? root : nullptr;  // a document's children end at the document
  for (;;) {
    writeStart(n);
    // Only elements are entered. An entity reference is written by name, and its children, if it
    // has some, are not expanded.
    if (n->FType == NODE_ELEMENT && n->FFirst) {
      n = n->FFirst;
      ++depth;
      continue;
    }
    for (;;) {
      // Reached when the root has no children; returning here keeps the walk from running on into
      // the root's siblings.
      if (n == stop) {
        writeEnd(n);
        return;
      }
      writeEnd(n);
      if (n->FNext) {
        n = n->FNext;
        break;
      }
      n = n->FParent;
      // Keeps depth equal for all siblings, which the fixer relies on to tell which declarations
      // have ended.
      --depth;
      if (!n || n == root) {
        // A root element with children is reached again only by climbing, so its end tag is
        // written here. A document or fragment has no tag to close.
        if (n && n == root && n->FType == NODE_ELEMENT) writeEnd(n);
        return;
      }
    }
  }
}

}  // namespace holo
