/*
 * Builds the list of published properties for a view class T. RepublishDisplayViewSet hands
 * RepublishBase the names in order, together with DisplayViewProperty, which recognizes the names
 * that need special treatment and registers a getter and setter, or an event member, for each. Its
 * return value tells whether a name was handled here, which keeps these entries apart from those
 * of the common table. Two structured settings are split into one property per part, and each part
 * is written back by copying the whole structure.
 */
#pragma once
// The published set of the display views (the list-view tree, the INI tree
// and the string-list views) and of the database trees: the base control's
// properties from the common table, and the window settings that
// THoloPublishedSet keeps itself.
#include "contracts/holotrees/HoloTreeProperties.h"
#include "contracts/holotrees/HoloDisplayView.h"

namespace holo {

namespace displayview_names {
// Each name stands at the index equal to its enum value: "alClient" is at index 5, which is the
// value of alClient. A wrong order would pair names with the wrong values.
inline const std::vector<String> Align{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
// For a set, the list names the possible elements; the initial anchors akLeft and akTop are
// elements 0 and 1.
inline const std::vector<String> Anchors{"akLeft", "akTop", "akRight", "akBottom"};
// Follows TBevelEdge, whose elements run left, top, right, bottom.
inline const std::vector<String> BevelEdges{"beLeft", "beTop", "beRight", "beBottom"};
// Shared by BevelInner and BevelOuter, which have the same enum type.
inline const std::vector<String> BevelCut{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
// Follows TBevelKind; bkNone at index 0 is the initial value of the control.
inline const std::vector<String> BevelKind{"bkNone", "bkTile", "bkSoft", "bkFlat"};
inline const std::vector<String> BorderStyle{"bsNone", "bsSingle"};
// Two names for the two values of TDragKind, with dkDrag first.
inline const std::vector<String> DragKind{"dkDrag", "dkDock"};
// The last name, diNoImage, has index 2 like its enum value.
inline const std::vector<String> DragImageKind{"diComplete", "diMainColumnOnly", "diNoImage"};
// The initial value, hatSystemDefault, is the last one, at index 3.
inline const std::vector<String> HintAnimation{"hatNone", "hatFade", "hatSlide", "hatSystemDefault"};
// Used for the ScrollBars part of ScrollBarOptions.
inline const std::vector<String> ScrollStyle{"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
}  // namespace displayview_names

// The members THoloPublishedSet adds; false for any other name.
template <class T>
bool DisplayViewProperty(TPropertyList<T>& l, const String& n) {
  namespace nm = displayview_names;
  namespace hn = holotree_names;
  // The comma operator runs the registration first, drops its result and then returns true. The
  // branches below follow the same pattern: compare the name, register it with the matching kind
  // of property and report it as handled.
  if (n == "Align") return l.Enum(n, &T::Align, &T::SetAlign, nm::Align), true;
  // The name list comes from holotree_names because TAlignment is not one of the enums declared
  // with the published set.
  if (n == "Alignment") return l.Enum(n, &T::Alignment, &T::SetAlignment, hn::Alignment), true;
  // Registered as a set, so the name list describes single elements and not whole values.
  if (n == "Anchors") return l.Set(n, &T::Anchors, &T::SetAnchors, nm::Anchors), true;
  if (n == "AutoScrollDelay") return l.Integer(n, &T::AutoScrollDelay, &T::SetAutoScrollDelay), true;
  if (n == "AutoScrollInterval") return l.Integer(n, &T::AutoScrollInterval, &T::SetAutoScrollInterval), true;
  // The picture is published by its file name, so this is a text property.
  if (n == "Background") return l.Str(n, &T::Background, &T::SetBackground), true;
  if (n == "BackgroundOffsetX") return l.Integer(n, &T::BackgroundOffsetX, &T::SetBackgroundOffsetX), true;
  if (n == "BackgroundOffsetY") return l.Integer(n, &T::BackgroundOffsetY, &T::SetBackgroundOffsetY), true;
  if (n == "BevelEdges") return l.Set(n, &T::BevelEdges, &T::SetBevelEdges, nm::BevelEdges), true;
  // Inner and outer cut differ in their members but use the same list of names.
  if (n == "BevelInner") return l.Enum(n, &T::BevelInner, &T::SetBevelInner, nm::BevelCut), true;
  if (n == "BevelOuter") return l.Enum(n, &T::BevelOuter, &T::SetBevelOuter, nm::BevelCut), true;
  if (n == "BevelKind") return l.Enum(n, &T::BevelKind, &T::SetBevelKind, nm::BevelKind), true;
  if (n == "BevelWidth") return l.Integer(n, &T::BevelWidth, &T::SetBevelWidth), true;
  if (n == "BorderStyle") return l.Enum(n, &T::BorderStyle, &T::SetBorderStyle, nm::BorderStyle), true;
  // Another enum whose names are in the common holotree_names.
  if (n == "ButtonFillMode") return l.Enum(n, &T::ButtonFillMode, &T::SetButtonFillMode, hn::ButtonFillMode), true;
  if (n == "BorderWidth") return l.Integer(n, &T::BorderWidth, &T::SetBorderWidth), true;
  if (n == "CheckImageKind") return l.Enum(n, &T::CheckImageKind, &T::SetCheckImageKind, hn::CheckImageKind), true;
  // The getter gives the control's own list and the setter copies into it, so no ownership passes
  // through the property.
  if (n == "ClipboardFormats") return l.Strings(n, &T::ClipboardFormats, &T::SetClipboardFormats), true;
  if (n == "Constraints") {
    // The size limits travel one by one as Constraints.<Name>.
    using C = TSizeConstraints;
    // Pairs each part's name with a pointer to its member, so one loop can register all four. The
    // pairing counts here, not the order in the structure: MaxHeight comes first in this table but
    // last in TSizeConstraints.
    static constexpr std::pair<const char*, int C::*> kParts[] = {{"MaxHeight", &C::MaxHeight},
                                                                  {"MaxWidth", &C::MaxWidth},
                                                                  {"MinHeight", &C::MinHeight},
                                                                  {"MinWidth", &C::MinWidth}};
    for (const auto& part : kParts) {
      // The member pointer is copied into a local variable so that the lambdas can capture it by
      // value. They then depend neither on the loop variable nor on this function still running.
      int C::*member = part.second;
      // Each pass registers one integer property, the first being Constraints.MaxHeight.
      l.Integer(
          String("Constraints.") + part.first, [member](T& t) { return t.Constraints().*member; },
          [member](T& t, int v) {
            // Reads the whole structure, changes one member and writes it back, so the other
            // limits survive. Writing 100 to MinWidth when only the maximums are set, to 800 and
            // 600, gives limits of 100, 0, 800 and 600.
            C c = t.Constraints();
            c.*member = v;
            t.SetConstraints(c);
          });
    }
    // Only the four parts are registered, none under the bare name; true still marks Constraints
    // as handled.
    return true;
  }
  if (n == "Ctl3D") return l.Boolean(n, &T::Ctl3D, &T::SetCtl3D), true;
  // The word template is needed because the type of l depends on T; without it the compiler would
  // read the angle bracket as a comparison. The class name is also given as text, next to the type
  // itself.
  if (n == "CustomCheckImages")
    return l.template Reference<TCustomImageList>(n, "TCustomImageList", &T::CustomCheckImages,
                                                  &T::SetCustomCheckImages),
           true;
  // The paste mode uses the node attach modes, so its names come from their list.
  if (n == "DefaultPasteMode")
    return l.Enum(n, &T::DefaultPasteMode, &T::SetDefaultPasteMode, hn::NodeAttachMode), true;
  // DragHeight and DragWidth are separate integer properties, not parts of one structure like
  // Constraints.
  if (n == "DragHeight") return l.Integer(n, &T::DragHeight, &T::SetDragHeight), true;
  if (n == "DragKind") return l.Enum(n, &T::DragKind, &T::SetDragKind, nm::DragKind), true;
  if (n == "DragImageKind") return l.Enum(n, &T::DragImageKind, &T::SetDragImageKind, nm::DragImageKind), true;
  if (n == "DragWidth") return l.Integer(n, &T::DragWidth, &T::SetDragWidth), true;
  // The enum behind this setting is shared with the common table, hence hn and not nm.
  if (n == "DrawSelectionMode")
    return l.Enum(n, &T::DrawSelectionMode, &T::SetDrawSelectionMode, hn::DrawSelectionMode), true;
  if (n == "HintAnimation") return l.Enum(n, &T::HintAnimation, &T::SetHintAnimation, nm::HintAnimation), true;
  if (n == "HintMode") return l.Enum(n, &T::HintMode, &T::SetHintMode, hn::HintMode), true;
  // TCursor is an alias of int, so the cursor is published as its number and without a name list.
  if (n == "HotCursor") return l.Integer(n, &T::HotCursor, &T::SetHotCursor), true;
  if (n == "NodeAlignment") return l.Enum(n, &T::NodeAlignment, &T::SetNodeAlignment, hn::NodeAlignment), true;
  // The four Parent flags are independent Boolean properties; registering them copies nothing from
  // a parent.
  if (n == "ParentBiDiMode") return l.Boolean(n, &T::ParentBiDiMode, &T::SetParentBiDiMode), true;
  if (n == "ParentCtl3D") return l.Boolean(n, &T::ParentCtl3D, &T::SetParentCtl3D), true;
  if (n == "ParentFont") return l.Boolean(n, &T::ParentFont, &T::SetParentFont), true;
  if (n == "ParentShowHint") return l.Boolean(n, &T::ParentShowHint, &T::SetParentShowHint), true;
  // The menu is registered as any TComponent, since the control does not ask for a particular menu
  // class.
  if (n == "PopupMenu") return l.template Reference<TComponent>(n, "TComponent", &T::PopupMenu, &T::SetPopupMenu), true;
  if (n == "ScrollBarOptions") {
    using S = THTScrollBarOptions;
    // Does the copy, edit and write back for each part below. The edit parameter is generic
    // because each setter passes a lambda of its own type.
    auto change = [](T& t, auto edit) {
      S s = t.ScrollBarOptions();
      edit(s);
      t.SetScrollBarOptions(s);
    };
    // The helper is captured by value: it is a local variable, and a setter called after this
    // function returns must not refer to it. The same goes for the new value v, which the inner
    // lambda copies.
    l.Boolean(
        "ScrollBarOptions.AlwaysVisible", [](T& t) { return t.ScrollBarOptions().AlwaysVisible; },
        [change](T& t, bool v) { change(t, [v](S& s) { s.AlwaysVisible = v; }); });
    // Setting this to 5 changes only HorizontalIncrement; the vertical step keeps its initial 20
    // unless it is set as well.
    l.Integer(
        "ScrollBarOptions.HorizontalIncrement", [](T& t) { return t.ScrollBarOptions().HorizontalIncrement; },
        [change](T& t, int v) { change(t, [v](S& s) { s.HorizontalIncrement = v; }); });
    // The setter takes a TScrollStyle and not a number, and the name list at the end supplies the
    // text for its values.
    l.Enum(
        "ScrollBarOptions.ScrollBars", [](T& t) { return t.ScrollBarOptions().ScrollBars; },
        [change](T& t, TScrollStyle v) { change(t, [v](S& s) { s.ScrollBars = v; }); }, nm::ScrollStyle);
    // The last part; its full name keeps the ScrollBarOptions prefix like the others, so parts
    // cannot clash with plain property names.
    l.Integer(
        "ScrollBarOptions.VerticalIncrement", [](T& t) { return t.ScrollBarOptions().VerticalIncrement; },
        [change](T& t, int v) { change(t, [v](S& s) { s.VerticalIncrement = v; }); });
    // As with Constraints, the structure has no property under its bare name, but the name counts
    // as handled.
    return true;
  }
  // The count belongs to the base control, yet it is caught here so that one attribute can be
  // changed after it is republished.
  if (n == "RootNodeCount") {
    // A view's nodes come from its data (items, lines, sections): the count
    // is published but not stored, or a read form would get extra nodes.
    RepublishBaseProperty(l, n, "");
    // The call names no property, so it must directly follow the registration it is meant for.
    // Another registration in between could take the mark instead.
    l.NotStored();
    return true;
  }
  if (n == "SelectionCurveRadius") return l.Integer(n, &T::SelectionCurveRadius, &T::SetSelectionCurveRadius), true;
// The macro turns its argument into both the compared text and the member name, so the two cannot
// drift apart. An event is a public data member, which is why one member pointer replaces the
// getter and setter. The semicolon is part of the macro, so the lines that use it need none.
#define HOLO_VIEW_EVENT(E) \
  if (n == #E) return l.Event(n, &T::E), true;
  // These are the fourteen events that THoloPublishedSet declares. A new event there needs a line
  // here and its name in the list of RepublishDisplayViewSet.
  HOLO_VIEW_EVENT(OnCreateDataObject)
  HOLO_VIEW_EVENT(OnCreateDragManager)
  HOLO_VIEW_EVENT(OnEndDock)
  HOLO_VIEW_EVENT(OnGetHelpContext)
  HOLO_VIEW_EVENT(OnGetLineStyle)
  HOLO_VIEW_EVENT(OnGetPopupMenu)
  HOLO_VIEW_EVENT(OnGetUserClipboardFormats)
  HOLO_VIEW_EVENT(OnHeaderDragged)
  HOLO_VIEW_EVENT(OnHeaderDragging)
  HOLO_VIEW_EVENT(OnHeaderDraw)
  HOLO_VIEW_EVENT(OnLoadNode)
  HOLO_VIEW_EVENT(OnRenderOLEData)
  HOLO_VIEW_EVENT(OnSaveNode)
  HOLO_VIEW_EVENT(OnStartDock)
#undef HOLO_VIEW_EVENT
  return false;
}

// The standard published set of the display views, in its order.
template <class T>
TPropertyList<T>& RepublishDisplayViewSet(TPropertyList<T>& l) {
  // The order of this list is the order of the published set, and it mixes names from
  // DisplayViewProperty with names left to the common table. A new setting of THoloPublishedSet
  // needs three steps: the member, a branch in DisplayViewProperty and an entry here. OnGetText is
  // absent, which fits its protected access in THoloDisplayView. The function is passed for the
  // same T, so its member pointers match the class whose list is being filled.
  return RepublishBase<T>(l,
                          {"Align",
                           "Alignment",
                           "Anchors",
                           "AnimationDuration",
                           "AutoExpandDelay",
                           "AutoScrollDelay",
                           "AutoScrollInterval",
                           "Background",
                           "BackgroundOffsetX",
                           "BackgroundOffsetY",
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
                           "DefaultNodeHeight",
                           "DefaultPasteMode",
                           "DefaultText",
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
                           "IncrementalSearch",
                           "IncrementalSearchDirection",
                           "IncrementalSearchStart",
                           "IncrementalSearchTimeout",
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
                           "RootNodeCount",
                           "ScrollBarOptions",
                           "SelectionCurveRadius",
                           "ShowHint",
                           "StateImages",
                           "TabOrder",
                           "TabStop",
                           "TextMargin",
                           "TreeOptions",
                           "Visible",
                           "WantTabs",
                           "OnAfterCellPaint",
                           "OnAfterItemErase",
                           "OnAfterItemPaint",
                           "OnAfterPaint",
                           "OnBeforeCellPaint",
                           "OnBeforeItemErase",
                           "OnBeforeItemPaint",
                           "OnBeforePaint",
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
                           "OnIncrementalSearch",
                           "OnInitChildren",
                           "OnInitNode",
                           "OnKeyAction",
                           "OnKeyDown",
                           "OnKeyPress",
                           "OnKeyUp",
                           "OnLoadNode",
                           "OnMouseDown",
                           "OnMouseMove",
                           "OnMouseUp",
                           "OnNewText",
                           "OnNodeCopied",
                           "OnNodeCopying",
                           "OnNodeMoved",
                           "OnNodeMoving",
                           "OnPaintBackground",
                           "OnRenderOLEData",
                           "OnResetNode",
                           "OnResize",
                           "OnSaveNode",
                           "OnScroll",
                           "OnShortenString",
                           "OnStartDock",
                           "OnStartDrag",
                           "OnStructureChange",
                           "OnUpdating"},
                          "TStringTreeOptions", &DisplayViewProperty<T>);
}

}  // namespace holo
