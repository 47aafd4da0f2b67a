// TXMLTree: construction, attaching a document, the namespace aid, parse
// errors, lazy population and the display hooks. Editing and the saved state
// are in XMLTreeEdit.cpp, the grid colours in XMLTreePaint.cpp.
//
// Population: attaching creates the top-level nodes only; every node creates
// its own children (attributes first, then child nodes) in DoInitNode, so a
// document of any size costs, up front, what its top level costs. Each node's
// path key is fixed when the node is made: the parent's path, "/", then the
// element's name with "[n]" for the n-th earlier shown sibling of that name,
// "@name" for an attribute, or "!" for anything else.
#include "xmltree/XMLTree.h"

#include <charconv>
#include <cstring>

#include "contracts/framework/ScopeGuard.h"
#include "xmltree/XmlNamespaceAid.h"

namespace holo {

std::uint32_t TNodePath::Length() const noexcept {
  std::uint32_t n;
  std::memcpy(&n, FText, sizeof n);
  return n;
}

void TNodePath::Set(TNodePathStore& Store, std::string_view Value) {
  char* text = Store.Make(Value);  // before the old text goes: a failure keeps it
  Reset(Store);
  FText = text;
}

void TNodePath::Reset(TNodePathStore& Store) noexcept {
  Store.Free(FText);
  FText = nullptr;
}

namespace {

WideString TrimWide(const WideString& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= 32) ++b;
  while (e > b && S[e - 1] <= 32) --e;
  return S.substr(b, e - b);
}

// The first element child (what the selection "*" yields), without a list.
bool HasElementChild(const IXMLDOMNodePtr& X) {
  for (IXMLDOMNodePtr c = X->firstChild(); c; c = c->nextSibling())
    if (c->nodeType() == NODE_ELEMENT) return true;
  return false;
}

}  // namespace

// ---- construction ----------------------------------------------------------

TXMLTree::TXMLTree(TComponent* AOwner) : THoloPublishedSet<TCustomHoloStringTree>(AOwner) {
  FInternalDataOffset = AllocateInternalDataArea(sizeof(TNodeData));
  FAutoExpand = aeRootNodes;
  SetGridMode(gmBands);
  SetColor(clWhite);
  SetDefaultText(WideString(1, char16_t(0xF8F7)));
  if (ComponentState().Contains(csDesigning) && FValueColumn == 0) {
    FValueColumn = 1;
    THTColumn* tree = Header().Columns().Add();
    tree->SetText(String("Tree"));
    tree->SetWidth(150);
    THTColumn* value = Header().Columns().Add();
    value->SetText(String("Value"));
    value->SetWidth(150);
    Header().SetAutoSizeIndex(1);
    Header().SetOptions(Header().Options() + THTHeaderOptions{hoAutoResize, hoVisible});
  }
}

TXMLTree::~TXMLTree() {
  // the base destructor frees nodes without hooks: release the DOM references here
  TBaseHoloTree::Clear();
  FXmlDoc = nullptr;
}

THTTreeOptionsClass TXMLTree::GetOptionsClass() { return TStringTreeOptions::Class(); }

TStringTreeOptions& TXMLTree::GetOptions() {
  auto* o = dynamic_cast<TStringTreeOptions*>(&TreeOptions());
  if (!o) throw EConvertError("Invalid class typecast: the tree options are not TStringTreeOptions");
  return *o;
}

void TXMLTree::SetOptions(const TStringTreeOptions& Value) { GetOptions().Assign(&Value); }

// ---- the document -----------------------------------------------------------

void TXMLTree::Clear() {
  FXmlDoc = nullptr;
  TCustomHoloStringTree::Clear();
  if (TotalCount() == 0) FPaths.ReleaseAll();
}

IXMLDOMDocumentPtr TXMLTree::GetXmlDoc() {
  if (!FXmlDoc) {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    doc->SetpreserveWhiteSpace(true);
    FXmlDoc = doc;
  }
  return FXmlDoc;
}

String TXMLTree::GetXml() {
  if (!FXmlDoc) return String();
  String text = FXmlDoc->xmlUTF8();
  CorrectNamespaces(text, true);
  return text;
}

void TXMLTree::SetXml(const String& Value) { SetXmlDoc(ParseXml(Value)); }

IXMLDOMDocumentPtr TXMLTree::ParseXml(const String& Text) {
  if (Text.empty()) return nullptr;
  // the aid works on a copy; without it the parser reads the caller's text
  String aided;
  TNamespaceAidEdit edit;
  if (FXmlNamespaces) {
    aided = Text;
    CorrectNamespaceText(aided, PrefixList(), false, &edit);
  }
  const String& text = FXmlNamespaces ? aided : Text;
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(true);
  // the text is UTF-8 already: the parser reads it as it is, and reports
  // invalid UTF-8 at its place instead of it turning into U+FFFD
  if (doc->loadXMLUTF8(text)) return doc;
  IXMLDOMParseErrorPtr err = doc->parseError();
  int line = static_cast<int>(err->line()) - 1;
  int column = static_cast<int>(err->linepos()) - 1;
  if (!edit.Steps.empty()) {
    // the aid changed the text: report the place in the caller's text
    const std::size_t offset = MapAidOffset(edit, static_cast<std::size_t>(std::max<long long>(0, err->filepos())));
    LineAndColumnAt(Text, offset, line, column);
  }
  line = std::max(line, 0);
  column = std::max(column, 0);
  FErrorPos = TPoint{column, line};
  FErrorCode = static_cast<int>(err->errorCode());
  throw EXMLParseError(Format("Parse Error: %s(Line: %d, Pos: %d)", err->reason(), line + 1, column + 1),
                       err->errorCode(), line, column);
}

void TXMLTree::SetXmlDoc(const IXMLDOMDocumentPtr& Value) {
  if (!Value) {
    Clear();
    return;
  }
  const IXMLDOMDocumentPtr doc = Value;  // Value may be our own document
  const bool wasCleared = GetCleared();
  auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  TScopeGuard clearState([this, wasCleared] {
    if (!wasCleared) ExpandedStateClear();
  });
  if (!wasCleared) ExpandedStateSave();
  Clear();
  FXmlDoc = doc;
  if (FHideDocumentElement) AddChildren(nullptr, doc->documentElement());
  else AddChildren(nullptr, doc);
  if (!wasCleared) ExpandedStateRestore();
  else if (FAutoExpand == aeFullExpand) FullExpand();
}

// ---- the namespace aid ------------------------------------------------------

TStrings* TXMLTree::GetXmlNamespaces() {
  if (!FXmlNamespaces) FXmlNamespaces = std::make_unique<TStringList>();
  return FXmlNamespaces.get();
}

void TXMLTree::SetXmlNamespaces(const TStrings* Value) {
  if (!Value || Value->Count() == 0) {
    FXmlNamespaces.reset();
    return;
  }
  GetXmlNamespaces()->Assign(Value);
}

std::vector<String> TXMLTree::PrefixList() const {
  std::vector<String> out;
  if (FXmlNamespaces)
    for (int i = 0; i < FXmlNamespaces->Count(); ++i) out.push_back(FXmlNamespaces->Get(i));
  return out;
}

void TXMLTree::CorrectNamespaces(String& Text, bool RemoveOnly) {
  if (!FXmlNamespaces) return;
  CorrectNamespaceText(Text, PrefixList(), RemoveOnly);
}

// ---- settings ------------------------------------------------------------------

void TXMLTree::SetValueColumn(int Value) {
  if (Value < 0) FValueColumn = InvalidColumn;
  else if (Value != Header().MainColumn()) FValueColumn = Value;
}

void TXMLTree::SetAutoExpand(TAutoExpand Value) {
  if (Value == FAutoExpand) return;
  if (FAutoExpand == aeFullExpand && Value == aeDisabled) FullCollapse();
  else if (Value == aeFullExpand) FullExpand();
  FAutoExpand = Value;
}

bool TXMLTree::IsMainColumn(TColumnIndex Column) const {
  // without header columns the one implicit column is the name column
  return Column < 0 || Column == Header().MainColumn();
}

// ---- population ---------------------------------------------------------------

TNodeData* TXMLTree::GetData(PHoloNode Node) const {
  HoloAssert(Node != nullptr, "GetData: Node must not be nil.");
  return reinterpret_cast<TNodeData*>(reinterpret_cast<char*>(Node) + FInternalDataOffset);
}

int TXMLTree::GetDefaultNodeType(const IXMLDOMNodePtr& X) {
  HoloAssert(static_cast<bool>(X), "GetDefaultNodeType");
  if (X->nodeType() == NODE_ELEMENT) {
    IXMLDOMNodePtr parent = X->parentNode();
    return DefaultNodeType(X, parent && parent->nodeType() == NODE_DOCUMENT);
  }
  return DefaultNodeType(X, false);
}

int TXMLTree::DefaultNodeType(const IXMLDOMNodePtr& X, bool UnderDocument) {
  switch (X->nodeType()) {
    case NODE_ELEMENT:
      if (UnderDocument) return xnkTopLevel;
      return HasElementChild(X) ? xnkInnerElement : xnkLeafElement;
    case NODE_ATTRIBUTE: return xnkAttribute;
    case NODE_TEXT:
    case NODE_CDATA_SECTION: return xnkText;
    case NODE_PROCESSING_INSTRUCTION:
    case NODE_DOCUMENT: return xnkTopLevel;
    case NODE_COMMENT: return xnkComment;
    default: return xnkOther;
  }
}

// Counts earlier shown element siblings by name, letter for letter: a list
// sorted by name, searched by binary search.
// The names are the DOM's own (UTF-8), alive while their nodes are.
struct TXMLTree::TSiblingCounter {
  std::vector<std::pair<std::string_view, int>> Counts;
  // The count of earlier siblings of this name; registers one more.
  int Next(std::string_view Name) {
    auto it =
        std::lower_bound(Counts.begin(), Counts.end(), Name,
                         [](const std::pair<std::string_view, int>& e, std::string_view n) { return e.first < n; });
    if (it != Counts.end() && it->first == Name) return ++it->second;
    Counts.insert(it, {Name, 0});
    return 0;
  }
};

void TXMLTree::DoCheckNode(PHoloNode Node, IXMLDOMNodePtr& NewXmlNode, int& NewNodeType, bool& Add) {
  if (OnCheckNode) OnCheckNode(this, Node, NewXmlNode, NewNodeType, Add);
}

int TXMLTree::AddChildren(PHoloNode Node, const IXMLDOMNodePtr& X) {
  if (!X) return 0;
  switch (X->nodeType()) {
    case NODE_ATTRIBUTE:
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT: return 0;
    default: break;
  }
  FAddingChildren = true;
  auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  TScopeGuard adding([this] { FAddingChildren = false; });
  PHoloNode parent = Node ? Node : RootNode();
  String prefix;
  if (Node) {
    prefix = GetData(Node)->Path.View();
    prefix += '/';
  }
  const bool underDocument = X->nodeType() == NODE_DOCUMENT;
  int added = 0;
  if (IXMLDOMNamedNodeMapPtr attrs = X->attributes()) {
    const long n = attrs->length();
    for (long i = 0; i < n; ++i) AddChildNode(parent, prefix, attrs->item(i), true, false, nullptr, added);
  }
  IXMLDOMNodePtr first = X->firstChild();
  if (first) {
    IXMLDOMNodePtr next = first->nextSibling();
    if (!next) {
      AddChildNode(parent, prefix, std::move(first), false, underDocument, nullptr, added);
    } else {
      TSiblingCounter counter;
      for (IXMLDOMNodePtr c = std::move(first); c;) {
        AddChildNode(parent, prefix, std::move(c), false, underDocument, &counter, added);
        c = std::move(next);
        if (c) next = c->nextSibling();
      }
    }
  }
  return added;
}

void TXMLTree::AddChildNode(PHoloNode Parent, const String& Prefix, IXMLDOMNodePtr X, bool FromAttributes,
                            bool UnderDocument, TSiblingCounter* Counter, int& Added) {
  if (!FUseTextNodes && X->nodeType() == NODE_TEXT) return;
  bool add;
  int kind;
  const IXMLDOMNode* given = X.get();
  for (;;) {
    const DOMNodeType t = X->nodeType();
    add = t == NODE_ELEMENT || t == NODE_ATTRIBUTE || t == NODE_COMMENT;
    // the parent's kind is known for the node given; one the handler put in its place is looked up
    kind = X.get() == given ? DefaultNodeType(X, UnderDocument) : GetDefaultNodeType(X);
    // the aid's dummy declarations never show
    if (add && FXmlNamespaces && kind == xnkAttribute && X->prefix() == u"xmlns" && X->text() == u"dummy") add = false;
    DoCheckNode(Parent, X, kind, add);
    if (!add || !X) return;
    if (kind >= 0) break;
  }
  SetChildCount(Parent, Parent->ChildCount + 1);
  PHoloNode node = Parent->LastChild;
  TNodeData* d = GetData(node);
  d->XmlNode = std::move(X);
  d->NodeType = kind;
  const IXMLDOMNodePtr& x = d->XmlNode;
  thread_local String path;
  path = Prefix;
  if (FromAttributes) {
    path += '@';
    path += x->nodeNameUTF8();
  } else if (x->nodeType() == NODE_ELEMENT) {
    const std::string_view name = x->nodeNameUTF8();
    path += name;
    if (Counter) {
      if (const int n = Counter->Next(name); n > 0) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        path += '[';
        path.append(digits, end);
        path += ']';
      }
    }
  } else {
    path += '!';
  }
  d->Path.Set(FPaths, path);
  node->States.Include(nsDataToFree);
  ++Added;
}

void TXMLTree::DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) {
  TNodeData* d = GetData(Node);
  HoloAssert(static_cast<bool>(d->XmlNode), "DoInitNode");
  Node->States.Include(nsInitialized);
  if (!Parent && FAutoExpand != aeDisabled) InitStates.Include(istExpanded);
  if (AddChildren(Node, d->XmlNode) > 0) InitStates.Include(istHasChildren);
  TCustomHoloStringTree::DoInitNode(Parent, Node, InitStates);
}

void TXMLTree::DoFreeNode(PHoloNode Node) {
  TNodeData* d = GetData(Node);
  if (d->XmlNode) {
    d->XmlNode = nullptr;
    d->NodeType = 0;
  }
  d->Path.Reset(FPaths);
  TCustomHoloStringTree::DoFreeNode(Node);
}

// ---- display ------------------------------------------------------------------

void TXMLTree::DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) {
  WideString s;
  TNodeData* d = GetData(Node);
  if (const IXMLDOMNodePtr& x = d->XmlNode) {
    const int kind = d->NodeType;
    if (IsMainColumn(Column)) {
      if (kind == xnkComment) {
        s = TrimWide(x->text());
      } else {
        s = x->nodeName();
        const DOMNodeType t = x->nodeType();
        if ((t == NODE_ELEMENT || t == NODE_PROCESSING_INSTRUCTION || t == NODE_DOCUMENT) && !Expanded(Node)) {
          // a collapsed element reads like its start tag
          for (PHoloNode c = Node->FirstChild; c && GetData(c)->NodeType == xnkAttribute; c = c->NextSibling) {
            s += u' ';
            s += GetData(c)->XmlNode->xml();
          }
        }
      }
    } else if (Column == FValueColumn) {
      if ((kind != xnkComment && x->hasChildNodes()) || kind == xnkText) {
        if (kind == xnkText || kind == xnkAttribute || kind == xnkLeafElement || !HasElementChild(x)) {
          s = TrimWide(x->text());
        } else {
          // only the element's own direct texts
          for (IXMLDOMNodePtr c = x->firstChild(); c; c = c->nextSibling()) {
            if (c->nodeType() != NODE_TEXT && c->nodeType() != NODE_CDATA_SECTION) continue;
            const WideString t = TrimWide(c->text());
            if (t.empty()) continue;
            if (!s.empty()) s += u' ';
            s += t;
          }
        }
      }
    }
  }
  Text = std::move(s);
  TCustomHoloStringTree::DoGetText(Node, Column, TextType, Text);
}

WideString TXMLTree::DoGetNodeHint(PHoloNode Node, TColumnIndex Column) {
  WideString hint = UTF8ToWide(IsMainColumn(Column) ? GetData(Node)->Path.View() : std::string_view(Hint()));
  if (OnGetHint) OnGetHint(this, Node, Column, ttNormal, hint);
  return hint;
}

void TXMLTree::DoGetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index) {
  if (IsMainColumn(Column) && (Kind == ikNormal || Kind == ikSelected)) Index = GetData(Node)->NodeType;
  TCustomHoloStringTree::DoGetImageIndex(Node, Kind, Column, Ghosted, Index);
}

void TXMLTree::DoPaintText(PHoloNode Node, TCanvas& Canvas, TColumnIndex Column, THSTTextType TextType) {
  if (GetData(Node)->NodeType == xnkComment) Canvas.Font.SetStyle(Canvas.Font.Style() + TFontStyles{fsItalic});
  TCustomHoloStringTree::DoPaintText(Node, Canvas, Column, TextType);
}

void TXMLTree::DoCollapsed(PHoloNode Node) {
  InvalidateNode(Node);
  TCustomHoloStringTree::DoCollapsed(Node);
}

void TXMLTree::DoExpanded(PHoloNode Node) {
  InvalidateNode(Node);
  TCustomHoloStringTree::DoExpanded(Node);
}

}  // namespace holo
