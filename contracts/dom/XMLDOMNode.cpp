#include <atomic>
#include <new>

#include "contracts/dom/DOMImpl.h"

namespace holo {

namespace {

std::atomic<std::size_t> gLiveDocuments{0};

IXMLDOMNode* Raw(const IXMLDOMNodePtr& p) { return p.get(); }

[[noreturn]] void Fail(const char* operation, const char* why) {
  throw EXMLDOMError(String(operation) + ": " + why);
}

}  // namespace

static_assert(sizeof(IXMLDOMNode) == TDOMStore::kSmallNode, "leaves and attributes fill a small cell");
static_assert(sizeof(IXMLDOMElement) == TDOMStore::kLargeNode, "elements fill a large cell");
static_assert(sizeof(IXMLDOMNodePtr) == sizeof(void*), "a reference is one pointer");

// ---------------------------------------------------------------- storage

TDOMStore* TDOMImpl::HomeStore(const IXMLDOMNode* n) noexcept {
  return n->type_ == NODE_DOCUMENT ? static_cast<const IXMLDOMDocument*>(n)->store_
                                   : TDOMStore::Of(n);
}

void TDOMImpl::DestroyNode(IXMLDOMNode* n) noexcept {
  TDOMStore* store = HomeStore(n);
  if (HasValue(static_cast<DOMNodeType>(n->type_)) && !(n->flags_ & kValueInChildren)) store->FreeString(n->value_);
  if (n->flags_ & kForeignOwner) store->ClearForeignOwner(n);
  if (n->type_ == NODE_ELEMENT) static_cast<IXMLDOMElement*>(n)->~IXMLDOMElement();
  else n->~IXMLDOMNode();
  TDOMStore::FreeNode(n);
}

void TDOMImpl::FreeTree(IXMLDOMNode* root) noexcept {
  IXMLDOMNode* cur = root;
  for (;;) {
    IXMLDOMNode* child = nullptr;
    if (Attrs(cur)) {
      child = Attrs(cur);
      ChainRemove(AttrsRef(cur), child);
    } else if (FirstChild(cur)) {
      child = cur->first_;
      ChainRemove(cur->first_, child);
    }
    if (child) {
      if (child->refs_ > 0) {
        child->parent_ = nullptr;  // referenced: it lives on, on its own
        continue;
      }
      cur = child;
      continue;
    }
    IXMLDOMNode* up = cur == root ? nullptr : cur->parent_;
    DestroyNode(cur);
    if (!up) break;
    cur = up;
  }
}

void TDOMImpl::DestroyDocument(IXMLDOMDocument* doc) noexcept {
  // Nothing of the document is referenced any more: free its whole tree.
  while (IXMLDOMNode* child = doc->first_) {
    ChainRemove(doc->first_, child);
    child->parent_ = nullptr;
    FreeTree(child);
  }
  delete doc;
}

IXMLDOMDocument::IXMLDOMDocument() {
  type_ = NODE_DOCUMENT;
  store_ = TDOMStore::Create(this);
  ++gLiveDocuments;
}

IXMLDOMDocument::~IXMLDOMDocument() {
  if (parseError_) parseError_->Release();
  store_->Abandon();
  --gLiveDocuments;
}

IXMLDOMDocument* TDOMImpl::NewDocument() { return new IXMLDOMDocument(); }

IXMLDOMDocumentPtr CoDOMDocument::Create() { return IXMLDOMDocumentPtr(TDOMImpl::NewDocument()); }

std::size_t IXMLDOMNode::LiveNodeCount() noexcept {
  return TDOMStore::LiveNodes() + gLiveDocuments.load();
}

// ---------------------------------------------------------------- counting

void IXMLDOMNode::AddRef() noexcept {
  if (refs_++ == 0 || type_ == NODE_DOCUMENT) TDOMImpl::Keep(TDOMImpl::Owner(this));
}

void IXMLDOMNode::Release() noexcept {
  --refs_;
  IXMLDOMDocument* doc = TDOMImpl::Owner(this);
  if (type_ == NODE_DOCUMENT) {
    TDOMImpl::Unkeep(doc);
    return;
  }
  if (refs_ > 0) return;
  if (!parent_) TDOMImpl::FreeTree(this);
  TDOMImpl::Unkeep(doc);
}

// ---------------------------------------------------------------- chains

void TDOMImpl::ChainInsertBefore(IXMLDOMNode*& head, IXMLDOMNode* n, IXMLDOMNode* ref) noexcept {
  if (!ref) return ChainAppend(head, n);
  n->next_ = ref;
  n->prev_ = ref->prev_;
  if (ref == head) {
    head = n;
  } else {
    ref->prev_->next_ = n;
  }
  ref->prev_ = n;
}

void TDOMImpl::ChainRemove(IXMLDOMNode*& head, IXMLDOMNode* n) noexcept {
  if (n == head) {
    head = n->next_;
    if (head) head->prev_ = n->prev_;
  } else {
    n->prev_->next_ = n->next_;
    if (n->next_) n->next_->prev_ = n->prev_;
    else head->prev_ = n->prev_;
  }
  n->next_ = nullptr;
  n->prev_ = nullptr;
}

IXMLDOMNode*& TDOMImpl::ChainOf(IXMLDOMNode* parent, const IXMLDOMNode* child) noexcept {
  return child->type_ == NODE_ATTRIBUTE && parent->type_ == NODE_ELEMENT ? AttrsRef(parent) : parent->first_;
}

IXMLDOMNode* TDOMImpl::Next(const IXMLDOMNode* n, const IXMLDOMNode* root) noexcept {
  if (IXMLDOMNode* a = Attrs(n)) return a;
  if (IXMLDOMNode* c = FirstChild(n)) return c;
  while (n != root) {
    if (n->next_) return n->next_;
    IXMLDOMNode* p = n->parent_;
    if (!p) return nullptr;
    if (n->type_ == NODE_ATTRIBUTE && p->type_ == NODE_ELEMENT && p->first_) return p->first_;
    n = p;
  }
  return nullptr;
}

// ---------------------------------------------------------------- strings

bool TDOMImpl::HasName(DOMNodeType t) noexcept {
  return t == NODE_ELEMENT || t == NODE_ATTRIBUTE || t == NODE_PROCESSING_INSTRUCTION ||
         t == NODE_DOCUMENT_TYPE || t == NODE_ENTITY_REFERENCE || t == NODE_ENTITY ||
         t == NODE_NOTATION;
}

bool TDOMImpl::HasValue(DOMNodeType t) noexcept {
  return t == NODE_ATTRIBUTE || t == NODE_TEXT || t == NODE_CDATA_SECTION || t == NODE_COMMENT ||
         t == NODE_PROCESSING_INSTRUCTION || t == NODE_DOCUMENT_TYPE;
}

std::string_view TDOMImpl::NodeNameUTF8(const IXMLDOMNode* n) noexcept {
  switch (n->type_) {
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
  const TDOMString* s = store->MakeString(text);
  store->FreeString(n->value_);
  n->value_ = s;
}

void TDOMImpl::AppendText(const IXMLDOMNode* n, std::string& out) {
  switch (n->type_) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT:
    case NODE_DOCUMENT_FRAGMENT:
      break;
    case NODE_ATTRIBUTE:
      if (!(n->flags_ & kValueInChildren)) {
        out += Value(n);
        return;
      }
      break;
    default:
      out += Value(n);
      return;
  }
  // texts and CDATA sections below, in document order, without recursion
  const IXMLDOMNode* cur = n->first_;
  while (cur) {
    if (cur->type_ == NODE_TEXT || cur->type_ == NODE_CDATA_SECTION) out += Value(cur);
    if (cur->type_ == NODE_ELEMENT && cur->first_) {
      cur = cur->first_;
      continue;
    }
    while (cur && !cur->next_) {
      cur = cur->parent_;
      if (cur == n) cur = nullptr;
    }
    if (cur) cur = cur->next_;
  }
}

std::string TDOMImpl::TextUTF8(const IXMLDOMNode* n) {
  std::string s;
  AppendText(n, s);
  return s;
}

std::string_view TDOMImpl::Prefix(std::string_view qname) noexcept {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// ---------------------------------------------------------------- attributes

void TDOMImpl::MaterializeValue(IXMLDOMNode* attr) {
  if (attr->flags_ & kValueInChildren) return;
  if (attr->value_) {
    IXMLDOMNode* t = NewNode(Owner(attr), NODE_TEXT);
    const TDOMString* v = attr->value_;
    if (HomeStore(t) == HomeStore(attr)) {
      t->value_ = v;  // the text takes the string over
    } else {
      t->value_ = HomeStore(t)->MakeString(v->view());
      HomeStore(attr)->FreeString(v);
    }
    attr->value_ = nullptr;
    t->parent_ = attr;
    ChainAppend(attr->first_, t);
  }
  attr->flags_ |= kValueInChildren;
}

IXMLDOMNode* TDOMImpl::FindAttribute(const IXMLDOMNode* element, std::string_view name) noexcept {
  if (element->type_ != NODE_ELEMENT) return nullptr;
  for (IXMLDOMNode* a = Attrs(element); a; a = a->next_)
    if (Name(a) == name) return a;
  return nullptr;
}

IXMLDOMNode* TDOMImpl::NewAttribute(IXMLDOMNode* element, std::string_view name, std::string_view value) {
  IXMLDOMNode* a = NewNode(Owner(element), NODE_ATTRIBUTE);
  a->name_ = HomeStore(a)->Intern(name);
  SetValue(a, value);
  a->parent_ = element;
  ChainAppend(AttrsRef(element), a);
  Touch(element);
  return a;
}

// ---------------------------------------------------------------- tree changes

void TDOMImpl::Detach(IXMLDOMNode* n) noexcept {
  IXMLDOMNode* p = n->parent_;
  if (!p) return;
  ChainRemove(ChainOf(p, n), n);
  n->parent_ = nullptr;
  Touch(p);
}

void TDOMImpl::RemoveAllChildren(IXMLDOMNode* parent) noexcept {
  while (IXMLDOMNode* c = parent->first_) {
    ChainRemove(parent->first_, c);
    c->parent_ = nullptr;
    if (c->refs_ == 0) FreeTree(c);
  }
  Touch(parent);
}

void TDOMImpl::Adopt(IXMLDOMNode* root, IXMLDOMDocument* to) noexcept {
  IXMLDOMDocument* from = Owner(root);
  if (from == to) return;
  std::uint32_t moved = 0;
  for (IXMLDOMNode* n = root; n; n = Next(n, root)) {
    if (n->refs_ > 0) ++moved;
    TDOMStore* store = TDOMStore::Of(n);
    if (store->Document() == to) {
      if (n->flags_ & kForeignOwner) store->ClearForeignOwner(n);
      n->flags_ &= ~kForeignOwner;
    } else {
      store->SetForeignOwner(n, to);
      n->flags_ |= kForeignOwner;
    }
  }
  to->keep_ += moved;
  // the old document may go now; nothing of it is touched after this
  for (std::uint32_t i = 0; i < moved; ++i) Unkeep(from);
}

IXMLDOMNode* TDOMImpl::Clone(const IXMLDOMNode* n, IXMLDOMDocument* doc, bool deep) {
  TDOMStore* to = doc->store_;
  auto copyOne = [&](const IXMLDOMNode* src) {
    IXMLDOMNode* c = NewNode(doc, static_cast<DOMNodeType>(src->type_));
    const bool sameStore = HomeStore(src) == to;
    if (src->name_) c->name_ = sameStore ? src->name_ : to->Intern(Name(src));
    if (src->type_ == NODE_ATTRIBUTE && (src->flags_ & kValueInChildren)) {
      c->value_ = to->MakeString(TextUTF8(src));
    } else if (HasValue(static_cast<DOMNodeType>(src->type_)) && src->value_) {
      c->value_ = sameStore && !src->value_->heap ? src->value_ : to->MakeString(Value(src));
    }
    if (src->type_ == NODE_ELEMENT) {
      for (const IXMLDOMNode* a = Attrs(src); a; a = a->next_) {
        IXMLDOMNode* ca = NewNode(doc, NODE_ATTRIBUTE);
        ca->name_ = HomeStore(a) == to ? a->name_ : to->Intern(Name(a));
        if (a->flags_ & kValueInChildren) ca->value_ = to->MakeString(TextUTF8(a));
        else ca->value_ = HomeStore(a) == to && a->value_ && !a->value_->heap ? a->value_ : to->MakeString(Value(a));
        ca->parent_ = c;
        ChainAppend(AttrsRef(c), ca);
      }
    }
    return c;
  };
  IXMLDOMNode* root = copyOne(n);
  if (!deep || n->type_ == NODE_ATTRIBUTE) return root;
  struct Item {
    const IXMLDOMNode* src;
    IXMLDOMNode* dstParent;
  };
  std::vector<Item> work;
  auto pushChildren = [&](const IXMLDOMNode* src, IXMLDOMNode* dst) {
    if (!FirstChild(src)) return;
    for (const IXMLDOMNode* c = src->first_->prev_;; c = c->prev_) {  // last to first
      work.push_back({c, dst});
      if (c == src->first_) break;
    }
  };
  try {
    pushChildren(n, root);
    while (!work.empty()) {
      Item it = work.back();
      work.pop_back();
      IXMLDOMNode* c = copyOne(it.src);
      c->parent_ = it.dstParent;
      ChainAppend(it.dstParent->first_, c);
      pushChildren(it.src, c);
    }
  } catch (...) {
    FreeTree(root);
    throw;
  }
  return root;
}

// ---------------------------------------------------------------- IXMLDOMNode

WideString IXMLDOMNode::nodeName() const { return UTF8ToWide(TDOMImpl::NodeNameUTF8(this)); }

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
  switch (type_) {
    case NODE_ELEMENT: {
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
        t->parent_ = this;
        TDOMImpl::ChainAppend(first_, t);
      }
      return;
    }
    case NODE_ATTRIBUTE:
      if (flags_ & TDOMImpl::kValueInChildren) {
        TDOMImpl::RemoveAllChildren(this);
        first_ = nullptr;
        flags_ &= ~TDOMImpl::kValueInChildren;
      }
      TDOMImpl::SetValue(this, utf8);
      TDOMImpl::Touch(this);
      return;
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION:
      TDOMImpl::SetValue(this, utf8);
      return;
    default:
      Fail("text", "the text of this kind of node cannot be set");
  }
}

WideString IXMLDOMNode::xml() const { return UTF8ToWide(xmlUTF8()); }

String IXMLDOMNode::xmlUTF8() const {
  String out;
  TDOMImpl::Serialize(this, out);
  return out;
}

WideString IXMLDOMNode::prefix() const {
  if (type_ != NODE_ELEMENT && type_ != NODE_ATTRIBUTE) return {};
  return UTF8ToWide(TDOMImpl::Prefix(TDOMImpl::Name(this)));
}

WideString IXMLDOMNode::baseName() const {
  std::string_view name = TDOMImpl::NodeNameUTF8(this);
  if (type_ == NODE_ELEMENT || type_ == NODE_ATTRIBUTE) {
    std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  }
  return UTF8ToWide(name);
}

WideString IXMLDOMNode::namespaceURI() const {
  if (type_ != NODE_ELEMENT && type_ != NODE_ATTRIBUTE) return {};
  std::string_view name = TDOMImpl::Name(this);
  std::string_view prefix = TDOMImpl::Prefix(name);
  if (type_ == NODE_ATTRIBUTE && prefix.empty()) {
    if (name == "xmlns") return u"http://www.w3.org/2000/xmlns/";
    return {};  // unprefixed attributes are in no namespace
  }
  if (prefix == "xmlns") return u"http://www.w3.org/2000/xmlns/";
  if (prefix == "xml") return u"http://www.w3.org/XML/1998/namespace";
  const String wanted = prefix.empty() ? String("xmlns") : "xmlns:" + String(prefix);
  for (const IXMLDOMNode* e = type_ == NODE_ATTRIBUTE ? parent_ : this; e; e = e->parent_) {
    if (const IXMLDOMNode* a = TDOMImpl::FindAttribute(e, wanted)) return a->text();
  }
  return {};
}

IXMLDOMNodePtr IXMLDOMNode::parentNode() const {
  return type_ == NODE_ATTRIBUTE ? nullptr : IXMLDOMNodePtr(parent_);
}

IXMLDOMNodePtr IXMLDOMNode::firstChild() const {
  if (type_ == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  return IXMLDOMNodePtr(TDOMImpl::FirstChild(this));
}

IXMLDOMNodePtr IXMLDOMNode::lastChild() const {
  if (type_ == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  IXMLDOMNode* first = TDOMImpl::FirstChild(this);
  return IXMLDOMNodePtr(first ? first->prev_ : nullptr);
}

IXMLDOMNodePtr IXMLDOMNode::previousSibling() const {
  if (!parent_ || type_ == NODE_ATTRIBUTE) return nullptr;
  return IXMLDOMNodePtr(parent_->first_ == this ? nullptr : prev_);
}

IXMLDOMNodePtr IXMLDOMNode::nextSibling() const {
  if (!parent_ || type_ == NODE_ATTRIBUTE) return nullptr;
  return IXMLDOMNodePtr(next_);
}

IXMLDOMDocumentPtr IXMLDOMNode::ownerDocument() const {
  return type_ == NODE_DOCUMENT ? nullptr : IXMLDOMDocumentPtr(TDOMImpl::Owner(this));
}

IXMLDOMNodeListPtr IXMLDOMNode::childNodes() const {
  if (type_ == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(const_cast<IXMLDOMNode*>(this));
  return IXMLDOMNodeListPtr(TDOMImpl::NewLiveList(this));
}

IXMLDOMNamedNodeMapPtr IXMLDOMNode::attributes() const {
  if (type_ != NODE_ELEMENT) return nullptr;
  return IXMLDOMNamedNodeMapPtr(TDOMImpl::NewAttributeMap(this));
}

bool IXMLDOMNode::hasChildNodes() const noexcept {
  if (type_ == NODE_ATTRIBUTE && !(flags_ & TDOMImpl::kValueInChildren)) return value_ != nullptr;
  return TDOMImpl::FirstChild(this) != nullptr;
}

// Whether child may become a child of parent; ignore is a child about to leave.
void TDOMImpl::CheckInsert(const IXMLDOMNode* parent, const IXMLDOMNode* child, const IXMLDOMNode* ignore,
                           const char* op) {
  if (!child) Fail(op, "the new node is missing");
  const std::uint8_t pt = parent->type_;
  const std::uint8_t ct = child->type_;
  if (ct == NODE_DOCUMENT || ct == NODE_ATTRIBUTE)
    Fail(op, "documents and attributes cannot be inserted as children");
  switch (pt) {
    case NODE_ELEMENT:
      break;
    case NODE_ATTRIBUTE:
      if (ct != NODE_TEXT) Fail(op, "an attribute holds only text");
      break;
    case NODE_DOCUMENT:
      if (ct != NODE_ELEMENT && ct != NODE_COMMENT && ct != NODE_PROCESSING_INSTRUCTION &&
          ct != NODE_DOCUMENT_TYPE)
        Fail(op, "this kind of node cannot be a child of the document");
      if (ct == NODE_ELEMENT) {
        for (const IXMLDOMNode* c = parent->first_; c; c = c->next_)
          if (c->type_ == NODE_ELEMENT && c != ignore && c != child)
            Fail(op, "the document already has a document element");
      }
      break;
    default:
      Fail(op, "this node cannot have children");
  }
  // only a node with children can be an ancestor of the parent
  if (child == parent) Fail(op, "a node cannot be inserted below itself");
  if (FirstChild(child) || Attrs(child))
    for (const IXMLDOMNode* p = parent; p; p = p->parent_)
      if (p == child) Fail(op, "a node cannot be inserted below itself");
}

IXMLDOMNodePtr IXMLDOMNode::insertBefore(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& refChild) {
  if (type_ == NODE_ATTRIBUTE) TDOMImpl::MaterializeValue(this);
  TDOMImpl::CheckInsert(this, Raw(newChild), nullptr, "insertBefore");
  IXMLDOMNode* n = Raw(newChild);
  IXMLDOMNode* ref = Raw(refChild);
  if (ref && (ref->parent_ != this || ref->type_ == NODE_ATTRIBUTE))
    Fail("insertBefore", "the reference node is not a child of this node");
  if (n == ref) return newChild;
  TDOMImpl::Detach(n);
  TDOMImpl::Adopt(n, TDOMImpl::Owner(this));
  n->parent_ = this;
  TDOMImpl::ChainInsertBefore(first_, n, ref);
  TDOMImpl::Touch(this);
  return newChild;
}

IXMLDOMNodePtr IXMLDOMNode::appendChild(const IXMLDOMNodePtr& newChild) {
  return insertBefore(newChild, nullptr);
}

IXMLDOMNodePtr IXMLDOMNode::removeChild(const IXMLDOMNodePtr& child) {
  IXMLDOMNode* c = Raw(child);
  if (!c || c->parent_ != this || c->type_ == NODE_ATTRIBUTE)
    Fail("removeChild", "the node is not a child of this node");
  TDOMImpl::Detach(c);
  return child;
}

IXMLDOMNodePtr IXMLDOMNode::replaceChild(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& oldChild) {
  IXMLDOMNode* o = Raw(oldChild);
  if (!o || o->parent_ != this || o->type_ == NODE_ATTRIBUTE)
    Fail("replaceChild", "the node to replace is not a child of this node");
  TDOMImpl::CheckInsert(this, Raw(newChild), o, "replaceChild");
  IXMLDOMNode* n = Raw(newChild);
  if (n == o) return oldChild;
  TDOMImpl::Detach(n);
  TDOMImpl::Adopt(n, TDOMImpl::Owner(this));
  n->parent_ = this;
  TDOMImpl::ChainInsertBefore(first_, n, o);
  TDOMImpl::Detach(o);
  TDOMImpl::Touch(this);
  return oldChild;
}

IXMLDOMNodePtr IXMLDOMNode::cloneNode(bool deep) const {
  if (type_ == NODE_DOCUMENT) {
    IXMLDOMDocumentPtr copy(TDOMImpl::NewDocument());
    copy->preserveWhiteSpace_ = static_cast<const IXMLDOMDocument*>(this)->preserveWhiteSpace_;
    if (deep) {
      for (const IXMLDOMNode* c = first_; c; c = c->next_) {
        IXMLDOMNode* cc = TDOMImpl::Clone(c, copy.get(), true);
        cc->parent_ = copy.get();
        TDOMImpl::ChainAppend(copy->first_, cc);
      }
    }
    return copy;
  }
  return IXMLDOMNodePtr(TDOMImpl::Clone(this, TDOMImpl::Owner(this), deep));
}

IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(std::u16string_view expression) const {
  std::vector<IXMLDOMNode*> found;
  TDOMImpl::Select(this, expression, false, found);
  std::vector<IXMLDOMNodePtr> refs(found.begin(), found.end());
  return IXMLDOMNodeListPtr(TDOMImpl::NewFixedList(std::move(refs)));
}

IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(std::u16string_view expression) const {
  std::vector<IXMLDOMNode*> found;
  TDOMImpl::Select(this, expression, true, found);
  return found.empty() ? nullptr : IXMLDOMNodePtr(found.front());
}

IXMLDOMElement* IXMLDOMNode::AsElement() noexcept {
  return type_ == NODE_ELEMENT ? static_cast<IXMLDOMElement*>(this) : nullptr;
}

IXMLDOMDocument* IXMLDOMNode::AsDocument() noexcept {
  return type_ == NODE_DOCUMENT ? static_cast<IXMLDOMDocument*>(this) : nullptr;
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
  if (a->parent_ == this) return nullptr;
  if (a->parent_) Fail("setAttributeNode", "the attribute belongs to another element");
  IXMLDOMNodePtr old(TDOMImpl::FindAttribute(this, TDOMImpl::Name(a)));
  TDOMImpl::Adopt(a, TDOMImpl::Owner(this));
  a->parent_ = this;
  TDOMImpl::ChainInsertBefore(attrs_, a, old.get());
  if (old) TDOMImpl::Detach(old.get());
  TDOMImpl::Touch(this);
  return old;
}

// ---------------------------------------------------------------- IXMLDOMDocument

IXMLDOMElementPtr IXMLDOMDocument::documentElement() const {
  for (IXMLDOMNode* c = first_; c; c = c->next_)
    if (c->type_ == NODE_ELEMENT) return IXMLDOMElementPtr(static_cast<IXMLDOMElement*>(c));
  return nullptr;
}

void IXMLDOMDocument::SetdocumentElement(const IXMLDOMElementPtr& element) {
  if (IXMLDOMElementPtr old = documentElement()) replaceChild(element, old);
  else appendChild(element);
}

IXMLDOMElementPtr IXMLDOMDocument::createElement(std::u16string_view tagName) {
  const String name = WideToUTF8(tagName);
  TDOMImpl::CheckName(name, "createElement");
  IXMLDOMNode* n = TDOMImpl::NewNode(this, NODE_ELEMENT);
  IXMLDOMElementPtr result(static_cast<IXMLDOMElement*>(n));
  n->name_ = store_->Intern(name);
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
  result->name_ = store_->Intern(name);
  return result;
}

IXMLDOMNodePtr IXMLDOMDocument::createAttribute(std::u16string_view name) {
  const String n = WideToUTF8(name);
  TDOMImpl::CheckName(n, "createAttribute");
  IXMLDOMNodePtr result(TDOMImpl::NewNode(this, NODE_ATTRIBUTE));
  result->name_ = store_->Intern(n);
  return result;
}

IXMLDOMParseErrorPtr IXMLDOMDocument::parseError() const {
  return IXMLDOMParseErrorPtr(TDOMImpl::ParseErrorOf(const_cast<IXMLDOMDocument*>(this)));
}

std::size_t IXMLDOMDocument::MemoryUsage() const noexcept { return store_->BytesInUse(); }

}  // namespace holo
