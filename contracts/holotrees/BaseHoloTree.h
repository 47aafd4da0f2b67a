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
  explicit TBaseHoloTree(TComponent* AOwner = nullptr);
  ~TBaseHoloTree() override;
  String ClassName() const override { return "TBaseHoloTree"; }
  // Lets go of an image list that is destroyed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- host ---------------------------------------------------------------
  // The window the tree lives in; null (the default) is headless.
  TTreeHost* Host() const { return FHost; }
  void SetHost(TTreeHost* Value);
  // The client area the host shows (header included), in pixels.
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientSize(int Width, int Height);
  TRect ClientRect() const { return TRect{0, 0, FClientWidth, FClientHeight}; }
  // Whether the tree has the keyboard focus (selection colours, focus rectangle).
  bool Focused() const { return FFocused; }
  void SetFocused(bool Value);

  // ---- node data ----------------------------------------------------------
  // User bytes per node at GetNodeData, zero-filled. Changing it while nodes
  // exist deletes all nodes first (their layout would no longer fit).
  int NodeDataSize() const { return FNodeDataSize; }
  void SetNodeDataSize(int Value);
  // The user data of a node (nullptr for nil or when NodeDataSize is 0).
  void* GetNodeData(PHoloNode Node) const;
  template <typename T>
  T* GetNodeData(PHoloNode Node) const {
    return static_cast<T*>(GetNodeData(Node));
  }

  // ---- structure ----------------------------------------------------------
  // The hidden root node: parent of the top level, never painted.
  PHoloNode RootNode() const { return FRoot; }
  // A new last child of Parent (nil: the top level). The overload with a
  // user value stores it in the first four data bytes and marks the node as
  // carrying data (DoFreeNode will be called for it).
  PHoloNode AddChild(PHoloNode Parent);
  PHoloNode AddChild(PHoloNode Parent, std::int32_t UserValue);
  // A new node placed relative to Node by Mode (nil Node: the root node).
  PHoloNode InsertNode(PHoloNode Node, THTNodeAttachMode Mode);
  PHoloNode InsertNode(PHoloNode Node, THTNodeAttachMode Mode, std::int32_t UserValue);
  // Frees Node with its whole branch; DoFreeNode runs for each freed node
  // (children before their parent). The root node cannot be deleted.
  void DeleteNode(PHoloNode Node);
  // Frees each listed node with its whole branch in one pass: nodes in any
  // order, repeats and nodes inside another listed node's branch allowed
  // (they go with that branch); nil and the root are ignored. The siblings
  // that stay are renumbered once per parent, so the cost grows with the
  // nodes freed and the child lists touched. DoFreeNode runs for each freed
  // node (children before their parent); the focus moves as if the nodes
  // were deleted one by one (never onto a node that goes), DoFocusChange
  // once; DoStructureChange (crChildDeleted) once per parent that lost
  // children.
  void DeleteNodes(const std::vector<PHoloNode>& Nodes);
  // Moves each listed node with its branch: the first where Mode says
  // relative to Target (nil: the root), each following one right after the
  // one moved before it, in list order. Skipped: nil, the root, repeats,
  // Target itself, nodes that hold Target in their branch, nodes inside
  // another listed node's branch (they travel with it or stay with it), and
  // nodes DoNodeMoving refuses (the next node takes their place in the
  // chain). The child lists touched are renumbered once each, so the cost
  // grows with the nodes moved and those lists; then DoNodeMoved and
  // DoStructureChange (crNodeMoved) run for each moved node in order.
  void MoveNodes(const std::vector<PHoloNode>& Nodes, PHoloNode Target, THTNodeAttachMode Mode);
  // Frees all children of Node (nil: the whole tree).
  void DeleteChildren(PHoloNode Node, bool ResetHasChildren = false);
  // Frees every node.
  virtual void Clear();
  // Moves Source (with its branch and data) relative to Target; DoNodeMoved
  // runs for Source. A move into Source's own branch raises EAssertionFailed.
  void MoveTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly = false);
  // Copies Source's branch; the data bytes are copied as they are and
  // DoNodeCopied runs for each copy, so a subclass that keeps handles in its
  // data must duplicate them there. Returns the copy of Source.
  PHoloNode CopyTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly = false);
  // Number of children; setting it appends uninitialised children or frees
  // the last ones. Node nil = the root node.
  std::uint32_t ChildCount(PHoloNode Node) const;
  void SetChildCount(PHoloNode Node, std::uint32_t NewChildCount);
  std::uint32_t RootNodeCount() const { return FRoot->ChildCount; }
  void SetRootNodeCount(std::uint32_t Value) { SetChildCount(FRoot, Value); }
  // Every node but the root.
  std::size_t TotalCount() const { return FTotalCount; }
  // Bytes the node pool holds from the system, and the part of them that is
  // mapped directly rather than taken from the heap (large trees).
  std::size_t NodePoolBytes() const;
  std::size_t NodePoolMappedBytes() const;
  // Initialises Node if it is not yet (DoInitNode), and with Recursive its
  // whole branch, creating children that DoInitChildren announces.
  void ValidateNode(PHoloNode Node, bool Recursive);
  void ValidateChildren(PHoloNode Node, bool Recursive);
  // Deletes Node's children and marks it uninitialised; the next
  // initialisation creates them again. The node's data stays.
  void ResetNode(PHoloNode Node);
  // Runs DoInitNode again (istReInit), optionally for the branch.
  void ReinitNode(PHoloNode Node, bool Recursive);
  bool HasChildren(PHoloNode Node) const;
  void SetHasChildren(PHoloNode Node, bool Value);

  // ---- navigation (through collapsed branches; nil at the ends) ----------
  PHoloNode GetFirst() const;
  // The deepest last node of the tree (nil Node) or of Node's descendants
  // (nil when Node has none).
  PHoloNode GetLast(PHoloNode Node = nullptr) const;
  PHoloNode GetNext(PHoloNode Node) const;
  PHoloNode GetPrevious(PHoloNode Node) const;
  PHoloNode GetFirstChild(PHoloNode Node) const;  // nil Node: the root's first child
  PHoloNode GetLastChild(PHoloNode Node) const;
  PHoloNode GetNextSibling(PHoloNode Node) const;
  PHoloNode GetPreviousSibling(PHoloNode Node) const;
  // The parent; nil for top-level nodes (unlike Node->Parent, the root node).
  PHoloNode NodeParent(PHoloNode Node) const;
  // The first node after Node's whole branch in tree order.
  PHoloNode GetNextNotChild(PHoloNode Node) const;
  // Visible variants: only nodes whose ancestors are all expanded and visible.
  PHoloNode GetFirstVisible() const;
  PHoloNode GetLastVisible() const;
  PHoloNode GetNextVisible(PHoloNode Node) const;
  PHoloNode GetPreviousVisible(PHoloNode Node) const;
  PHoloNode GetFirstSelected() const;
  PHoloNode GetNextSelected(PHoloNode Node) const;
  std::vector<PHoloNode> GetSelectedNodes() const;
  // Level 0 = top level; -1 for nil and for the root node.
  int GetNodeLevel(PHoloNode Node) const;
  // Whether PotentialParent is a proper ancestor of Node.
  bool HasAsParent(PHoloNode Node, PHoloNode PotentialParent) const;
  // Calls Callback for each node of Node's branch (nil: the whole tree) in
  // tree order whose states include every member of Filter. DoInit
  // initialises nodes on the way; ChildrenOnly leaves Node itself out (it is
  // always left out when Node is nil or the root). Returns the node where
  // the callback set Abort, or nil.
  PHoloNode IterateSubtree(PHoloNode Node, const THTGetNodeProc& Callback, void* Data, THoloNodeStates Filter = {},
                           bool DoInit = false, bool ChildrenOnly = false);

  // ---- state --------------------------------------------------------------
  bool Expanded(PHoloNode Node) const;
  // Expanding initialises the node and creates and initialises its children;
  // DoExpanding may refuse. Collapsing likewise through DoCollapsing.
  void SetExpanded(PHoloNode Node, bool Value);
  void ToggleNode(PHoloNode Node);
  // Expand / collapse Node's branch (nil: the whole tree), in one update.
  void FullExpand(PHoloNode Node = nullptr);
  void FullCollapse(PHoloNode Node = nullptr);
  // The visible flag (node state 7); a hidden node hides its branch.
  bool IsVisible(PHoloNode Node) const;
  void SetVisible(PHoloNode Node, bool Value);
  bool GetVisible(PHoloNode Node) const { return IsVisible(Node); }
  // Visible with all ancestors expanded and visible.
  bool FullyVisible(PHoloNode Node) const;
  // True: expands every ancestor (and shows them). False: collapses the parent.
  void SetFullyVisible(PHoloNode Node, bool Value);
  bool IsDisabled(PHoloNode Node) const;
  void SetDisabled(PHoloNode Node, bool Value);

  bool Selected(PHoloNode Node) const;
  // Without soMultiSelect selecting a node unselects the others.
  void SetSelected(PHoloNode Node, bool Value);
  std::size_t SelectedCount() const { return FSelectedCount; }
  void ClearSelection();
  void SelectAll(bool VisibleOnly);
  // Focus: setting it asks DoFocusChanging, then calls DoFocusChange.
  PHoloNode FocusedNode() const { return FFocusedNode; }
  void SetFocusedNode(PHoloNode Value);
  TColumnIndex FocusedColumn() const { return FFocusedColumn; }
  void SetFocusedColumn(TColumnIndex Value);
  PHoloNode HotNode() const { return FHotNode; }

  TCheckState CheckState(PHoloNode Node) const;
  // A change is asked of DoChecking; when allowed the state changes, then DoChecked runs.
  void SetCheckState(PHoloNode Node, TCheckState Value);
  TCheckType CheckType(PHoloNode Node) const;
  void SetCheckType(PHoloNode Node, TCheckType Value);
  // Checked / unchecked shorthand over SetCheckState.
  bool Checked(PHoloNode Node) const { return Node != nullptr && Node->CheckState == csChecked; }

  // ---- geometry and scrolling --------------------------------------------
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }
  // Applies to nodes created later and to nodes whose height was not set.
  void SetDefaultNodeHeight(int Value);
  int NodeHeight(PHoloNode Node) const;
  void SetNodeHeight(PHoloNode Node, int Value);
  // Height of all visible rows.
  int GetTotalHeight() const;
  // Width of the content: the columns, or without columns the client width.
  int GetTotalWidth() const;
  // Top of Node's row in content coordinates (0 = first row), -1 when it is
  // not visible.
  int GetNodeTop(PHoloNode Node);
  // The visible node at content y, nil below the last row.
  PHoloNode GetNodeAtContentY(int Y, int* NodeTop = nullptr);
  // The node at client point (X ignored beyond the content), nil when none.
  PHoloNode GetNodeAt(int X, int Y);
  THTHitInfo GetHitTestInfoAt(int X, int Y);
  // Client rectangle of a cell (Column NoColumn: the whole row); TextOnly:
  // the label only. Empty when the node is not visible.
  TRect GetDisplayRect(PHoloNode Node, TColumnIndex Column, bool TextOnly);
  // Scroll offsets: the content pixel shown at the top left of the row area
  // (0 .. content size - client size).
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  void SetOffsetX(int Value);
  void SetOffsetY(int Value);
  void SetOffsetXY(int X, int Y) {
    SetOffsetX(X);
    SetOffsetY(Y);
  }
  // Height of the row area (client height minus the header).
  int RowAreaHeight() const;
  // Scrolls so that Node's row is in view; returns whether it scrolled.
  bool ScrollIntoView(PHoloNode Node, bool Center = false, bool Horizontally = false);
  // The first node at the top of the row area / the last one (partly) shown.
  PHoloNode TopNode();
  void SetTopNode(PHoloNode Node);
  PHoloNode BottomNode();

  // ---- editing ------------------------------------------------------------
  // Opens an editor on the cell: CanEdit, focus, DoEdit. False when refused.
  bool EditNode(PHoloNode Node, TColumnIndex Column);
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
  void InvalidateNode(PHoloNode Node);
  void Invalidate();
  // Paints the tree at once through the host (TTreeHost::RepaintNow);
  // inside an update bracket it waits for the end, like Invalidate.
  void Repaint();
  // Paints the whole client area: background, header, rows, tree lines,
  // buttons, check boxes, images, texts, grid lines, selection, focus rectangle.
  virtual void Paint(TCanvas& Canvas);
  // The number of InvalidateNode / Invalidate requests that reached the host
  // (or would have, headless); tests read it.
  int InvalidateCount() const { return FInvalidateCount; }

  // ---- sorting ------------------------------------------------------------
  // Sorts Node's children (nil: the top level) with DoCompare; stable.
  void Sort(PHoloNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
  // Sorts every child list of the tree.
  void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);

  // ---- hints and images -------------------------------------------------------
  WideString GetNodeHint(PHoloNode Node, TColumnIndex Column);
  int GetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted);

  // ---- input (the host feeds these; coordinates are client pixels) ---------
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void DoubleClick(TMouseButton Button, TShiftState Shift, int X, int Y);
  // True when the tree used the key.
  bool KeyDown(int Key, TShiftState Shift);
  bool KeyUp(int Key, TShiftState Shift);
  bool KeyPress(char16_t Key);
  // Delta in eighths of a degree as most platforms report it (120 = one notch,
  // three rows); with Ctrl, a page; with Shift, sideways.
  bool MouseWheel(int WheelDelta, TShiftState Shift);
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
  bool DragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, int& Effect);
  // The host drops: computes the target and calls DoDragDrop.
  void DragDrop(THTDataObject& DataObject, TShiftState Shift, TPoint Pt, int& Effect);
  void DragLeave();
  // The node under the mouse during a drag, and where on it.
  PHoloNode DropTargetNode() const { return FDropTargetNode; }
  TDropMode LastDropMode() const { return FLastDropMode; }
  // Moves (DROPEFFECT_MOVE, LINK) or copies (DROPEFFECT_COPY) the dragged
  // nodes of DataObject relative to TargetNode (nil: the root) by Mode;
  // DoNodeMoved runs for each moved node. Nodes that would land inside their
  // own branch are skipped. A drop from another tree or of text moves
  // nothing here (Effect becomes DROPEFFECT_NONE); the drop hook decides.
  void ProcessDrop(THTDataObject* DataObject, PHoloNode TargetNode, int& Effect, THTNodeAttachMode Mode);

  // ---- settings -------------------------------------------------------------
  int Indent() const { return FIndent; }
  void SetIndent(int Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  int TextMargin() const { return FTextMargin; }
  void SetTextMargin(int Value);
  THTLineMode LineMode() const { return FLineMode; }
  void SetLineMode(THTLineMode Value);
  THTLineStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(THTLineStyle Value);
  THTButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(THTButtonStyle Value);
  THTColors& Colors() { return FColors; }
  const THTColors& Colors() const { return FColors; }
  void SetColors(const THTColors& Value) { FColors.Assign(Value); }
  THTHeader& Header() { return FHeader; }
  const THTHeader& Header() const { return FHeader; }
  // The options object, created from GetOptionsClass() on first use.
  TCustomHoloTreeOptions& TreeOptions();
  // Copies Value's options into the tree's own object.
  void SetTreeOptions(const TCustomHoloTreeOptions& Value);
  // Background colour of the rows; clWindow by default.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont& Font() { return FFont; }
  void SetFont(const TFont& Value);
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  THTDragType DragType() const { return FDragType; }
  void SetDragType(THTDragType Value) { FDragType = Value; }
  // Effects a drag started here allows (DROPEFFECT_COPY | DROPEFFECT_MOVE by default).
  int DragOperations() const { return FDragOperations; }
  void SetDragOperations(int Value) { FDragOperations = Value; }
  // Pixels the mouse must travel with the button down before a drag starts.
  int DragThreshold() const { return FDragThreshold; }
  void SetDragThreshold(int Value) { FDragThreshold = Value; }
  THTIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
  void SetIncrementalSearch(THTIncrementalSearch Value) { FIncrementalSearch = Value; }
  THTSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
  void SetIncrementalSearchDirection(THTSearchDirection Value) { FSearchDirection = Value; }
  THTSearchStart IncrementalSearchStart() const { return FSearchStart; }
  void SetIncrementalSearchStart(THTSearchStart Value) { FSearchStart = Value; }
  // Milliseconds between key presses that continue a search.
  unsigned IncrementalSearchTimeout() const { return FSearchTimeout; }
  void SetIncrementalSearchTimeout(unsigned Value) { FSearchTimeout = Value; }
  // The search text typed so far (cleared by the timeout, Escape, navigation).
  const WideString& SearchBuffer() const { return FSearchBuffer; }
  // Clock for the incremental search timeout, in milliseconds; tests replace it.
  std::function<unsigned long long()> TickCount;
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  int AnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(int Value) { FAnimationDuration = Value; }
  int AutoExpandDelay() const { return FAutoExpandDelay; }
  void SetAutoExpandDelay(int Value) { FAutoExpandDelay = Value; }
  int EditDelay() const { return FEditDelay; }
  void SetEditDelay(int Value) { FEditDelay = Value; }
  int ChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(int Value) { FChangeDelay = Value; }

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
  // After a form is read: the header sizes its auto-size column, which it
  // leaves alone while the stored widths arrive.
  void Loaded() override;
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
  unsigned AllocateInternalDataArea(unsigned Size);
  // The options class this tree creates; subclasses return their own.
  virtual THTTreeOptionsClass GetOptionsClass();
  // The cell text the editor starts with; the string tree returns the cell's text.
  virtual WideString GetEditText(PHoloNode Node, TColumnIndex Column);
  // Width of the node's label in Column (for hit tests and the focus rectangle).
  virtual int GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas);

  // ---- hooks, in dispatch order -------------------------------------------
  virtual void DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates);
  virtual bool DoInitChildren(PHoloNode Node, std::uint32_t& ChildCount);
  virtual void DoFreeNode(PHoloNode Node);
  virtual void DoResetNode(PHoloNode Node);
  virtual void DoGetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index);
  virtual WideString DoGetNodeHint(PHoloNode Node, TColumnIndex Column);
  virtual void DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed);
  virtual bool CanEdit(PHoloNode Node, TColumnIndex Column);
  virtual std::shared_ptr<THTEditLink> DoCreateEditor(PHoloNode Node, TColumnIndex Column);
  // Opens the editor on the focused node and column.
  virtual void DoEdit();
  // The editor closes with acceptance; true when it closed.
  virtual bool DoEndEdit();
  // The editor closes without acceptance; true when it closed.
  virtual bool DoCancelEdit();
  // The editor's text arrives; the string tree hands it to DoNewText.
  virtual void DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text);
  virtual bool DoCollapsing(PHoloNode Node);
  virtual void DoCollapsed(PHoloNode Node);
  virtual bool DoExpanding(PHoloNode Node);
  virtual void DoExpanded(PHoloNode Node);
  virtual bool DoChecking(PHoloNode Node, TCheckState& NewCheckState);
  virtual void DoChecked(PHoloNode Node);
  virtual bool DoFocusChanging(PHoloNode OldNode, PHoloNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn);
  virtual void DoFocusChange(PHoloNode Node, TColumnIndex Column);
  virtual void DoChange(PHoloNode Node);
  virtual void DoStructureChange(PHoloNode Node, THTChangeReason Reason);
  virtual bool DoDragAllowed(PHoloNode Node, TColumnIndex Column);
  virtual void DoStartDrag(THTDataObject& DataObject);
  virtual void DoEndDrag(TObject* Target, int X, int Y);
  virtual bool DoDragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, TDropMode Mode, int& Effect);
  virtual void DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                          TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode);
  virtual bool DoNodeMoving(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode);
  virtual void DoNodeMoved(PHoloNode Node);
  virtual bool DoNodeCopying(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode);
  virtual void DoNodeCopied(PHoloNode Node);
  virtual int DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column);
  virtual void DoBeforePaint(TCanvas& Canvas);
  virtual void DoAfterPaint(TCanvas& Canvas);
  virtual bool DoPaintBackground(TCanvas& Canvas, const TRect& R);
  virtual void DoBeforeItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect, TColor& Color,
                                 TItemEraseAction& EraseAction);
  virtual void DoAfterItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect);
  virtual bool DoBeforeItemPaint(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect);
  virtual void DoAfterItemPaint(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect);
  virtual void DoBeforeCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect);
  virtual void DoAfterCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect);
  // Paints a cell's content (the text in a string tree); the base paints nothing.
  virtual void DoPaintNode(THTPaintInfo& PaintInfo);
  virtual void DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoHeaderDblClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoColumnResize(TColumnIndex Column);
  // Compares SearchText with the node (0: match); the string tree compares its text.
  virtual int DoIncrementalSearch(PHoloNode Node, const WideString& SearchText);
  virtual void DoScroll(int DeltaX, int DeltaY);
  virtual void DoHotChange(PHoloNode OldNode, PHoloNode NewNode);
  virtual void DoUpdating(THTUpdateState State);
  virtual bool DoKeyAction(int& CharCode, TShiftState& Shift);

  // Called when options, header or settings change (relayout + repaint).
  virtual void OptionsChanged();
  // Node states and tree states for subclasses.
  void DoStateChange(THTTreeStates Enter, THTTreeStates Leave = {});
  THTMiscOptions MiscOptionsOf() const;

 private:
  int FDeferReindex = 0;
  std::vector<PHoloNode> FDeferredLists;
  std::unordered_set<PHoloNode> FDeferredListSet;
  void DeferReindex(PHoloNode Parent) {
    if (FDeferredListSet.insert(Parent).second) FDeferredLists.push_back(Parent);
  }
  // what the header, colours and options ask of the tree (TreeOwner.h)
  TBaseHoloTree* OwnerTree() override { return this; }
  int OwnerClientWidth() const override { return FClientWidth; }
  TBiDiMode OwnerBiDiMode() const override { return FBiDiMode; }
  void OwnerSettingsChanged() override;
  void OwnerSortChanged() override { HeaderSortChanged(); }
  void OwnerColumnResized(TColumnIndex Column) override { DoColumnResize(Column); }
  void OwnerMultiSelectEnded() override;

  // allocation
  PHoloNode MakeNewNode();
  void FreeNodeMemory(PHoloNode Node);
  void ReallocateRoot();
  unsigned NodeAllocationSize() const;
  // structure
  void InternalConnectNode(PHoloNode Node, PHoloNode Destination, THTNodeAttachMode Mode, bool Reindex = true);
  void InternalDisconnectNode(PHoloNode Node, bool UpdateIndex = true, bool Reindex = true);
  void InternalFreeBranch(PHoloNode Node);
  void InternalDeleteChildren(PHoloNode Node);
  void ReindexChildren(PHoloNode Parent, PHoloNode From);
  void InitNode(PHoloNode Node);
  void InitChildren(PHoloNode Node);
  void LetGoOfNodes(const std::function<bool(PHoloNode)>& Going);
  void BeforeNodeGoes(PHoloNode Node);
  void MoveFocusBeforeChildrenGo(PHoloNode Parent, PHoloNode From);
  // batch deletion: whether node or an ancestor is marked nsDeleting
  bool InGoingBranch(PHoloNode Node) const;
  void MoveFocusOffGoingBranches();
  void ToggleExpanded(PHoloNode Node, bool Value, bool Notify);
  PHoloNode CopyBranch(PHoloNode Source, PHoloNode Destination, THTNodeAttachMode Mode);
  // heights
  void AdjustTotalHeight(PHoloNode Node, int Delta);
  unsigned ComputeTotalHeight(PHoloNode Node) const;
  // The position index: dropped from the row of Node on (rows before it keep
  // their entries), extended lazily as far as a lookup needs.
  void InvalidateCache() { FPositions.Clear(); }
  void InvalidateFrom(PHoloNode Node) { FPositions.InvalidateFrom(Node); }
  // painting
  void PaintHeader(TCanvas& Canvas);
  void PaintRow(TCanvas& Canvas, PHoloNode Node, int Top);
  void PaintTreeLines(TCanvas& Canvas, PHoloNode Node, const TRect& CellRect, int Level, bool RightToLeft);
  void PaintButton(TCanvas& Canvas, PHoloNode Node, int X, int Y);
  void PaintCheckBox(TCanvas& Canvas, PHoloNode Node, const TRect& R);
  void PaintDropMark(TCanvas& Canvas);
  // layout of one row's main cell
  struct TCellLayout {
    TRect Cell, Indent, Button, Check, Image, Label;
    bool RightToLeft = false;
    bool HasButton = false, HasCheck = false, HasImage = false;
  };
  TCellLayout LayoutCell(PHoloNode Node, TColumnIndex Column, int RowTop, TCanvas* Canvas);
  std::vector<std::pair<TColumnIndex, TRect>> RowCells(int RowTop, int RowHeight) const;
  TColumnIndex EffectiveMainColumn() const;
  // input helpers
  void HandleClickSelection(PHoloNode Node, TShiftState Shift, bool OnDown);
  void SelectRange(PHoloNode From, PHoloNode To, bool AddToSelection);
  void FocusAndSelect(PHoloNode Node, TShiftState Shift);
  bool HandleNavigationKey(int Key, TShiftState Shift);
  void IncrementalSearchKey(char16_t Key);
  void ToggleCheck(PHoloNode Node);
  void RunInternalDragMove(TShiftState Shift, int X, int Y);
  void FinishInternalDrag(TShiftState Shift, int X, int Y, bool Drop);
  void ComputeDropTarget(TPoint Pt);
  void SortChildren(PHoloNode Node, TColumnIndex Column, TSortDirection Direction);
  void ClampOffsets();
  void NotifyHostScroll();
  // DoStructureChange, then the host hears of it.
  void NotifyStructureChange(PHoloNode Node, THTChangeReason Reason);
  void RequestRepaint();
  void CloseEditorFor(PHoloNode Node);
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
  bool FChecking = false;         // tri-state propagation in progress

  // mouse and drag
  PHoloNode FCheckNode = nullptr;  // check box held pressed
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
