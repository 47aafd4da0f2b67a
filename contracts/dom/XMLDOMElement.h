#pragma once
// IXMLDOMElement: the element interface, with attribute access by name.
#include "contracts/dom/XMLDOMNode.h"

namespace holo {

class IXMLDOMElement : public TDOMNamedNode {
 public:
  WideString tagName() const { return nodeName(); }
  // The attribute's value; empty when there is none (see hasAttribute).
  WideString getAttribute(std::u16string_view name) const;
  bool hasAttribute(std::u16string_view name) const;
  // Sets the value of the named attribute, adding it at the end when it is new.
  void setAttribute(std::u16string_view name, std::u16string_view value);
  // Removes the named attribute; nothing happens when there is none.
  void removeAttribute(std::u16string_view name);
  IXMLDOMNodePtr getAttributeNode(std::u16string_view name) const;
  // Adds an attribute node, replacing one of the same name; returns the replaced one.
  IXMLDOMNodePtr setAttributeNode(const IXMLDOMNodePtr& attribute);

 private:
  friend struct TDOMImpl;
  friend class TDOMBuilder;
  IXMLDOMElement() = default;
};

}  // namespace holo
