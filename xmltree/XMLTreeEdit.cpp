// TXMLTree's editing, paths and saved state.
//
// Every change goes to the DOM first; the tree follows by a reset of the
// affected branch (RefreshNode), which saves the expanded, top and focused
// state, lets the branch be created again from the DOM and restores the
// state. The state is the list of the parent nodes that were collapsed: a
// restore expands every other parent node, new ones included, so the view
// stays as the user left it as far as the paths still exist. Nodes the user
// never opened (not yet initialised) count as collapsed. The top and focused
// rows are found again by their DOM node where it survives the rebuild, and
// by path where it does not (another document attached).
#include <algorithm>

#include "contracts/framework/InputDialog.h"
#include "contracts/framework/ScopeGuard.h"
#include "xmltree/XMLTree.h"
#include "xmltree/XmlNamespaceAid.h"

namespace holo {

// ---- in-place editing ---------------------------------------------------------

void TXMLTree::DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) {
  if (Allowed && (IsMainColumn(Column) || Column == FValueColumn)) {
    const int kind = GetData(Node)->NodeType;
    const bool main = IsMainColumn(Column);
    if (kind == xnkComment) Allowed = main;
    else if (kind == xnkText || kind == xnkAttribute || kind == xnkLeafElement) Allowed = !main;
    else Allowed = false;
  }
  TCustomHoloStringTree::DoCanEdit(Node, Column, Allowed);
}

void TXMLTree::ReplaceElementText(const IXMLDOMNodePtr& Element, const WideString& Text) {
  // only the element's texts go; comments, processing instructions and
  // child elements stay where they are
  auto isText = [](const IXMLDOMNodePtr& c) {
    return c->nodeType() == NODE_TEXT || c->nodeType() == NODE_CDATA_SECTION;
  };
  // the new text goes where the first text was: before the first other
  // child that follows it
  IXMLDOMNodePtr before;
  bool seenText = false;
  std::vector<IXMLDOMNodePtr> texts;
  for (IXMLDOMNodePtr c = Element->firstChild(); c; c = c->nextSibling()) {
    if (isText(c)) {
      seenText = true;
      texts.push_back(c);
    } else if (seenText && !before) {
      before = c;
    }
  }
  IXMLDOMNodePtr text = Text.empty() ? nullptr : Element->ownerDocument()->createTextNode(Text);
  for (const IXMLDOMNodePtr& t : texts) Element->removeChild(t);
  if (!text) return;
  if (before) Element->insertBefore(text, before);
  else if (!seenText && Element->firstChild()) Element->insertBefore(text, Element->firstChild());
  else Element->appendChild(text);
}

void TXMLTree::DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  TCustomHoloStringTree::DoNewText(Node, Column, Text);
  TNodeData* d = GetData(Node);
  const int kind = d->NodeType;
  const bool main = IsMainColumn(Column);
  const bool valueCell = !main && Column == FValueColumn;
  if (!((main && kind == xnkComment) ||
        (valueCell && (kind == xnkText || kind == xnkAttribute || kind == xnkLeafElement))))
    return;
  const IXMLDOMNodePtr x = d->XmlNode;
  if (x->text() == Text) return;
  if (x->nodeType() == NODE_ELEMENT) {
    ReplaceElementText(x, Text);
  } else {
    x->Settext(Text);
    if (kind != xnkComment && Text.empty())
      while (IXMLDOMNodePtr c = x->firstChild()) x->removeChild(c);
  }
  if (Expanded(Node)) {
    auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
    ResetNode(Node);
    SetExpanded(Node, true);
  } else {
    ResetNode(Node);
  }
}

// ---- new nodes and element text ------------------------------------------------

void TXMLTree::NewNode(PHoloNode Node, int NewNodeType, String Name, const String& Value, bool InsertBefore,
                       bool AddNewLine, IXMLDOMNodePtr XmlNode) {
  HoloAssert(Node != nullptr, "NewNode: Node must not be nil.");
  if (!XmlNode) XmlNode = GetData(Node)->XmlNode;
  if (NewNodeType == xnkAttribute) {
    InsertBefore = false;
    AddNewLine = false;
  }
  if (NewNodeType == xnkInnerElement) NewNodeType = xnkLeafElement;
  HoloAssert(XmlNode && (XmlNode->nodeType() == NODE_ELEMENT || XmlNode->nodeType() == NODE_COMMENT),
             "NewNode: XmlNode has invalid type.");
  HoloAssert(NewNodeType >= xnkComment && NewNodeType <= xnkLeafElement, "NewNode: Invalid NewNodeType.");
  HoloAssert(InsertBefore || XmlNode->nodeType() == NODE_ELEMENT, "NewNode: This node cannot have children.");
  IXMLDOMNodePtr parent = XmlNode->parentNode();
  HoloAssert(!InsertBefore || !parent || parent->nodeType() != NODE_DOCUMENT,
             "NewNode: Cannot insert before the DocumentElement.");
  // a node outside any tree has no place to insert before
  HoloAssert(!InsertBefore || parent, "NewNode: XmlNode has no parent.");
  if ((NewNodeType == xnkAttribute || NewNodeType == xnkLeafElement) && Name.empty()) {
    Name = NewNodeType == xnkAttribute ? "Attribute" : "Element";
    String entered = Name;
    if (!InputQuery("Create new " + Name, "Please enter the name for this " + Name + ":", entered) || entered.empty())
      return;
    Name = entered;
  }
  IXMLDOMDocumentPtr doc = XmlNode->ownerDocument();
  auto place = [&](const IXMLDOMNodePtr& c) {
    if (InsertBefore) parent->insertBefore(c, XmlNode);
    else XmlNode->appendChild(c);
  };
  if (NewNodeType == xnkAttribute) {
    XmlNode->AsElement()->setAttribute(UTF8ToWide(Name), UTF8ToWide(Value));
  } else {
    IXMLDOMNodePtr c;
    if (NewNodeType == xnkComment) c = doc->createComment(UTF8ToWide(Value));
    else if (NewNodeType == xnkText) c = doc->createTextNode(UTF8ToWide(Value));
    else {
      c = doc->createElement(UTF8ToWide(Name));
      if (!Value.empty()) c->Settext(UTF8ToWide(Value));
    }
    place(c);
    if (AddNewLine) place(doc->createTextNode(u"\r\n"));
  }
  if (!InsertBefore) SetExpanded(Node, true);
  // a sibling of a top-level row is a new top-level row: the top level has
  // no parent row to rebuild, so it is rebuilt from the DOM as a whole
  if (InsertBefore && Node->Parent == RootNode()) RebuildTopLevel();
  else RefreshNode(Node, true);
}

void TXMLTree::RebuildTopLevel() {
  ExpandedStateSave();
  SetFocusedNode(nullptr);
  BeginUpdate();
  TScopeGuard done([this] {
    ExpandedStateClear();
    EndUpdate();
  });
  TCustomHoloStringTree::Clear();  // the rows only; the document stays
  if (FHideDocumentElement) AddChildren(nullptr, FXmlDoc->documentElement());
  else AddChildren(nullptr, FXmlDoc);
  ExpandedStateRestore();
}

String TXMLTree::GetXmlStr(const IXMLDOMNodePtr& XmlNode) {
  HoloAssert(static_cast<bool>(XmlNode), "GetXml: XmlNode must not be nil.");
  const String text = XmlNode->xmlUTF8();
  if (!FXmlNamespaces) return text;
  return StripDummyDeclarations(text, PrefixList());
}

String TXMLTree::GetNodeXml(PHoloNode Node) {
  HoloAssert(Node && GetData(Node)->XmlNode && GetData(Node)->XmlNode->nodeType() == NODE_ELEMENT,
             "GetNodeXml: Node must be an Element.");
  return GetXmlStr(GetData(Node)->XmlNode);
}

String TXMLTree::NodePathInTree(PHoloNode Node) {
  PHoloNode parent = Node->Parent;
  const String prefix = parent == RootNode() ? String() : GetData(parent)->Path.Get() + "/";
  const IXMLDOMNodePtr& x = GetData(Node)->XmlNode;
  const WideString name = x->nodeName();
  if (x->nodeType() == NODE_ATTRIBUTE) return prefix + "@" + WideToUTF8(name);
  if (x->nodeType() != NODE_ELEMENT) return prefix + "!";
  int n = 0;
  for (PHoloNode s = parent->FirstChild; s && s != Node; s = s->NextSibling) {
    const IXMLDOMNodePtr& sx = GetData(s)->XmlNode;
    if (sx && sx->nodeType() == NODE_ELEMENT && sx->nodeName() == name) ++n;
  }
  String path = prefix + WideToUTF8(name);
  if (n > 0) path += "[" + IntToStr(n) + "]";
  return path;
}

namespace {

// Whether an element at or above Scope declares the prefix.
bool PrefixDeclaredAt(IXMLDOMNodePtr Scope, const WideString& Prefix) {
  const WideString attribute = u"xmlns:" + Prefix;
  for (; Scope && Scope->nodeType() == NODE_ELEMENT; Scope = Scope->parentNode())
    if (Scope->AsElement()->hasAttribute(attribute)) return true;
  return false;
}

}  // namespace

void TXMLTree::SetNodeXml(PHoloNode Node, const String& Text) {
  HoloAssert(Node && GetData(Node)->XmlNode && GetData(Node)->XmlNode->nodeType() == NODE_ELEMENT,
             "SetNodeXml: Node must be an Element.");
  TNodeData* d = GetData(Node);
  IXMLDOMNodePtr parent = d->XmlNode->parentNode();
  IXMLDOMDocumentPtr parsed = ParseXml(Text);
  if (!parsed) throw Exception("Parse Error: No Rootnode!");
  if (!parent) throw Exception("SetNodeXml: the element is not part of a document.");
  IXMLDOMNodePtr element = parsed->documentElement()->cloneNode(true);
  // The aid declared the listed prefixes on the parsed element; where the
  // document declares a prefix itself, the element takes the document's
  // declaration instead of carrying a dummy into it.
  if (FXmlNamespaces && element->AsElement()) {
    for (const String& p : PrefixList()) {
      const WideString prefix = UTF8ToWide(Trim(p));
      if (prefix.empty()) continue;
      const WideString attribute = u"xmlns:" + prefix;
      if (element->AsElement()->getAttribute(attribute) == u"dummy" && PrefixDeclaredAt(parent, prefix))
        element->AsElement()->removeAttribute(attribute);
    }
  }
  // another name changes the path keys of the later siblings too
  const bool renamed = element->nodeName() != d->XmlNode->nodeName();
  parent->replaceChild(element, d->XmlNode);
  d->XmlNode = element;
  d->Path.Set(FPaths, NodePathInTree(Node));
  // the new element may have element children where the old one had none:
  // a stale kind would let a value edit replace them
  d->NodeType = GetDefaultNodeType(element);
  RefreshNode(Node, renamed);
}

void TXMLTree::RefreshNode(PHoloNode Node, bool RefreshParent) {
  ExpandedStateSave();
  SetFocusedNode(nullptr);
  if (RefreshParent && Node->Parent && Node->Parent != RootNode()) Node = Node->Parent;
  BeginUpdate();
  TScopeGuard done([this] {
    ExpandedStateClear();
    EndUpdate();
  });
  ResetNode(Node);
  ExpandedStateRestore();
}

// ---- paths and lookups ----------------------------------------------------------

String TXMLTree::GetXmlPath(IXMLDOMNodePtr X) {
  HoloAssert(static_cast<bool>(X), "GetXmlPath: XmlNode must not be nil.");
  String result;
  if (X->nodeType() == NODE_ATTRIBUTE) {
    result = "@" + WideToUTF8(X->nodeName());
    X = X->selectSingleNode(u"..");
  }
  while (X && X->nodeType() != NODE_DOCUMENT) {
    const WideString name = X->nodeName();
    String step = WideToUTF8(name);
    int n = 0;
    for (IXMLDOMNodePtr s = X->previousSibling(); s; s = s->previousSibling())
      if (s->nodeType() == NODE_ELEMENT && s->nodeName() == name) ++n;
    if (n > 0) step += "[" + IntToStr(n) + "]";
    result = result.empty() ? step : step + "/" + result;
    X = X->parentNode();
  }
  return result;
}

PHoloNode TXMLTree::FindNode(const String& Path, bool Validate, bool Expand) {
  if (!FXmlDoc) return nullptr;
  IXMLDOMNodePtr x = FXmlDoc->selectSingleNode(UTF8ToWide(Path));
  if (!x) return nullptr;
  return FindNode(x, Validate, Expand);
}

PHoloNode TXMLTree::FindNode(const IXMLDOMNodePtr& XmlNode, bool Validate, bool Expand) {
  // The walk follows the DOM node's own ancestors and matches rows by the
  // DOM node they show, so a hidden sibling can never make another row
  // match. Like the path keys, it addresses elements and attributes.
  if (!XmlNode || !FXmlDoc) return nullptr;
  if (XmlNode->nodeType() != NODE_ELEMENT && XmlNode->nodeType() != NODE_ATTRIBUTE) return nullptr;
  std::vector<IXMLDOMNodePtr> chain;  // from XmlNode up to the document element
  IXMLDOMNodePtr x = XmlNode;
  if (x->nodeType() == NODE_ATTRIBUTE) {
    chain.push_back(x);
    x = x->selectSingleNode(u"..");
  }
  for (; x && x->nodeType() != NODE_DOCUMENT; x = x->parentNode()) chain.push_back(x);
  if (!x || x.get() != FXmlDoc.get()) return nullptr;  // not in the shown document
  std::reverse(chain.begin(), chain.end());
  std::size_t step = 0;
  if (FHideDocumentElement) step = 1;  // the document element has no row
  if (step >= chain.size()) return nullptr;
  std::unique_ptr<TScopeGuard<std::function<void()>>> update;
  if (Expand) {
    BeginUpdate();
    update = std::make_unique<TScopeGuard<std::function<void()>>>([this] { EndUpdate(); });
  }
  PHoloNode node = GetFirstChild(nullptr);
  while (node) {
    PHoloNode match = nullptr;
    for (PHoloNode s = node; s; s = s->NextSibling) {
      if (!s->States.Contains(nsInitialized)) {
        if (!Validate && !Expand) return nullptr;
        ValidateNode(s, false);
      }
      if (GetData(s)->XmlNode.get() == chain[step].get()) {
        match = s;
        break;
      }
    }
    if (!match) return nullptr;
    if (++step == chain.size()) return match;
    if (!Expanded(match)) {
      if (Expand) SetExpanded(match, true);
      else if (!Validate) return nullptr;
    }
    node = match->FirstChild;
  }
  return nullptr;
}

// ---- the saved state ---------------------------------------------------------------

void TXMLTree::ExpandedStateClear() {
  TExpandedState& s = FExpandedState;
  if (!s.CollapsedPaths) {
    s.CollapsedPaths = std::make_unique<TStringList>();
    // XML names are case-sensitive: Item and item are two paths
    s.CollapsedPaths->SetCaseSensitive(true);
  }
  s.CollapsedPaths->Clear();
  s.CollapsedPaths->SetSorted(false);
  s.Saved = false;
  s.TopPath.clear();
  s.FocusedPath.clear();
  s.NewTopNode = nullptr;
  s.NewFocusedNode = nullptr;
  s.TopXmlNode = nullptr;
  s.FocusedXmlNode = nullptr;
  s.TopByIdentity = false;
  s.FocusedByIdentity = false;
}

void TXMLTree::IterateCallback(TBaseHoloTree* Sender, PHoloNode Node, void* Data, bool& Abort) {
  if (!Expanded(Node)) static_cast<TStringList*>(Data)->Add(GetData(Node)->Path.Get());
}

void TXMLTree::ExpandedStateSave() {
  ExpandedStateClear();
  if (GetCleared()) return;
  TExpandedState& s = FExpandedState;
  s.Saved = true;
  if (PHoloNode top = TopNode()) {
    s.TopPath = GetData(top)->Path.Get();
    s.TopXmlNode = GetData(top)->XmlNode;
  }
  if (PHoloNode focused = FocusedNode()) {
    s.FocusedPath = GetData(focused)->Path.Get();
    s.FocusedXmlNode = GetData(focused)->XmlNode;
  }
  // The collapsed parent nodes of the open part of the tree, and the nodes
  // there that were never initialised (the user never opened them either).
  // Branches below a collapsed node are not entered by the restore, so they
  // need no entries.
  TStringList& list = *s.CollapsedPaths;
  std::vector<PHoloNode> stack;
  if (RootNode()->FirstChild) stack.push_back(RootNode()->FirstChild);
  while (!stack.empty()) {
    PHoloNode n = stack.back();
    stack.pop_back();
    if (n->NextSibling) stack.push_back(n->NextSibling);
    if (!n->States.Contains(nsVisible)) continue;
    const bool initialised = n->States.Contains(nsInitialized);
    if (initialised && n->States.Contains(nsExpanded)) {
      if (n->FirstChild) stack.push_back(n->FirstChild);
    } else if (!initialised || n->States.Contains(nsHasChildren)) {
      bool abort = false;
      IterateCallback(this, n, &list, abort);
    }
  }
}

void TXMLTree::RestoreChildren(PHoloNode Node) {
  TExpandedState& s = FExpandedState;
  TStringList& collapsed = *s.CollapsedPaths;
  // an explicit stack: documents may nest deeper than the call stack reaches
  std::vector<PHoloNode> stack;
  if (Node != RootNode()) SetExpanded(Node, true);
  stack.push_back(Node->FirstChild);
  while (!stack.empty()) {
    PHoloNode c = stack.back();
    if (!c) {
      stack.pop_back();
      continue;
    }
    stack.back() = c->NextSibling;
    ValidateNode(c, false);
    const TNodeData* d = GetData(c);
    const std::string_view path = d->Path.View();
    if (s.TopXmlNode && d->XmlNode == s.TopXmlNode) {
      s.NewTopNode = c;
      s.TopByIdentity = true;
    } else if (!s.TopByIdentity && !s.TopPath.empty() && path == s.TopPath) {
      s.NewTopNode = c;
    }
    if (s.FocusedXmlNode && d->XmlNode == s.FocusedXmlNode) {
      s.NewFocusedNode = c;
      s.FocusedByIdentity = true;
    } else if (!s.FocusedByIdentity && !s.FocusedPath.empty() && path == s.FocusedPath) {
      s.NewFocusedNode = c;
    }
    int index = 0;
    if (!c->States.Contains(nsHasChildren)) continue;
    if (!collapsed.Find(String(path), index)) {
      SetExpanded(c, true);
      stack.push_back(c->FirstChild);
    } else if (Expanded(c)) {
      // a top-level node opens itself when initialised (AutoExpand); one
      // the user had closed stays closed
      SetExpanded(c, false);
    }
  }
}

void TXMLTree::ExpandedStateRestore() {
  TExpandedState& s = FExpandedState;
  HoloAssert(s.CollapsedPaths != nullptr, "ExpandedStateRestore: No saved state.");
  if (!s.Saved) return;
  s.CollapsedPaths->SetSorted(true);
  RestoreChildren(RootNode());
  SetTopNode(s.NewTopNode);
  SetFocusedNode(s.NewFocusedNode);
  if (s.NewFocusedNode) SetSelected(s.NewFocusedNode, true);
  ExpandedStateClear();
}

}  // namespace holo
