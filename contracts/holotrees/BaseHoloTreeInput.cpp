// Mouse, keyboard, wheel, incremental search and drag and drop of the base tree.
#include <algorithm>
#include <cstdlib>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

namespace {
bool IsPressed(TCheckState S) { return S == csUncheckedPressed || S == csCheckedPressed || S == csMixedPressed; }
TCheckState Pressed(TCheckState S) {
  switch (S) {
    case csChecked: return csCheckedPressed;
    case csMixed: return csMixedPressed;
    case csUnchecked: return csUncheckedPressed;
    default: return S;
  }
}
}  // namespace

// ---- selection helpers --------------------------------------------------------

void TBaseHoloTree::SelectRange(PHoloNode From, PHoloNode To, bool AddToSelection) {
  if (From == nullptr || To == nullptr) return;
  BeginUpdate();
  auto End = TScopeGuard([&] { EndUpdate(); });
  if (!AddToSelection) ClearSelection();
  // Visible rows between the two, whichever comes first.
  const int TopFrom = GetNodeTop(From), TopTo = GetNodeTop(To);
  PHoloNode A = TopFrom <= TopTo ? From : To;
  PHoloNode B = TopFrom <= TopTo ? To : From;
  for (PHoloNode N = A; N != nullptr; N = GetNextVisible(N)) {
    SetSelected(N, true);
    if (N == B) break;
  }
}

void TBaseHoloTree::FocusAndSelect(PHoloNode Node, TShiftState Shift) {
  if (Node == nullptr) return;
  const bool Multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  if (Multi && Shift.Contains(ssShift)) {
    PHoloNode Anchor = FRangeAnchor != nullptr ? FRangeAnchor : FFocusedNode;
    if (Anchor == nullptr) Anchor = Node;
    SetFocusedNode(Node);
    if (FFocusedNode != Node) return;
    SelectRange(Anchor, Node, Shift.Contains(ssCtrl));
    FRangeAnchor = Anchor;
    return;
  }
  if (Multi && Shift.Contains(ssCtrl)) {
    SetFocusedNode(Node);
    if (FFocusedNode != Node) return;
    SetSelected(Node, !Selected(Node));
    FRangeAnchor = Node;
    return;
  }
  SetFocusedNode(Node);
  if (FFocusedNode != Node) return;
  if (FSelectedCount != 1 || !Selected(Node)) {
    BeginUpdate();
    auto End = TScopeGuard([&] { EndUpdate(); });
    ClearSelection();
    SetSelected(Node, true);
  }
  FRangeAnchor = Node;
}

void TBaseHoloTree::ToggleCheck(PHoloNode Node) {
  if (Node == nullptr) return;
  TCheckState S = Node->CheckState;
  if (IsPressed(S)) S = static_cast<TCheckState>(S - 1);
  switch (Node->CheckType) {
    case ctCheckBox:
    case ctTriStateCheckBox:
      SetCheckState(Node, S == csChecked ? csUnchecked : csChecked);
      break;
    case ctRadioButton:
      if (S != csChecked) {
        SetCheckState(Node, csChecked);
        if (Node->CheckState == csChecked)
          for (PHoloNode Sib = Node->Parent->FirstChild; Sib != nullptr; Sib = Sib->NextSibling)
            if (Sib != Node && Sib->CheckType == ctRadioButton) SetCheckState(Sib, csUnchecked);
      }
      break;
    case ctButton:
      DoChecked(Node);
      break;
    default:
      break;
  }
}

// ---- mouse ----------------------------------------------------------------------

void TBaseHoloTree::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (!FEnabled) return;
  if (FHost != nullptr && !FFocused) FHost->SetFocus();
  THTHitInfo Hit = GetHitTestInfoAt(X, Y);
  if (Hit.HitPositions.Contains(hiOnHeader)) {
    if (OnHeaderMouseDown) OnHeaderMouseDown(this, Button, Shift, X, Y);
    // Near a column's right border the mouse resizes the column instead.
    if (Button == mbLeft && FHeader.Options().Contains(hoColumnResize)) {
      for (THTColumn* C : FHeader.Columns().VisibleColumns()) {
        const int Edge = C->Left() + C->Width() - FOffsetX;
        if (std::abs(X - Edge) <= 3 && C->Options().Contains(coResizable)) {
          FResizeColumn = C->Index();
          FResizeStartX = X;
          FResizeStartWidth = C->Width();
          return;
        }
      }
    }
    DoHeaderClick(Hit.HitColumn, Button, Shift, X, Y);
    return;
  }
  if (IsEditing()) {
    // A click elsewhere accepts the edit (a refusing editor keeps it open).
    if (!EndEditNode()) return;
  }
  FDownNode = nullptr;
  FStates.Exclude(tsDragPending);
  PHoloNode Node = Hit.HitNode;
  if (Node == nullptr) {
    if (Button == mbLeft && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) ClearSelection();
    return;
  }
  if (Hit.HitPositions.Contains(hiOnItemButton) && Button == mbLeft) {
    ToggleNode(Node);
    return;
  }
  const THTMiscOptions Misc = MiscOptionsOf();
  if (Hit.HitPositions.Contains(hiOnItemCheckbox) && Button == mbLeft) {
    if (Misc.Contains(moCheckSupport) && !Misc.Contains(moReadOnly) && !IsDisabled(Node) &&
        Node->CheckType != ctNone) {
      // Held down: shown pressed; the change happens on release over the box.
      FCheckNode = Node;
      FCheckPendingState = Node->CheckState;
      Node->CheckState = Pressed(Node->CheckState);
      FStates.Include(tsCheckPressed);
      InvalidateNode(Node);
    }
    return;
  }
  if (Button == mbRight && !TreeOptions().SelectionOptions().Contains(soRightClickSelect)) return;
  if (Hit.HitColumn >= 0 && Hit.HitColumn != FFocusedColumn &&
      TreeOptions().SelectionOptions().Contains(soExtendedFocus))
    SetFocusedColumn(Hit.HitColumn);
  const bool Multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  FDownWasSelected = Selected(Node);
  if (Multi && FDownWasSelected && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) {
    // Keep the selection for a possible drag; a plain release narrows it.
    SetFocusedNode(Node);
  } else {
    FocusAndSelect(Node, Shift);
  }
  if (Button == mbLeft) {
    FDownNode = Node;
    FDownPoint = TPoint{X, Y};
    if (DoDragAllowed(Node, Hit.HitColumn) && !Misc.Contains(moReadOnly)) FStates.Include(tsDragPending);
  }
}

void TBaseHoloTree::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  if (FResizeColumn != InvalidColumn) {
    FResizeColumn = InvalidColumn;
    return;
  }
  if (Y < FHeader.VisibleHeight() && OnHeaderMouseUp) OnHeaderMouseUp(this, Button, Shift, X, Y);
  if (IsDragging() && FInternalDrag) {
    FinishInternalDrag(Shift, X, Y, true);
    return;
  }
  if (IsDragging()) return;  // the host runs this drag
  if (FStates.Contains(tsCheckPressed)) {
    FStates.Exclude(tsCheckPressed);
    PHoloNode Node = FCheckNode;
    FCheckNode = nullptr;
    if (Node != nullptr) {
      Node->CheckState = FCheckPendingState;
      THTHitInfo Hit = GetHitTestInfoAt(X, Y);
      if (Hit.HitNode == Node && Hit.HitPositions.Contains(hiOnItemCheckbox)) ToggleCheck(Node);
      InvalidateNode(Node);
    }
    return;
  }
  FStates.Exclude(tsDragPending);
  if (FDownNode != nullptr && Button == mbLeft) {
    PHoloNode Node = FDownNode;
    FDownNode = nullptr;
    if (FDownWasSelected && TreeOptions().SelectionOptions().Contains(soMultiSelect) && !Shift.Contains(ssCtrl) &&
        !Shift.Contains(ssShift) && FSelectedCount > 1) {
      BeginUpdate();
      auto End = TScopeGuard([&] { EndUpdate(); });
      ClearSelection();
      SetSelected(Node, true);
      FRangeAnchor = Node;
    }
    if (OnClick) OnClick(this);
  }
}

void TBaseHoloTree::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
  if (FResizeColumn != InvalidColumn) {
    if (FResizeColumn < FHeader.Columns().Count())
      FHeader.Columns().Items(FResizeColumn)->SetWidth(FResizeStartWidth + X - FResizeStartX);
    return;
  }
  if (Y < FHeader.VisibleHeight() && OnHeaderMouseMove) OnHeaderMouseMove(this, Shift, X, Y);
  if (IsDragging()) {
    if (FInternalDrag) RunInternalDragMove(Shift, X, Y);
    return;
  }
  if (FStates.Contains(tsDragPending) && FDownNode != nullptr && Shift.Contains(ssLeft) &&
      (std::abs(X - FDownPoint.X) > FDragThreshold || std::abs(Y - FDownPoint.Y) > FDragThreshold)) {
    FStates.Exclude(tsDragPending);
    BeginDrag();
    if (IsDragging() && FInternalDrag) RunInternalDragMove(Shift, X, Y);
    return;
  }
  // Hot node and hint.
  PHoloNode Hot = (Y >= FHeader.VisibleHeight()) ? GetNodeAt(X, Y) : nullptr;
  if (Hot != FHotNode) {
    PHoloNode Old = FHotNode;
    FHotNode = Hot;
    DoHotChange(Old, Hot);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) {
      InvalidateNode(Old);
      InvalidateNode(Hot);
    }
    if (FShowHint && FHost != nullptr) {
      const TColumnIndex Col =
          FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
      FHost->ShowHint(TPoint{X, Y}, Hot != nullptr ? GetNodeHint(Hot, Col) : WideString());
    }
  }
}

void TBaseHoloTree::MouseLeave() {
  if (FHotNode != nullptr) {
    PHoloNode Old = FHotNode;
    FHotNode = nullptr;
    DoHotChange(Old, nullptr);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) InvalidateNode(Old);
  }
  if (FShowHint && FHost != nullptr) FHost->ShowHint(TPoint{}, WideString());
}

void TBaseHoloTree::DoubleClick(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!FEnabled) return;
  THTHitInfo Hit = GetHitTestInfoAt(X, Y);
  if (Hit.HitPositions.Contains(hiOnHeader)) {
    DoHeaderDblClick(Hit.HitColumn, Button, Shift, X, Y);
    return;
  }
  if (OnDblClick) OnDblClick(this);
  PHoloNode Node = Hit.HitNode;
  if (Node == nullptr || Button != mbLeft) return;
  if (Hit.HitPositions.Contains(hiOnItemButton) || Hit.HitPositions.Contains(hiOnItemCheckbox)) return;
  if (MiscOptionsOf().Contains(moToggleOnDblClick) && HasChildren(Node)) ToggleNode(Node);
}

bool TBaseHoloTree::MouseWheel(int WheelDelta, TShiftState Shift) {
  if (WheelDelta == 0) return false;
  if (Shift.Contains(ssShift)) {
    // Sideways, three indents per notch.
    const int OldX = FOffsetX;
    SetOffsetX(FOffsetX - WheelDelta * 3 * std::max(1, FIndent) / 120);
    return OldX != FOffsetX;
  }
  const int Old = FOffsetY;
  const int Step = Shift.Contains(ssCtrl) ? std::max(1, RowAreaHeight() - FDefaultNodeHeight)
                                          : 3 * FDefaultNodeHeight;
  SetOffsetY(FOffsetY - WheelDelta * Step / 120);
  return Old != FOffsetY;
}

// ---- keyboard -------------------------------------------------------------------

bool TBaseHoloTree::HandleNavigationKey(int Key, TShiftState Shift) {
  PHoloNode Focus = FFocusedNode;
  PHoloNode Target = nullptr;
  const int PageRows = std::max(1, RowAreaHeight() / std::max(1, FDefaultNodeHeight) - 1);
  switch (Key) {
    case VK_UP:
      Target = Focus != nullptr ? GetPreviousVisible(Focus) : GetFirstVisible();
      if (Focus != nullptr && Target == nullptr) return true;
      break;
    case VK_DOWN:
      Target = Focus != nullptr ? GetNextVisible(Focus) : GetFirstVisible();
      if (Focus != nullptr && Target == nullptr) return true;
      break;
    case VK_HOME:
      Target = GetFirstVisible();
      break;
    case VK_END:
      Target = GetLastVisible();
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      Target = Focus != nullptr ? Focus : GetFirstVisible();
      for (int i = 0; i < PageRows && Target != nullptr; ++i) {
        PHoloNode N = Key == VK_PRIOR ? GetPreviousVisible(Target) : GetNextVisible(Target);
        if (N == nullptr) break;
        Target = N;
      }
      break;
    }
    case VK_LEFT:
      if (Focus == nullptr) return false;
      if (Focus->States.Contains(nsExpanded) && HasChildren(Focus)) {
        SetExpanded(Focus, false);
        return true;
      }
      Target = NodeParent(Focus);
      if (Target == nullptr) return true;
      break;
    case VK_RIGHT:
      if (Focus == nullptr) return false;
      if (!Focus->States.Contains(nsExpanded) && HasChildren(Focus)) {
        SetExpanded(Focus, true);
        return true;
      }
      Target = Focus->States.Contains(nsExpanded) ? GetNextVisible(Focus) : nullptr;
      if (Target == nullptr || Target->Parent != Focus) return true;
      break;
    default:
      return false;
  }
  if (Target == nullptr) return true;
  FSearchBuffer.clear();
  if (Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) &&
      TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
    SetFocusedNode(Target);  // moves the focus only
  } else {
    FocusAndSelect(Target, Shift - TShiftState{ssCtrl});
  }
  ScrollIntoView(Target, false, false);
  return true;
}

bool TBaseHoloTree::KeyDown(int Key, TShiftState Shift) {
  if (OnKeyDown) {
    OnKeyDown(this, Key, Shift);
    if (Key == 0) return true;
  }
  if (!FEnabled) return false;
  if (!DoKeyAction(Key, Shift)) return true;
  if (IsEditing()) {
    // The editor owns the keys; only accept and cancel come through here.
    if (Key == VK_RETURN) return EndEditNode() || true;
    if (Key == VK_ESCAPE) return CancelEditNode() || true;
    return false;
  }
  if (IsDragging() && Key == VK_ESCAPE) {
    FinishInternalDrag(Shift, 0, 0, false);
    return true;
  }
  const THTMiscOptions Misc = MiscOptionsOf();
  switch (Key) {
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
      if (FFocusedNode != nullptr && Misc.Contains(moCheckSupport) && !Misc.Contains(moReadOnly) &&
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
      if (Shift.Contains(ssCtrl) && TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
        SelectAll(true);
        return true;
      }
      return false;
    default:
      return HandleNavigationKey(Key, Shift);
  }
}

bool TBaseHoloTree::KeyUp(int Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
  return false;
}

bool TBaseHoloTree::KeyPress(char16_t Key) {
  if (OnKeyPress) {
    OnKeyPress(this, Key);
    if (Key == 0) return true;
  }
  if (!FEnabled || IsEditing()) return false;
  switch (Key) {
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
  if (Key < 0x20 || FIncrementalSearch == isNone) return false;
  if (Key == u' ' && FSearchBuffer.empty()) return false;  // Space checks, it does not search
  IncrementalSearchKey(Key);
  return true;
}

void TBaseHoloTree::IncrementalSearchKey(char16_t Key) {
  const unsigned long long Now = TickCount ? TickCount() : 0;
  if (!FSearchBuffer.empty() && Now - FLastSearchTick > FSearchTimeout) FSearchBuffer.clear();
  FLastSearchTick = Now;
  FSearchBuffer += Key;
  FStates.Include(tsIncrementalSearching);
  auto Leave = TScopeGuard([&] { FStates.Exclude(tsIncrementalSearching); });

  auto Step = [&](PHoloNode N) -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly)
      return FSearchDirection == sdForward ? GetNextVisible(N) : GetPreviousVisible(N);
    return FSearchDirection == sdForward ? GetNext(N) : GetPrevious(N);
  };
  auto First = [&]() -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly) return FSearchDirection == sdForward ? GetFirstVisible() : GetLastVisible();
    return FSearchDirection == sdForward ? GetFirst() : GetLast();
  };
  auto Eligible = [&](PHoloNode N) {
    if (FIncrementalSearch == isInitializedOnly && !N->States.Contains(nsInitialized)) return false;
    return true;
  };
  PHoloNode Start;
  switch (FSearchStart) {
    case ssAlwaysStartOver: Start = First(); break;
    case ssLastHit: Start = FLastSearchNode != nullptr ? FLastSearchNode : First(); break;
    default: Start = FFocusedNode != nullptr ? FFocusedNode : First(); break;
  }
  if (Start == nullptr) return;
  // A fresh search starts after the current node; a longer text re-checks it.
  PHoloNode N = FSearchBuffer.size() == 1 && FSearchStart != ssAlwaysStartOver ? Step(Start) : Start;
  if (N == nullptr) N = First();
  PHoloNode Origin = N;
  do {
    if (Eligible(N)) {
      if (FIncrementalSearch != isInitializedOnly) InitNode(N);
      if (DoIncrementalSearch(N, FSearchBuffer) == 0) {
        FLastSearchNode = N;
        SetFullyVisible(N, true);
        FocusAndSelect(N, TShiftState{});
        ScrollIntoView(N, false, false);
        return;
      }
    }
    N = Step(N);
    if (N == nullptr) N = First();
  } while (N != nullptr && N != Origin);
}

// ---- drag and drop ---------------------------------------------------------------

int TBaseHoloTree::BeginDrag() {
  if (IsDragging()) return DROPEFFECT_NONE;
  std::vector<PHoloNode> Nodes;
  if (FDownNode != nullptr && !Selected(FDownNode)) {
    Nodes.push_back(FDownNode);
  } else {
    // Top-most selected nodes only: a selected descendant travels with its ancestor.
    for (PHoloNode N = GetFirstSelected(); N != nullptr; N = GetNextSelected(N)) {
      bool Covered = false;
      for (PHoloNode P = N->Parent; P != nullptr && P != FRoot; P = P->Parent)
        if (P->States.Contains(nsSelected)) {
          Covered = true;
          break;
        }
      if (!Covered) Nodes.push_back(N);
    }
  }
  if (Nodes.empty() && FFocusedNode != nullptr) Nodes.push_back(FFocusedNode);
  if (Nodes.empty()) return DROPEFFECT_NONE;
  FDragData = std::make_unique<THTDataObject>(this, std::move(Nodes));
  FStates.Include(tsDragging);
  DoStartDrag(*FDragData);
  FInternalDrag = FHost == nullptr || FDragType == dtInternal;
  if (FInternalDrag) return -1;  // followed through the mouse calls
  const int Effect = FHost->ExecuteDrag(*this, *FDragData, FDragOperations);
  if (Effect == -1) {
    // The host does not drag: the tree follows the mouse calls itself.
    FInternalDrag = true;
    return -1;
  }
  FStates.Exclude(tsDragging);
  FDropTargetNode = nullptr;
  FLastDropMode = dmNowhere;
  FDragData.reset();
  FDownNode = nullptr;
  DoEndDrag(Effect > 0 ? this : nullptr, 0, 0);
  RequestRepaint();
  return Effect;
}

void TBaseHoloTree::ComputeDropTarget(TPoint Pt) {
  int Top = 0;
  PHoloNode Node = nullptr;
  const int HeaderHeight = FHeader.VisibleHeight();
  if (Pt.Y >= HeaderHeight && Pt.Y < FClientHeight)
    Node = GetNodeAtContentY(Pt.Y - HeaderHeight + FOffsetY, &Top);
  if (Node == nullptr) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    return;
  }
  const int Within = Pt.Y - (HeaderHeight + Top - FOffsetY);
  const int H = Node->NodeHeight;
  FDropTargetNode = Node;
  if (Within < H / 4) FLastDropMode = dmAbove;
  else if (Within >= H - H / 4) FLastDropMode = dmBelow;
  else FLastDropMode = dmOnNode;
}

bool TBaseHoloTree::DragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, int& Effect) {
  PHoloNode OldTarget = FDropTargetNode;
  const TDropMode OldMode = FLastDropMode;
  if (State == dsDragLeave) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
  } else {
    ComputeDropTarget(Pt);
  }
  const bool Accept = DoDragOver(Source, Shift, State, Pt, FLastDropMode, Effect);
  if (!Accept) Effect = DROPEFFECT_NONE;
  if (OldTarget != FDropTargetNode || OldMode != FLastDropMode) RequestRepaint();
  return Accept;
}

void TBaseHoloTree::DragDrop(THTDataObject& DataObject, TShiftState Shift, TPoint Pt, int& Effect) {
  ComputeDropTarget(Pt);
  TObject* Source = DataObject.SourceTree();
  const std::vector<String> Formats = DataObject.Formats();
  auto Clear = TScopeGuard([&] {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    RequestRepaint();
  });
  DoDragDrop(Source, &DataObject, Formats, Shift, Pt, Effect, FLastDropMode);
}

void TBaseHoloTree::DragLeave() {
  int Effect = DROPEFFECT_NONE;
  DragOver(nullptr, TShiftState{}, dsDragLeave, TPoint{}, Effect);
}

void TBaseHoloTree::RunInternalDragMove(TShiftState Shift, int X, int Y) {
  int Effect = Shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  if ((Effect & FDragOperations) == 0) Effect = FDragOperations & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  DragOver(this, Shift, dsDragMove, TPoint{X, Y}, Effect);
}

void TBaseHoloTree::FinishInternalDrag(TShiftState Shift, int X, int Y, bool Drop) {
  auto Done = TScopeGuard([&] {
    FStates.Exclude(tsDragging);
    FInternalDrag = false;
    FDragData.reset();
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    FDownNode = nullptr;
    RequestRepaint();
  });
  int Effect = Shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  if (Drop && FDragData) {
    if (DragOver(this, Shift, dsDragMove, TPoint{X, Y}, Effect)) {
      DragDrop(*FDragData, Shift, TPoint{X, Y}, Effect);
      DoEndDrag(this, X, Y);
      return;
    }
  }
  DoEndDrag(nullptr, X, Y);
}

bool TBaseHoloTree::DoDragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, TDropMode Mode,
                               int& Effect) {
  // Default rule: nodes of a tree may be dropped anywhere but into their own branch.
  bool Accept = dynamic_cast<TBaseHoloTree*>(Source) != nullptr && State != dsDragLeave;
  if (Accept && Source == this && FDragData && FDropTargetNode != nullptr) {
    for (PHoloNode N : FDragData->Nodes())
      if (N == FDropTargetNode || HasAsParent(FDropTargetNode, N)) {
        Accept = false;
        break;
      }
  }
  if (OnDragOver) OnDragOver(this, Source, Shift, State, Pt, Mode, Effect, Accept);
  return Accept;
}

void TBaseHoloTree::DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                               TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode) {
  if (OnDragDrop) OnDragDrop(this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

void TBaseHoloTree::ProcessDrop(THTDataObject* DataObject, PHoloNode TargetNode, int& Effect,
                                THTNodeAttachMode Mode) {
  if (DataObject == nullptr || DataObject->SourceTree() != this || !DataObject->HasNodes() || Mode == amNoWhere) {
    Effect = DROPEFFECT_NONE;
    return;
  }
  if (TargetNode == nullptr) TargetNode = FRoot;
  // Nodes that can go: not the target, not an ancestor of it, not below
  // another dragged node (that one carries them).
  std::vector<PHoloNode> Nodes;
  for (PHoloNode N : DataObject->Nodes()) {
    if (N == nullptr || N == FRoot || N == TargetNode || HasAsParent(TargetNode, N)) continue;
    bool Covered = false;
    for (PHoloNode Other : DataObject->Nodes())
      if (Other != N && HasAsParent(N, Other)) {
        Covered = true;
        break;
      }
    if (!Covered) Nodes.push_back(N);
  }
  if (Nodes.empty()) {
    Effect = DROPEFFECT_NONE;
    return;
  }
  BeginUpdate();
  auto End = TScopeGuard([&] { EndUpdate(); });
  const bool Copy = Effect == DROPEFFECT_COPY;
  PHoloNode Previous = nullptr;
  for (PHoloNode N : Nodes) {
    // The first goes where asked; the others follow it in their order.
    PHoloNode Dest = Previous == nullptr ? TargetNode : Previous;
    const THTNodeAttachMode M = Previous == nullptr ? Mode : amInsertAfter;
    if (Copy) {
      Previous = CopyTo(N, Dest, M, false);
    } else {
      MoveTo(N, Dest, M, false);
      Previous = N;
    }
    if (Previous == nullptr) Previous = Dest == FRoot ? nullptr : Dest;
  }
}

}  // namespace holo
