/*
 * Serves DOM child nodes, selections and attributes by index, and attributes by name. TDOMImpl
 * builds each list or map, and a list without a parent reads from its fixed vector. Live views
 * walk the sibling chain and remember the last node reached, its index and the length, all under
 * one version stamp, so whatever renews the stamp must also drop or refresh the other cached
 * values.
 */
#include "contracts/dom/DOMImpl.h"

namespace holo {

// The list starts with no references of its own, but its counted FParent keeps the parent alive.
IXMLDOMNodeList* TDOMImpl::NewLiveList(const IXMLDOMNode* parent) {
  auto* list = new IXMLDOMNodeList();
  list->FParent = IXMLDOMNodePtr(const_cast<IXMLDOMNode*>(parent));
  return list;
}

IXMLDOMNodeList* TDOMImpl::NewFixedList(std::vector<IXMLDOMNodePtr> nodes) {
  auto* list = new IXMLDOMNodeList();
  list->FFixed = std::move(nodes);
  return list;
}

IXMLDOMNamedNodeMap* TDOMImpl::NewAttributeMap(const IXMLDOMNode* element) {
  auto* map = new IXMLDOMNamedNodeMap();
  map->FElement = IXMLDOMNodePtr(const_cast<IXMLDOMNode*>(element));
  return map;
}

// Walks the chain to the index, starting from the cursor when it is still valid.
IXMLDOMNode* IXMLDOMNodeList::Seek(long index) const {
  const std::uint64_t version = TDOMImpl::Version();
  IXMLDOMNode* head = TDOMImpl::FirstChild(FParent.get());
  if (index < 0 || !head) return nullptr;
  long i = 0;
  IXMLDOMNode* n = head;
  // Going back from the cursor pays only when it is nearer than the head: with the cursor at 10,
  // index 7 takes 3 steps back, while index 4 starts at the head. The version is compared first
  // because FCacheNode holds no reference.
  if (FCacheVersion == version && FCacheNode && FCacheIndex >= 0 &&
      (index >= FCacheIndex || FCacheIndex - index < index)) {
    i = FCacheIndex;
    n = FCacheNode;
  }
  while (n && i < index) {
    n = n->FNext;
    ++i;
  }
  while (n && i > index) {
    // The head's FPrev points at the last node, so stepping back must stop at the head instead of
    // wrapping round.
    n = n == head ? nullptr : static_cast<IXMLDOMNode*>(n->FPrev);
    --i;
  }
  FCacheVersion = version;
  FCacheNode = n;
  FCacheIndex = n ? i : -1;
  return n;
}

long IXMLDOMNodeList::length() const {
  if (!FParent) return static_cast<long>(FFixed.size());
  if (FCacheLength >= 0 && FCacheVersion == TDOMImpl::Version()) return FCacheLength;
  long n = 0;
  for (const IXMLDOMNode* c = TDOMImpl::FirstChild(FParent.get()); c; c = c->FNext) ++n;
  // Stamps the current version for a non-empty chain, so the count stored next is found valid.
  Seek(0);
  FCacheLength = n;
  return n;
}

IXMLDOMNodePtr IXMLDOMNodeList::item(long index) const {
  if (!FParent) {
    if (index < 0 || index >= static_cast<long>(FFixed.size())) return nullptr;
    return FFixed[static_cast<std::size_t>(index)];
  }
  // Must be read before Seek, which renews the stamp and would make an outdated length look
  // current.
  const bool fresh = FCacheVersion == TDOMImpl::Version();
  const long len = fresh ? FCacheLength : -1;
  IXMLDOMNode* n = Seek(index);
  FCacheLength = len;
  return IXMLDOMNodePtr(n);
}

long IXMLDOMNamedNodeMap::length() const {
  if (FCacheLength >= 0 && FCacheVersion == TDOMImpl::Version()) return FCacheLength;
  long n = 0;
  for (const IXMLDOMNode* a = TDOMImpl::Attrs(FElement.get()); a; a = a->FNext) ++n;
  FCacheVersion = TDOMImpl::Version();
  // The new stamp would otherwise revalidate a cursor from an older tree.
  FCacheIndex = -1;
  FCacheNode = nullptr;
  FCacheLength = n;
  return n;
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::item(long index) const {
  IXMLDOMNode* head = TDOMImpl::Attrs(FElement.get());
  if (index < 0 || !head) return nullptr;
  const bool fresh = FCacheVersion == TDOMImpl::Version();
  long i = 0;
  IXMLDOMNode* n = head;
  // This cursor only moves forward; a lower index starts again at the head.
  if (fresh && FCacheNode && FCacheIndex >= 0 && FCacheIndex <= index) {
    i = FCacheIndex;
    n = FCacheNode;
  }
  while (n && i < index) {
    n = n->FNext;
    ++i;
  }
  if (!fresh) FCacheLength = -1;
  FCacheVersion = TDOMImpl::Version();
  FCacheNode = n;
  FCacheIndex = n ? i : -1;
  return IXMLDOMNodePtr(n);
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::getNamedItem(std::u16string_view name) const {
  return IXMLDOMNodePtr(TDOMImpl::FindAttribute(FElement.get(), WideToUTF8(name)));
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::setNamedItem(const IXMLDOMNodePtr& attribute) {
  // Looked up before the change, while the name still finds the old node; the reference keeps it
  // alive for the caller.
  IXMLDOMNodePtr old =
      attribute ? static_cast<IXMLDOMElement*>(FElement.get())->getAttributeNode(attribute->nodeName()) : nullptr;
  static_cast<IXMLDOMElement*>(FElement.get())->setAttributeNode(attribute);
  return old == attribute ? nullptr : old;
}

IXMLDOMNodePtr IXMLDOMNamedNodeMap::removeNamedItem(std::u16string_view name) {
  // The counted reference is taken before Detach so the node outlives its removal.
  IXMLDOMNodePtr a(TDOMImpl::FindAttribute(FElement.get(), WideToUTF8(name)));
  if (a) TDOMImpl::Detach(a.get());
  return a;
}

}  // namespace holo
