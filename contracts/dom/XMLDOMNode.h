#pragma once
// IXMLDOMNode: one node of an XML document, reached through counted references.
//
// Every node kind (element, attribute, text, CDATA section, processing
// instruction, comment, document type, document) is an IXMLDOMNode; elements
// and documents answer AsElement()/AsDocument() with their wider interfaces.
// Readers are named as the DOM names them (text()), writers with "Set"
// (Settext(v)). Strings cross the interface as WideString (UTF-16) and are
// kept inside as UTF-8.
//
// Lifetime: a parent owns its children; the link back to the parent does not
// keep anything alive. A reference to any node of a document keeps that
// document (and so the node's place in it) alive. A node cut out of its
// document lives while it is referenced and is freed, with its unreferenced
// descendants, when the last reference goes. Objects are not thread-safe: a
// document and its nodes belong to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contracts/dom/DOMPtr.h"
#include "contracts/dom/DOMRegion.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/SysUtils.h"

namespace holo {

// The published DOM node type numbers.
enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

// A DOM call that cannot be carried out: a refused name, a node that may not
// go where it was asked to, a path expression the selection cannot read.
class EXMLDOMError : public Exception {
 public:
  using Exception::Exception;
};

class IXMLDOMNode;
class IXMLDOMElement;
class IXMLDOMDocument;
class IXMLDOMNodeList;
class IXMLDOMNamedNodeMap;
class IXMLDOMParseError;
using IXMLDOMNodePtr = TXMLPtr<IXMLDOMNode>;
using IXMLDOMElementPtr = TXMLPtr<IXMLDOMElement>;
using IXMLDOMDocumentPtr = TXMLPtr<IXMLDOMDocument>;
using IXMLDOMNodeListPtr = TXMLPtr<IXMLDOMNodeList>;
using IXMLDOMNamedNodeMapPtr = TXMLPtr<IXMLDOMNamedNodeMap>;
using IXMLDOMParseErrorPtr = TXMLPtr<IXMLDOMParseError>;

struct TDOMString;
struct TDOMImpl;
class TDOMBuilder;

// A node's link to another node or to one of its strings: 32 bits that read
// and assign like a pointer (null is 0). Trivial, so it may sit in a union.
template <typename T>
struct TRegionLink {
  std::uint32_t FLink;
  operator T*() const noexcept { return static_cast<T*>(TDOMRegion::At(FLink)); }
  T* operator->() const noexcept { return *this; }
  TRegionLink& operator=(const T* Target) noexcept {
    FLink = TDOMRegion::LinkOf(Target);
    return *this;
  }
};
using TNodeLink = TRegionLink<IXMLDOMNode>;
using TStringLink = TRegionLink<const TDOMString>;

class IXMLDOMNode {
 public:
  IXMLDOMNode(const IXMLDOMNode&) = delete;
  IXMLDOMNode& operator=(const IXMLDOMNode&) = delete;

  // Counted reference; TXMLPtr calls these.
  void AddRef() noexcept;
  void Release() noexcept;

  DOMNodeType nodeType() const noexcept { return static_cast<DOMNodeType>(FType); }
  // Element, attribute, processing-instruction or document-type name; "#text",
  // "#cdata-section", "#comment", "#document" for the others.
  WideString nodeName() const;
  // The same name as the document keeps it, in UTF-8, without a copy; valid
  // while the node lives (a node's name never changes).
  std::string_view nodeNameUTF8() const noexcept;
  // The value of attributes, texts, CDATA sections, comments and processing
  // instructions; empty for the other kinds.
  WideString nodeValue() const;
  void SetnodeValue(std::u16string_view value);
  // Text content: the value of a leaf kind, the concatenated texts and CDATA
  // sections below an element or document.
  WideString text() const;
  // Replaces the content with one text (no child at all for the empty text).
  void Settext(std::u16string_view value);
  // The serialized node, with the namespace declarations its prefixes need.
  WideString xml() const;
  String xmlUTF8() const;
  // The part of the name before ":" (for "xmlns:x" it is "xmlns"), the part after it.
  WideString prefix() const;
  WideString baseName() const;
  // The URI bound to the node's prefix (or the default namespace) where it is.
  WideString namespaceURI() const;

  // Navigation. The parent of an attribute is none (".." selects its element).
  IXMLDOMNodePtr parentNode() const;
  IXMLDOMNodePtr firstChild() const;
  IXMLDOMNodePtr lastChild() const;
  IXMLDOMNodePtr previousSibling() const;
  IXMLDOMNodePtr nextSibling() const;
  IXMLDOMDocumentPtr ownerDocument() const;
  // All child nodes in document order, a live view.
  IXMLDOMNodeListPtr childNodes() const;
  // The attribute map of an element, a live view; none for other kinds.
  IXMLDOMNamedNodeMapPtr attributes() const;
  bool hasChildNodes() const noexcept;

  // Tree changes. A node of another document is moved over into this one.
  IXMLDOMNodePtr insertBefore(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& refChild);
  IXMLDOMNodePtr appendChild(const IXMLDOMNodePtr& newChild);
  IXMLDOMNodePtr removeChild(const IXMLDOMNodePtr& child);
  // Puts newChild in the place of oldChild and returns oldChild.
  IXMLDOMNodePtr replaceChild(const IXMLDOMNodePtr& newChild, const IXMLDOMNodePtr& oldChild);
  // A copy owned by the same document, not in any tree; deep copies children too.
  IXMLDOMNodePtr cloneNode(bool deep) const;

  // Path selection: steps separated by "/" (names, "*", "@name", "@*", "..",
  // ".", "text()", "comment()", "node()"), an optional leading "/", and a
  // bracketed index counted from 0 among each step's matches. Any other
  // expression raises EXMLDOMError naming it.
  IXMLDOMNodeListPtr selectNodes(std::u16string_view expression) const;
  IXMLDOMNodePtr selectSingleNode(std::u16string_view expression) const;

  // The wider interfaces of this node, or null when it is not of that kind.
  IXMLDOMElement* AsElement() noexcept;
  IXMLDOMDocument* AsDocument() noexcept;

  // Nodes (documents included) alive in this process; for leak checks.
  static std::size_t LiveNodeCount() noexcept;

 protected:
  IXMLDOMNode() = default;
  ~IXMLDOMNode() = default;

 private:
  friend struct TDOMImpl;
  friend class TDOMBuilder;
  friend class IXMLDOMElement;
  friend class IXMLDOMDocument;
  friend class IXMLDOMNodeList;
  friend class IXMLDOMNamedNodeMap;

  // 24 bytes, and 8 more for a name where the kind has one (TDOMNamedNode);
  // the owner document is found through the store the node's memory came
  // from, so it takes no room here
  std::uint32_t FRefs = 0;
  std::uint8_t FType = 0;
  std::uint8_t FFlags = 0;
  std::uint16_t FSpare = 0;
  TNodeLink FParent{};  // the owner element for attributes
  TNodeLink FNext{};
  TNodeLink FPrev{};  // the first of a chain points at the last
  union {
    TStringLink FValue{};  // leaf kinds, attributes holding their value
    TNodeLink FFirst;      // first child of elements, documents, attributes with text children
  };
};

// The kinds with a name (elements, attributes, processing instructions,
// document types) keep it after the common part, elements their first
// attribute too; texts, CDATA sections and comments take the common part only.
class TDOMNamedNode : public IXMLDOMNode {
 protected:
  TDOMNamedNode() = default;

 private:
  friend struct TDOMImpl;
  friend class TDOMBuilder;
  TStringLink FName{};
  TNodeLink FAttrs{};  // elements only
};

}  // namespace holo
