// The base versions of the hooks: each raises the On... event of the same
// stem (editing hooks are in BaseHoloTreeEditing.cpp, DoCompare in
// BaseHoloTreeSort.cpp).
#include "contracts/holotrees/BaseHoloTree.h"

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- base hooks -------------------------------------------------------------------

void TBaseHoloTree::DoInitNode(PHoloNode parent, PHoloNode node, THTInitialStates& initStates) {
  if (OnInitNode) OnInitNode(this, parent, node, initStates);
}

bool TBaseHoloTree::DoInitChildren(PHoloNode node, std::uint32_t& childCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, node, childCount);
  return true;
}

void TBaseHoloTree::DoFreeNode(PHoloNode node) {
  if (OnFreeNode) OnFreeNode(this, node);
}

void TBaseHoloTree::DoResetNode(PHoloNode node) {
  if (OnResetNode) OnResetNode(this, node);
}

void TBaseHoloTree::DoGetImageIndex(PHoloNode node, THTImageKind kind, TColumnIndex column, bool& ghosted,
                                    int& index) {
  if (OnGetImageIndex) OnGetImageIndex(this, node, kind, column, ghosted, index);
}

WideString TBaseHoloTree::DoGetNodeHint(PHoloNode node, TColumnIndex column) {
  WideString hint = UTF8ToWide(FHint);
  if (OnGetHint) OnGetHint(this, node, column, ttNormal, hint);
  return hint;
}

bool TBaseHoloTree::DoCollapsing(PHoloNode node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, node, allowed);
  return allowed;
}

void TBaseHoloTree::DoCollapsed(PHoloNode node) {
  if (OnCollapsed) OnCollapsed(this, node);
}

bool TBaseHoloTree::DoExpanding(PHoloNode node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, node, allowed);
  return allowed;
}

void TBaseHoloTree::DoExpanded(PHoloNode node) {
  if (OnExpanded) OnExpanded(this, node);
}

bool TBaseHoloTree::DoChecking(PHoloNode node, TCheckState& newCheckState) {
  bool allowed = true;
  if (OnChecking) OnChecking(this, node, newCheckState, allowed);
  return allowed;
}

void TBaseHoloTree::DoChecked(PHoloNode node) {
  if (OnChecked) OnChecked(this, node);
}

bool TBaseHoloTree::DoFocusChanging(PHoloNode oldNode, PHoloNode newNode, TColumnIndex oldColumn,
                                    TColumnIndex newColumn) {
  bool allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
  return allowed;
}

void TBaseHoloTree::DoFocusChange(PHoloNode node, TColumnIndex column) {
  if (OnFocusChanged) OnFocusChanged(this, node, column);
}

void TBaseHoloTree::DoChange(PHoloNode node) {
  if (OnChange) OnChange(this, node);
}

void TBaseHoloTree::DoStructureChange(PHoloNode node, THTChangeReason reason) {
  if (OnStructureChange) OnStructureChange(this, node, reason);
}

bool TBaseHoloTree::DoDragAllowed(PHoloNode node, TColumnIndex column) {
  bool allowed = FDragMode == dmAutomatic;
  if (OnDragAllowed) OnDragAllowed(this, node, column, allowed);
  return allowed;
}

void TBaseHoloTree::DoStartDrag(THTDataObject& dataObject) {
  if (OnStartDrag) OnStartDrag(this, dataObject);
}

void TBaseHoloTree::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

bool TBaseHoloTree::DoNodeMoving(PHoloNode node, PHoloNode target, THTNodeAttachMode mode) {
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, node, target, mode, allowed);
  return allowed;
}

void TBaseHoloTree::DoNodeMoved(PHoloNode node) {
  if (OnNodeMoved) OnNodeMoved(this, node);
}

bool TBaseHoloTree::DoNodeCopying(PHoloNode node, PHoloNode target, THTNodeAttachMode mode) {
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, node, target, mode, allowed);
  return allowed;
}

void TBaseHoloTree::DoNodeCopied(PHoloNode node) {
  if (OnNodeCopied) OnNodeCopied(this, node);
}

void TBaseHoloTree::DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderClick) OnHeaderClick(this, column, button, shift, x, y);
  if (column >= 0 && button == mbLeft) {
    if (OnColumnClick) OnColumnClick(this, column, shift);
    if (FHeader.Options().Contains(hoHeaderClickAutoSort)) {
      // The same column again reverses the order.
      BeginUpdate();
      auto end = TScopeGuard([&] { EndUpdate(); });
      if (FHeader.SortColumn() == column)
        FHeader.SetSortDirection(FHeader.SortDirection() == sdAscending ? sdDescending : sdAscending);
      else {
        FHeader.SetSortDirection(sdAscending);
        FHeader.SetSortColumn(column);
      }
      if (!TreeOptions().AutoOptions().Contains(aoAutoSort)) SortTree(FHeader.SortColumn(), FHeader.SortDirection());
    }
  }
}

void TBaseHoloTree::DoHeaderDblClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderDblClick) OnHeaderDblClick(this, column, button, shift, x, y);
  if (column >= 0 && OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

void TBaseHoloTree::DoColumnResize(TColumnIndex column) {
  if (OnColumnResize) OnColumnResize(this, column);
}

int TBaseHoloTree::DoIncrementalSearch(PHoloNode node, const WideString& searchText) {
  int result = 1;
  if (OnIncrementalSearch) OnIncrementalSearch(this, node, searchText, result);
  return result;
}

void TBaseHoloTree::DoScroll(int deltaX, int deltaY) {
  if (OnScroll) OnScroll(this, deltaX, deltaY);
}

void TBaseHoloTree::DoHotChange(PHoloNode oldNode, PHoloNode newNode) {
  if (OnHotChange) OnHotChange(this, oldNode, newNode);
}

void TBaseHoloTree::DoUpdating(THTUpdateState state) {
  if (OnUpdating) OnUpdating(this, state);
}

bool TBaseHoloTree::DoKeyAction(int& charCode, TShiftState& shift) {
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(this, charCode, shift, doDefault);
  return doDefault;
}

}  // namespace holo
