// Mouse, keyboard, wheel, incremental search and drag and drop of the base tree.
#include <algorithm>
#include <cstdlib>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

namespace {
bool IsPressed(TCheckState s) { return s == csUncheckedPressed || s == csCheckedPressed || s == csMixedPressed; }
TCheckState Pressed(TCheckState s) {
  switch (s) {
    case csChecked: return csCheckedPressed;
    case csMixed: return csMixedPressed;
    case csUnchecked: return csUncheckedPressed;
    default: return s;
  }
}
}  // namespace

// ---- selection helpers --------------------------------------------------------

void TBaseHoloTree::SelectRange(PHoloNode from, PHoloNode to, bool addToSelection) {
  if (from == nullptr || to == nullptr) return;
  BeginUpdate();
  auto end = TScopeGuard([&] { EndUpdate(); });
  if (!addToSelection) ClearSelection();
  // Visible rows between the two, whichever comes first.
  const int topFrom = GetNodeTop(from), topTo = GetNodeTop(to);
  PHoloNode a = topFrom <= topTo ? from : to;
  PHoloNode b = topFrom <= topTo ? to : from;
  for (PHoloNode n = a; n != nullptr; n = GetNextVisible(n)) {
    SetSelected(n, true);
    if (n == b) break;
  }
}

void TBaseHoloTree::FocusAndSelect(PHoloNode node, TShiftState shift) {
  if (node == nullptr) return;
  const bool multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  if (multi && shift.Contains(ssShift)) {
    PHoloNode anchor = FRangeAnchor != nullptr ? FRangeAnchor : FFocusedNode;
    if (anchor == nullptr) anchor = node;
    SetFocusedNode(node);
    if (FFocusedNode != node) return;
    SelectRange(anchor, node, shift.Contains(ssCtrl));
    FRangeAnchor = anchor;
    return;
  }
  if (multi && shift.Contains(ssCtrl)) {
    SetFocusedNode(node);
    if (FFocusedNode != node) return;
    SetSelected(node, !Selected(node));
    FRangeAnchor = node;
    return;
  }
  SetFocusedNode(node);
  if (FFocusedNode != node) return;
  if (FSelectedCount != 1 || !Selected(node)) {
    BeginUpdate();
    auto end = TScopeGuard([&] { EndUpdate(); });
    ClearSelection();
    SetSelected(node, true);
  }
  FRangeAnchor = node;
}

void TBaseHoloTree::ToggleCheck(PHoloNode node) {
  if (node == nullptr) return;
  TCheckState s = node->CheckState;
  if (IsPressed(s)) s = static_cast<TCheckState>(s - 1);
  switch (node->CheckType) {
    case ctCheckBox:
    case ctTriStateCheckBox:
      SetCheckState(node, s == csChecked ? csUnchecked : csChecked);
      break;
    case ctRadioButton:
      if (s != csChecked) {
        SetCheckState(node, csChecked);
        if (node->CheckState == csChecked)
          for (PHoloNode sib = node->Parent->FirstChild; sib != nullptr; sib = sib->NextSibling)
            if (sib != node && sib->CheckType == ctRadioButton) SetCheckState(sib, csUnchecked);
      }
      break;
    case ctButton:
      DoChecked(node);
      break;
    default:
      break;
  }
}

// ---- mouse ----------------------------------------------------------------------

void TBaseHoloTree::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  if (!FEnabled) return;
  if (FHost != nullptr && !FFocused) FHost->SetFocus();
  THTHitInfo hit = GetHitTestInfoAt(x, y);
  if (hit.HitPositions.Contains(hiOnHeader)) {
    if (OnHeaderMouseDown) OnHeaderMouseDown(this, button, shift, x, y);
    // Near a column's right border the mouse resizes the column instead.
    if (button == mbLeft && FHeader.Options().Contains(hoColumnResize)) {
      for (THTColumn* c : FHeader.Columns().VisibleColumns()) {
        const int edge = c->Left() + c->Width() - FOffsetX;
        if (std::abs(x - edge) <= 3 && c->Options().Contains(coResizable)) {
          FResizeColumn = c->Index();
          FResizeStartX = x;
          FResizeStartWidth = c->Width();
          return;
        }
      }
    }
    DoHeaderClick(hit.HitColumn, button, shift, x, y);
    return;
  }
  if (IsEditing()) {
    // A click elsewhere accepts the edit (a refusing editor keeps it open).
    if (!EndEditNode()) return;
  }
  FDownNode = nullptr;
  FStates.Exclude(tsDragPending);
  PHoloNode node = hit.HitNode;
  if (node == nullptr) {
    if (button == mbLeft && !shift.Contains(ssCtrl) && !shift.Contains(ssShift)) ClearSelection();
    return;
  }
  if (hit.HitPositions.Contains(hiOnItemButton) && button == mbLeft) {
    ToggleNode(node);
    return;
  }
  const THTMiscOptions misc = MiscOptionsOf();
  if (hit.HitPositions.Contains(hiOnItemCheckbox) && button == mbLeft) {
    if (misc.Contains(moCheckSupport) && !misc.Contains(moReadOnly) && !IsDisabled(node) &&
        node->CheckType != ctNone) {
      // Held down: shown pressed; the change happens on release over the box.
      FCheckNode = node;
      FCheckPendingState = node->CheckState;
      node->CheckState = Pressed(node->CheckState);
      FStates.Include(tsCheckPressed);
      InvalidateNode(node);
    }
    return;
  }
  if (button == mbRight && !TreeOptions().SelectionOptions().Contains(soRightClickSelect)) return;
  if (hit.HitColumn >= 0 && hit.HitColumn != FFocusedColumn &&
      TreeOptions().SelectionOptions().Contains(soExtendedFocus))
    SetFocusedColumn(hit.HitColumn);
  const bool multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  FDownWasSelected = Selected(node);
  if (multi && FDownWasSelected && !shift.Contains(ssCtrl) && !shift.Contains(ssShift)) {
    // Keep the selection for a possible drag; a plain release narrows it.
    SetFocusedNode(node);
  } else {
    FocusAndSelect(node, shift);
  }
  if (button == mbLeft) {
    FDownNode = node;
    FDownPoint = TPoint{x, y};
    if (DoDragAllowed(node, hit.HitColumn) && !misc.Contains(moReadOnly)) FStates.Include(tsDragPending);
  }
}

void TBaseHoloTree::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  if (FResizeColumn != InvalidColumn) {
    FResizeColumn = InvalidColumn;
    return;
  }
  if (y < FHeader.VisibleHeight() && OnHeaderMouseUp) OnHeaderMouseUp(this, button, shift, x, y);
  if (IsDragging() && FInternalDrag) {
    FinishInternalDrag(shift, x, y, true);
    return;
  }
  if (IsDragging()) return;  // the host runs this drag
  if (FStates.Contains(tsCheckPressed)) {
    FStates.Exclude(tsCheckPressed);
    PHoloNode node = FCheckNode;
    FCheckNode = nullptr;
    if (node != nullptr) {
      node->CheckState = FCheckPendingState;
      THTHitInfo hit = GetHitTestInfoAt(x, y);
      if (hit.HitNode == node && hit.HitPositions.Contains(hiOnItemCheckbox)) ToggleCheck(node);
      InvalidateNode(node);
    }
    return;
  }
  FStates.Exclude(tsDragPending);
  if (FDownNode != nullptr && button == mbLeft) {
    PHoloNode node = FDownNode;
    FDownNode = nullptr;
    if (FDownWasSelected && TreeOptions().SelectionOptions().Contains(soMultiSelect) && !shift.Contains(ssCtrl) &&
        !shift.Contains(ssShift) && FSelectedCount > 1) {
      BeginUpdate();
      auto end = TScopeGuard([&] { EndUpdate(); });
      ClearSelection();
      SetSelected(node, true);
      FRangeAnchor = node;
    }
    if (OnClick) OnClick(this);
  }
}

void TBaseHoloTree::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
  if (FResizeColumn != InvalidColumn) {
    if (FResizeColumn < FHeader.Columns().Count())
      FHeader.Columns().Items(FResizeColumn)->SetWidth(FResizeStartWidth + x - FResizeStartX);
    return;
  }
  if (y < FHeader.VisibleHeight() && OnHeaderMouseMove) OnHeaderMouseMove(this, shift, x, y);
  if (IsDragging()) {
    if (FInternalDrag) RunInternalDragMove(shift, x, y);
    return;
  }
  if (FStates.Contains(tsDragPending) && FDownNode != nullptr && shift.Contains(ssLeft) &&
      (std::abs(x - FDownPoint.X) > FDragThreshold || std::abs(y - FDownPoint.Y) > FDragThreshold)) {
    FStates.Exclude(tsDragPending);
    BeginDrag();
    if (IsDragging() && FInternalDrag) RunInternalDragMove(shift, x, y);
    return;
  }
  // Hot node and hint.
  PHoloNode hot = (y >= FHeader.VisibleHeight()) ? GetNodeAt(x, y) : nullptr;
  if (hot != FHotNode) {
    PHoloNode old = FHotNode;
    FHotNode = hot;
    DoHotChange(old, hot);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) {
      InvalidateNode(old);
      InvalidateNode(hot);
    }
    if (FShowHint && FHost != nullptr) {
      const TColumnIndex col =
          FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(x + FOffsetX) : NoColumn;
      FHost->ShowHint(TPoint{x, y}, hot != nullptr ? GetNodeHint(hot, col) : WideString());
    }
  }
}

void TBaseHoloTree::MouseLeave() {
  if (FHotNode != nullptr) {
    PHoloNode old = FHotNode;
    FHotNode = nullptr;
    DoHotChange(old, nullptr);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) InvalidateNode(old);
  }
  if (FShowHint && FHost != nullptr) FHost->ShowHint(TPoint{}, WideString());
}

void TBaseHoloTree::DoubleClick(TMouseButton button, TShiftState shift, int x, int y) {
  if (!FEnabled) return;
  THTHitInfo hit = GetHitTestInfoAt(x, y);
  if (hit.HitPositions.Contains(hiOnHeader)) {
    DoHeaderDblClick(hit.HitColumn, button, shift, x, y);
    return;
  }
  if (OnDblClick) OnDblClick(this);
  PHoloNode node = hit.HitNode;
  if (node == nullptr || button != mbLeft) return;
  if (hit.HitPositions.Contains(hiOnItemButton) || hit.HitPositions.Contains(hiOnItemCheckbox)) return;
  if (MiscOptionsOf().Contains(moToggleOnDblClick) && HasChildren(node)) ToggleNode(node);
}

bool TBaseHoloTree::MouseWheel(int wheelDelta, TShiftState shift) {
  if (wheelDelta == 0) return false;
  if (shift.Contains(ssShift)) {
    // Sideways, three indents per notch.
    const int oldX = FOffsetX;
    SetOffsetX(FOffsetX - wheelDelta * 3 * std::max(1, FIndent) / 120);
    return oldX != FOffsetX;
  }
  const int old = FOffsetY;
  const int step = shift.Contains(ssCtrl) ? std::max(1, RowAreaHeight() - FDefaultNodeHeight)
                                          : 3 * FDefaultNodeHeight;
  SetOffsetY(FOffsetY - wheelDelta * step / 120);
  return old != FOffsetY;
}

// ---- keyboard -------------------------------------------------------------------

bool TBaseHoloTree::HandleNavigationKey(int key, TShiftState shift) {
  PHoloNode focus = FFocusedNode;
  PHoloNode target = nullptr;
  const int pageRows = std::max(1, RowAreaHeight() / std::max(1, FDefaultNodeHeight) - 1);
  switch (key) {
    case VK_UP:
      target = focus != nullptr ? GetPreviousVisible(focus) : GetFirstVisible();
      if (focus != nullptr && target == nullptr) return true;
      break;
    case VK_DOWN:
      target = focus != nullptr ? GetNextVisible(focus) : GetFirstVisible();
      if (focus != nullptr && target == nullptr) return true;
      break;
    case VK_HOME:
      target = GetFirstVisible();
      break;
    case VK_END:
      target = GetLastVisible();
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      target = focus != nullptr ? focus : GetFirstVisible();
      for (int i = 0; i < pageRows && target != nullptr; ++i) {
        PHoloNode n = key == VK_PRIOR ? GetPreviousVisible(target) : GetNextVisible(target);
        if (n == nullptr) break;
        target = n;
      }
      break;
    }
    case VK_LEFT:
      if (focus == nullptr) return false;
      if (focus->States.Contains(nsExpanded) && HasChildren(focus)) {
        SetExpanded(focus, false);
        return true;
      }
      target = NodeParent(focus);
      if (target == nullptr) return true;
      break;
    case VK_RIGHT:
      if (focus == nullptr) return false;
      if (!focus->States.Contains(nsExpanded) && HasChildren(focus)) {
        SetExpanded(focus, true);
        return true;
      }
      target = focus->States.Contains(nsExpanded) ? GetNextVisible(focus) : nullptr;
      if (target == nullptr || target->Parent != focus) return true;
      break;
    default:
      return false;
  }
  if (target == nullptr) return true;
  FSearchBuffer.clear();
  if (shift.Contains(ssCtrl) && !shift.Contains(ssShift) &&
      TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
    SetFocusedNode(target);  // moves the focus only
  } else {
    FocusAndSelect(target, shift - TShiftState{ssCtrl});
  }
  ScrollIntoView(target, false, false);
  return true;
}

bool TBaseHoloTree::KeyDown(int key, TShiftState shift) {
  if (OnKeyDown) {
    OnKeyDown(this, key, shift);
    if (key == 0) return true;
  }
  if (!FEnabled) return false;
  if (!DoKeyAction(key, shift)) return true;
  if (IsEditing()) {
    // The editor owns the keys; only accept and cancel come through here.
    if (key == VK_RETURN) return EndEditNode() || true;
    if (key == VK_ESCAPE) return CancelEditNode() || true;
    return false;
  }
  if (IsDragging() && key == VK_ESCAPE) {
    FinishInternalDrag(shift, 0, 0, false);
    return true;
  }
  const THTMiscOptions misc = MiscOptionsOf();
  switch (key) {
    case VK_ADD:
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, true);
      return true;
    case VK_SUBTRACT:
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, false);
      return true;
    case VK_MULTIPLY:
      if (FFocusedNode != nullptr) FullExpand(FFocusedNode);
      return true;
    case VK_SPACE:
      if (FFocusedNode != nullptr && misc.Contains(moCheckSupport) && !misc.Contains(moReadOnly) &&
          FFocusedNode->CheckType != ctNone && !IsDisabled(FFocusedNode)) {
        ToggleCheck(FFocusedNode);
        return true;
      }
      return false;
    case VK_F2:
      if (FFocusedNode != nullptr) EditNode(FFocusedNode, FFocusedColumn);
      return true;
    case VK_ESCAPE:
      if (!FSearchBuffer.empty()) {
        FSearchBuffer.clear();
        return true;
      }
      return false;
    case VK_BACK:
      if (!FSearchBuffer.empty()) {
        FSearchBuffer.pop_back();
        return true;
      }
      return false;
    case 'A':
      if (shift.Contains(ssCtrl) && TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
        SelectAll(true);
        return true;
      }
      return false;
    default:
      return HandleNavigationKey(key, shift);
  }
}

bool TBaseHoloTree::KeyUp(int key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
  return false;
}

bool TBaseHoloTree::KeyPress(char16_t key) {
  if (OnKeyPress) {
    OnKeyPress(this, key);
    if (key == 0) return true;
  }
  if (!FEnabled || IsEditing()) return false;
  switch (key) {
    case u'+':
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, true);
      return true;
    case u'-':
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, false);
      return true;
    case u'*':
      if (FFocusedNode != nullptr) FullExpand(FFocusedNode);
      return true;
    default:
      break;
  }
  if (key < 0x20 || FIncrementalSearch == isNone) return false;
  if (key == u' ' && FSearchBuffer.empty()) return false;  // Space checks, it does not search
  IncrementalSearchKey(key);
  return true;
}

void TBaseHoloTree::IncrementalSearchKey(char16_t key) {
  const unsigned long long now = TickCount ? TickCount() : 0;
  if (!FSearchBuffer.empty() && now - FLastSearchTick > FSearchTimeout) FSearchBuffer.clear();
  FLastSearchTick = now;
  FSearchBuffer += key;
  FStates.Include(tsIncrementalSearching);
  auto leave = TScopeGuard([&] { FStates.Exclude(tsIncrementalSearching); });

  auto step = [&](PHoloNode n) -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly)
      return FSearchDirection == sdForward ? GetNextVisible(n) : GetPreviousVisible(n);
    return FSearchDirection == sdForward ? GetNext(n) : GetPrevious(n);
  };
  auto first = [&]() -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly) return FSearchDirection == sdForward ? GetFirstVisible() : GetLastVisible();
    return FSearchDirection == sdForward ? GetFirst() : GetLast();
  };
  auto eligible = [&](PHoloNode n) {
    if (FIncrementalSearch == isInitializedOnly && !n->States.Contains(nsInitialized)) return false;
    return true;
  };
  PHoloNode start;
  switch (FSearchStart) {
    case ssAlwaysStartOver: start = first(); break;
    case ssLastHit: start = FLastSearchNode != nullptr ? FLastSearchNode : first(); break;
    default: start = FFocusedNode != nullptr ? FFocusedNode : first(); break;
  }
  if (start == nullptr) return;
  // A fresh search starts after the current node; a longer text re-checks it.
  PHoloNode n = FSearchBuffer.size() == 1 && FSearchStart != ssAlwaysStartOver ? step(start) : start;
  if (n == nullptr) n = first();
  PHoloNode origin = n;
  do {
    if (eligible(n)) {
      if (FIncrementalSearch != isInitializedOnly) InitNode(n);
      if (DoIncrementalSearch(n, FSearchBuffer) == 0) {
        FLastSearchNode = n;
        SetFullyVisible(n, true);
        FocusAndSelect(n, TShiftState{});
        ScrollIntoView(n, false, false);
        return;
      }
    }
    n = step(n);
    if (n == nullptr) n = first();
  } while (n != nullptr && n != origin);
}

// ---- drag and drop ---------------------------------------------------------------

int TBaseHoloTree::BeginDrag() {
  if (IsDragging()) return DROPEFFECT_NONE;
  std::vector<PHoloNode> nodes;
  if (FDownNode != nullptr && !Selected(FDownNode)) {
    nodes.push_back(FDownNode);
  } else {
    // Top-most selected nodes only: a selected descendant travels with its ancestor.
    for (PHoloNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      bool covered = false;
      for (PHoloNode p = n->Parent; p != nullptr && p != FRoot; p = p->Parent)
        if (p->States.Contains(nsSelected)) {
          covered = true;
          break;
        }
      if (!covered) nodes.push_back(n);
    }
  }
  if (nodes.empty() && FFocusedNode != nullptr) nodes.push_back(FFocusedNode);
  if (nodes.empty()) return DROPEFFECT_NONE;
  FDragData = std::make_unique<THTDataObject>(this, std::move(nodes));
  FStates.Include(tsDragging);
  DoStartDrag(*FDragData);
  FInternalDrag = FHost == nullptr || FDragType == dtInternal;
  if (FInternalDrag) return -1;  // followed through the mouse calls
  const int effect = FHost->ExecuteDrag(*this, *FDragData, FDragOperations);
  if (effect == -1) {
    // The host does not drag: the tree follows the mouse calls itself.
    FInternalDrag = true;
    return -1;
  }
  FStates.Exclude(tsDragging);
  FDropTargetNode = nullptr;
  FLastDropMode = dmNowhere;
  FDragData.reset();
  FDownNode = nullptr;
  DoEndDrag(effect > 0 ? this : nullptr, 0, 0);
  RequestRepaint();
  return effect;
}

void TBaseHoloTree::ComputeDropTarget(TPoint pt) {
  int top = 0;
  PHoloNode node = nullptr;
  const int headerHeight = FHeader.VisibleHeight();
  if (pt.Y >= headerHeight && pt.Y < FClientHeight)
    node = GetNodeAtContentY(pt.Y - headerHeight + FOffsetY, &top);
  if (node == nullptr) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    return;
  }
  const int within = pt.Y - (headerHeight + top - FOffsetY);
  const int h = node->NodeHeight;
  FDropTargetNode = node;
  if (within < h / 4) FLastDropMode = dmAbove;
  else if (within >= h - h / 4) FLastDropMode = dmBelow;
  else FLastDropMode = dmOnNode;
}

bool TBaseHoloTree::DragOver(TObject* source, TShiftState shift, TDragState state, TPoint pt, int& effect) {
  PHoloNode oldTarget = FDropTargetNode;
  const TDropMode oldMode = FLastDropMode;
  if (state == dsDragLeave) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
  } else {
    ComputeDropTarget(pt);
  }
  const bool accept = DoDragOver(source, shift, state, pt, FLastDropMode, effect);
  if (!accept) effect = DROPEFFECT_NONE;
  if (oldTarget != FDropTargetNode || oldMode != FLastDropMode) RequestRepaint();
  return accept;
}

void TBaseHoloTree::DragDrop(THTDataObject& dataObject, TShiftState shift, TPoint pt, int& effect) {
  ComputeDropTarget(pt);
  TObject* source = dataObject.SourceTree();
  const std::vector<String> formats = dataObject.Formats();
  auto clear = TScopeGuard([&] {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    RequestRepaint();
  });
  DoDragDrop(source, &dataObject, formats, shift, pt, effect, FLastDropMode);
}

void TBaseHoloTree::DragLeave() {
  int effect = DROPEFFECT_NONE;
  DragOver(nullptr, TShiftState{}, dsDragLeave, TPoint{}, effect);
}

void TBaseHoloTree::RunInternalDragMove(TShiftState shift, int x, int y) {
  int effect = shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  if ((effect & FDragOperations) == 0) effect = FDragOperations & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  DragOver(this, shift, dsDragMove, TPoint{x, y}, effect);
}

void TBaseHoloTree::FinishInternalDrag(TShiftState shift, int x, int y, bool drop) {
  auto done = TScopeGuard([&] {
    FStates.Exclude(tsDragging);
    FInternalDrag = false;
    FDragData.reset();
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    FDownNode = nullptr;
    RequestRepaint();
  });
  int effect = shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  if (drop && FDragData) {
    if (DragOver(this, shift, dsDragMove, TPoint{x, y}, effect)) {
      DragDrop(*FDragData, shift, TPoint{x, y}, effect);
      DoEndDrag(this, x, y);
      return;
    }
  }
  DoEndDrag(nullptr, x, y);
}

bool TBaseHoloTree::DoDragOver(TObject* source, TShiftState shift, TDragState state, TPoint pt, TDropMode mode,
                               int& effect) {
  // Default rule: nodes of a tree may be dropped anywhere but into their own branch.
  bool accept = dynamic_cast<TBaseHoloTree*>(source) != nullptr && state != dsDragLeave;
  if (accept && source == this && FDragData && FDropTargetNode != nullptr) {
    for (PHoloNode n : FDragData->Nodes())
      if (n == FDropTargetNode || HasAsParent(FDropTargetNode, n)) {
        accept = false;
        break;
      }
  }
  if (OnDragOver) OnDragOver(this, source, shift, state, pt, mode, effect, accept);
  return accept;
}

void TBaseHoloTree::DoDragDrop(TObject* source, THTDataObject* dataObject, const std::vector<String>& formats,
                               TShiftState shift, TPoint pt, int& effect, TDropMode mode) {
  if (OnDragDrop) OnDragDrop(this, source, dataObject, formats, shift, pt, effect, mode);
}

void TBaseHoloTree::ProcessDrop(THTDataObject* dataObject, PHoloNode targetNode, int& effect,
                                THTNodeAttachMode mode) {
  if (dataObject == nullptr || dataObject->SourceTree() != this || !dataObject->HasNodes() || mode == amNoWhere) {
    effect = DROPEFFECT_NONE;
    return;
  }
  if (targetNode == nullptr) targetNode = FRoot;
  // Nodes that can go: not the target, not an ancestor of it, not below
  // another dragged node (that one carries them).
  std::vector<PHoloNode> nodes;
  for (PHoloNode n : dataObject->Nodes()) {
    if (n == nullptr || n == FRoot || n == targetNode || HasAsParent(targetNode, n)) continue;
    bool covered = false;
    for (PHoloNode other : dataObject->Nodes())
      if (other != n && HasAsParent(n, other)) {
        covered = true;
        break;
      }
    if (!covered) nodes.push_back(n);
  }
  if (nodes.empty()) {
    effect = DROPEFFECT_NONE;
    return;
  }
  BeginUpdate();
  auto end = TScopeGuard([&] { EndUpdate(); });
  const bool copy = effect == DROPEFFECT_COPY;
  PHoloNode previous = nullptr;
  for (PHoloNode n : nodes) {
    // The first goes where asked; the others follow it in their order.
    PHoloNode dest = previous == nullptr ? targetNode : previous;
    const THTNodeAttachMode m = previous == nullptr ? mode : amInsertAfter;
    if (copy) {
      previous = CopyTo(n, dest, m, false);
    } else {
      MoveTo(n, dest, m, false);
      previous = n;
    }
    if (previous == nullptr) previous = dest == FRoot ? nullptr : dest;
  }
}

}  // namespace holo
