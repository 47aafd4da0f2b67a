#pragma once
// TBaseHoloTree: the virtual tree control every control of the product
// derives from. It keeps a skeleton of nodes (one pooled allocation each,
// data zero-filled), lays them out with cached heights so that finding a
// node by position and painting a viewport cost what the visible rows cost,
// paints through TCanvas, and handles mouse, keyboard, editing, check boxes,
// sorting and internal drag and drop. It asks its subclass for everything
// else through the virtual Do... hooks; each base hook raises the On...
// event of the same stem. See README.md beside this file.
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>
#include "contracts/framework/Canvas.h"
#include "contracts/framework/Component.h"
#include "contracts/framework/ImageList.h"
#include "contracts/holotrees/DataObject.h"
#include "contracts/holotrees/EditLink.h"
#include "contracts/holotrees/HTColors.h"
#include "contracts/holotrees/HTHeader.h"
#include "contracts/holotrees/HoloNode.h"
#include "contracts/holotrees/NodePool.h"
#include "contracts/holotrees/PositionIndex.h"
#include "contracts/holotrees/TreeHost.h"
#include "contracts/holotrees/TreeEvents.h"
#include "contracts/holotrees/TreeOptions.h"
#include "contracts/holotrees/TreeOwner.h"
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree : public TComponent, public THTTreeOwner {
 public:
  explicit TBaseHoloTree(TComponent* aOwner = nullptr);
  ~TBaseHoloTree() override;
  String ClassName() const override { return "TBaseHoloTree"; }
  // Lets go of an image list that is destroyed.
  void Notification(TComponent* aComponent, TOperation operation) override;

  // ---- host ---------------------------------------------------------------
  // The window the tree lives in; null (the default) is headless.
  TTreeHost* Host() const { return FHost; }
  void SetHost(TTreeHost* value);
  // The client area the host shows (header included), in pixels.
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientSize(int width, int height);
  TRect ClientRect() const { return TRect{0, 0, FClientWidth, FClientHeight}; }
  // Whether the tree has the keyboard focus (selection colours, focus rectangle).
  bool Focused() const { return FFocused; }
  void SetFocused(bool value);

  // ---- node data ----------------------------------------------------------
  // User bytes per node at GetNodeData, zero-filled. Changing it while nodes
  // exist deletes all nodes first (their layout would no longer fit).
  int NodeDataSize() const { return FNodeDataSize; }
  void SetNodeDataSize(int value);
  // The user data of a node (nullptr for nil or when NodeDataSize is 0).
  void* GetNodeData(PHoloNode node) const;
  template <typename T>
  T* GetNodeData(PHoloNode node) const { return static_cast<T*>(GetNodeData(node)); }

  // ---- structure ----------------------------------------------------------
  // The hidden root node: parent of the top level, never painted.
  PHoloNode RootNode() const { return FRoot; }
  // A new last child of Parent (nil: the top level). The overload with a
  // user value stores it in the first four data bytes and marks the node as
  // carrying data (DoFreeNode will be called for it).
  PHoloNode AddChild(PHoloNode parent);
  PHoloNode AddChild(PHoloNode parent, std::int32_t userValue);
  // A new node placed relative to Node by Mode (nil Node: the root node).
  PHoloNode InsertNode(PHoloNode node, THTNodeAttachMode mode);
  PHoloNode InsertNode(PHoloNode node, THTNodeAttachMode mode, std::int32_t userValue);
  // Frees Node with its whole branch; DoFreeNode runs for each freed node
  // (children before their parent). The root node cannot be deleted.
  void DeleteNode(PHoloNode node);
  // Frees each listed node with its whole branch in one pass: nodes in any
  // order, repeats and nodes inside another listed node's branch allowed
  // (they go with that branch); nil and the root are ignored. The siblings
  // that stay are renumbered once per parent, so the cost grows with the
  // nodes freed and the child lists touched. DoFreeNode runs for each freed
  // node (children before their parent); the focus moves as if the nodes
  // were deleted one by one (never onto a node that goes), DoFocusChange
  // once; DoStructureChange (crChildDeleted) once per parent that lost
  // children.
  void DeleteNodes(const std::vector<PHoloNode>& nodes);
  // Moves each listed node with its branch: the first where Mode says
  // relative to Target (nil: the root), each following one right after the
  // one moved before it, in list order. Skipped: nil, the root, repeats,
  // Target itself, nodes that hold Target in their branch, nodes inside
  // another listed node's branch (they travel with it or stay with it), and
  // nodes DoNodeMoving refuses (the next node takes their place in the
  // chain). The child lists touched are renumbered once each, so the cost
  // grows with the nodes moved and those lists; then DoNodeMoved and
  // DoStructureChange (crNodeMoved) run for each moved node in order.
  void MoveNodes(const std::vector<PHoloNode>& nodes, PHoloNode target, THTNodeAttachMode mode);
  // Frees all children of Node (nil: the whole tree).
  void DeleteChildren(PHoloNode node, bool resetHasChildren = false);
  // Frees every node.
  virtual void Clear();
  // Moves Source (with its branch and data) relative to Target; DoNodeMoved
  // runs for Source. A move into Source's own branch raises EAssertionFailed.
  void MoveTo(PHoloNode source, PHoloNode target, THTNodeAttachMode mode, bool childrenOnly = false);
  // Copies Source's branch; the data bytes are copied as they are and
  // DoNodeCopied runs for each copy, so a subclass that keeps handles in its
  // data must duplicate them there. Returns the copy of Source.
  PHoloNode CopyTo(PHoloNode source, PHoloNode target, THTNodeAttachMode mode, bool childrenOnly = false);
  // Number of children; setting it appends uninitialised children or frees
  // the last ones. Node nil = the root node.
  std::uint32_t ChildCount(PHoloNode node) const;
  void SetChildCount(PHoloNode node, std::uint32_t newChildCount);
  std::uint32_t RootNodeCount() const { return FRoot->ChildCount; }
  void SetRootNodeCount(std::uint32_t value) { SetChildCount(FRoot, value); }
  // Every node but the root.
  std::size_t TotalCount() const { return FTotalCount; }
  // Bytes the node pool holds from the system, and the part of them that is
  // mapped directly rather than taken from the heap (large trees).
  std::size_t NodePoolBytes() const;
  std::size_t NodePoolMappedBytes() const;
  // Initialises Node if it is not yet (DoInitNode), and with Recursive its
  // whole branch, creating children that DoInitChildren announces.
  void ValidateNode(PHoloNode node, bool recursive);
  void ValidateChildren(PHoloNode node, bool recursive);
  // Deletes Node's children and marks it uninitialised; the next
  // initialisation creates them again. The node's data stays.
  void ResetNode(PHoloNode node);
  // Runs DoInitNode again (istReInit), optionally for the branch.
  void ReinitNode(PHoloNode node, bool recursive);
  bool HasChildren(PHoloNode node) const;
  void SetHasChildren(PHoloNode node, bool value);

  // ---- navigation (through collapsed branches; nil at the ends) ----------
  PHoloNode GetFirst() const;
  // The deepest last node of the tree (nil Node) or of Node's descendants
  // (nil when Node has none).
  PHoloNode GetLast(PHoloNode node = nullptr) const;
  PHoloNode GetNext(PHoloNode node) const;
  PHoloNode GetPrevious(PHoloNode node) const;
  PHoloNode GetFirstChild(PHoloNode node) const;  // nil Node: the root's first child
  PHoloNode GetLastChild(PHoloNode node) const;
  PHoloNode GetNextSibling(PHoloNode node) const;
  PHoloNode GetPreviousSibling(PHoloNode node) const;
  // The parent; nil for top-level nodes (unlike Node->Parent, the root node).
  PHoloNode NodeParent(PHoloNode node) const;
  // The first node after Node's whole branch in tree order.
  PHoloNode GetNextNotChild(PHoloNode node) const;
  // Visible variants: only nodes whose ancestors are all expanded and visible.
  PHoloNode GetFirstVisible() const;
  PHoloNode GetLastVisible() const;
  PHoloNode GetNextVisible(PHoloNode node) const;
  PHoloNode GetPreviousVisible(PHoloNode node) const;
  PHoloNode GetFirstSelected() const;
  PHoloNode GetNextSelected(PHoloNode node) const;
  std::vector<PHoloNode> GetSelectedNodes() const;
  // Level 0 = top level; -1 for nil and for the root node.
  int GetNodeLevel(PHoloNode node) const;
  // Whether PotentialParent is a proper ancestor of Node.
  bool HasAsParent(PHoloNode node, PHoloNode potentialParent) const;
  // Calls Callback for each node of Node's branch (nil: the whole tree) in
  // tree order whose states include every member of Filter. DoInit
  // initialises nodes on the way; ChildrenOnly leaves Node itself out (it is
  // always left out when Node is nil or the root). Returns the node where
  // the callback set Abort, or nil.
  PHoloNode IterateSubtree(PHoloNode node, const THTGetNodeProc& callback, void* data,
                           THoloNodeStates filter = {}, bool doInit = false, bool childrenOnly = false);

  // ---- state --------------------------------------------------------------
  bool Expanded(PHoloNode node) const;
  // Expanding initialises the node and creates and initialises its children;
  // DoExpanding may refuse. Collapsing likewise through DoCollapsing.
  void SetExpanded(PHoloNode node, bool value);
  void ToggleNode(PHoloNode node);
  // Expand / collapse Node's branch (nil: the whole tree), in one update.
  void FullExpand(PHoloNode node = nullptr);
  void FullCollapse(PHoloNode node = nullptr);
  // The visible flag (node state 7); a hidden node hides its branch.
  bool IsVisible(PHoloNode node) const;
  void SetVisible(PHoloNode node, bool value);
  bool GetVisible(PHoloNode node) const { return IsVisible(node); }
  // Visible with all ancestors expanded and visible.
  bool FullyVisible(PHoloNode node) const;
  // True: expands every ancestor (and shows them). False: collapses the parent.
  void SetFullyVisible(PHoloNode node, bool value);
  bool IsDisabled(PHoloNode node) const;
  void SetDisabled(PHoloNode node, bool value);

  bool Selected(PHoloNode node) const;
  // Without soMultiSelect selecting a node unselects the others.
  void SetSelected(PHoloNode node, bool value);
  std::size_t SelectedCount() const { return FSelectedCount; }
  void ClearSelection();
  void SelectAll(bool visibleOnly);
  // Focus: setting it asks DoFocusChanging, then calls DoFocusChange.
  PHoloNode FocusedNode() const { return FFocusedNode; }
  void SetFocusedNode(PHoloNode value);
  TColumnIndex FocusedColumn() const { return FFocusedColumn; }
  void SetFocusedColumn(TColumnIndex value);
  PHoloNode HotNode() const { return FHotNode; }

  TCheckState CheckState(PHoloNode node) const;
  // A change is asked of DoChecking; when allowed the state changes, then DoChecked runs.
  void SetCheckState(PHoloNode node, TCheckState value);
  TCheckType CheckType(PHoloNode node) const;
  void SetCheckType(PHoloNode node, TCheckType value);
  // Checked / unchecked shorthand over SetCheckState.
  bool Checked(PHoloNode node) const { return node != nullptr && node->CheckState == csChecked; }

  // ---- geometry and scrolling --------------------------------------------
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }
  // Applies to nodes created later and to nodes whose height was not set.
  void SetDefaultNodeHeight(int value);
  int NodeHeight(PHoloNode node) const;
  void SetNodeHeight(PHoloNode node, int value);
  // Height of all visible rows.
  int GetTotalHeight() const;
  // Width of the content: the columns, or without columns the client width.
  int GetTotalWidth() const;
  // Top of Node's row in content coordinates (0 = first row), -1 when it is
  // not visible.
  int GetNodeTop(PHoloNode node);
  // The visible node at content y, nil below the last row.
  PHoloNode GetNodeAtContentY(int y, int* nodeTop = nullptr);
  // The node at client point (X ignored beyond the content), nil when none.
  PHoloNode GetNodeAt(int x, int y);
  THTHitInfo GetHitTestInfoAt(int x, int y);
  // Client rectangle of a cell (Column NoColumn: the whole row); TextOnly:
  // the label only. Empty when the node is not visible.
  TRect GetDisplayRect(PHoloNode node, TColumnIndex column, bool textOnly);
  // Scroll offsets: the content pixel shown at the top left of the row area
  // (0 .. content size - client size).
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  void SetOffsetX(int value);
  void SetOffsetY(int value);
  void SetOffsetXY(int x, int y) { SetOffsetX(x); SetOffsetY(y); }
  // Height of the row area (client height minus the header).
  int RowAreaHeight() const;
  // Scrolls so that Node's row is in view; returns whether it scrolled.
  bool ScrollIntoView(PHoloNode node, bool center = false, bool horizontally = false);
  // The first node at the top of the row area / the last one (partly) shown.
  PHoloNode TopNode();
  void SetTopNode(PHoloNode node);
  PHoloNode BottomNode();

  // ---- editing ------------------------------------------------------------
  // Opens an editor on the cell: CanEdit, focus, DoEdit. False when refused.
  bool EditNode(PHoloNode node, TColumnIndex column);
  // Accepts the open edit (DoEndEdit); false when none is open or refused.
  bool EndEditNode();
  // Abandons the open edit (DoCancelEdit).
  bool CancelEditNode();
  bool IsEditing() const { return FStates.Contains(tsEditing); }
  // The open editor's link (null when none).
  THTEditLink* EditLink() const { return FEditLink.get(); }
  TColumnIndex EditColumn() const { return FEditColumn; }
  PHoloNode EditedNode() const { return FStates.Contains(tsEditing) ? FEditNode : nullptr; }

  // ---- painting -----------------------------------------------------------
  // Nestable; no repaint and no scroll-bar update inside, one at the end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void InvalidateNode(PHoloNode node);
  void Invalidate();
  // Paints the tree at once through the host (TTreeHost::RepaintNow);
  // inside an update bracket it waits for the end, like Invalidate.
  void Repaint();
  // Paints the whole client area: background, header, rows, tree lines,
  // buttons, check boxes, images, texts, grid lines, selection, focus rectangle.
  virtual void Paint(TCanvas& canvas);
  // The number of InvalidateNode / Invalidate requests that reached the host
  // (or would have, headless); tests read it.
  int InvalidateCount() const { return FInvalidateCount; }

  // ---- sorting ------------------------------------------------------------
  // Sorts Node's children (nil: the top level) with DoCompare; stable.
  void Sort(PHoloNode node, TColumnIndex column, TSortDirection direction, bool doInit = true);
  // Sorts every child list of the tree.
  void SortTree(TColumnIndex column, TSortDirection direction, bool doInit = true);

  // ---- hints and images -------------------------------------------------------
  WideString GetNodeHint(PHoloNode node, TColumnIndex column);
  int GetImageIndex(PHoloNode node, THTImageKind kind, TColumnIndex column, bool& ghosted);

  // ---- input (the host feeds these; coordinates are client pixels) ---------
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TShiftState shift, int x, int y);
  void DoubleClick(TMouseButton button, TShiftState shift, int x, int y);
  // True when the tree used the key.
  bool KeyDown(int key, TShiftState shift);
  bool KeyUp(int key, TShiftState shift);
  bool KeyPress(char16_t key);
  // Delta in eighths of a degree as most platforms report it (120 = one notch,
  // three rows); with Ctrl, a page; with Shift, sideways.
  bool MouseWheel(int wheelDelta, TShiftState shift);
  // Mouse left the client area.
  void MouseLeave();

  // ---- drag and drop ------------------------------------------------------
  // Starts a drag of the selected nodes (the host's ExecuteDrag runs it, or
  // the tree follows the mouse itself). Returns the effect reported back.
  int BeginDrag();
  bool IsDragging() const { return FStates.Contains(tsDragging); }
  // The data object of the drag that started here (null when none).
  THTDataObject* DragData() const { return FDragData.get(); }
  // The host reports a drag over the client point. Computes the drop target
  // node and the drop mode, asks DoDragOver; returns the acceptance and sets
  // Effect.
  bool DragOver(TObject* source, TShiftState shift, TDragState state, TPoint pt, int& effect);
  // The host drops: computes the target and calls DoDragDrop.
  void DragDrop(THTDataObject& dataObject, TShiftState shift, TPoint pt, int& effect);
  void DragLeave();
  // The node under the mouse during a drag, and where on it.
  PHoloNode DropTargetNode() const { return FDropTargetNode; }
  TDropMode LastDropMode() const { return FLastDropMode; }
  // Moves (DROPEFFECT_MOVE, LINK) or copies (DROPEFFECT_COPY) the dragged
  // nodes of DataObject relative to TargetNode (nil: the root) by Mode;
  // DoNodeMoved runs for each moved node. Nodes that would land inside their
  // own branch are skipped. A drop from another tree or of text moves
  // nothing here (Effect becomes DROPEFFECT_NONE); the drop hook decides.
  void ProcessDrop(THTDataObject* dataObject, PHoloNode targetNode, int& effect, THTNodeAttachMode mode);

  // ---- settings -------------------------------------------------------------
  int Indent() const { return FIndent; }
  void SetIndent(int value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int TextMargin() const { return FTextMargin; }
  void SetTextMargin(int value);
  THTLineMode LineMode() const { return FLineMode; }
  void SetLineMode(THTLineMode value);
  THTLineStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(THTLineStyle value);
  THTButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(THTButtonStyle value);
  THTColors& Colors() { return FColors; }
  const THTColors& Colors() const { return FColors; }
  void SetColors(const THTColors& value) { FColors.Assign(value); }
  THTHeader& Header() { return FHeader; }
  const THTHeader& Header() const { return FHeader; }
  // The options object, created from GetOptionsClass() on first use.
  TCustomHoloTreeOptions& TreeOptions();
  // Copies Value's options into the tree's own object.
  void SetTreeOptions(const TCustomHoloTreeOptions& value);
  // Background colour of the rows; clWindow by default.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TFont& Font() { return FFont; }
  void SetFont(const TFont& value);
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode value);
  bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& value) { FHint = value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode value) { FDragMode = value; }
  THTDragType DragType() const { return FDragType; }
  void SetDragType(THTDragType value) { FDragType = value; }
  // Effects a drag started here allows (DROPEFFECT_COPY | DROPEFFECT_MOVE by default).
  int DragOperations() const { return FDragOperations; }
  void SetDragOperations(int value) { FDragOperations = value; }
  // Pixels the mouse must travel with the button down before a drag starts.
  int DragThreshold() const { return FDragThreshold; }
  void SetDragThreshold(int value) { FDragThreshold = value; }
  THTIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
  void SetIncrementalSearch(THTIncrementalSearch value) { FIncrementalSearch = value; }
  THTSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
  void SetIncrementalSearchDirection(THTSearchDirection value) { FSearchDirection = value; }
  THTSearchStart IncrementalSearchStart() const { return FSearchStart; }
  void SetIncrementalSearchStart(THTSearchStart value) { FSearchStart = value; }
  // Milliseconds between key presses that continue a search.
  unsigned IncrementalSearchTimeout() const { return FSearchTimeout; }
  void SetIncrementalSearchTimeout(unsigned value) { FSearchTimeout = value; }
  // The search text typed so far (cleared by the timeout, Escape, navigation).
  const WideString& SearchBuffer() const { return FSearchBuffer; }
  // Clock for the incremental search timeout, in milliseconds; tests replace it.
  std::function<unsigned long long()> TickCount;
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int value) { FTabOrder = value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  int AnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(int value) { FAnimationDuration = value; }
  int AutoExpandDelay() const { return FAutoExpandDelay; }
  void SetAutoExpandDelay(int value) { FAutoExpandDelay = value; }
  int EditDelay() const { return FEditDelay; }
  void SetEditDelay(int value) { FEditDelay = value; }
  int ChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(int value) { FChangeDelay = value; }

  THTTreeStates TreeStates() const { return FStates; }

  // ---- events ---------------------------------------------------------------
  THTInitNodeEvent OnInitNode;
  THTInitChildrenEvent OnInitChildren;
  THTNodeEvent OnFreeNode;
  THTNodeEvent OnResetNode;
  THTGetImageEvent OnGetImageIndex;
  THTGetHintEvent OnGetHint;
  THTEditChangingEvent OnEditing;
  THTCreateEditorEvent OnCreateEditor;
  THTEditChangeEvent OnEdited;
  THTEditCancelEvent OnEditCancelled;
  THTNodeAllowedEvent OnCollapsing;
  THTNodeEvent OnCollapsed;
  THTNodeAllowedEvent OnExpanding;
  THTNodeEvent OnExpanded;
  THTCheckChangingEvent OnChecking;
  THTNodeEvent OnChecked;
  THTFocusChangingEvent OnFocusChanging;
  THTFocusChangeEvent OnFocusChanged;
  THTNodeEvent OnChange;  // selection changed (nil node: several)
  THTStructureChangeEvent OnStructureChange;
  THTDragAllowedEvent OnDragAllowed;
  THTDragOverEvent OnDragOver;
  THTDragDropEvent OnDragDrop;
  THTStartDragEvent OnStartDrag;
  THTEndDragEvent OnEndDrag;
  THTNodeMovingEvent OnNodeMoving;
  THTNodeEvent OnNodeMoved;
  THTNodeMovingEvent OnNodeCopying;
  THTNodeEvent OnNodeCopied;
  THTCompareEvent OnCompareNodes;
  THTBeforeItemEraseEvent OnBeforeItemErase;
  THTAfterItemEraseEvent OnAfterItemErase;
  THTBeforeItemPaintEvent OnBeforeItemPaint;
  THTAfterItemPaintEvent OnAfterItemPaint;
  THTCellPaintEvent OnBeforeCellPaint;
  THTCellPaintEvent OnAfterCellPaint;
  THTPaintEvent OnBeforePaint;
  THTPaintEvent OnAfterPaint;
  THTBackgroundPaintEvent OnPaintBackground;
  THTHeaderClickEvent OnHeaderClick;
  THTHeaderClickEvent OnHeaderDblClick;
  THTColumnClickEvent OnColumnClick;
  THTColumnClickEvent OnColumnDblClick;
  THTColumnEvent OnColumnResize;
  THTHeaderMouseEvent OnHeaderMouseDown;
  THTHeaderMouseMoveEvent OnHeaderMouseMove;
  THTHeaderMouseEvent OnHeaderMouseUp;
  THTNotifyEvent OnClick;
  THTNotifyEvent OnDblClick;
  THTKeyEvent OnKeyDown;
  THTKeyEvent OnKeyUp;
  THTKeyPressEvent OnKeyPress;
  THTKeyActionEvent OnKeyAction;
  THTMouseEvent OnMouseDown;
  THTMouseMoveEvent OnMouseMove;
  THTMouseEvent OnMouseUp;
  THTIncrementalSearchEvent OnIncrementalSearch;
  THTScrollEvent OnScroll;
  THTNotifyEvent OnResize;
  THTNotifyEvent OnEnter;
  THTNotifyEvent OnExit;
  THTHotNodeChangeEvent OnHotChange;
  THTUpdatingEvent OnUpdating;
  THTGetNodeDataSizeEvent OnGetNodeDataSize;

 protected:
  // While held (the holds nest), MoveTo leaves the renumbering of the
  // sibling lists it takes nodes from and puts them into to the end of the
  // outermost hold, once per list: a caller that moves many nodes out of one
  // long list pays for it once instead of once per node. Until then those
  // lists' Index values are stale; ReindexDeferredLists renumbers them at
  // once (before comparing Index values). Freeing nodes renumbers first.
  void BeginDeferredReindex() { ++FDeferReindex; }
  void EndDeferredReindex();
  void ReindexDeferredLists();
  // ---- for subclasses -------------------------------------------------------
  // Reserves Size bytes in every node for the subclass's own record and
  // returns the area's offset from the node's address. Only before any node
  // exists (raises EAssertionFailed otherwise).
  unsigned AllocateInternalDataArea(unsigned size);
  // The options class this tree creates; subclasses return their own.
  virtual THTTreeOptionsClass GetOptionsClass();
  // The cell text the editor starts with; the string tree returns the cell's text.
  virtual WideString GetEditText(PHoloNode node, TColumnIndex column);
  // Width of the node's label in Column (for hit tests and the focus rectangle).
  virtual int GetNodeLabelWidth(PHoloNode node, TColumnIndex column, TCanvas* canvas);

  // ---- hooks, in dispatch order -------------------------------------------
  virtual void DoInitNode(PHoloNode parent, PHoloNode node, THTInitialStates& initStates);
  virtual bool DoInitChildren(PHoloNode node, std::uint32_t& childCount);
  virtual void DoFreeNode(PHoloNode node);
  virtual void DoResetNode(PHoloNode node);
  virtual void DoGetImageIndex(PHoloNode node, THTImageKind kind, TColumnIndex column, bool& ghosted, int& index);
  virtual WideString DoGetNodeHint(PHoloNode node, TColumnIndex column);
  virtual void DoCanEdit(PHoloNode node, TColumnIndex column, bool& allowed);
  virtual bool CanEdit(PHoloNode node, TColumnIndex column);
  virtual std::shared_ptr<THTEditLink> DoCreateEditor(PHoloNode node, TColumnIndex column);
  // Opens the editor on the focused node and column.
  virtual void DoEdit();
  // The editor closes with acceptance; true when it closed.
  virtual bool DoEndEdit();
  // The editor closes without acceptance; true when it closed.
  virtual bool DoCancelEdit();
  // The editor's text arrives; the string tree hands it to DoNewText.
  virtual void DoEditTextAccepted(PHoloNode node, TColumnIndex column, const WideString& text);
  virtual bool DoCollapsing(PHoloNode node);
  virtual void DoCollapsed(PHoloNode node);
  virtual bool DoExpanding(PHoloNode node);
  virtual void DoExpanded(PHoloNode node);
  virtual bool DoChecking(PHoloNode node, TCheckState& newCheckState);
  virtual void DoChecked(PHoloNode node);
  virtual bool DoFocusChanging(PHoloNode oldNode, PHoloNode newNode, TColumnIndex oldColumn, TColumnIndex newColumn);
  virtual void DoFocusChange(PHoloNode node, TColumnIndex column);
  virtual void DoChange(PHoloNode node);
  virtual void DoStructureChange(PHoloNode node, THTChangeReason reason);
  virtual bool DoDragAllowed(PHoloNode node, TColumnIndex column);
  virtual void DoStartDrag(THTDataObject& dataObject);
  virtual void DoEndDrag(TObject* target, int x, int y);
  virtual bool DoDragOver(TObject* source, TShiftState shift, TDragState state, TPoint pt, TDropMode mode, int& effect);
  virtual void DoDragDrop(TObject* source, THTDataObject* dataObject, const std::vector<String>& formats,
                          TShiftState shift, TPoint pt, int& effect, TDropMode mode);
  virtual bool DoNodeMoving(PHoloNode node, PHoloNode target, THTNodeAttachMode mode);
  virtual void DoNodeMoved(PHoloNode node);
  virtual bool DoNodeCopying(PHoloNode node, PHoloNode target, THTNodeAttachMode mode);
  virtual void DoNodeCopied(PHoloNode node);
  virtual int DoCompare(PHoloNode node1, PHoloNode node2, TColumnIndex column);
  virtual void DoBeforePaint(TCanvas& canvas);
  virtual void DoAfterPaint(TCanvas& canvas);
  virtual bool DoPaintBackground(TCanvas& canvas, const TRect& r);
  virtual void DoBeforeItemErase(TCanvas& canvas, PHoloNode node, const TRect& itemRect, TColor& color,
                                 TItemEraseAction& eraseAction);
  virtual void DoAfterItemErase(TCanvas& canvas, PHoloNode node, const TRect& itemRect);
  virtual bool DoBeforeItemPaint(TCanvas& canvas, PHoloNode node, const TRect& itemRect);
  virtual void DoAfterItemPaint(TCanvas& canvas, PHoloNode node, const TRect& itemRect);
  virtual void DoBeforeCellPaint(TCanvas& canvas, PHoloNode node, TColumnIndex column, const TRect& cellRect);
  virtual void DoAfterCellPaint(TCanvas& canvas, PHoloNode node, TColumnIndex column, const TRect& cellRect);
  // Paints a cell's content (the text in a string tree); the base paints nothing.
  virtual void DoPaintNode(THTPaintInfo& paintInfo);
  virtual void DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoHeaderDblClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoColumnResize(TColumnIndex column);
  // Compares SearchText with the node (0: match); the string tree compares its text.
  virtual int DoIncrementalSearch(PHoloNode node, const WideString& searchText);
  virtual void DoScroll(int deltaX, int deltaY);
  virtual void DoHotChange(PHoloNode oldNode, PHoloNode newNode);
  virtual void DoUpdating(THTUpdateState state);
  virtual bool DoKeyAction(int& charCode, TShiftState& shift);

  // Called when options, header or settings change (relayout + repaint).
  virtual void OptionsChanged();
  // Node states and tree states for subclasses.
  void DoStateChange(THTTreeStates enter, THTTreeStates leave = {});
  THTMiscOptions MiscOptionsOf() const;

 private:
  int FDeferReindex = 0;
  std::vector<PHoloNode> FDeferredLists;
  std::unordered_set<PHoloNode> FDeferredListSet;
  void DeferReindex(PHoloNode parent) {
    if (FDeferredListSet.insert(parent).second) FDeferredLists.push_back(parent);
  }
  // what the header, colours and options ask of the tree (TreeOwner.h)
  TBaseHoloTree* OwnerTree() override { return this; }
  int OwnerClientWidth() const override { return FClientWidth; }
  TBiDiMode OwnerBiDiMode() const override { return FBiDiMode; }
  void OwnerSettingsChanged() override;
  void OwnerSortChanged() override { HeaderSortChanged(); }
  void OwnerColumnResized(TColumnIndex column) override { DoColumnResize(column); }
  void OwnerMultiSelectEnded() override;

  // allocation
  PHoloNode MakeNewNode();
  void FreeNodeMemory(PHoloNode node);
  void ReallocateRoot();
  unsigned NodeAllocationSize() const;
  // structure
  void InternalConnectNode(PHoloNode node, PHoloNode destination, THTNodeAttachMode mode, bool reindex = true);
  void InternalDisconnectNode(PHoloNode node, bool updateIndex = true, bool reindex = true);
  void InternalFreeBranch(PHoloNode node);
  void InternalDeleteChildren(PHoloNode node);
  void ReindexChildren(PHoloNode parent, PHoloNode from);
  void InitNode(PHoloNode node);
  void InitChildren(PHoloNode node);
  void LetGoOfNodes(const std::function<bool(PHoloNode)>& going);
  void BeforeNodeGoes(PHoloNode node);
  void MoveFocusBeforeChildrenGo(PHoloNode parent, PHoloNode from);
  // batch deletion: whether node or an ancestor is marked nsDeleting
  bool InGoingBranch(PHoloNode node) const;
  void MoveFocusOffGoingBranches();
  void ToggleExpanded(PHoloNode node, bool value, bool notify);
  PHoloNode CopyBranch(PHoloNode source, PHoloNode destination, THTNodeAttachMode mode);
  // heights
  void AdjustTotalHeight(PHoloNode node, int delta);
  unsigned ComputeTotalHeight(PHoloNode node) const;
  // The position index: dropped from the row of Node on (rows before it keep
  // their entries), extended lazily as far as a lookup needs.
  void InvalidateCache() { FPositions.Clear(); }
  void InvalidateFrom(PHoloNode node) { FPositions.InvalidateFrom(node); }
  // painting
  void PaintHeader(TCanvas& canvas);
  void PaintRow(TCanvas& canvas, PHoloNode node, int top);
  void PaintTreeLines(TCanvas& canvas, PHoloNode node, const TRect& cellRect, int level, bool rightToLeft);
  void PaintButton(TCanvas& canvas, PHoloNode node, int x, int y);
  void PaintCheckBox(TCanvas& canvas, PHoloNode node, const TRect& r);
  void PaintDropMark(TCanvas& canvas);
  // layout of one row's main cell
  struct TCellLayout {
    TRect Cell, Indent, Button, Check, Image, Label;
    bool RightToLeft = false;
    bool HasButton = false, HasCheck = false, HasImage = false;
  };
  TCellLayout LayoutCell(PHoloNode node, TColumnIndex column, int rowTop, TCanvas* canvas);
  std::vector<std::pair<TColumnIndex, TRect>> RowCells(int rowTop, int rowHeight) const;
  TColumnIndex EffectiveMainColumn() const;
  // input helpers
  void HandleClickSelection(PHoloNode node, TShiftState shift, bool onDown);
  void SelectRange(PHoloNode from, PHoloNode to, bool addToSelection);
  void FocusAndSelect(PHoloNode node, TShiftState shift);
  bool HandleNavigationKey(int key, TShiftState shift);
  void IncrementalSearchKey(char16_t key);
  void ToggleCheck(PHoloNode node);
  void RunInternalDragMove(TShiftState shift, int x, int y);
  void FinishInternalDrag(TShiftState shift, int x, int y, bool drop);
  void ComputeDropTarget(TPoint pt);
  void SortChildren(PHoloNode node, TColumnIndex column, TSortDirection direction);
  void ClampOffsets();
  void NotifyHostScroll();
  // DoStructureChange, then the host hears of it.
  void NotifyStructureChange(PHoloNode node, THTChangeReason reason);
  void RequestRepaint();
  void CloseEditorFor(PHoloNode node);
  void HeaderSortChanged();
  void RecalculateHeights();
  void UpdateEditorBounds();

  // nodes
  std::unique_ptr<TNodePool> FPool;
  PHoloNode FRoot = nullptr;
  std::size_t FTotalCount = 0;
  int FNodeDataSize = 0;
  unsigned FInternalDataSize = 0;
  // where the rows are (PositionIndex.h)
  TPositionIndex FPositions;

  // state
  THTTreeStates FStates;
  PHoloNode FFocusedNode = nullptr;
  TColumnIndex FFocusedColumn = NoColumn;
  PHoloNode FHotNode = nullptr;
  PHoloNode FRangeAnchor = nullptr;
  std::size_t FSelectedCount = 0;
  int FUpdateCount = 0;
  bool FPendingRepaint = false;
  bool FPendingScrollBars = false;
  int FInvalidateCount = 0;

  // editing
  std::shared_ptr<THTEditLink> FEditLink;
  TColumnIndex FEditColumn = NoColumn;
  PHoloNode FEditNode = nullptr;
  THTTreeOptionsClass FOptionsClass;
  bool FAdoptingOptions = false;  // TreeOptions copies the old object into the new one
  bool FChecking = false;   // tri-state propagation in progress

  // mouse and drag
  PHoloNode FCheckNode = nullptr;      // check box held pressed
  TCheckState FCheckPendingState = csUnchecked;
  PHoloNode FDownNode = nullptr;
  TPoint FDownPoint;
  bool FDownWasSelected = false;
  std::unique_ptr<THTDataObject> FDragData;
  bool FInternalDrag = false;  // the tree follows the drag through its mouse calls
  PHoloNode FDropTargetNode = nullptr;
  TDropMode FLastDropMode = dmNowhere;
  // a column border dragged with the mouse
  TColumnIndex FResizeColumn = InvalidColumn;
  int FResizeStartX = 0;
  int FResizeStartWidth = 0;

  // search
  WideString FSearchBuffer;
  unsigned long long FLastSearchTick = 0;
  PHoloNode FLastSearchNode = nullptr;

  // host and geometry
  TTreeHost* FHost = nullptr;
  int FClientWidth = 200;
  int FClientHeight = 200;
  int FOffsetX = 0;
  int FOffsetY = 0;
  bool FFocused = false;

  // settings
  std::unique_ptr<TCustomHoloTreeOptions> FOptions;
  THTHeader FHeader;
  THTColors FColors;
  TFont FFont;
  int FDefaultNodeHeight = 18;
  int FIndent = 18;
  int FMargin = 4;
  int FTextMargin = 4;
  THTLineMode FLineMode = lmNormal;
  THTLineStyle FLineStyle = lsDotted;
  THTButtonStyle FButtonStyle = bsRectangle;
  TColor FColor = clWindow;
  bool FParentColor = false;
  TBiDiMode FBiDiMode = bdLeftToRight;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  String FHint;
  bool FShowHint = false;
  bool FEnabled = true;
  bool FVisible = true;
  TDragMode FDragMode = dmManual;
  THTDragType FDragType = dtSystem;
  int FDragOperations = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  int FDragThreshold = 5;
  THTIncrementalSearch FIncrementalSearch = isNone;
  THTSearchDirection FSearchDirection = sdForward;
  THTSearchStart FSearchStart = ssFocusedNode;
  unsigned FSearchTimeout = 1000;
  bool FWantTabs = false;
  int FTabOrder = -1;
  bool FTabStop = true;
  int FAnimationDuration = 200;
  int FAutoExpandDelay = 1000;
  int FEditDelay = 1000;
  int FChangeDelay = 0;
};

}  // namespace holo
