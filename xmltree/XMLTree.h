#pragma once
// TXMLTree (unit XMLTree): an XML document of the DOM service shown as a
// tree, or as a two-column grid of names and values with coloured bands.
//
// The control keeps no copy of the document. Every tree node holds a counted
// reference to the DOM node it shows (TNodeData, in the node's internal data
// area); texts come from the DOM on every paint and every edit goes to the
// DOM first, after which the affected branch is rebuilt from the DOM with the
// expanded, top and focused nodes kept. Children are created lazily: a node
// reads its attributes and child nodes from the DOM when the base control
// first initialises it.
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

#include "contracts/dom/XMLDOM.h"
#include "contracts/framework/StringList.h"
#include "contracts/holotrees/HoloDisplayView.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "xmltree/NodePathStore.h"

namespace holo {

class TXMLTree;

// Node kind codes (TNodeData::NodeType).
enum : int {
  xnkOther = 0,     // entity reference, entity, document type, fragment, notation
  xnkTopLevel = 1,  // the document element, a processing instruction, a document
  xnkComment = 2,
  xnkText = 3,  // text or CDATA section
  xnkAttribute = 4,
  xnkLeafElement = 5,   // element (not top-level) without element children
  xnkInnerElement = 6,  // element (not top-level) with element children
};

// A string behind one pointer: all-zero bytes read as the empty text, so it
// may sit in zero-filled node data. One block of the tree's path store holds
// the length and the characters. The owner releases it (Reset).
class TNodePath {
 public:
  std::string_view View() const noexcept {
    return FText ? std::string_view(FText + sizeof(std::uint32_t), Length()) : std::string_view();
  }
  String Get() const { return String(View()); }
  void Set(TNodePathStore& Store, std::string_view Value);
  void Reset(TNodePathStore& Store) noexcept;

 private:
  std::uint32_t Length() const noexcept;
  char* FText = nullptr;
};

// The record every tree node carries, valid when all its bytes are zero.
struct TNodeData {
  IXMLDOMNodePtr XmlNode;  // the DOM node shown; never absent while the node lives
  TNodePath Path;          // the node path: hint, state keeping, lookups
  std::int32_t NodeType;   // the kind code
};

enum TAutoExpand : std::uint8_t { aeDisabled, aeRootNodes, aeFullExpand };
enum TGridMode : std::uint8_t { gmCustom, gmNoGrid, gmNormal, gmBands };

using TCheckNodeEvent =
    std::function<void(TXMLTree* Sender, PHoloNode Node, IXMLDOMNodePtr& NewXmlNode, int& NewNodeType, bool& Add)>;
using TGetBackColorEvent = std::function<void(TXMLTree* Sender, PHoloNode ParentNode, const IXMLDOMNodePtr& XmlNode,
                                              int NodeType, TColor& BackColor)>;

// The saved expanded, top and focused state across a rebuild. Besides the
// paths, the DOM nodes of the top and focused rows are kept: a rebuild of
// the same document finds those rows by identity, so a new node that takes
// the focused row's path does not take its focus.
struct TExpandedState {
  std::unique_ptr<TStringList> CollapsedPaths;
  bool Saved = false;
  String TopPath;
  String FocusedPath;
  PHoloNode NewTopNode = nullptr;
  PHoloNode NewFocusedNode = nullptr;
  IXMLDOMNodePtr TopXmlNode;
  IXMLDOMNodePtr FocusedXmlNode;
  bool TopByIdentity = false;
  bool FocusedByIdentity = false;
};

// A parse error of XML text: the message "Parse Error: %s(Line: %d, Pos: %d)"
// with the position in the text the caller gave (1-based in the message).
class EXMLParseError : public Exception {
 public:
  EXMLParseError(String Message, long Code, int Line, int Column)
      : Exception(std::move(Message)), FCode(Code), FLine(Line), FColumn(Column) {}
  long Code() const { return FCode; }
  int Line() const { return FLine; }      // zero-based
  int Column() const { return FColumn; }  // zero-based, in characters

 private:
  long FCode;
  int FLine;
  int FColumn;
};

class TXMLTree : public THoloPublishedSet<TCustomHoloStringTree> {
 public:
  // Background colours by kind code (lowest byte red).
  static constexpr TColor BackColors[7] = {0x000000EE, 0x00FFFFFF, 0x00EEEEEE, 0x00EEFFEE,
                                           0x00FFEEEE, 0x00EEFFEE, 0x00FFFFFF};

  explicit TXMLTree(TComponent* AOwner = nullptr);
  ~TXMLTree() override;
  String ClassName() const override { return "TXMLTree"; }

  // ---- the document -------------------------------------------------------
  // The serialized document with the namespace aid removed; empty when cleared.
  String GetXml();
  // Parses the text and attaches the result; the empty text clears the control.
  // Malformed text raises EXMLParseError and leaves document and tree as they were.
  void SetXml(const String& Value);
  // Parses text into a new document without attaching it (none for empty text).
  IXMLDOMDocumentPtr ParseXml(const String& Text);
  // The attached document; on a cleared control a new empty one is attached first.
  IXMLDOMDocumentPtr GetXmlDoc();
  // Attaches a document and rebuilds the tree (none clears the control).
  void SetXmlDoc(const IXMLDOMDocumentPtr& Value);
  bool GetCleared() const { return !FXmlDoc; }
  // Releases the document, then frees every node.
  void Clear() override;

  // ---- the namespace aid --------------------------------------------------
  // The prefix list, created empty on first use (which makes the aid active).
  TStrings* GetXmlNamespaces();
  // Absent or empty: the list goes (the aid is off); otherwise a copy.
  void SetXmlNamespaces(const TStrings* Value);
  bool HasXmlNamespaces() const { return FXmlNamespaces != nullptr; }
  // The aid on XML text: insertion and removal, or removal only.
  void CorrectNamespaces(String& Text, bool RemoveOnly);

  // ---- the last parse error (kept until the next failed parse) ----------
  TPoint ErrorPos() const { return FErrorPos; }  // zero-based column (X) and line (Y)
  int ErrorCode() const { return FErrorCode; }

  // ---- settings -------------------------------------------------------------
  int ValueColumn() const { return FValueColumn; }
  void SetValueColumn(int Value);
  TAutoExpand AutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(TAutoExpand Value);
  TGridMode GridMode() const { return FGridMode; }
  void SetGridMode(TGridMode Value);
  bool UseTextNodes() const { return FUseTextNodes; }
  void SetUseTextNodes(bool Value) { FUseTextNodes = Value; }
  bool HideDocumentElement() const { return FHideDocumentElement; }
  void SetHideDocumentElement(bool Value) { FHideDocumentElement = Value; }
  TStringTreeOptions& GetOptions();
  void SetOptions(const TStringTreeOptions& Value);
  bool AddingChildren() const { return FAddingChildren; }

  // ---- nodes ----------------------------------------------------------------
  // The record of a node; nil fails "GetData: Node must not be nil.".
  TNodeData* GetData(PHoloNode Node) const;
  // The default kind code of a DOM node.
  int GetDefaultNodeType(const IXMLDOMNodePtr& XmlNode);
  // Appends nodes for X's attributes and children under Node (nil: the top level).
  int AddChildren(PHoloNode Node, const IXMLDOMNodePtr& XmlNode);

  // ---- editing --------------------------------------------------------------
  // Creates a comment (2), text (3), attribute (4) or element (5, 6) next to
  // (InsertBefore) or inside XmlNode (nil: Node's DOM node), then rebuilds.
  void NewNode(PHoloNode Node, int NewNodeType, String Name, const String& Value, bool InsertBefore, bool AddNewLine,
               IXMLDOMNodePtr XmlNode = nullptr);
  String GetNodeXml(PHoloNode Node);
  // Replaces Node's element by the one element the text holds.
  void SetNodeXml(PHoloNode Node, const String& Text);
  String GetXmlStr(const IXMLDOMNodePtr& XmlNode);
  // Rebuilds Node's branch (or its parent's) from the DOM, keeping the state.
  void RefreshNode(PHoloNode Node, bool RefreshParent);

  // ---- paths and state ------------------------------------------------------
  String GetXmlPath(IXMLDOMNodePtr XmlNode);
  PHoloNode FindNode(const String& Path, bool Validate, bool Expand);
  PHoloNode FindNode(const IXMLDOMNodePtr& XmlNode, bool Validate, bool Expand);
  void ExpandedStateClear();
  void ExpandedStateSave();
  void ExpandedStateRestore();
  const TExpandedState& ExpandedState() const { return FExpandedState; }

  // ---- events ---------------------------------------------------------------
  TCheckNodeEvent OnCheckNode;
  TGetBackColorEvent OnGetBackColor;

 protected:
  void DoBeforeCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect) override;
  void DoBeforeItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect, TColor& Color,
                         TItemEraseAction& EraseAction) override;
  void DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) override;
  void DoCollapsed(PHoloNode Node) override;
  void DoExpanded(PHoloNode Node) override;
  void DoFreeNode(PHoloNode Node) override;
  void DoGetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index) override;
  WideString DoGetNodeHint(PHoloNode Node, TColumnIndex Column) override;
  void DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) override;
  THTTreeOptionsClass GetOptionsClass() override;
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override;
  void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) override;
  void DoPaintText(PHoloNode Node, TCanvas& Canvas, TColumnIndex Column, THSTTextType TextType) override;
  virtual void DoCheckNode(PHoloNode Node, IXMLDOMNodePtr& NewXmlNode, int& NewNodeType, bool& Add);
  virtual void DoGetBackColor(PHoloNode Node, TColor& Color);

 private:
  struct TSiblingCounter;
  void AddChildNode(PHoloNode Parent, const String& Prefix, IXMLDOMNodePtr XmlNode, bool FromAttributes,
                    bool UnderDocument, TSiblingCounter* Counter, int& Added);
  // GetDefaultNodeType with the parent's kind known (UnderDocument: X is a
  // child of the document node).
  static int DefaultNodeType(const IXMLDOMNodePtr& X, bool UnderDocument);
  void IterateCallback(TBaseHoloTree* Sender, PHoloNode Node, void* Data, bool& Abort);
  void RestoreChildren(PHoloNode Node);
  void RebuildTopLevel();
  bool IsMainColumn(TColumnIndex Column) const;
  std::vector<String> PrefixList() const;
  // The node path of Node from its place among the shown siblings.
  String NodePathInTree(PHoloNode Node);
  void ReplaceElementText(const IXMLDOMNodePtr& Element, const WideString& Text);

  IXMLDOMDocumentPtr FXmlDoc;
  TAutoExpand FAutoExpand = aeRootNodes;
  unsigned FInternalDataOffset = 0;
  TGridMode FGridMode = gmCustom;
  std::unique_ptr<TStringList> FXmlNamespaces;
  int FValueColumn = 0;
  bool FUseTextNodes = false;
  TExpandedState FExpandedState;
  bool FAddingChildren = false;
  TNodePathStore FPaths;  // the blocks behind every node's Path
  TPoint FErrorPos;
  bool FHideDocumentElement = false;
  int FErrorCode = 0;
};

}  // namespace holo
