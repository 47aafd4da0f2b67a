#pragma once
// IXMLDOMNodeList (child nodes, selections) and IXMLDOMNamedNodeMap (the
// attributes of an element). Child lists and attribute maps are live views
// of the tree; a selection is a fixed list taken when it was made. Walking
// a live view from first to last costs one step per item.
#include <vector>

#include "contracts/dom/XMLDOMNode.h"

namespace holo {

class IXMLDOMNodeList {
 public:
  IXMLDOMNodeList(const IXMLDOMNodeList&) = delete;
  IXMLDOMNodeList& operator=(const IXMLDOMNodeList&) = delete;
  void AddRef() noexcept { ++FRefs; }
  void Release() noexcept {
    if (--FRefs == 0) delete this;
  }

  long length() const;
  // Zero-based; none for an index out of range.
  IXMLDOMNodePtr item(long index) const;

 private:
  friend struct TDOMImpl;
  IXMLDOMNodeList() = default;
  ~IXMLDOMNodeList() = default;
  IXMLDOMNode* Seek(long index) const;

  std::uint32_t FRefs = 0;
  IXMLDOMNodePtr FParent;              // live view of its children when set
  std::vector<IXMLDOMNodePtr> FFixed;  // a selection otherwise
  // cursor of the live view, valid while the document has not changed
  mutable std::uint64_t FCacheVersion = 0;
  mutable long FCacheIndex = -1;
  mutable IXMLDOMNode* FCacheNode = nullptr;
  mutable long FCacheLength = -1;
};

class IXMLDOMNamedNodeMap {
 public:
  IXMLDOMNamedNodeMap(const IXMLDOMNamedNodeMap&) = delete;
  IXMLDOMNamedNodeMap& operator=(const IXMLDOMNamedNodeMap&) = delete;
  void AddRef() noexcept { ++FRefs; }
  void Release() noexcept {
    if (--FRefs == 0) delete this;
  }

  long length() const;
  IXMLDOMNodePtr item(long index) const;
  IXMLDOMNodePtr getNamedItem(std::u16string_view name) const;
  // Adds or replaces an attribute node; returns the replaced one.
  IXMLDOMNodePtr setNamedItem(const IXMLDOMNodePtr& attribute);
  // Removes and returns the named attribute (none when absent).
  IXMLDOMNodePtr removeNamedItem(std::u16string_view name);

 private:
  friend struct TDOMImpl;
  IXMLDOMNamedNodeMap() = default;
  ~IXMLDOMNamedNodeMap() = default;

  std::uint32_t FRefs = 0;
  IXMLDOMNodePtr FElement;
  mutable std::uint64_t FCacheVersion = 0;
  mutable long FCacheIndex = -1;
  mutable IXMLDOMNode* FCacheNode = nullptr;
  mutable long FCacheLength = -1;
};

}  // namespace holo
