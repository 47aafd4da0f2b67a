// The base versions of the hooks: each raises the On... event of the same
// stem (editing hooks are in BaseHoloTreeEditing.cpp, DoCompare in
// BaseHoloTreeSort.cpp).
#include "contracts/holotrees/BaseHoloTree.h"

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- base hooks -------------------------------------------------------------------

void TBaseHoloTree::DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) {
  // InitStates is passed by reference, so what the handler sets in it reaches the caller.
  if (OnInitNode) OnInitNode(this, Parent, Node, InitStates);
}

// The result tells whether a handler was there to ask, not whether it changed the count. Without
// one, ChildCount keeps the caller's value.
bool TBaseHoloTree::DoInitChildren(PHoloNode Node, std::uint32_t& ChildCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, Node, ChildCount);
  return true;
}

// DeleteNodes catches an error raised here, frees the remaining branches and then passes the first
// error on.
void TBaseHoloTree::DoFreeNode(PHoloNode Node) {
  if (OnFreeNode) OnFreeNode(this, Node);
}

void TBaseHoloTree::DoResetNode(PHoloNode Node) {
  if (OnResetNode) OnResetNode(this, Node);
}

void TBaseHoloTree::DoGetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index) {
  // Without a handler Ghosted and Index keep the values the caller put in.
  if (OnGetImageIndex) OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
}

WideString TBaseHoloTree::DoGetNodeHint(PHoloNode Node, TColumnIndex Column) {
  // The tree's own hint is the starting value; the handler may replace it for a single cell.
  WideString hint = UTF8ToWide(FHint);
  if (OnGetHint) OnGetHint(this, Node, Column, ttNormal, hint);
  return hint;
}

// As in the other asking hooks that start with true, no handler means consent, and a handler must
// clear the flag to refuse.
bool TBaseHoloTree::DoCollapsing(PHoloNode Node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, Node, allowed);
  return allowed;
}

void TBaseHoloTree::DoCollapsed(PHoloNode Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

bool TBaseHoloTree::DoExpanding(PHoloNode Node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, Node, allowed);
  return allowed;
}

void TBaseHoloTree::DoExpanded(PHoloNode Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

// The new state is passed by reference: a handler can refuse the change or put another state in
// its place.
bool TBaseHoloTree::DoChecking(PHoloNode Node, TCheckState& NewCheckState) {
  bool allowed = true;
  if (OnChecking) OnChecking(this, Node, NewCheckState, allowed);
  return allowed;
}

void TBaseHoloTree::DoChecked(PHoloNode Node) {
  if (OnChecked) OnChecked(this, Node);
}

bool TBaseHoloTree::DoFocusChanging(PHoloNode OldNode, PHoloNode NewNode, TColumnIndex OldColumn,
                                    TColumnIndex NewColumn) {
  bool allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, OldNode, NewNode, OldColumn, NewColumn, allowed);
  return allowed;
}

// This reports a change already made. When a batch deletion moves the focus off a going branch,
// this is called without DoFocusChanging, so that move cannot be refused.
void TBaseHoloTree::DoFocusChange(PHoloNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(this, Node, Column);
}

void TBaseHoloTree::DoChange(PHoloNode Node) {
  if (OnChange) OnChange(this, Node);
}

// MoveNodes calls this once per moved node, after the child lists are renumbered, so handlers see
// the final order.
void TBaseHoloTree::DoStructureChange(PHoloNode Node, THTChangeReason Reason) {
  if (OnStructureChange) OnStructureChange(this, Node, Reason);
}

bool TBaseHoloTree::DoDragAllowed(PHoloNode Node, TColumnIndex Column) {
  // Only automatic drag mode allows dragging by default. The handler gets that answer and can
  // overrule it either way.
  bool allowed = FDragMode == dmAutomatic;
  if (OnDragAllowed) OnDragAllowed(this, Node, Column, allowed);
  return allowed;
}

void TBaseHoloTree::DoStartDrag(THTDataObject& DataObject) {
  if (OnStartDrag) OnStartDrag(this, DataObject);
}

void TBaseHoloTree::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// MoveNodes asks while the node is still in its old place. A refusal skips that node alone, and
// the next one is attached after the last node that did move.
bool TBaseHoloTree::DoNodeMoving(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode) {
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, Node, Target, Mode, allowed);
  return allowed;
}

void TBaseHoloTree::DoNodeMoved(PHoloNode Node) {
  if (OnNodeMoved) OnNodeMoved(this, Node);
}

bool TBaseHoloTree::DoNodeCopying(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode) {
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, Node, Target, Mode, allowed);
  return allowed;
}

void TBaseHoloTree::DoNodeCopied(PHoloNode Node) {
  if (OnNodeCopied) OnNodeCopied(this, Node);
}

void TBaseHoloTree::DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderClick) OnHeaderClick(this, Column, Button, Shift, X, Y);
  // Clicks outside the columns (a negative index) and clicks with other buttons end with
  // OnHeaderClick: they raise no column event and do not sort.
  if (Column >= 0 && Button == mbLeft) {
    if (OnColumnClick) OnColumnClick(this, Column, Shift);
    if (FHeader.Options().Contains(hoHeaderClickAutoSort)) {
      // The same column again reverses the order.
      BeginUpdate();
      // The guard pairs EndUpdate with BeginUpdate even when a compare or event handler raises
      // during the sort.
      auto end = TScopeGuard([&] { EndUpdate(); });
      // With column 2 sorted ascending, a click on column 2 turns it descending. A click on column
      // 0 then sorts by column 0, ascending again whatever the last direction was.
      if (FHeader.SortColumn() == Column)
        FHeader.SetSortDirection(FHeader.SortDirection() == sdAscending ? sdDescending : sdAscending);
      else {
        FHeader.SetSortDirection(sdAscending);
        FHeader.SetSortColumn(Column);
      }
      // With aoAutoSort set, the sort is not asked for here, only the header's column and
      // direction are changed.
      if (!TreeOptions().AutoOptions().Contains(aoAutoSort)) SortTree(FHeader.SortColumn(), FHeader.SortDirection());
    }
  }
}

void TBaseHoloTree::DoHeaderDblClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderDblClick) OnHeaderDblClick(this, Column, Button, Shift, X, Y);
  // Unlike a single click, the column event is raised here for every mouse button, and no sort
  // follows.
  if (Column >= 0 && OnColumnDblClick) OnColumnDblClick(this, Column, Shift);
}

void TBaseHoloTree::DoColumnResize(TColumnIndex Column) {
  if (OnColumnResize) OnColumnResize(this, Column);
}

int TBaseHoloTree::DoIncrementalSearch(PHoloNode Node, const WideString& SearchText) {
  // The caller gets 1 when there is no handler or the handler leaves the result alone.
  int result = 1;
  if (OnIncrementalSearch) OnIncrementalSearch(this, Node, SearchText, result);
  return result;
}

void TBaseHoloTree::DoScroll(int DeltaX, int DeltaY) {
  // Called after the new offset is stored and the editor has moved. SetOffsetX and SetOffsetY each
  // report one axis and pass 0 for the other.
  if (OnScroll) OnScroll(this, DeltaX, DeltaY);
}

void TBaseHoloTree::DoHotChange(PHoloNode OldNode, PHoloNode NewNode) {
  if (OnHotChange) OnHotChange(this, OldNode, NewNode);
}

void TBaseHoloTree::DoUpdating(THTUpdateState State) {
  if (OnUpdating) OnUpdating(this, State);
}

// The key and the shift state are passed by reference, so a handler can swap the key for another
// and still let the default action run. Returning false tells the caller to leave that action out.
bool TBaseHoloTree::DoKeyAction(int& CharCode, TShiftState& Shift) {
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(this, CharCode, Shift, doDefault);
  return doDefault;
}

}  // namespace holo
