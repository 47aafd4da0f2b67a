/*
 * Binds published names to the getters and setters behind them, in two stages.
 * RegisterHoloTreeProperties describes the column, header and options classes in the shared class
 * registry, and a lookup of THTHeader turns later calls into no-ops. RepublishBase runs that
 * first, then takes a control's names in order, offering each to Extra, then to the table in
 * RepublishBaseProperty, and recording the rest as unavailable. Order matters inside a description
 * too, because some setters change what a later property holds.
 */
#pragma once
// The base control's published properties, described once for every control
// that publishes them again.
//
// A control's description block lists, in its own published order, the
// names of the base-control properties and events it republishes;
// RepublishBase() adds each one with its reader and writer from the table
// below. A name the control's class does not provide goes to the
// description's Unavailable list, so that what is missing stays visible.
// Extra is asked first, for members a layer above adds (the display views'
// window settings).
#include <initializer_list>
#include <vector>

#include "contracts/framework/PublishedProperties.h"
#include "contracts/framework/SysUtils.h"
#include "contracts/holotrees/BaseHoloTree.h"
#include "contracts/holotrees/HoloStringTree.h"

namespace holo {

// Member names by ordinal of the base control's enumerations and sets
// (kept beside the enumerations they name: TreeTypes.h, TreeOptions.h, HTHeader.h).
namespace holotree_names {
// A name's position is its value, so lsSolid, at index 2, stands for ordinal 2. Inserting or
// reordering a name without the same change in the enumeration would publish values under the
// wrong names.
inline const std::vector<String> LineMode{"lmNormal", "lmBands"};
inline const std::vector<String> LineStyle{"lsCustomStyle", "lsDotted", "lsSolid"};
inline const std::vector<String> ButtonStyle{"bsRectangle", "bsTriangle"};
inline const std::vector<String> BiDiMode{"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                          "bdRightToLeftReadingOnly"};
inline const std::vector<String> DragMode{"dmManual", "dmAutomatic"};
inline const std::vector<String> DragType{"dtSystem", "dtInternal"};
inline const std::vector<String> IncrementalSearch{"isAll", "isNone", "isInitializedOnly", "isVisibleOnly"};
inline const std::vector<String> SearchDirection{"sdForward", "sdBackward"};
inline const std::vector<String> SearchStart{"ssAlwaysStartOver", "ssLastHit", "ssFocusedNode"};
// The centre comes last, after both sides: taCenter is 2, not 1.
inline const std::vector<String> Alignment{"taLeftJustify", "taRightJustify", "taCenter"};
inline const std::vector<String> ButtonFillMode{"fmTreeColor", "fmWindowColor", "fmShaded", "fmTransparent"};
inline const std::vector<String> CheckImageKind{"ckLightCheck", "ckDarkCheck", "ckLightTick", "ckDarkTick",
                                                "ckFlat",       "ckXP",        "ckCustom",    "ckSystem"};
inline const std::vector<String> NodeAttachMode{"amNoWhere", "amInsertBefore", "amInsertAfter", "amAddChildFirst",
                                                "amAddChildLast"};
inline const std::vector<String> DrawSelectionMode{"smDottedRectangle", "smBlendedRectangle"};
inline const std::vector<String> HintMode{"hmDefault", "hmHint", "hmHintAndDefault", "hmTooltip"};
// For a set, the position is the member number within the set, so coVisible is member 7 and
// coFixed member 9. A new option has to take the same place here as in its enumeration.
inline const std::vector<String> ColumnOptions{"coAllowClick",  "coDraggable", "coEnabled",      "coParentBidiMode",
                                               "coParentColor", "coResizable", "coShowDropMark", "coVisible",
                                               "coAutoSpring",  "coFixed",     "coEditable"};
inline const std::vector<String> NodeAlignment{"naFromBottom", "naFromTop", "naProportional"};
inline const std::vector<String> HeaderOptions{"hoAutoResize",
                                               "hoColumnResize",
                                               "hoDblClickResize",
                                               "hoDrag",
                                               "hoHotTrack",
                                               "hoOwnerDraw",
                                               "hoRestrictDrag",
                                               "hoShowHint",
                                               "hoShowImages",
                                               "hoShowSortGlyphs",
                                               "hoVisible",
                                               "hoAutoSpring",
                                               "hoFullRepaintOnResize",
                                               "hoDisableAnimatedResize",
                                               "hoHeightResize",
                                               "hoHeightDblClickResize",
                                               "hoHeaderClickAutoSort"};
inline const std::vector<String> SortDirection{"sdAscending", "sdDescending"};
inline const std::vector<String> PaintOptions{"poHideFocusRect",       "poHideSelection",      "poHotTrack",
                                              "poPopupMode",           "poShowBackground",     "poShowButtons",
                                              "poShowDropmark",        "poShowHorzGridLines",  "poShowRoot",
                                              "poShowTreeLines",       "poShowVertGridLines",  "poThemeAware",
                                              "poUseBlendedImages",    "poGhostedIfUnfocused", "poFullVertGridLines",
                                              "poAlwaysHideSelection", "poUseBlendedSelection"};
inline const std::vector<String> SelectionOptions{
    "soDisableDrawSelection", "soExtendedFocus",      "soFullRowSelect",    "soLevelSelectConstraint",
    "soMiddleClickSelect",    "soMultiSelect",        "soRightClickSelect", "soSiblingSelectConstraint",
    "soCenterScrollIntoView", "soSimpleDrawSelection"};
inline const std::vector<String> MiscOptions{
    "moAcceptOLEDrop",  "moCheckSupport", "moEditable",           "moFullRepaintOnResize",
    "moGridExtensions", "moInitOnSave",   "moReportMode",         "moToggleOnDblClick",
    "moWheelPanning",   "moReadOnly",     "moVariableNodeHeight", "moFullRowDrag"};
inline const std::vector<String> AutoOptions{
    "aoAutoDropExpand",           "aoAutoExpand",      "aoAutoScroll",
    "aoAutoScrollOnExpand",       "aoAutoSort",        "aoAutoSpanColumns",
    "aoAutoTristateTracking",     "aoAutoHideButtons", "aoAutoDeleteMovedNodes",
    "aoDisableAutoscrollOnFocus", "aoAutoChangeScale", "aoAutoFreeOnCollapse",
    "aoDisableAutoscrollOnEdit"};
// stoShowStaticText is the option that makes the string tree's DoPaintNode draw a second, static
// text after the normal one.
inline const std::vector<String> StringOptions{"stoSaveCaptions", "stoShowStaticText", "stoAutoAcceptEditChange"};
}  // namespace holotree_names

// Describes THTHeader and the tree-options classes (repeating it is harmless).
inline void RegisterHoloTreeProperties() {
  namespace nm = holotree_names;
  // Once: the package registering first provides them, and packages are
  // unloaded in the reverse order.
  if (FindClassDescription("THTHeader")) return;
  using TCol = THTColumn;
  // Kept in a variable, unlike the descriptions further down, because one entry is adjusted after
  // the chain. Last() there means Width; a property appended after Width would receive the
  // StoredFor rule in its place.
  TPropertyList<TCol> column("THTColumn");
  // Hint and Text are wide strings in the column but UTF-8 when published, so both directions
  // convert. The width limits precede Width, which puts them in place first when the properties
  // are applied in order. Position is written through ExchangePosition, not through a plain
  // setter.
  column.Enum("Alignment", &TCol::Alignment, &TCol::SetAlignment, nm::Alignment)
      .Enum("BiDiMode", &TCol::BiDiMode, &TCol::SetBiDiMode, nm::BiDiMode)
      .Color("Color", &TCol::Color, &TCol::SetColor)
      .Str(
          "Hint", [](TCol& c) { return WideToUTF8(c.Hint()); },
          [](TCol& c, const String& v) { c.SetHint(UTF8ToWide(v)); })
      .Integer("ImageIndex", &TCol::ImageIndex, &TCol::SetImageIndex)
      .Integer("MaxWidth", &TCol::MaxWidth, &TCol::SetMaxWidth)
      .Integer("MinWidth", &TCol::MinWidth, &TCol::SetMinWidth)
      // After Color and BiDiMode, whose setters take the parent flags off.
      .Set("Options", &TCol::Options, &TCol::SetOptions, nm::ColumnOptions)
      .AlwaysStored()
      .Integer("Position", &TCol::Position, &TCol::ExchangePosition)
      .Integer("Tag", &TCol::Tag, &TCol::SetTag)
      .Str(
          "Text", [](TCol& c) { return WideToUTF8(c.Text()); },
          [](TCol& c, const String& v) { c.SetText(UTF8ToWide(v)); })
      .Integer("Width", &TCol::Width, &TCol::SetWidth);
  // The auto-sized column's width follows the client width: not stored.
  column.Last().StoredFor = [](TPersistent& o) { return !TPropertyList<TCol>::Self(o).AutoSized(); };
  // Registered once the StoredFor rule is in place, and ahead of the header, whose collection
  // refers to this description by the name THTColumn.
  column.Register();
  // The columns, flat, in index order; read before MainColumn and the other
  // column numbers, which fall back while there are fewer columns.
  TPropInfo columns;
  // Filled in by hand because a collection needs callbacks to count, fetch, add and clear items
  // instead of one getter and setter pair.
  columns.Name = "Columns";
  columns.Kind = pkCollection;
  columns.TypeName = "THTColumn";
  // Goes from the generic object to its header and on to the columns. It captures nothing, so the
  // callbacks below can each hold a copy that stays valid after this function returns.
  auto cols = [](TPersistent& o) -> THTColumns& { return TPropertyList<THTHeader>::Self(o).Columns(); };
  columns.ItemCount = [cols](TPersistent& o) { return cols(o).Count(); };
  columns.Item = [cols](TPersistent& o, int i) -> TPersistent* { return cols(o).Items(i); };
  // Appends a column and returns it so that its own properties can be filled in. Any level other
  // than 0 is refused, in step with ItemLevel, which reports 0 for each column.
  columns.AddItem = [cols](TPersistent& o, int level) -> TPersistent* {
    if (level != 0) throw EPropertyError("columns have no levels");
    return cols(o).Add();
  };
  columns.ItemLevel = [](TPersistent&, TPersistent&) { return 0; };
  columns.ClearItems = [cols](TPersistent& o) { cols(o).Clear(); };
  // The collection is moved into the list, so columns must not be used after this statement. Font
  // has a getter and no setter: changes are made in the header's existing font object.
  TPropertyList<THTHeader>("THTHeader")
      .Integer("AutoSizeIndex", &THTHeader::AutoSizeIndex, &THTHeader::SetAutoSizeIndex)
      .Color("Background", &THTHeader::Background, &THTHeader::SetBackground)
      .Custom(std::move(columns))
      .Object("Font", "TFont", &THTHeader::Font, pkFont)
      .Integer("Height", &THTHeader::Height, &THTHeader::SetHeight)
      .Integer("MainColumn", &THTHeader::MainColumn, &THTHeader::SetMainColumn)
      .Set("Options", &THTHeader::Options, &THTHeader::SetOptions, nm::HeaderOptions)
      .Integer("SortColumn", &THTHeader::SortColumn, &THTHeader::SetSortColumn)
      .Enum("SortDirection", &THTHeader::SortDirection, &THTHeader::SetSortDirection, nm::SortDirection)
      .Register();
  using TOpts = TCustomHoloTreeOptions;
  TPropertyList<TOpts>("TCustomHoloTreeOptions")
      .Set("AutoOptions", &TOpts::AutoOptions, &TOpts::SetAutoOptions, nm::AutoOptions)
      .Set("PaintOptions", &TOpts::PaintOptions, &TOpts::SetPaintOptions, nm::PaintOptions)
      .Set("SelectionOptions", &TOpts::SelectionOptions, &TOpts::SetSelectionOptions, nm::SelectionOptions)
      .Register();
  // The second argument names the parent class, which is registered just before. Together with the
  // next description this forms the chain TStringTreeOptions, TCustomStringTreeOptions,
  // TCustomHoloTreeOptions.
  TPropertyList<TCustomStringTreeOptions>("TCustomStringTreeOptions", "TCustomHoloTreeOptions")
      .Set("StringOptions", &TCustomStringTreeOptions::StringOptions, &TCustomStringTreeOptions::SetStringOptions,
           nm::StringOptions)
      .Register();
  // MiscOptions is described at this level and not with the other sets on the base class, so a
  // control that publishes it needs an options type that reaches TStringTreeOptions.
  TPropertyList<TStringTreeOptions>("TStringTreeOptions", "TCustomStringTreeOptions")
      .Set("MiscOptions", &TStringTreeOptions::MiscOptions, &TStringTreeOptions::SetMiscOptions, nm::MiscOptions)
      .Register();
}

// A hook returns true when it has dealt with the name itself, which keeps the table from being
// asked. Returning true without adding anything would make the name vanish from both the list and
// the unavailable names. Being a plain function pointer, it can be a free function or a lambda
// without captures.
template <class T>
using TExtraProperty = bool (*)(TPropertyList<T>&, const String&);

// Adds the named base-control property or event; false when unknown here.
template <class T>
bool RepublishBaseProperty(TPropertyList<T>& l, const String& n, const String& OptionsType) {
  namespace nm = holotree_names;
  // Settings
  if (n == "AnimationDuration") return l.Integer(n, &T::AnimationDuration, &T::SetAnimationDuration), true;
  // The comma operator adds the entry, drops the returned list and yields true. Names are compared
  // at run time, yet the code of each branch is compiled for each T, so a control must offer all
  // the settings named here even if it republishes a few. A missing one is a compile error, unlike
  // a missing event.
  if (n == "AutoExpandDelay") return l.Integer(n, &T::AutoExpandDelay, &T::SetAutoExpandDelay), true;
  if (n == "BiDiMode") return l.Enum(n, &T::BiDiMode, &T::SetBiDiMode, nm::BiDiMode), true;
  if (n == "ButtonStyle") return l.Enum(n, &T::ButtonStyle, &T::SetButtonStyle, nm::ButtonStyle), true;
  if (n == "ChangeDelay") return l.Integer(n, &T::ChangeDelay, &T::SetChangeDelay), true;
  if (n == "Color") return l.Color(n, &T::Color, &T::SetColor), true;
  // One name in a control's list becomes ColorCount entries. The position in kNames is the index
  // passed to GetColor and SetColor, so index 9 is published as
  // Colors.FocusedSelectionBorderColor. If ColorCount grows without a name being added, the last
  // slot is a null pointer and building its name is undefined behaviour.
  if (n == "Colors") {
    // The colours travel one by one as Colors.<Name>.
    static const char* const kNames[THTColors::ColorCount] = {"DisabledColor",
                                                              "DropMarkColor",
                                                              "DropTargetColor",
                                                              "FocusedSelectionColor",
                                                              "GridLineColor",
                                                              "TreeLineColor",
                                                              "UnfocusedSelectionColor",
                                                              "BorderColor",
                                                              "HotColor",
                                                              "FocusedSelectionBorderColor",
                                                              "UnfocusedSelectionBorderColor",
                                                              "DropTargetBorderColor",
                                                              "SelectionRectangleBlendColor",
                                                              "SelectionRectangleBorderColor",
                                                              "HeaderHotColor",
                                                              "SelectionTextColor"};
    // The index is captured by value because the accessors are called after the loop has ended; a
    // reference to i would dangle.
    for (int i = 0; i < THTColors::ColorCount; ++i)
      l.Color(
          String("Colors.") + kNames[i], [i](T& t) { return t.Colors().GetColor(i); },
          [i](T& t, TColor v) { t.Colors().SetColor(i, v); });
    return true;
  }
  if (n == "DefaultNodeHeight") return l.Integer(n, &T::DefaultNodeHeight, &T::SetDefaultNodeHeight), true;
  // Comes from the string tree, not the base tree, so T must provide it. SetDefaultText is
  // overloaded for wide and UTF-8 strings; passing a String through the lambda selects the UTF-8
  // one, where a bare member pointer would be ambiguous.
  if (n == "DefaultText")
    return l.Str(
               n, [](T& t) { return WideToUTF8(t.DefaultText()); }, [](T& t, const String& v) { t.SetDefaultText(v); }),
           true;
  if (n == "DragMode") return l.Enum(n, &T::DragMode, &T::SetDragMode, nm::DragMode), true;
  if (n == "DragOperations") return l.Integer(n, &T::DragOperations, &T::SetDragOperations), true;
  if (n == "DragType") return l.Enum(n, &T::DragType, &T::SetDragType, nm::DragType), true;
  if (n == "EditDelay") return l.Integer(n, &T::EditDelay, &T::SetEditDelay), true;
  if (n == "Enabled") return l.Boolean(n, &T::Enabled, &T::SetEnabled), true;
  // The explicit reference return type matters: a lambda without it would return a copy of the
  // font, and changes would be lost with that copy. Header and TreeOptions follow the same
  // pattern.
  if (n == "Font")
    return l.Object(
               n, "TFont", [](T& t) -> TFont& { return t.Font(); }, pkFont),
           true;
  if (n == "Header") return l.Object(n, "THTHeader", [](T& t) -> THTHeader& { return t.Header(); }), true;
  // An image list is a separate object that the tree points to, so it is published as a reference
  // with a setter, while Font and Header are edited in place. The template keyword is required
  // because the type of l depends on T.
  if (n == "Images")
    return l.template Reference<TCustomImageList>(n, "TCustomImageList", &T::Images, &T::SetImages), true;
  if (n == "IncrementalSearch")
    return l.Enum(n, &T::IncrementalSearch, &T::SetIncrementalSearch, nm::IncrementalSearch), true;
  if (n == "IncrementalSearchDirection")
    return l.Enum(n, &T::IncrementalSearchDirection, &T::SetIncrementalSearchDirection, nm::SearchDirection), true;
  if (n == "IncrementalSearchStart")
    return l.Enum(n, &T::IncrementalSearchStart, &T::SetIncrementalSearchStart, nm::SearchStart), true;
  if (n == "IncrementalSearchTimeout")
    return l.Integer(n, &T::IncrementalSearchTimeout, &T::SetIncrementalSearchTimeout), true;
  if (n == "Indent") return l.Integer(n, &T::Indent, &T::SetIndent), true;
  if (n == "LineMode") return l.Enum(n, &T::LineMode, &T::SetLineMode, nm::LineMode), true;
  if (n == "LineStyle") return l.Enum(n, &T::LineStyle, &T::SetLineStyle, nm::LineStyle), true;
  if (n == "Margin") return l.Integer(n, &T::Margin, &T::SetMargin), true;
  if (n == "NodeDataSize") return l.Integer(n, &T::NodeDataSize, &T::SetNodeDataSize), true;
  if (n == "ParentColor") return l.Boolean(n, &T::ParentColor, &T::SetParentColor), true;
  // The lambdas let ordinary overload and conversion rules pick the member to call, which taking
  // its address does not. Visible below is handled likewise.
  if (n == "RootNodeCount")
    return l.Integer(
               n, [](T& t) { return t.RootNodeCount(); }, [](T& t, unsigned v) { t.SetRootNodeCount(v); }),
           true;
  if (n == "ShowHint") return l.Boolean(n, &T::ShowHint, &T::SetShowHint), true;
  if (n == "StateImages")
    return l.template Reference<TCustomImageList>(n, "TCustomImageList", &T::StateImages, &T::SetStateImages), true;
  if (n == "TabOrder") return l.Integer(n, &T::TabOrder, &T::SetTabOrder), true;
  if (n == "TabStop") return l.Boolean(n, &T::TabStop, &T::SetTabStop), true;
  if (n == "TextMargin") return l.Integer(n, &T::TextMargin, &T::SetTextMargin), true;
  // The accessor is typed as the base options class whatever the tree really uses. OptionsType
  // supplies the name of the description that applies, so it has to match the class the control
  // creates in GetOptionsClass.
  if (n == "TreeOptions")
    return l.Object(n, OptionsType, [](T& t) -> TCustomHoloTreeOptions& { return t.TreeOptions(); }), true;
  if (n == "Visible")
    return l.Boolean(
               n, [](T& t) { return t.Visible(); }, [](T& t, bool v) { t.SetVisible(v); }),
           true;
  if (n == "WantTabs") return l.Boolean(n, &T::WantTabs, &T::SetWantTabs), true;
    // Events
#define HOLO_TREE_EVENT(E)                       \
  if constexpr (requires { &T::E; }) {           \
    if (n == #E) return l.Event(n, &T::E), true; \
  }
  // Each line compares n with the event's own name and adds the member of that name. The requires
  // test drops the branch at compile time when T has no such accessible member, so a control
  // without OnGetText still compiles, and listing that name falls through to false. An event new
  // to the tree needs a line here; until then its name counts as unknown. The macro is undefined
  // afterwards so that it does not leak into files including this header.
  HOLO_TREE_EVENT(OnAfterCellPaint)
  HOLO_TREE_EVENT(OnAfterItemErase)
  HOLO_TREE_EVENT(OnAfterItemPaint)
  HOLO_TREE_EVENT(OnAfterPaint)
  HOLO_TREE_EVENT(OnBeforeCellPaint)
  HOLO_TREE_EVENT(OnBeforeItemErase)
  HOLO_TREE_EVENT(OnBeforeItemPaint)
  HOLO_TREE_EVENT(OnBeforePaint)
  HOLO_TREE_EVENT(OnChange)
  HOLO_TREE_EVENT(OnChecked)
  HOLO_TREE_EVENT(OnChecking)
  HOLO_TREE_EVENT(OnClick)
  HOLO_TREE_EVENT(OnCollapsed)
  HOLO_TREE_EVENT(OnCollapsing)
  HOLO_TREE_EVENT(OnColumnClick)
  HOLO_TREE_EVENT(OnColumnDblClick)
  HOLO_TREE_EVENT(OnColumnResize)
  HOLO_TREE_EVENT(OnCompareNodes)
  HOLO_TREE_EVENT(OnCreateEditor)
  HOLO_TREE_EVENT(OnDblClick)
  HOLO_TREE_EVENT(OnDragAllowed)
  HOLO_TREE_EVENT(OnDragOver)
  HOLO_TREE_EVENT(OnDragDrop)
  HOLO_TREE_EVENT(OnEditCancelled)
  HOLO_TREE_EVENT(OnEdited)
  HOLO_TREE_EVENT(OnEditing)
  HOLO_TREE_EVENT(OnEndDrag)
  HOLO_TREE_EVENT(OnEnter)
  HOLO_TREE_EVENT(OnExit)
  HOLO_TREE_EVENT(OnExpanded)
  HOLO_TREE_EVENT(OnExpanding)
  HOLO_TREE_EVENT(OnFocusChanged)
  HOLO_TREE_EVENT(OnFocusChanging)
  HOLO_TREE_EVENT(OnFreeNode)
  HOLO_TREE_EVENT(OnGetHint)
  HOLO_TREE_EVENT(OnGetImageIndex)
  HOLO_TREE_EVENT(OnGetNodeDataSize)
  HOLO_TREE_EVENT(OnGetText)
  HOLO_TREE_EVENT(OnHeaderClick)
  HOLO_TREE_EVENT(OnHeaderDblClick)
  HOLO_TREE_EVENT(OnHeaderMouseDown)
  HOLO_TREE_EVENT(OnHeaderMouseMove)
  HOLO_TREE_EVENT(OnHeaderMouseUp)
  HOLO_TREE_EVENT(OnHotChange)
  HOLO_TREE_EVENT(OnIncrementalSearch)
  HOLO_TREE_EVENT(OnInitChildren)
  HOLO_TREE_EVENT(OnInitNode)
  HOLO_TREE_EVENT(OnKeyAction)
  HOLO_TREE_EVENT(OnKeyDown)
  HOLO_TREE_EVENT(OnKeyPress)
  HOLO_TREE_EVENT(OnKeyUp)
  HOLO_TREE_EVENT(OnMouseDown)
  HOLO_TREE_EVENT(OnMouseMove)
  HOLO_TREE_EVENT(OnMouseUp)
  HOLO_TREE_EVENT(OnNewText)
  HOLO_TREE_EVENT(OnNodeCopied)
  HOLO_TREE_EVENT(OnNodeCopying)
  HOLO_TREE_EVENT(OnNodeMoved)
  HOLO_TREE_EVENT(OnNodeMoving)
  HOLO_TREE_EVENT(OnPaintBackground)
  HOLO_TREE_EVENT(OnPaintText)
  HOLO_TREE_EVENT(OnResetNode)
  HOLO_TREE_EVENT(OnResize)
  HOLO_TREE_EVENT(OnScroll)
  HOLO_TREE_EVENT(OnShortenString)
  HOLO_TREE_EVENT(OnStartDrag)
  HOLO_TREE_EVENT(OnStructureChange)
  HOLO_TREE_EVENT(OnUpdating)
#undef HOLO_TREE_EVENT
  return false;
}

// Adds the names in order; Extra (may be null) is asked before the table.
template <class T>
TPropertyList<T>& RepublishBase(TPropertyList<T>& l, std::initializer_list<const char*> Names,
                                const String& OptionsType, TExtraProperty<T> Extra = nullptr) {
  // The control's entries refer to THTHeader and the options classes by name, so those
  // descriptions are put in place first. Later calls return at the lookup.
  RegisterHoloTreeProperties();
  for (const char* name : Names) {
    String n = name;
    // Since the hook comes first, a layer above can also replace how a base property is published,
    // not just add names of its own.
    if (Extra && Extra(l, n)) continue;
    // An unknown or misspelt name raises no error here; it shows up in the unavailable list
    // instead.
    if (!RepublishBaseProperty(l, n, OptionsType)) l.Unavailable(n);
  }
  // Hands back the caller's list for further chaining. The list is not registered here, so that
  // step is left to the caller.
  return l;
}

}  // namespace holo
