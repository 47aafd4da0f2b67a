#pragma once
// Internal operations shared by the files of the DOM service.
#include <atomic>
#include <new>
#include <string>
#include <string_view>

#include "contracts/dom/DOMStore.h"
#include "contracts/dom/XMLDOMDocument.h"

namespace holo {

struct TDOMImpl {
  static constexpr std::uint8_t ValueInChildrenFlag = 1;  // attribute value lives in text children
  static constexpr std::uint8_t ForeignOwnerFlag = 2;     // moved into a document other than its store's

  static IXMLDOMDocument* Owner(const IXMLDOMNode* n) {
    if (n->FType == NODE_DOCUMENT) return static_cast<IXMLDOMDocument*>(const_cast<IXMLDOMNode*>(n));
    TDOMStore* store = TDOMStore::Of(n);
    return static_cast<IXMLDOMDocument*>(n->FFlags & ForeignOwnerFlag ? store->ForeignOwner(n) : store->Document());
  }
  static bool IsContainer(const IXMLDOMNode* n) noexcept {
    return n->FType == NODE_ELEMENT || n->FType == NODE_DOCUMENT || n->FType == NODE_DOCUMENT_FRAGMENT ||
           (n->FType == NODE_ATTRIBUTE && (n->FFlags & ValueInChildrenFlag));
  }
  // the first child; leaves keep their value in the same slot
  static IXMLDOMNode* FirstChild(const IXMLDOMNode* n) noexcept {
    return IsContainer(n) ? static_cast<IXMLDOMNode*>(n->FFirst) : nullptr;
  }
  static IXMLDOMNode* Attrs(const IXMLDOMNode* n) noexcept {
    return n->FType == NODE_ELEMENT ? static_cast<IXMLDOMNode*>(static_cast<const TDOMNamedNode*>(n)->FAttrs) : nullptr;
  }
  static TNodeLink& AttrsRef(IXMLDOMNode* element) noexcept { return static_cast<TDOMNamedNode*>(element)->FAttrs; }
  // every change of a child chain moves this on; live lists compare it
  static inline std::atomic<std::uint64_t> version{1};
  static std::uint64_t Version() noexcept { return version.load(std::memory_order_relaxed); }

  // creation and destruction
  static IXMLDOMNode* NewNode(IXMLDOMDocument* doc, DOMNodeType type) {
    TDOMStore* store = doc->FStore;
    IXMLDOMNode* n;
    if (type == NODE_ELEMENT) n = new (store->AllocNode(sizeof(IXMLDOMElement))) IXMLDOMElement();
    else if (HasName(type)) n = new (store->AllocNode(sizeof(TDOMNamedNode))) TDOMNamedNode();
    else n = new (store->AllocNode(sizeof(IXMLDOMNode))) IXMLDOMNode();
    n->FType = static_cast<std::uint8_t>(type);
    return n;
  }
  static void DestroyNode(IXMLDOMNode* n) noexcept;
  // Frees a detached, unreferenced node and its unreferenced descendants;
  // referenced descendants are cut loose and live on.
  static void FreeTree(IXMLDOMNode* root) noexcept;
  static void DestroyDocument(IXMLDOMDocument* doc) noexcept;
  static void Keep(IXMLDOMDocument* doc) noexcept { ++doc->FKeep; }
  static void Unkeep(IXMLDOMDocument* doc) noexcept {
    if (--doc->FKeep == 0) DestroyDocument(doc);
  }

  // strings of a node live in the store its memory came from
  static TDOMStore* HomeStore(const IXMLDOMNode* n) noexcept;
  static void SetValue(IXMLDOMNode* n, std::string_view text);
  static std::string_view Value(const IXMLDOMNode* n) noexcept { return View(n->FValue); }
  // the name of a kind that has one (HasName), else empty
  static std::string_view Name(const IXMLDOMNode* n) noexcept {
    return HasName(static_cast<DOMNodeType>(n->FType)) ? View(static_cast<const TDOMNamedNode*>(n)->FName)
                                                       : std::string_view();
  }
  // the name's slot; only for a kind that has one
  static TStringLink& NameRef(IXMLDOMNode* n) noexcept { return static_cast<TDOMNamedNode*>(n)->FName; }
  static const TDOMString* NameOf(const IXMLDOMNode* n) noexcept {
    if (!HasName(static_cast<DOMNodeType>(n->FType))) return nullptr;
    return static_cast<const TDOMNamedNode*>(n)->FName;
  }
  static bool HasName(DOMNodeType t) noexcept {
    return t == NODE_ELEMENT || t == NODE_ATTRIBUTE || t == NODE_PROCESSING_INSTRUCTION || t == NODE_DOCUMENT_TYPE ||
           t == NODE_ENTITY_REFERENCE || t == NODE_ENTITY || t == NODE_NOTATION;
  }
  static bool HasValue(DOMNodeType t) noexcept;
  static std::string_view NodeNameUTF8(const IXMLDOMNode* n) noexcept;
  static void AppendText(const IXMLDOMNode* n, std::string& out);
  static std::string TextUTF8(const IXMLDOMNode* n);
  static std::string_view Prefix(std::string_view qname) noexcept;

  // chains: the head's prev is the tail, the tail's next is null
  static void ChainAppend(TNodeLink& head, IXMLDOMNode* n) noexcept {
    // on the links themselves: each node's link is worked out once
    const std::uint32_t link = TDOMRegion::LinkOf(n);
    n->FNext.FLink = 0;
    if (!head.FLink) {
      head.FLink = link;
      n->FPrev.FLink = link;
      return;
    }
    IXMLDOMNode* first = head;
    const std::uint32_t tail = first->FPrev.FLink;
    static_cast<IXMLDOMNode*>(TDOMRegion::At(tail))->FNext.FLink = link;
    n->FPrev.FLink = tail;
    first->FPrev.FLink = link;
  }
  static void ChainInsertBefore(TNodeLink& head, IXMLDOMNode* n, IXMLDOMNode* ref) noexcept;
  static void ChainRemove(TNodeLink& head, IXMLDOMNode* n) noexcept;
  static TNodeLink& ChainOf(IXMLDOMNode* parent, const IXMLDOMNode* child) noexcept;
  static void Touch(const IXMLDOMNode*) noexcept { version.fetch_add(1, std::memory_order_relaxed); }

  // tree walks without recursion: attributes, then children, pre-order
  static IXMLDOMNode* Next(const IXMLDOMNode* n, const IXMLDOMNode* root) noexcept;

  // attribute values
  static void MaterializeValue(IXMLDOMNode* attr);
  static IXMLDOMNode* FindAttribute(const IXMLDOMNode* element, std::string_view name) noexcept;
  static IXMLDOMNode* NewAttribute(IXMLDOMNode* element, std::string_view name, std::string_view value);

  // tree changes
  static void RemoveAllChildren(IXMLDOMNode* parent) noexcept;
  static void Detach(IXMLDOMNode* n) noexcept;  // leaves n without a parent; n must be referenced
  static void Adopt(IXMLDOMNode* root, IXMLDOMDocument* to) noexcept;
  static IXMLDOMNode* Clone(const IXMLDOMNode* n, IXMLDOMDocument* doc, bool deep);

  static void CheckName(std::string_view name, const char* operation);
  static void CheckInsert(const IXMLDOMNode* parent, const IXMLDOMNode* child, const IXMLDOMNode* ignore,
                          const char* op);

  // the other files
  static void Serialize(const IXMLDOMNode* n, std::string& out);
  static void Select(const IXMLDOMNode* context, std::u16string_view expression, bool firstOnly,
                     std::vector<IXMLDOMNode*>& result);
  static bool Parse(IXMLDOMDocument* doc, std::string_view text);
  static bool Load(IXMLDOMDocument* doc, std::string_view text, const char* encoding);
  static IXMLDOMParseError* ParseErrorOf(IXMLDOMDocument* doc);
  static void SetParseError(IXMLDOMDocument* doc, long code, const String& reason);
  static IXMLDOMNodeList* NewLiveList(const IXMLDOMNode* parent);
  static IXMLDOMNodeList* NewFixedList(std::vector<IXMLDOMNodePtr> nodes);
  static IXMLDOMNamedNodeMap* NewAttributeMap(const IXMLDOMNode* element);
  static IXMLDOMDocument* NewDocument();
};

}  // namespace holo
