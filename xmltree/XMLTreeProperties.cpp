// Published properties of the XML tree: its own, in their order, then the
// base control's set it publishes again.
//
// The document travels as the text of Xml. A form reads Xml after the other
// properties (deferred), so a document that uses prefixes listed in
// XmlNamespaces is parsed once the list is known, whatever the stored order.
#include "xmltree/XMLTreeProperties.h"

#include "contracts/framework/ClassRegistry.h"
#include "contracts/holotrees/HoloDisplayViewProperties.h"
#include "xmltree/XMLTree.h"

namespace holo {

// Makes the tree class known to the framework and describes which properties can be read and set
// by name. The class is registered first, then one property list is filled in two stages, the
// tree's own entries followed by names taken over from the base control, and finally registered as
// a whole. The own entries carry pointers to the tree's getters and setters, so property access
// runs the control's own code rather than touching its fields. Reading the namespace list is the
// exception, handled by a small function that leaves a tree without a list as it is.
void RegisterXMLTreeClasses() {
  // The class name given here is repeated as text for the property list below. The compiler
  // doesn't compare the two strings, so a rename has to change both.
  RegisterClass(ComponentClass<TXMLTree>("TXMLTree"));
  using X = TXMLTree;
  // This local list gathers the whole description; the calls below only add to it, and the closing
  // Register call hands it over.
  TPropertyList<X> xml("TXMLTree");
  // The calls form one chain in which a modifier belongs to the property just before it, so a new
  // entry must not be put between a property and its modifiers. For example, Deferred applies to
  // Xml, AlwaysStored to ValueColumn, and Default(gmBands) to GridMode. The two Boolean defaults
  // of 0 mean false.
  xml.Str("Xml", &X::GetXml, &X::SetXml)
      .Deferred()
      // Reading the list must not create it: an existing list turns the aid on.
      .Strings(
          "XmlNamespaces",
          [](X& t) -> const TStrings& {
            // The reader returns a reference, so the empty list must outlive the call; a plain
            // local would leave the reference dangling. This one is built on the first read and
            // shared by all trees, which is harmless because it is const.
            static const TStringList none;
            // The test has to come before GetXmlNamespaces is called. A list that exists but is
            // empty is still returned itself, not replaced by the shared one.
            if (t.HasXmlNamespaces()) return *t.GetXmlNamespaces();
            // Through this property a tree with no list looks the same as one with an empty list;
            // code that needs the difference must ask HasXmlNamespaces.
            return none;
          },
          &X::SetXmlNamespaces)
      .Integer("ValueColumn", &X::ValueColumn, &X::SetValueColumn)
      .AlwaysStored()
      .Enum("AutoExpand", &X::AutoExpand, &X::SetAutoExpand, {"aeDisabled", "aeRootNodes", "aeFullExpand"})
      .Default(aeRootNodes)
      .Enum("GridMode", &X::GridMode, &X::SetGridMode, {"gmCustom", "gmNoGrid", "gmNormal", "gmBands"})
      .Default(gmBands)
      .Boolean("UseTextNodes", &X::UseTextNodes, &X::SetUseTextNodes)
      .Default(0)
      .Boolean("HideDocumentElement", &X::HideDocumentElement, &X::SetHideDocumentElement)
      .Default(0)
      .Event("OnCheckNode", &X::OnCheckNode)
      .Event("OnGetBackColor", &X::OnGetBackColor);
  // Base properties are picked by name, so a misspelled entry still compiles. None of these names
  // repeats one of the tree's own properties above, and a new entry should keep it that way.
  // Register is called on what RepublishBase returns, after both groups are in place, so additions
  // to either group belong before it.
  RepublishBase(xml,
                {"Align",
                 "Alignment",
                 "Anchors",
                 "AnimationDuration",
                 "AutoExpandDelay",
                 "AutoScrollDelay",
                 "AutoScrollInterval",
                 "BiDiMode",
                 "BevelEdges",
                 "BevelInner",
                 "BevelOuter",
                 "BevelKind",
                 "BevelWidth",
                 "BorderStyle",
                 "ButtonFillMode",
                 "ButtonStyle",
                 "BorderWidth",
                 "ChangeDelay",
                 "CheckImageKind",
                 "ClipboardFormats",
                 "Color",
                 "Colors",
                 "Constraints",
                 "Ctl3D",
                 "CustomCheckImages",
                 "DefaultPasteMode",
                 "DragHeight",
                 "DragKind",
                 "DragImageKind",
                 "DragMode",
                 "DragOperations",
                 "DragType",
                 "DragWidth",
                 "DrawSelectionMode",
                 "EditDelay",
                 "Enabled",
                 "Font",
                 "Header",
                 "HintAnimation",
                 "HintMode",
                 "HotCursor",
                 "Images",
                 "Indent",
                 "LineMode",
                 "LineStyle",
                 "Margin",
                 "NodeAlignment",
                 "NodeDataSize",
                 "ParentBiDiMode",
                 "ParentColor",
                 "ParentCtl3D",
                 "ParentFont",
                 "ParentShowHint",
                 "PopupMenu",
                 "ScrollBarOptions",
                 "SelectionCurveRadius",
                 "ShowHint",
                 "StateImages",
                 "TabOrder",
                 "TabStop",
                 "TextMargin",
                 "TreeOptions",
                 "Part",
                 "Visible",
                 "WantTabs",
                 "OnChange",
                 "OnChecked",
                 "OnChecking",
                 "OnClick",
                 "OnCollapsed",
                 "OnCollapsing",
                 "OnColumnClick",
                 "OnColumnDblClick",
                 "OnColumnResize",
                 "OnCompareNodes",
                 "OnCreateDataObject",
                 "OnCreateDragManager",
                 "OnCreateEditor",
                 "OnDblClick",
                 "OnDragAllowed",
                 "OnDragOver",
                 "OnDragDrop",
                 "OnEditCancelled",
                 "OnEdited",
                 "OnEditing",
                 "OnEndDock",
                 "OnEndDrag",
                 "OnEnter",
                 "OnExit",
                 "OnExpanded",
                 "OnExpanding",
                 "OnFocusChanged",
                 "OnFocusChanging",
                 "OnFreeNode",
                 "OnGetText",
                 "OnPaintText",
                 "OnGetHelpContext",
                 "OnGetImageIndex",
                 "OnGetHint",
                 "OnGetLineStyle",
                 "OnGetNodeDataSize",
                 "OnGetPopupMenu",
                 "OnGetUserClipboardFormats",
                 "OnHeaderClick",
                 "OnHeaderDblClick",
                 "OnHeaderDragged",
                 "OnHeaderDragging",
                 "OnHeaderDraw",
                 "OnHeaderMouseDown",
                 "OnHeaderMouseMove",
                 "OnHeaderMouseUp",
                 "OnHotChange",
                 "OnInitNode",
                 "OnKeyAction",
                 "OnKeyDown",
                 "OnKeyPress",
                 "OnKeyUp",
                 "OnMouseDown",
                 "OnMouseMove",
                 "OnMouseUp",
                 "OnNewText",
                 "OnNodeCopied",
                 "OnNodeCopying",
                 "OnNodeMoved",
                 "OnNodeMoving",
                 "OnResetNode",
                 "OnResize",
                 "OnScroll",
                 "OnShortenString",
                 "OnStartDock",
                 "OnStartDrag",
                 "OnStructureChange",
                 "OnUpdating"},
                "TStringTreeOptions", &DisplayViewProperty<X>)
      .Register();
}

}  // namespace holo
