/*
 * Carries out the reading, editing, copying and freeing of an XML tree held in memory. The editing
 * methods check their arguments first and then let TDOMImpl change the links and strings, which
 * live in the store of a document. Siblings form a chain whose first node points back to the last
 * one, and an element has one chain for attributes and another for children. A referenced node
 * adds one to its document's FKeep count, so holding a node also keeps its document alive. Moving
 * a node follows a fixed order: Detach, Adopt, then link it in.
 */
#include <atomic>
#include <new>

#include "contracts/dom/DOMImpl.h"

namespace holo {

namespace {

// Atomic because all documents share it. The counts inside a document, such as FKeep, are plain
// integers, so one document must not be used from several threads at once.
std::atomic<std::size_t> gLiveDocuments{0};

IXMLDOMNode* Raw(const IXMLDOMNodePtr& p) { return p.get(); }

// Joins the two parts into one message, for example "insertBefore: the new node is missing".
[[noreturn]] void Fail(const char* operation, const char* why) { throw EXMLDOMError(String(operation) + ": " + why); }

}  // namespace

// Nodes are placed in cells of fixed size, so adding a field to a node class stops the build here
// until the cell sizes are changed to match.
static_assert(sizeof(IXMLDOMNode) == TDOMStore::SmallNode, "texts and comments fill a small cell");
static_assert(sizeof(TDOMNamedNode) == TDOMStore::LargeNode, "named kinds fill a large cell");
static_assert(sizeof(IXMLDOMElement) == TDOMStore::LargeNode, "elements fill a large cell");
static_assert(sizeof(TNodeLink) == 4, "a link is 32 bits");
static_assert(sizeof(IXMLDOMDocument) <= TDOMRegion::CellSize, "a document fits a region cell");
static_assert(sizeof(IXMLDOMNodePtr) == sizeof(void*), "a reference is one pointer");

// ---------------------------------------------------------------- storage

TDOMStore* TDOMImpl::HomeStore(const IXMLDOMNode* n) noexcept {
  // A document sits in a region cell of its own and not in a store's cell, so its store comes from
  // FStore; for other nodes the store is found from the node itself.
  return n->FType == NODE_DOCUMENT ? static_cast<const IXMLDOMDocument*>(n)->FStore : TDOMStore::Of(n);
}

// Frees one node only. Its chains must already be empty and nothing may link to it any more. The
// store is looked up first because it cannot be found through the node once that is gone.
void TDOMImpl::DestroyNode(IXMLDOMNode* n) noexcept {
  TDOMStore* store = HomeStore(n);
  // With ValueInChildrenFlag set, the attribute's text belongs to its child nodes, so there is no
  // string here to free. Names come from Intern and are not freed with the node.
  if (HasValue(static_cast<DOMNodeType>(n->FType)) && !(n->FFlags & ValueInChildrenFlag)) store->FreeString(n->FValue);
  if (n->FFlags & ForeignOwnerFlag) store->ClearForeignOwner(n);
  if (n->FType == NODE_ELEMENT) static_cast<IXMLDOMElement*>(n)->~IXMLDOMElement();
  else n->~IXMLDOMNode();
  TDOMStore::FreeNode(n);
}

// Frees a detached tree without recursion, so depth cannot exhaust the stack. It unlinks the first
// attribute or child, steps down into it, and climbs back through FParent once a node has nothing
// left below it. For a root with child b holding text t, the order of freeing is t, b, root.
void TDOMImpl::FreeTree(IXMLDOMNode* root) noexcept {
  IXMLDOMNode* cur = root;
  for (;;) {
    IXMLDOMNode* child = nullptr;
    if (Attrs(cur)) {
      child = Attrs(cur);
      ChainRemove(AttrsRef(cur), child);
    } else if (FirstChild(cur)) {
      child = cur->FFirst;
      ChainRemove(cur->FFirst, child);
    }
    if (child) {
      // A child someone still refers to becomes the root of its own tree, with everything below it
      // intact. Its later Release finds no parent and frees it then.
      if (child->FRefs > 0) {
        child->FParent = nullptr;  // referenced: it lives on, on its own
        continue;
      }
      cur = child;
      continue;
    }
    // The parent must be read before DestroyNode takes the node. The root gives null here, which
    // ends the loop.
    IXMLDOMNode* up = cur == root ? nullptr : static_cast<IXMLDOMNode*>(cur->FParent);
    DestroyNode(cur);
    if (!up) break;
    cur = up;
  }
}

void TDOMImpl::DestroyDocument(IXMLDOMDocument* doc) noexcept {
  // Nothing of the document is referenced any more: free its whole tree.
  while (IXMLDOMNode* child = doc->FFirst) {
    ChainRemove(doc->FFirst, child);
    child->FParent = nullptr;
    FreeTree(child);
  }
  doc->~IXMLDOMDocument();
  TDOMRegion::GiveCell(doc);
}

IXMLDOMDocument::IXMLDOMDocument() {
  FType = NODE_DOCUMENT;
  // If Create throws, the destructor does not run, so the live count is raised only after it has
  // succeeded.
  FStore = TDOMStore::Create(this);
  ++gLiveDocuments;
}

IXMLDOMDocument::~IXMLDOMDocument() {
  if (FParseError) FParseError->Release();
  // Adopt leaves a moved node in the store it was made in, so this store may still hold nodes that
  // now belong to other documents when its own document goes.
  FStore->Abandon();
  --gLiveDocuments;
}

IXMLDOMDocument* TDOMImpl::NewDocument() {
  // in the DOM's range: its children link up to it
  void* cell = TDOMRegion::TakeCell();
  // Placement new does not give the cell back when the constructor throws, so that is done by
  // hand.
  try {
    return new (cell) IXMLDOMDocument();
  } catch (...) {
    TDOMRegion::GiveCell(cell);
    throw;
  }
}

IXMLDOMDocumentPtr CoDOMDocument::Create() { return IXMLDOMDocumentPtr(TDOMImpl::NewDocument()); }

// Documents are not kept in store cells, so they are added from their own counter.
std::size_t IXMLDOMNode::LiveNodeCount() noexcept { return TDOMStore::LiveNodes() + gLiveDocuments.load(); }

// ---------------------------------------------------------------- counting

void IXMLDOMNode::AddRef() noexcept {
  // A node counts once in its document's FKeep however many references it has, so only the step
  // from 0 to 1 calls Keep. A document calls Keep for each reference. Two references to one text
  // and one to the document make FKeep 2.
  if (FRefs++ == 0 || FType == NODE_DOCUMENT) TDOMImpl::Keep(TDOMImpl::Owner(this));
}

void IXMLDOMNode::Release() noexcept {
  --FRefs;
  if (FType == NODE_DOCUMENT) {
    TDOMImpl::Unkeep(static_cast<IXMLDOMDocument*>(this));
    return;
  }
  if (FRefs > 0) return;                         // the common case: no owner lookup
  IXMLDOMDocument* doc = TDOMImpl::Owner(this);  // before a free takes the node
  // A node that still has a parent belongs to the tree and stays there without references; only a
  // detached one is freed. Unkeep comes last because it may destroy the document, whose store is
  // needed until then.
  if (!FParent) TDOMImpl::FreeTree(this);
  TDOMImpl::Unkeep(doc);
}

// ---------------------------------------------------------------- chains

void TDOMImpl::ChainInsertBefore(TNodeLink& head, IXMLDOMNode* n, IXMLDOMNode* ref) noexcept {
  // The first node's FPrev holds the last node, and the last node's FNext is null. This makes
  // appending and finding the last child quick, but FPrev of the first node must not be taken for
  // a previous sibling.
  if (!ref) return ChainAppend(head, n);
  n->FNext = ref;
  n->FPrev = ref->FPrev;
  // When n becomes the first node, it has already taken the pointer to the last node from ref. No
  // node's FNext leads to the old first node, so only the head changes.
  if (ref == head) {
    head = n;
  } else {
    ref->FPrev->FNext = n;
  }
  ref->FPrev = n;
}

void TDOMImpl::ChainRemove(TNodeLink& head, IXMLDOMNode* n) noexcept {
  if (n == head) {
    head = n->FNext;
    // The new first node takes over the pointer to the last one. If just one node is left, it ends
    // up pointing to itself. In the other branch, removing C from A, B, C sets A's FPrev to B.
    if (head) head->FPrev = n->FPrev;
  } else {
    n->FPrev->FNext = n->FNext;
    if (n->FNext) n->FNext->FPrev = n->FPrev;
    else head->FPrev = n->FPrev;
  }
  n->FNext = nullptr;
  n->FPrev = nullptr;
}

TNodeLink& TDOMImpl::ChainOf(IXMLDOMNode* parent, const IXMLDOMNode* child) noexcept {
  // An attribute also has its element as FParent but hangs in the attribute chain, so unlinking it
  // from the child chain would damage both.
  return child->FType == NODE_ATTRIBUTE && parent->FType == NODE_ELEMENT ? AttrsRef(parent) : parent->FFirst;
}

// Visits a tree in document order: the node, its attributes, then its children. For an element a
// with attribute x and child b, the order is a, x, b. It does not go past root, and returns null
// at the end.
IXMLDOMNode* TDOMImpl::Next(const IXMLDOMNode* n, const IXMLDOMNode* root) noexcept {
  if (IXMLDOMNode* a = Attrs(n)) return a;
  if (IXMLDOMNode* c = FirstChild(n)) return c;
  while (n != root) {
    if (n->FNext) return n->FNext;
    IXMLDOMNode* p = n->FParent;
    if (!p) return nullptr;
    // After the last attribute the walk goes on to the element's children, which were passed over
    // when it stepped into the attributes.
    if (n->FType == NODE_ATTRIBUTE && p->FType == NODE_ELEMENT && p->FFirst) return p->FFirst;
    n = p;
  }
  return nullptr;
}

// ---------------------------------------------------------------- strings

bool TDOMImpl::HasValue(DOMNodeType t) noexcept {
  // A document type counts here so that its string is copied and freed like the others, although
  // nodeValue and SetnodeValue treat it as having no value.
  return t == NODE_ATTRIBUTE || t == NODE_TEXT || t == NODE_CDATA_SECTION || t == NODE_COMMENT ||
         t == NODE_PROCESSING_INSTRUCTION || t == NODE_DOCUMENT_TYPE;
}

std::string_view TDOMImpl::NodeNameUTF8(const IXMLDOMNode* n) noexcept {
  switch (n->FType) {
    case NODE_TEXT: return "#text";
    case NODE_CDATA_SECTION: return "#cdata-section";
    case NODE_COMMENT: return "#comment";
    case NODE_DOCUMENT: return "#document";
    case NODE_DOCUMENT_FRAGMENT: return "#document-fragment";
    default: return Name(n);
  }
}

void TDOMImpl::SetValue(IXMLDOMNode* n, std::string_view text) {
  TDOMStore* store = HomeStore(n);
  // The new string is made before the old one is freed, so the node keeps its old value if this
  // throws, and text may be a view of that old value.
  const TDOMString* s = store->MakeString(text);
  store->FreeString(n->FValue);
  n->FValue = s;
}

// For an element or document, joins the text below it and leaves out comments and processing
// instructions: x, then b holding y, then z gives "xyz". A text, comment or similar node gives its
// own value.
void TDOMImpl::AppendText(const IXMLDOMNode* n, std::string& out) {
  switch (n->FType) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT:
    case NODE_DOCUMENT_FRAGMENT: break;
    case NODE_ATTRIBUTE:
      if (!(n->FFlags & ValueInChildrenFlag)) {
        out += Value(n);
        return;
      }
      break;
    default: out += Value(n); return;
  }
  // texts and CDATA sections below, in document order, without recursion
  const IXMLDOMNode* cur = n->FFirst;
  while (cur) {
    if (cur->FType == NODE_TEXT || cur->FType == NODE_CDATA_SECTION) out += Value(cur);
    if (cur->FType == NODE_ELEMENT && cur->FFirst) {
      cur = cur->FFirst;
      continue;
    }
    // Climbs until a node with a next sibling turns up. Reaching n ends the walk, so siblings of n
    // itself are not read.
    while (cur && !cur->FNext) {
      cur = cur->FParent;
      if (cur == n) cur = nullptr;
    }
    if (cur) cur = cur->FNext;
  }
}

std::string TDOMImpl::TextUTF8(const IXMLDOMNode* n) {
  std::string s;
  AppendText(n, s);
  return s;
}

std::string_view TDOMImpl::Prefix(std::string_view qname) noexcept {
  // For "p:item" this gives "p"; a name without a colon gives an empty prefix.
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// ---------------------------------------------------------------- attributes

void TDOMImpl::MaterializeValue(IXMLDOMNode* attr) {
  // An attribute holds its value as one string until someone asks for its children. This turns the
  // string into a text child, once; the flag then says which form is in use. An attribute with no
  // string gets the flag but no child.
  if (attr->FFlags & ValueInChildrenFlag) return;
  if (attr->FValue) {
    IXMLDOMNode* t = NewNode(Owner(attr), NODE_TEXT);
    const TDOMString* v = attr->FValue;
    // The new text comes from the owner's store, but an adopted attribute may still sit in another
    // one. A string can only be handed over within one store; otherwise it is copied and the
    // original freed where it was made.
    if (HomeStore(t) == HomeStore(attr)) {
      t->FValue = v;  // the text takes the string over
    } else {
      t->FValue = HomeStore(t)->MakeString(v->view());
      HomeStore(attr)->FreeString(v);
    }
    // Without this, the same string would belong to both the attribute and its text child.
    attr->FValue = nullptr;
    t->FParent = attr;
    ChainAppend(attr->FFirst, t);
  }
  attr->FFlags |= ValueInChildrenFlag;
}

IXMLDOMNode* TDOMImpl::FindAttribute(const IXMLDOMNode* element, std::string_view name) noexcept {
  if (element->FType != NODE_ELEMENT) return nullptr;
  for (IXMLDOMNode* a = Attrs(element); a; a = a->FNext)
    if (Name(a) == name) return a;
  return nullptr;
}

// Does not look for an attribute of the same name, so the caller must call FindAttribute first, as
// setAttribute does, or the element ends up with duplicates.
IXMLDOMNode* TDOMImpl::NewAttribute(IXMLDOMNode* element, std::string_view name, std::string_view value) {
  IXMLDOMNode* a = NewNode(Owner(element), NODE_ATTRIBUTE);
  NameRef(a) = HomeStore(a)->Intern(name);
  SetValue(a, value);
  a->FParent = element;
  ChainAppend(AttrsRef(element), a);
  Touch(element);
  return a;
}

// ---------------------------------------------------------------- tree changes

void TDOMImpl::Detach(IXMLDOMNode* n) noexcept {
  IXMLDOMNode* p = n->FParent;
  if (!p) return;
  ChainRemove(ChainOf(p, n), n);
  n->FParent = nullptr;
  Touch(p);
}

void TDOMImpl::RemoveAllChildren(IXMLDOMNode* parent) noexcept {
  while (IXMLDOMNode* c = parent->FFirst) {
    ChainRemove(parent->FFirst, c);
    c->FParent = nullptr;
    // A referenced child lives on as the root of its own tree and is freed by its last Release.
    if (c->FRefs == 0) FreeTree(c);
  }
  Touch(parent);
}

// Changes the owner of a whole subtree, attributes included. The nodes stay in the cells they were
// made in; only the owner record and the reference counts move. The tree must be detached first,
// since its old parent would still belong to the other document.
void TDOMImpl::Adopt(IXMLDOMNode* root, IXMLDOMDocument* to) noexcept {
  IXMLDOMDocument* from = Owner(root);
  if (from == to) return;
  std::uint32_t moved = 0;
  for (IXMLDOMNode* n = root; n; n = Next(n, root)) {
    if (n->FRefs > 0) ++moved;
    TDOMStore* store = TDOMStore::Of(n);
    // A node coming back to the document whose store it sits in needs no foreign owner record any
    // more.
    if (store->Document() == to) {
      if (n->FFlags & ForeignOwnerFlag) store->ClearForeignOwner(n);
      n->FFlags &= ~ForeignOwnerFlag;
    } else {
      store->SetForeignOwner(n, to);
      n->FFlags |= ForeignOwnerFlag;
    }
  }
  // Each referenced node counts once in its document's FKeep, so that share moves along: with two
  // referenced nodes, the new document gains 2 and the old one loses 2.
  to->FKeep += moved;
  // the old document may go now; nothing of it is touched after this
  for (std::uint32_t i = 0; i < moved; ++i) Unkeep(from);
}

// The copy comes back with no parent and no references, so the caller must link it in or take a
// reference. An element's attributes are copied even when deep is false.
IXMLDOMNode* TDOMImpl::Clone(const IXMLDOMNode* n, IXMLDOMDocument* doc, bool deep) {
  TDOMStore* to = doc->FStore;
  auto copyOne = [&](const IXMLDOMNode* src) {
    IXMLDOMNode* c = NewNode(doc, static_cast<DOMNodeType>(src->FType));
    const bool sameStore = HomeStore(src) == to;
    if (const TDOMString* name = NameOf(src)) NameRef(c) = sameStore ? name : to->Intern(name->view());
    if (src->FType == NODE_ATTRIBUTE && (src->FFlags & ValueInChildrenFlag)) {
      // An attribute whose value is spread over text children is copied as one plain string.
      c->FValue = to->MakeString(TextUTF8(src));
    } else if (HasValue(static_cast<DOMNodeType>(src->FType)) && src->FValue) {
      // Strings outside the heap can be shared by nodes of one store. A heap string is copied,
      // because each node hands its own value to FreeString when it is destroyed.
      c->FValue = sameStore && !src->FValue->heap ? src->FValue : to->MakeString(Value(src));
    }
    if (src->FType == NODE_ELEMENT) {
      for (const IXMLDOMNode* a = Attrs(src); a; a = a->FNext) {
        IXMLDOMNode* ca = NewNode(doc, NODE_ATTRIBUTE);
        NameRef(ca) = HomeStore(a) == to ? NameOf(a) : to->Intern(Name(a));
        if (a->FFlags & ValueInChildrenFlag) ca->FValue = to->MakeString(TextUTF8(a));
        else ca->FValue = HomeStore(a) == to && a->FValue && !a->FValue->heap ? a->FValue : to->MakeString(Value(a));
        ca->FParent = c;
        ChainAppend(AttrsRef(c), ca);
      }
    }
    return c;
  };
  IXMLDOMNode* root = copyOne(n);
  if (!deep || n->FType == NODE_ATTRIBUTE) return root;
  struct Item {
    const IXMLDOMNode* src;
    IXMLDOMNode* dstParent;
  };
  std::vector<Item> work;
  auto pushChildren = [&](const IXMLDOMNode* src, IXMLDOMNode* dst) {
    if (!FirstChild(src)) return;
    // Starts at the last child, which the first one's FPrev gives, so that the stack hands the
    // children out first to last. Children A, B, C are pushed as C, B, A, and all of A's subtree
    // is copied before B.
    for (const IXMLDOMNode* c = src->FFirst->FPrev;; c = c->FPrev) {  // last to first
      work.push_back({c, dst});
      if (c == src->FFirst) break;
    }
  };
  try {
    pushChildren(n, root);
    while (!work.empty()) {
      Item it = work.back();
      work.pop_back();
      IXMLDOMNode* c = copyOne(it.src);
      c->FParent = it.dstParent;
      ChainAppend(it.dstParent->FFirst, c);
      pushChildren(it.src, c);
    }
  } catch (...) {
    // Copies are linked to their parents as they are made, so freeing the root also frees what was
    // copied so far.
    FreeTree(root);
    throw;
  }
  return root;
}

// ---------------------------------------------------------------- IXMLDOMNode

WideString IXMLDOMNode::nodeName() const { return UTF8ToWide(TDOMImpl::NodeNameUTF8(this)); }

std::string_view IXMLDOMNode::nodeNameUTF8() const noexcept { return TDOMImpl::NodeNameUTF8(this); }

WideString IXMLDOMNode::nodeValue() const {
  if (!TDOMImpl::HasValue(nodeType()) || nodeType() == NODE_DOCUMENT_TYPE) return {};
  return UTF8ToWide(TDOMImpl::TextUTF8(this));
}

void IXMLDOMNode::SetnodeValue(std::u16string_view value) {
  if (!TDOMImpl::HasValue(nodeType()) || nodeType() == NODE_DOCUMENT_TYPE)
    Fail("nodeValue", "this kind of node has no value");
  Settext(value);
}

WideString IXMLDOMNode::text() const { return UTF8ToWide(TDOMImpl::TextUTF8(this)); }

void IXMLDOMNode::Settext(std::u16string_view value) {
  const String utf8 = WideToUTF8(value);
  switch (FType) {
    case NODE_ELEMENT: {
      // The new text is made before the old children go, so running out of memory leaves the
      // element as it was. An empty value leaves it with no child at all.
      IXMLDOMNode* t = TDOMImpl::NewNode(TDOMImpl::Owner(this), NODE_TEXT);
      try {
        TDOMImpl::SetValue(t, utf8);
      } catch (...) {
        TDOMImpl::DestroyNode(t);
        throw;
      }
      TDOMImpl::RemoveAllChildren(this);
      if (utf8.empty()) {
        TDOMImpl::DestroyNode(t);
      } else {
        t->FParent = this;
        TDOMImpl::ChainAppend(FFirst, t);
      }
      return;
    }
    case NODE_ATTRIBUTE:
      // Goes back from text children to the plain string form. The flag must be cleared, or the
      // new string would be neither read nor freed.
      if (FFlags & TDOMImpl::ValueInChildrenFlag) {
        TDOMImpl::RemoveAllChildren(this);
        FFirst = nullptr;
        FFlags &= ~TDOMImpl::ValueInChildrenFlag;
      }
      TDOMImpl::SetValue(this, utf8);
      TDOMImpl::Touch(this);
      return;
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION: TDOMImpl::SetValue(this, utf8); return;
    default: Fail("text", "the text of this kind of node cannot be set");
  }
}

WideString IXMLDOMNode::xml() const { return UTF8ToWide(xmlUTF8()); }

String IXMLDOMNode::xmlUTF8() const {
  String out;
  TDOMImpl::Serialize(this, out);
  return out;
}

WideString IXMLDOMNode::prefix() const {
  if (FType != NODE_ELEMENT && FType != NODE_ATTRIBUTE) return {};
  return UTF8ToWide(TDOMImpl::Prefix(TDOMImpl::Name(this)));
}

WideString IXMLDOMNode::baseName() const {
  std::string_view name = TDOMImpl::NodeNameUTF8(this);
  if (FType == NODE_ELEMENT || FType == NODE_ATTRIBUTE) {
    std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  }
  return UTF8ToWide(name);
}

WideString IXMLDOMNode::namespaceURI() const {
  if (FType != NODE_ELEMENT && FType != NODE_ATTRIBUTE) return {};
  std::string_view name = TDOMImpl::Name(this);
  std::string_view prefix = TDOMImpl::Prefix(name);
  if (FType == NODE_ATTRIBUTE && prefix.empty()) {
    if (name == "xmlns") return u"http://www.w3.org/2000/xmlns/";
    return {};  // unprefixed attributes are in no namespace
  }
  if (prefix == "xmlns") return u"http://www.w3.org/2000/xmlns/";
  if (prefix == "xml") return u"http://www.w3.org/XML/1998/namespace";
  // An element "p:item" looks for an attribute "xmlns:p", and one without a prefix for "xmlns".
  // The nearest declaration going up wins, even an empty one, so xmlns="" takes the element out of
  // an outer default namespace.
  const String wanted = prefix.empty() ? String("xmlns") : "xmlns:" + String(prefix);
  for (const IXMLDOMNode* e = FType == NODE_ATTRIBUTE ? FParent : this; e; e = e->FParent) {
    if (const IXMLDOMNode* a = TDOMImpl::FindAttribute(e, wanted)) return a->text();
  }
  return {};
}

IXMLDOMNodePtr IXMLDOMNode::parentNode() const { return FType == NODE_ATTRIBUTE ? nullptr : IXMLDOMNodePtr(FParent); }

IXMLDOMNodePtr IXMLDOMNode::firstChild() const {
  // Changes only how the value is stored, not what it reads as, hence the cast in a const method.
  if (FType == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  return IXMLDOMNodePtr(TDOMImpl::FirstChild(this));
}

IXMLDOMNodePtr IXMLDOMNode::lastChild() const {
  if (FType == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  IXMLDOMNode* first = TDOMImpl::FirstChild(this);
  return IXMLDOMNodePtr(first ? static_cast<IXMLDOMNode*>(first->FPrev) : nullptr);
}

IXMLDOMNodePtr IXMLDOMNode::previousSibling() const {
  if (!FParent || FType == NODE_ATTRIBUTE) return nullptr;
  // The first child's FPrev is the last child, so it has to be ruled out here.
  return IXMLDOMNodePtr(FParent->FFirst == this ? nullptr : static_cast<IXMLDOMNode*>(FPrev));
}

IXMLDOMNodePtr IXMLDOMNode::nextSibling() const {
  if (!FParent || FType == NODE_ATTRIBUTE) return nullptr;
  return IXMLDOMNodePtr(FNext);
}

IXMLDOMDocumentPtr IXMLDOMNode::ownerDocument() const {
  return FType == NODE_DOCUMENT ? nullptr : IXMLDOMDocumentPtr(TDOMImpl::Owner(this));
}

IXMLDOMNodeListPtr IXMLDOMNode::childNodes() const {
  if (FType == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  return IXMLDOMNodeListPtr(TDOMImpl::NewLiveList(this));
}

IXMLDOMNamedNodeMapPtr IXMLDOMNode::attributes() const {
  if (FType != NODE_ELEMENT) return nullptr;
  return IXMLDOMNamedNodeMapPtr(TDOMImpl::NewAttributeMap(this));
}

bool IXMLDOMNode::hasChildNodes() const noexcept {
  // Answers without building the text child: it would exist exactly when there is a value string.
  if (FType == NODE_ATTRIBUTE && !(FFlags & TDOMImpl::ValueInChildrenFlag)) return FValue != nullptr;
  return TDOMImpl::FirstChild(this) != nullptr;
}

// Whether child may become a child of parent; ignore is a child about to leave.
void TDOMImpl::CheckInsert(const IXMLDOMNode* parent, const IXMLDOMNode* child, const IXMLDOMNode* ignore,
                           const char* op) {
  if (!child) Fail(op, "the new node is missing");
  const std::uint8_t pt = parent->FType;
  const std::uint8_t ct = child->FType;
  if (ct == NODE_DOCUMENT || ct == NODE_ATTRIBUTE) Fail(op, "documents and attributes cannot be inserted as children");
  switch (pt) {
    case NODE_ELEMENT: break;
    case NODE_ATTRIBUTE:
      if (ct != NODE_TEXT) Fail(op, "an attribute holds only text");
      break;
    case NODE_DOCUMENT:
      if (ct != NODE_ELEMENT && ct != NODE_COMMENT && ct != NODE_PROCESSING_INSTRUCTION && ct != NODE_DOCUMENT_TYPE)
        Fail(op, "this kind of node cannot be a child of the document");
      if (ct == NODE_ELEMENT) {
        // The element being replaced does not count, nor does child itself, so the root element
        // can be moved among the document's comments.
        for (const IXMLDOMNode* c = parent->FFirst; c; c = c->FNext)
          if (c->FType == NODE_ELEMENT && c != ignore && c != child)
            Fail(op, "the document already has a document element");
      }
      break;
    default: Fail(op, "this node cannot have children");
  }
  // only a node with children can be an ancestor of the parent
  if (child == parent) Fail(op, "a node cannot be inserted below itself");
  // A node with nothing below it cannot be above the parent, so the walk up is skipped for plain
  // texts and empty elements.
  if (FirstChild(child) || Attrs(child))
    for (const IXMLDOMNode* p = parent; p; p = p->FParent)
      if (p == child) Fail(op, "a node cannot be inserted below itself");
}

IXMLDOMNodePtr IXMLDOMNode::insertBefore(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& refChild) {
  if (FType == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(this);
  TDOMImpl::CheckInsert(this, Raw(newChild), nullptr, "insertBefore");
  IXMLDOMNode* n = Raw(newChild);
  IXMLDOMNode* ref = Raw(refChild);
  if (ref && (ref->FParent != this || ref->FType == NODE_ATTRIBUTE))
    Fail("insertBefore", "the reference node is not a child of this node");
  // Placing a node before itself changes nothing, and Detach would leave the reference node
  // outside the chain. All checks come before the first change, so a refused insert leaves the
  // tree as it was.
  if (n == ref) return newChild;
  TDOMImpl::Detach(n);
  TDOMImpl::Adopt(n, TDOMImpl::Owner(this));
  n->FParent = this;
  TDOMImpl::ChainInsertBefore(FFirst, n, ref);
  TDOMImpl::Touch(this);
  return newChild;
}

IXMLDOMNodePtr IXMLDOMNode::appendChild(const IXMLDOMNodePtr& newChild) { return insertBefore(newChild, nullptr); }

IXMLDOMNodePtr IXMLDOMNode::removeChild(const IXMLDOMNodePtr& child) {
  IXMLDOMNode* c = Raw(child);
  if (!c || c->FParent != this || c->FType == NODE_ATTRIBUTE)
    Fail("removeChild", "the node is not a child of this node");
  TDOMImpl::Detach(c);
  return child;
}

IXMLDOMNodePtr IXMLDOMNode::replaceChild(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& oldChild) {
  IXMLDOMNode* o = Raw(oldChild);
  if (!o || o->FParent != this || o->FType == NODE_ATTRIBUTE)
    Fail("replaceChild", "the node to replace is not a child of this node");
  TDOMImpl::CheckInsert(this, Raw(newChild), o, "replaceChild");
  IXMLDOMNode* n = Raw(newChild);
  if (n == o) return oldChild;
  TDOMImpl::Detach(n);
  TDOMImpl::Adopt(n, TDOMImpl::Owner(this));
  n->FParent = this;
  // The new node goes in front of the old one, which then leaves, so the position is kept:
  // replacing B by N in A, B, C gives A, N, B, C and then A, N, C.
  TDOMImpl::ChainInsertBefore(FFirst, n, o);
  TDOMImpl::Detach(o);
  TDOMImpl::Touch(this);
  return oldChild;
}

IXMLDOMNodePtr IXMLDOMNode::cloneNode(bool deep) const {
  if (FType == NODE_DOCUMENT) {
    IXMLDOMDocumentPtr copy(TDOMImpl::NewDocument());
    copy->FPreserveWhiteSpace = static_cast<const IXMLDOMDocument*>(this)->FPreserveWhiteSpace;
    if (deep) {
      for (const IXMLDOMNode* c = FFirst; c; c = c->FNext) {
        IXMLDOMNode* cc = TDOMImpl::Clone(c, copy.get(), true);
        cc->FParent = copy.get();
        TDOMImpl::ChainAppend(copy->FFirst, cc);
      }
    }
    return copy;
  }
  return IXMLDOMNodePtr(TDOMImpl::Clone(this, TDOMImpl::Owner(this), deep));
}

IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(std::u16string_view expression) const {
  std::vector<IXMLDOMNode*> found;
  TDOMImpl::Select(this, expression, false, found);
  // The references keep the nodes found alive even if the tree is changed while the list is in
  // use.
  std::vector<IXMLDOMNodePtr> refs(found.begin(), found.end());
  return IXMLDOMNodeListPtr(TDOMImpl::NewFixedList(std::move(refs)));
}

IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(std::u16string_view expression) const {
  std::vector<IXMLDOMNode*> found;
  TDOMImpl::Select(this, expression, true, found);
  return found.empty() ? nullptr : IXMLDOMNodePtr(found.front());
}

IXMLDOMElement* IXMLDOMNode::AsElement() noexcept {
  return FType == NODE_ELEMENT ? static_cast<IXMLDOMElement*>(this) : nullptr;
}

IXMLDOMDocument* IXMLDOMNode::AsDocument() noexcept {
  return FType == NODE_DOCUMENT ? static_cast<IXMLDOMDocument*>(this) : nullptr;
}

// ---------------------------------------------------------------- IXMLDOMElement

WideString IXMLDOMElement::getAttribute(std::u16string_view name) const {
  const IXMLDOMNode* a = TDOMImpl::FindAttribute(this, WideToUTF8(name));
  return a ? a->text() : WideString();
}

bool IXMLDOMElement::hasAttribute(std::u16string_view name) const {
  return TDOMImpl::FindAttribute(this, WideToUTF8(name)) != nullptr;
}

void IXMLDOMElement::setAttribute(std::u16string_view name, std::u16string_view value) {
  const String n = WideToUTF8(name);
  if (IXMLDOMNode* a = TDOMImpl::FindAttribute(this, n)) {
    a->Settext(value);
    return;
  }
  TDOMImpl::CheckName(n, "setAttribute");
  TDOMImpl::NewAttribute(this, n, WideToUTF8(value));
}

void IXMLDOMElement::removeAttribute(std::u16string_view name) {
  if (IXMLDOMNode* a = TDOMImpl::FindAttribute(this, WideToUTF8(name))) {
    IXMLDOMNodePtr hold(a);  // freed when the last reference goes
    TDOMImpl::Detach(a);
  }
}

IXMLDOMNodePtr IXMLDOMElement::getAttributeNode(std::u16string_view name) const {
  return IXMLDOMNodePtr(TDOMImpl::FindAttribute(this, WideToUTF8(name)));
}

IXMLDOMNodePtr IXMLDOMElement::setAttributeNode(const IXMLDOMNodePtr& attribute) {
  IXMLDOMNode* a = Raw(attribute);
  if (!a || a->nodeType() != NODE_ATTRIBUTE) Fail("setAttributeNode", "the node is not an attribute");
  if (a->FParent == this) return nullptr;
  if (a->FParent) Fail("setAttributeNode", "the attribute belongs to another element");
  // Holding the old attribute keeps it alive after Detach so that it can be returned. The new one
  // takes its place in the chain, or goes to the end when there was none.
  IXMLDOMNodePtr old(TDOMImpl::FindAttribute(this, TDOMImpl::Name(a)));
  TDOMImpl::Adopt(a, TDOMImpl::Owner(this));
  a->FParent = this;
  TDOMImpl::ChainInsertBefore(TDOMImpl::AttrsRef(this), a, old.get());
  if (old) TDOMImpl::Detach(old.get());
  TDOMImpl::Touch(this);
  return old;
}

// ---------------------------------------------------------------- IXMLDOMDocument

IXMLDOMElementPtr IXMLDOMDocument::documentElement() const {
  for (IXMLDOMNode* c = FFirst; c; c = c->FNext)
    if (c->FType == NODE_ELEMENT) return IXMLDOMElementPtr(static_cast<IXMLDOMElement*>(c));
  return nullptr;
}

void IXMLDOMDocument::SetdocumentElement(const IXMLDOMElementPtr& element) {
  // A null element is refused by CheckInsert on either path, so the current root element stays.
  if (IXMLDOMElementPtr old = documentElement()) replaceChild(element, old);
  else appendChild(element);
}

IXMLDOMElementPtr IXMLDOMDocument::createElement(std::u16string_view tagName) {
  const String name = WideToUTF8(tagName);
  TDOMImpl::CheckName(name, "createElement");
  IXMLDOMNode* n = TDOMImpl::NewNode(this, NODE_ELEMENT);
  // The reference is taken before Intern, which may throw; the node is then freed on the way out.
  IXMLDOMElementPtr result(static_cast<IXMLDOMElement*>(n));
  TDOMImpl::NameRef(n) = FStore->Intern(name);
  return result;
}

namespace {

IXMLDOMNodePtr NewLeaf(IXMLDOMDocument* doc, DOMNodeType type, std::u16string_view data) {
  IXMLDOMNodePtr result(TDOMImpl::NewNode(doc, type));
  TDOMImpl::SetValue(result.get(), WideToUTF8(data));
  return result;
}

}  // namespace

IXMLDOMNodePtr IXMLDOMDocument::createTextNode(std::u16string_view data) { return NewLeaf(this, NODE_TEXT, data); }
IXMLDOMNodePtr IXMLDOMDocument::createComment(std::u16string_view data) { return NewLeaf(this, NODE_COMMENT, data); }
IXMLDOMNodePtr IXMLDOMDocument::createCDATASection(std::u16string_view data) {
  return NewLeaf(this, NODE_CDATA_SECTION, data);
}

IXMLDOMNodePtr IXMLDOMDocument::createProcessingInstruction(std::u16string_view target, std::u16string_view data) {
  const String name = WideToUTF8(target);
  TDOMImpl::CheckName(name, "createProcessingInstruction");
  IXMLDOMNodePtr result = NewLeaf(this, NODE_PROCESSING_INSTRUCTION, data);
  TDOMImpl::NameRef(result.get()) = FStore->Intern(name);
  return result;
}

IXMLDOMNodePtr IXMLDOMDocument::createAttribute(std::u16string_view name) {
  const String n = WideToUTF8(name);
  TDOMImpl::CheckName(n, "createAttribute");
  IXMLDOMNodePtr result(TDOMImpl::NewNode(this, NODE_ATTRIBUTE));
  TDOMImpl::NameRef(result.get()) = FStore->Intern(n);
  return result;
}

IXMLDOMParseErrorPtr IXMLDOMDocument::parseError() const {
  return IXMLDOMParseErrorPtr(TDOMImpl::ParseErrorOf(const_cast<IXMLDOMDocument*>(this)));
}

std::size_t IXMLDOMDocument::MemoryUsage() const noexcept { return FStore->BytesInUse(); }

}  // namespace holo
