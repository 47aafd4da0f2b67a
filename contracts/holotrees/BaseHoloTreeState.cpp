// Node states the user sees: expansion, visibility, disabled, selection,
// focus and check states (with tri-state tracking).
#include "contracts/holotrees/BaseHoloTree.h"

#include <cstdint>
#include <vector>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/VisibleRows.h"

namespace holo {

// ---- state --------------------------------------------------------------------

bool TBaseHoloTree::Expanded(PHoloNode node) const {
  return node != nullptr && node->States.Contains(nsExpanded);
}

void TBaseHoloTree::ToggleExpanded(PHoloNode node, bool value, bool notify) {
  if (value) {
    InitNode(node);
    if (node->States.Contains(nsExpanded)) return;  // the initialisation expanded it
    InitChildren(node);
    if (node->ChildCount == 0 && !node->States.Contains(nsHasChildren)) return;
    if (notify && !DoExpanding(node)) return;
    InitChildren(node);
    node->States.Include(nsExpanded);
    const std::uint32_t oldTotal = node->TotalHeight;
    if (node->States.Contains(nsVisible))
      AdjustTotalHeight(node, static_cast<int>(ComputeTotalHeight(node)) - static_cast<int>(node->TotalHeight));
    // The node's row stays; the index is patched around its branch.
    FPositions.BranchChanged(node, oldTotal);
    // Expanding initialises the children.
    for (PHoloNode c = node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    if (notify) DoExpanded(node);
    if (FHost != nullptr) FHost->NodeExpandedChanged(node);
  } else {
    if (!node->States.Contains(nsExpanded)) return;
    if (notify && !DoCollapsing(node)) return;
    node->States.Exclude(nsExpanded);
    const std::uint32_t oldTotal = node->TotalHeight;
    if (node->States.Contains(nsVisible))
      AdjustTotalHeight(node, static_cast<int>(node->NodeHeight) - static_cast<int>(node->TotalHeight));
    FPositions.BranchChanged(node, oldTotal);
    if (IsEditing() && HasAsParent(FEditNode, node)) CloseEditorFor(FEditNode);
    if (notify) DoCollapsed(node);
    if (FHost != nullptr) FHost->NodeExpandedChanged(node);
    if (TreeOptions().AutoOptions().Contains(aoAutoFreeOnCollapse)) DeleteChildren(node, false);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetExpanded(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot) return;
  if (node->States.Contains(nsExpanded) == value) return;
  ToggleExpanded(node, value, true);
}

void TBaseHoloTree::ToggleNode(PHoloNode node) {
  if (node == nullptr || node == FRoot) return;
  SetExpanded(node, !node->States.Contains(nsExpanded));
}

void TBaseHoloTree::FullExpand(PHoloNode node) {
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode stop = (node == nullptr || node == FRoot) ? nullptr : GetNextNotChild(node);
  PHoloNode n = (node == nullptr || node == FRoot) ? FRoot->FirstChild : node;
  while (n != nullptr && n != stop) {
    if (!n->States.Contains(nsExpanded)) {
      InitNode(n);
      InitChildren(n);
      if (n->ChildCount > 0) SetExpanded(n, true);
    }
    n = GetNext(n);
  }
}

void TBaseHoloTree::FullCollapse(PHoloNode node) {
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode stop = (node == nullptr || node == FRoot) ? nullptr : GetNextNotChild(node);
  PHoloNode n = (node == nullptr || node == FRoot) ? FRoot->FirstChild : node;
  while (n != nullptr && n != stop) {
    if (n->States.Contains(nsExpanded)) SetExpanded(n, false);
    n = GetNext(n);
  }
}

bool TBaseHoloTree::IsVisible(PHoloNode node) const {
  return node != nullptr && node->States.Contains(nsVisible);
}

void TBaseHoloTree::SetVisible(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot || node->States.Contains(nsVisible) == value) return;
  if (!value) InvalidateFrom(node);  // while its rows still show
  if (value) node->States.Include(nsVisible);
  else node->States.Exclude(nsVisible);
  const int newTotal = static_cast<int>(ComputeTotalHeight(node));
  AdjustTotalHeight(node, newTotal - static_cast<int>(node->TotalHeight));
  if (value) InvalidateFrom(node);
  if (!value && IsEditing() && (FEditNode == node || HasAsParent(FEditNode, node))) CloseEditorFor(FEditNode);
  RequestRepaint();
  NotifyHostScroll();
  if (FHost != nullptr) FHost->StructureChanged(NodeParent(node));
}

bool TBaseHoloTree::FullyVisible(PHoloNode node) const { return rows::FullyVisible(FRoot, node); }

void TBaseHoloTree::SetFullyVisible(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot) return;
  if (value) {
    std::vector<PHoloNode> chain;
    for (PHoloNode p = node->Parent; p != nullptr && p != FRoot; p = p->Parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      SetVisible(*it, true);
      SetExpanded(*it, true);
    }
    SetVisible(node, true);
  } else if (node->Parent != FRoot) {
    SetExpanded(node->Parent, false);
  }
}

bool TBaseHoloTree::IsDisabled(PHoloNode node) const {
  return node != nullptr && node->States.Contains(nsDisabled);
}

void TBaseHoloTree::SetDisabled(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot || node->States.Contains(nsDisabled) == value) return;
  if (value) node->States.Include(nsDisabled);
  else node->States.Exclude(nsDisabled);
  InvalidateNode(node);
}

bool TBaseHoloTree::Selected(PHoloNode node) const {
  return node != nullptr && node->States.Contains(nsSelected);
}

void TBaseHoloTree::SetSelected(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot || node->States.Contains(nsSelected) == value) return;
  if (value) {
    if (!TreeOptions().SelectionOptions().Contains(soMultiSelect) && FSelectedCount > 0) {
      for (PHoloNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
        n->States.Exclude(nsSelected);
        --FSelectedCount;
        InvalidateNode(n);
        if (FSelectedCount == 0) break;
      }
    }
    node->States.Include(nsSelected);
    ++FSelectedCount;
  } else {
    node->States.Exclude(nsSelected);
    --FSelectedCount;
  }
  InvalidateNode(node);
  DoChange(node);
  if (FHost != nullptr) FHost->NodeSelectionChanged(node, value);
}

void TBaseHoloTree::ClearSelection() {
  if (FSelectedCount == 0) return;
  for (PHoloNode n = GetFirst(); n != nullptr && FSelectedCount > 0; n = GetNext(n)) {
    if (n->States.Contains(nsSelected)) {
      n->States.Exclude(nsSelected);
      --FSelectedCount;
    }
  }
  FSelectedCount = 0;
  RequestRepaint();
  DoChange(nullptr);
  if (FHost != nullptr) FHost->NodeSelectionChanged(nullptr, false);
}

void TBaseHoloTree::SelectAll(bool visibleOnly) {
  if (!TreeOptions().SelectionOptions().Contains(soMultiSelect)) return;
  for (PHoloNode n = visibleOnly ? GetFirstVisible() : GetFirst(); n != nullptr;
       n = visibleOnly ? GetNextVisible(n) : GetNext(n)) {
    if (!n->States.Contains(nsSelected)) {
      n->States.Include(nsSelected);
      ++FSelectedCount;
    }
  }
  RequestRepaint();
  DoChange(nullptr);
  if (FHost != nullptr) FHost->NodeSelectionChanged(nullptr, true);
}

void TBaseHoloTree::SetFocusedNode(PHoloNode value) {
  if (value == FRoot) value = nullptr;
  if (value == FFocusedNode) return;
  if (value != nullptr) InitNode(value);
  if (!DoFocusChanging(FFocusedNode, value, FFocusedColumn, FFocusedColumn)) return;
  // The open edit is accepted first; an editor that will not close keeps the focus.
  if (IsEditing() && FEditNode != value && !EndEditNode()) return;
  PHoloNode old = FFocusedNode;
  FFocusedNode = value;
  InvalidateNode(old);
  InvalidateNode(value);
  if (value != nullptr && !TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnFocus) && FullyVisible(value))
    ScrollIntoView(value, false, false);
  DoFocusChange(value, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(value, FFocusedColumn);
}

void TBaseHoloTree::SetFocusedColumn(TColumnIndex value) {
  if (FHeader.Columns().Count() == 0) value = NoColumn;
  else if (value < 0 || value >= FHeader.Columns().Count()) return;
  if (value == FFocusedColumn) return;
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, value)) return;
  FFocusedColumn = value;
  InvalidateNode(FFocusedNode);
  DoFocusChange(FFocusedNode, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
}

TCheckState TBaseHoloTree::CheckState(PHoloNode node) const {
  return node == nullptr ? csUnchecked : node->CheckState;
}

void TBaseHoloTree::SetCheckState(PHoloNode node, TCheckState value) {
  if (node == nullptr || node == FRoot || node->CheckState == value) return;
  if (node->States.Contains(nsChecking)) return;  // the node's own check change is still running
  TCheckState newState = value;
  if (!DoChecking(node, newState)) return;
  node->States.Include(nsChecking);
  auto leave = TScopeGuard([&] { node->States.Exclude(nsChecking); });
  node->CheckState = newState;
  InvalidateNode(node);
  DoChecked(node);
  if (FHost != nullptr) FHost->NodeCheckStateChanged(node);
  // Tri-state boxes: children take the new state, parents sum up theirs.
  if (node->CheckType == ctTriStateCheckBox && TreeOptions().AutoOptions().Contains(aoAutoTristateTracking) &&
      !FChecking) {
    FChecking = true;
    auto done = TScopeGuard([&] { FChecking = false; });
    if (newState == csChecked || newState == csUnchecked) {
      PHoloNode stop = GetNextNotChild(node);
      for (PHoloNode c = node->FirstChild; c != nullptr && c != stop; c = GetNext(c))
        if (c->CheckType == ctTriStateCheckBox) SetCheckState(c, newState);
    }
    for (PHoloNode p = node->Parent; p != nullptr && p != FRoot && p->CheckType == ctTriStateCheckBox; p = p->Parent) {
      bool allChecked = true, allUnchecked = true;
      for (PHoloNode c = p->FirstChild; c != nullptr; c = c->NextSibling) {
        if (c->CheckType != ctTriStateCheckBox) continue;
        if (c->CheckState != csChecked) allChecked = false;
        if (c->CheckState != csUnchecked) allUnchecked = false;
      }
      SetCheckState(p, allChecked ? csChecked : allUnchecked ? csUnchecked : csMixed);
    }
  }
}

TCheckType TBaseHoloTree::CheckType(PHoloNode node) const { return node == nullptr ? ctNone : node->CheckType; }

void TBaseHoloTree::SetCheckType(PHoloNode node, TCheckType value) {
  if (node == nullptr || node == FRoot || node->CheckType == value) return;
  node->CheckType = value;
  InvalidateNode(node);
}

}  // namespace holo
