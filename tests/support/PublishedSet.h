/*
 * Tells at compile time whether a tree type offers its properties and events to outside callers.
 * Two macros turn a name into a requirement, the long tables combine these into concepts, and two
 * constants at the end join the concepts into one answer per family of views. Nothing here runs:
 * the expressions are only checked for validity, so a static_assert needs no object. A protected
 * or absent member makes the answer false.
 */
#pragma once
// Compile-time checks of the published faces: every property (reader and,
// except Header, writer) and every event of a set is reachable from outside.
//
// - The shared set (HasSharedPublishedSet): what the display views and the
//   database trees both publish.
// - The display views add NodeDataSize, RootNodeCount and the structure
//   events, and keep the text event OnGetText to themselves
//   (HasDisplayViewSet: 74 properties, 81 events).
// - The database trees publish OnGetText as well (HasDBTreePublishedSet:
//   72 properties, 74 events).
#include <utility>

namespace holo::testing {

// The lists below are tables: one name per entry, kept as written.
// clang-format off
#define HOLO_PROP(P) {t.Set##P(t.P())};
// Assigning nullptr asks for more than the name: the event must be a reachable, writable member
// that takes nullptr. The expression is not evaluated, so no handler is cleared.
#define HOLO_EVENT(E) {t.E = nullptr};

// Each HOLO_PROP entry feeds the reader's result to the writer: Color needs both t.Color() and
// t.SetColor(t.Color()), and the reader's type must suit the writer.
template <class T>
concept HasSharedProperties = requires(T& t) {
  // The semicolon is part of the macro, so entries stand side by side without separators. Header
  // is spelled out by hand further down because HOLO_PROP would demand a SetHeader too.
  HOLO_PROP(Align) HOLO_PROP(Alignment) HOLO_PROP(Anchors) HOLO_PROP(AnimationDuration)
  HOLO_PROP(AutoExpandDelay) HOLO_PROP(AutoScrollDelay) HOLO_PROP(AutoScrollInterval)
  HOLO_PROP(Background) HOLO_PROP(BackgroundOffsetX) HOLO_PROP(BackgroundOffsetY) HOLO_PROP(BiDiMode)
  HOLO_PROP(BevelEdges) HOLO_PROP(BevelInner) HOLO_PROP(BevelOuter) HOLO_PROP(BevelKind)
  HOLO_PROP(BevelWidth) HOLO_PROP(BorderStyle) HOLO_PROP(ButtonFillMode) HOLO_PROP(ButtonStyle)
  HOLO_PROP(BorderWidth) HOLO_PROP(ChangeDelay) HOLO_PROP(CheckImageKind) HOLO_PROP(ClipboardFormats)
  HOLO_PROP(Color) HOLO_PROP(Colors) HOLO_PROP(Constraints) HOLO_PROP(Ctl3D) HOLO_PROP(CustomCheckImages)
  HOLO_PROP(DefaultNodeHeight) HOLO_PROP(DefaultPasteMode) HOLO_PROP(DefaultText) HOLO_PROP(DragHeight)
  HOLO_PROP(DragKind) HOLO_PROP(DragImageKind) HOLO_PROP(DragMode) HOLO_PROP(DragOperations)
  HOLO_PROP(DragType) HOLO_PROP(DragWidth) HOLO_PROP(DrawSelectionMode) HOLO_PROP(EditDelay)
  HOLO_PROP(Enabled) HOLO_PROP(Font) {t.Header()}; HOLO_PROP(HintAnimation) HOLO_PROP(HintMode)
  HOLO_PROP(HotCursor) HOLO_PROP(Images) HOLO_PROP(IncrementalSearch) HOLO_PROP(IncrementalSearchDirection)
  HOLO_PROP(IncrementalSearchStart) HOLO_PROP(IncrementalSearchTimeout) HOLO_PROP(Indent)
  HOLO_PROP(LineMode) HOLO_PROP(LineStyle) HOLO_PROP(Margin) HOLO_PROP(NodeAlignment)
  HOLO_PROP(ParentBiDiMode) HOLO_PROP(ParentColor) HOLO_PROP(ParentCtl3D)
  HOLO_PROP(ParentFont) HOLO_PROP(ParentShowHint) HOLO_PROP(PopupMenu)
  HOLO_PROP(ScrollBarOptions) HOLO_PROP(SelectionCurveRadius) HOLO_PROP(ShowHint) HOLO_PROP(StateImages)
  HOLO_PROP(TabOrder) HOLO_PROP(TabStop) HOLO_PROP(TextMargin) HOLO_PROP(TreeOptions) HOLO_PROP(Visible)
  HOLO_PROP(WantTabs)
};

// OnGetText must stay out of this table: one family has to expose it and the other must not.
template <class T>
concept HasSharedEvents = requires(T& t) {
  HOLO_EVENT(OnAfterCellPaint) HOLO_EVENT(OnAfterItemErase) HOLO_EVENT(OnAfterItemPaint)
  HOLO_EVENT(OnAfterPaint) HOLO_EVENT(OnBeforeCellPaint) HOLO_EVENT(OnBeforeItemErase)
  HOLO_EVENT(OnBeforeItemPaint) HOLO_EVENT(OnBeforePaint) HOLO_EVENT(OnChange) HOLO_EVENT(OnChecked)
  HOLO_EVENT(OnChecking) HOLO_EVENT(OnClick) HOLO_EVENT(OnCollapsed) HOLO_EVENT(OnCollapsing)
  HOLO_EVENT(OnColumnClick) HOLO_EVENT(OnColumnDblClick) HOLO_EVENT(OnColumnResize)
  HOLO_EVENT(OnCompareNodes) HOLO_EVENT(OnCreateDataObject) HOLO_EVENT(OnCreateDragManager)
  HOLO_EVENT(OnCreateEditor) HOLO_EVENT(OnDblClick) HOLO_EVENT(OnDragAllowed)
  HOLO_EVENT(OnDragDrop) HOLO_EVENT(OnEditCancelled) HOLO_EVENT(OnEdited) HOLO_EVENT(OnEditing)
  HOLO_EVENT(OnEndDock) HOLO_EVENT(OnEndDrag) HOLO_EVENT(OnEnter) HOLO_EVENT(OnExit)
  HOLO_EVENT(OnExpanded) HOLO_EVENT(OnExpanding) HOLO_EVENT(OnFocusChanged) HOLO_EVENT(OnFocusChanging)
  HOLO_EVENT(OnFreeNode) HOLO_EVENT(OnPaintText) HOLO_EVENT(OnGetHelpContext) HOLO_EVENT(OnGetImageIndex)
  HOLO_EVENT(OnGetHint) HOLO_EVENT(OnGetLineStyle) HOLO_EVENT(OnGetPopupMenu)
  HOLO_EVENT(OnGetUserClipboardFormats) HOLO_EVENT(OnHeaderClick) HOLO_EVENT(OnHeaderDblClick)
  HOLO_EVENT(OnHeaderDragged) HOLO_EVENT(OnHeaderDragging) HOLO_EVENT(OnHeaderDraw)
  HOLO_EVENT(OnHeaderMouseDown) HOLO_EVENT(OnHeaderMouseMove) HOLO_EVENT(OnHeaderMouseUp)
  HOLO_EVENT(OnHotChange) HOLO_EVENT(OnIncrementalSearch) HOLO_EVENT(OnInitNode)
  HOLO_EVENT(OnKeyAction) HOLO_EVENT(OnKeyDown) HOLO_EVENT(OnKeyPress) HOLO_EVENT(OnKeyUp)
  HOLO_EVENT(OnLoadNode) HOLO_EVENT(OnMouseDown) HOLO_EVENT(OnMouseMove) HOLO_EVENT(OnMouseUp)
  HOLO_EVENT(OnNewText) HOLO_EVENT(OnPaintBackground) HOLO_EVENT(OnRenderOLEData) HOLO_EVENT(OnResetNode)
  HOLO_EVENT(OnResize) HOLO_EVENT(OnSaveNode) HOLO_EVENT(OnScroll) HOLO_EVENT(OnShortenString)
  HOLO_EVENT(OnStartDock) HOLO_EVENT(OnStartDrag) HOLO_EVENT(OnUpdating)
};

// OnDragOver is asked for here and not in the shared table, so a database tree is not required to
// have it.
template <class T>
concept HasDisplayViewExtras = requires(T& t) {
  HOLO_PROP(NodeDataSize) HOLO_PROP(RootNodeCount)
  HOLO_EVENT(OnDragOver) HOLO_EVENT(OnGetNodeDataSize) HOLO_EVENT(OnInitChildren) HOLO_EVENT(OnNodeCopied)
  HOLO_EVENT(OnNodeCopying) HOLO_EVENT(OnNodeMoved) HOLO_EVENT(OnNodeMoving) HOLO_EVENT(OnStructureChange)
};

#undef HOLO_PROP
#undef HOLO_EVENT
// clang-format on

template <class T>
concept ExposesTextEvent = requires(T& t) { t.OnGetText; };

template <class T>
concept HasSharedPublishedSet = HasSharedProperties<T> && HasSharedEvents<T>;

// The negation turns the text event into a ban: a type with a public OnGetText fails, whether or
// not it could be assigned. Protected, private and missing all count as not exposed.
template <class T>
constexpr bool HasDisplayViewSet = HasSharedPublishedSet<T> && HasDisplayViewExtras<T> && !ExposesTextEvent<T>;

// No type can pass both this and HasDisplayViewSet, since they demand opposite answers from
// ExposesTextEvent. The extras are not looked at, so a tree that also has RootNodeCount still
// passes.
template <class T>
constexpr bool HasDBTreePublishedSet = HasSharedPublishedSet<T> && ExposesTextEvent<T>;

}  // namespace holo::testing
