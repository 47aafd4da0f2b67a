#include "contracts/dom/DOMImpl.h"

namespace holo {

IXMLDOMNodeList* TDOMImpl::NewLiveList(const IXMLDOMNode* parent) {
  auto* list = new IXMLDOMNodeList();
  list->parent_ = IXMLDOMNodePtr(const_cast<IXMLDOMNode*>(parent));
  return list;
}

IXMLDOMNodeList* TDOMImpl::NewFixedList(std::vector<IXMLDOMNodePtr> nodes) {
  auto* list = new IXMLDOMNodeList();
  list->fixed_ = std::move(nodes);
  return list;
}

IXMLDOMNamedNodeMap* TDOMImpl::NewAttributeMap(const IXMLDOMNode* element) {
  auto* map = new IXMLDOMNamedNodeMap();
  map->element_ = IXMLDOMNodePtr(const_cast<IXMLDOMNode*>(element));
  return map;
}

// Walks the chain to the index, starting from the cursor when it is still valid.
IXMLDOMNode* IXMLDOMNodeList::Seek(long index) const {
  const std::uint64_t version = TDOMImpl::Version();
  IXMLDOMNode* head = TDOMImpl::FirstChild(parent_.get());
  if (index < 0 || !head) return nullptr;
  long i = 0;
  IXMLDOMNode* n = head;
  if (cacheVersion_ == version && cacheNode_ && cacheIndex_ >= 0 &&
      (index >= cacheIndex_ || cacheIndex_ - index < index)) {
    i = cacheIndex_;
    n = cacheNode_;
  }
  while (n && i < index) {
    n = n->next_;
    ++i;
  }
  while (n && i > index) {
    n = n == head ? nullptr : n->prev_;
    --i;
  }
  cacheVersion_ = version;
  cacheNode_ = n;
  cacheIndex_ = n ? i : -1;
  return n;
}

long IXMLDOMNodeList::length() const {
  if (!parent_) return static_cast<long>(fixed_.size());
  if (cacheLength_ >= 0 && cacheVersion_ == TDOMImpl::Version()) return cacheLength_;
  long n = 0;
  for (const IXMLDOMNode* c = TDOMImpl::FirstChild(parent_.get()); c; c = c->next_) ++n;
  Seek(0);
  cacheLength_ = n;
  return n;
}

IXMLDOMNodePtr IXMLDOMNodeList::item(long index) const {
  if (!parent_) {
    if (index < 0 || index >= static_cast<long>(fixed_.size())) return nullptr;
    return fixed_[static_cast<std::size_t>(index)];
  }
  const bool fresh = cacheVersion_ == TDOMImpl::Version();
  const long len = fresh ? cacheLength_ : -1;
  IXMLDOMNode* n = Seek(index);
  cacheLength_ = len;
  return IXMLDOMNodePtr(n);
}


long IXMLDOMNamedNodeMap::length() const {
  if (cacheLength_ >= 0 && cacheVersion_ == TDOMImpl::Version()) return cacheLength_;
  long n = 0;
  for (const IXMLDOMNode* a = TDOMImpl::Attrs(element_.get()); a; a = a->next_) ++n;
  cacheVersion_ = TDOMImpl::Version();
  cacheIndex_ = -1;
  cacheNode_ = nullptr;
  cacheLength_ = n;
  return n;
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::item(long index) const {
  IXMLDOMNode* head = TDOMImpl::Attrs(element_.get());
  if (index < 0 || !head) return nullptr;
  const bool fresh = cacheVersion_ == TDOMImpl::Version();
  long i = 0;
  IXMLDOMNode* n = head;
  if (fresh && cacheNode_ && cacheIndex_ >= 0 && cacheIndex_ <= index) {
    i = cacheIndex_;
    n = cacheNode_;
  }
  while (n && i < index) {
    n = n->next_;
    ++i;
  }
  if (!fresh) cacheLength_ = -1;
  cacheVersion_ = TDOMImpl::Version();
  cacheNode_ = n;
  cacheIndex_ = n ? i : -1;
  return IXMLDOMNodePtr(n);
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::getNamedItem(std::u16string_view name) const {
  return IXMLDOMNodePtr(TDOMImpl::FindAttribute(element_.get(), WideToUTF8(name)));
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::setNamedItem(const IXMLDOMNodePtr& attribute) {
  IXMLDOMNodePtr old = attribute ? static_cast<IXMLDOMElement*>(element_.get())->getAttributeNode(
                                       attribute->nodeName())
                                 : nullptr;
  static_cast<IXMLDOMElement*>(element_.get())->setAttributeNode(attribute);
  return old == attribute ? nullptr : old;
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeNamedItem(std::u16string_view name) {
  IXMLDOMNodePtr a(TDOMImpl::FindAttribute(element_.get(), WideToUTF8(name)));
  if (a) TDOMImpl::Detach(a.get());
  return a;
}

}  // namespace holo
