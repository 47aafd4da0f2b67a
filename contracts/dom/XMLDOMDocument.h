#pragma once
// IXMLDOMDocument: a whole XML document; CoDOMDocument makes new empty ones.
#include "contracts/dom/XMLDOMElement.h"
#include "contracts/dom/XMLDOMNodeList.h"

namespace holo {

// Details of the last failed load. errorCode is 0 after a successful load;
// otherwise it is the parser's error number (the undeclared-prefix check
// uses the parser's "unbound prefix" number). line and linepos are 1-based.
class IXMLDOMParseError {
 public:
  IXMLDOMParseError(const IXMLDOMParseError&) = delete;
  IXMLDOMParseError& operator=(const IXMLDOMParseError&) = delete;
  void AddRef() noexcept { ++FRefs; }
  void Release() noexcept {
    if (--FRefs == 0) delete this;
  }

  long errorCode() const noexcept { return FErrorCode; }
  WideString reason() const { return UTF8ToWide(FReason); }
  long line() const noexcept { return FLine; }
  long linepos() const noexcept { return FLinepos; }
  // Byte offset of the error in the UTF-8 text.
  long long filepos() const noexcept { return FFilepos; }

 private:
  friend struct TDOMImpl;
  IXMLDOMParseError() = default;
  ~IXMLDOMParseError() = default;

  std::uint32_t FRefs = 0;
  long FErrorCode = 0;
  String FReason;
  long FLine = 0;
  long FLinepos = 0;
  long long FFilepos = 0;
};

class TDOMStore;

class IXMLDOMDocument : public IXMLDOMNode {
 public:
  // The root element, or none.
  IXMLDOMElementPtr documentElement() const;
  // Puts the element in place of the current root element (or adds it).
  void SetdocumentElement(const IXMLDOMElementPtr& element);

  // Keeping whitespace-only text between elements as text nodes (default false).
  bool preserveWhiteSpace() const noexcept { return FPreserveWhiteSpace; }
  void SetpreserveWhiteSpace(bool value) noexcept { FPreserveWhiteSpace = value; }

  // Replaces the content with the parsed text. Never throws for bad input:
  // returns false, leaves the document empty and fills parseError. External
  // entities are never read; entity expansion stays within the parser's
  // amplification limits.
  bool loadXML(std::u16string_view text);
  bool loadXMLUTF8(std::string_view text);
  // Loads a file (UTF-8 or with its own encoding declaration). Never throws
  // either: a file that cannot be read (missing, a folder, a device, no
  // permission, a read error midway) is a failed load whose parseError
  // (code -1) names the file and the reason. Running out of memory is the
  // parse error "out of memory" (XML_ERROR_NO_MEMORY) wherever the load
  // can catch it; where it cannot (building the error itself), std::bad_alloc
  // passes and the document is empty or as it was, never half-built.
  bool load(const String& fileName);
  IXMLDOMParseErrorPtr parseError() const;

  // New nodes owned by this document and not yet in its tree. A name that is
  // not an XML name raises EXMLDOMError.
  IXMLDOMElementPtr createElement(std::u16string_view tagName);
  IXMLDOMNodePtr createTextNode(std::u16string_view data);
  IXMLDOMNodePtr createComment(std::u16string_view data);
  IXMLDOMNodePtr createCDATASection(std::u16string_view data);
  IXMLDOMNodePtr createProcessingInstruction(std::u16string_view target, std::u16string_view data);
  IXMLDOMNodePtr createAttribute(std::u16string_view name);

  // Bytes of node and string storage in use by nodes of this document's loads.
  std::size_t MemoryUsage() const noexcept;

 private:
  friend struct TDOMImpl;
  friend class CoDOMDocument;
  friend class IXMLDOMNode;
  friend class IXMLDOMNodeList;
  friend class IXMLDOMNamedNodeMap;
  IXMLDOMDocument();
  ~IXMLDOMDocument();

  TDOMStore* FStore = nullptr;  // where new nodes and strings of this document go
  std::uint32_t FKeep = 0;      // own references + referenced nodes of the document
  bool FPreserveWhiteSpace = false;
  IXMLDOMParseError* FParseError = nullptr;
};

// The document class: creates new, empty documents.
class CoDOMDocument {
 public:
  static IXMLDOMDocumentPtr Create();
};

}  // namespace holo
