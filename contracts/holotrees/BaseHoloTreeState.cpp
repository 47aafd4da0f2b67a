// Node states the user sees: expansion, visibility, disabled, selection,
// focus and check states (with tri-state tracking).
#include "contracts/holotrees/BaseHoloTree.h"

#include <vector>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/VisibleRows.h"

namespace holo {

// ---- state --------------------------------------------------------------------

bool TBaseHoloTree::Expanded(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsExpanded);
}

void TBaseHoloTree::ToggleExpanded(PHoloNode Node, bool Value, bool Notify) {
  if (Value) {
    InitNode(Node);
    if (Node->States.Contains(nsExpanded)) return;  // the initialisation expanded it
    InitChildren(Node);
    if (Node->ChildCount == 0 && !Node->States.Contains(nsHasChildren)) return;
    if (Notify && !DoExpanding(Node)) return;
    InitChildren(Node);
    Node->States.Include(nsExpanded);
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(ComputeTotalHeight(Node)) - static_cast<int>(Node->TotalHeight));
    InvalidateFrom(Node);
    // Expanding initialises the children.
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
    if (Notify) DoExpanded(Node);
  } else {
    if (!Node->States.Contains(nsExpanded)) return;
    if (Notify && !DoCollapsing(Node)) return;
    Node->States.Exclude(nsExpanded);
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(Node->NodeHeight) - static_cast<int>(Node->TotalHeight));
    InvalidateFrom(Node);
    if (IsEditing() && HasAsParent(FEditNode, Node)) CloseEditorFor(FEditNode);
    if (Notify) DoCollapsed(Node);
    if (TreeOptions().AutoOptions().Contains(aoAutoFreeOnCollapse)) DeleteChildren(Node, false);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetExpanded(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Node->States.Contains(nsExpanded) == Value) return;
  ToggleExpanded(Node, Value, true);
}

void TBaseHoloTree::ToggleNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  SetExpanded(Node, !Node->States.Contains(nsExpanded));
}

void TBaseHoloTree::FullExpand(PHoloNode Node) {
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode Stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (N != nullptr && N != Stop) {
    if (!N->States.Contains(nsExpanded)) {
      InitNode(N);
      InitChildren(N);
      if (N->ChildCount > 0) SetExpanded(N, true);
    }
    N = GetNext(N);
  }
}

void TBaseHoloTree::FullCollapse(PHoloNode Node) {
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode Stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (N != nullptr && N != Stop) {
    if (N->States.Contains(nsExpanded)) SetExpanded(N, false);
    N = GetNext(N);
  }
}

bool TBaseHoloTree::IsVisible(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsVisible);
}

void TBaseHoloTree::SetVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsVisible) == Value) return;
  if (!Value) InvalidateFrom(Node);  // while its rows still show
  if (Value) Node->States.Include(nsVisible);
  else Node->States.Exclude(nsVisible);
  const int NewTotal = static_cast<int>(ComputeTotalHeight(Node));
  AdjustTotalHeight(Node, NewTotal - static_cast<int>(Node->TotalHeight));
  if (Value) InvalidateFrom(Node);
  if (!Value && IsEditing() && (FEditNode == Node || HasAsParent(FEditNode, Node))) CloseEditorFor(FEditNode);
  RequestRepaint();
  NotifyHostScroll();
}

bool TBaseHoloTree::FullyVisible(PHoloNode Node) const { return rows::FullyVisible(FRoot, Node); }

void TBaseHoloTree::SetFullyVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    std::vector<PHoloNode> Chain;
    for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot; P = P->Parent) Chain.push_back(P);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
      SetVisible(*It, true);
      SetExpanded(*It, true);
    }
    SetVisible(Node, true);
  } else if (Node->Parent != FRoot) {
    SetExpanded(Node->Parent, false);
  }
}

bool TBaseHoloTree::IsDisabled(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsDisabled);
}

void TBaseHoloTree::SetDisabled(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsDisabled) == Value) return;
  if (Value) Node->States.Include(nsDisabled);
  else Node->States.Exclude(nsDisabled);
  InvalidateNode(Node);
}

bool TBaseHoloTree::Selected(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsSelected);
}

void TBaseHoloTree::SetSelected(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsSelected) == Value) return;
  if (Value) {
    if (!TreeOptions().SelectionOptions().Contains(soMultiSelect) && FSelectedCount > 0) {
      for (PHoloNode N = GetFirstSelected(); N != nullptr; N = GetNextSelected(N)) {
        N->States.Exclude(nsSelected);
        --FSelectedCount;
        InvalidateNode(N);
        if (FSelectedCount == 0) break;
      }
    }
    Node->States.Include(nsSelected);
    ++FSelectedCount;
  } else {
    Node->States.Exclude(nsSelected);
    --FSelectedCount;
  }
  InvalidateNode(Node);
  DoChange(Node);
}

void TBaseHoloTree::ClearSelection() {
  if (FSelectedCount == 0) return;
  for (PHoloNode N = GetFirst(); N != nullptr && FSelectedCount > 0; N = GetNext(N)) {
    if (N->States.Contains(nsSelected)) {
      N->States.Exclude(nsSelected);
      --FSelectedCount;
    }
  }
  FSelectedCount = 0;
  RequestRepaint();
  DoChange(nullptr);
}

void TBaseHoloTree::SelectAll(bool VisibleOnly) {
  if (!TreeOptions().SelectionOptions().Contains(soMultiSelect)) return;
  for (PHoloNode N = VisibleOnly ? GetFirstVisible() : GetFirst(); N != nullptr;
       N = VisibleOnly ? GetNextVisible(N) : GetNext(N)) {
    if (!N->States.Contains(nsSelected)) {
      N->States.Include(nsSelected);
      ++FSelectedCount;
    }
  }
  RequestRepaint();
  DoChange(nullptr);
}

void TBaseHoloTree::SetFocusedNode(PHoloNode Value) {
  if (Value == FRoot) Value = nullptr;
  if (Value == FFocusedNode) return;
  if (Value != nullptr) InitNode(Value);
  if (!DoFocusChanging(FFocusedNode, Value, FFocusedColumn, FFocusedColumn)) return;
  // The open edit is accepted first; an editor that will not close keeps the focus.
  if (IsEditing() && FEditNode != Value && !EndEditNode()) return;
  PHoloNode Old = FFocusedNode;
  FFocusedNode = Value;
  InvalidateNode(Old);
  InvalidateNode(Value);
  if (Value != nullptr && !TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnFocus) && FullyVisible(Value))
    ScrollIntoView(Value, false, false);
  DoFocusChange(Value, FFocusedColumn);
}

void TBaseHoloTree::SetFocusedColumn(TColumnIndex Value) {
  if (FHeader.Columns().Count() == 0) Value = NoColumn;
  else if (Value < 0 || Value >= FHeader.Columns().Count()) return;
  if (Value == FFocusedColumn) return;
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value)) return;
  FFocusedColumn = Value;
  InvalidateNode(FFocusedNode);
  DoFocusChange(FFocusedNode, FFocusedColumn);
}

TCheckState TBaseHoloTree::CheckState(PHoloNode Node) const {
  return Node == nullptr ? csUnchecked : Node->CheckState;
}

void TBaseHoloTree::SetCheckState(PHoloNode Node, TCheckState Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckState == Value) return;
  if (Node->States.Contains(nsChecking)) return;  // the node's own check change is still running
  TCheckState NewState = Value;
  if (!DoChecking(Node, NewState)) return;
  Node->States.Include(nsChecking);
  auto Leave = TScopeGuard([&] { Node->States.Exclude(nsChecking); });
  Node->CheckState = NewState;
  InvalidateNode(Node);
  DoChecked(Node);
  // Tri-state boxes: children take the new state, parents sum up theirs.
  if (Node->CheckType == ctTriStateCheckBox && TreeOptions().AutoOptions().Contains(aoAutoTristateTracking) &&
      !FChecking) {
    FChecking = true;
    auto Done = TScopeGuard([&] { FChecking = false; });
    if (NewState == csChecked || NewState == csUnchecked) {
      PHoloNode Stop = GetNextNotChild(Node);
      for (PHoloNode C = Node->FirstChild; C != nullptr && C != Stop; C = GetNext(C))
        if (C->CheckType == ctTriStateCheckBox) SetCheckState(C, NewState);
    }
    for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot && P->CheckType == ctTriStateCheckBox; P = P->Parent) {
      bool AllChecked = true, AllUnchecked = true;
      for (PHoloNode C = P->FirstChild; C != nullptr; C = C->NextSibling) {
        if (C->CheckType != ctTriStateCheckBox) continue;
        if (C->CheckState != csChecked) AllChecked = false;
        if (C->CheckState != csUnchecked) AllUnchecked = false;
      }
      SetCheckState(P, AllChecked ? csChecked : AllUnchecked ? csUnchecked : csMixed);
    }
  }
}

TCheckType TBaseHoloTree::CheckType(PHoloNode Node) const { return Node == nullptr ? ctNone : Node->CheckType; }

void TBaseHoloTree::SetCheckType(PHoloNode Node, TCheckType Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckType == Value) return;
  Node->CheckType = Value;
  InvalidateNode(Node);
}

}  // namespace holo
