// Node states the user sees: expansion, visibility, disabled, selection,
// focus and check states (with tri-state tracking).
#include "contracts/holotrees/BaseHoloTree.h"

#include <cstdint>
#include <vector>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/VisibleRows.h"

namespace holo {

// ---- state --------------------------------------------------------------------

bool TBaseHoloTree::Expanded(PHoloNode Node) const { return Node != nullptr && Node->States.Contains(nsExpanded); }

void TBaseHoloTree::ToggleExpanded(PHoloNode Node, bool Value, bool Notify) {
  if (Value) {
    // Initialising can itself expand the node through SetExpanded, so it has to come before the
    // state is tested.
    InitNode(Node);
    if (Node->States.Contains(nsExpanded)) return;  // the initialisation expanded it
    // Asking for the children now settles whether there are some: InitChildren drops nsHasChildren
    // when none turn up, and the next line then gives up before DoExpanding is asked.
    InitChildren(Node);
    if (Node->ChildCount == 0 && !Node->States.Contains(nsHasChildren)) return;
    if (Notify && !DoExpanding(Node)) return;
    // Returns at once unless nsChildrenInitialized was cleared while DoExpanding ran; in that case
    // the children are fetched again before the heights are summed.
    InitChildren(Node);
    // The flag must be set before ComputeTotalHeight, which adds the children only for an expanded
    // node. A 20 high node with three 20 high children goes from 20 to 80, and the difference of
    // 60 travels up to its ancestors.
    Node->States.Include(nsExpanded);
    // Taken before the adjustment, since BranchChanged is given the height the branch had until
    // now.
    const std::uint32_t oldTotal = Node->TotalHeight;
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(ComputeTotalHeight(Node)) - static_cast<int>(Node->TotalHeight));
    // The node's row stays; the index is patched around its branch.
    FPositions.BranchChanged(Node, oldTotal);
    // Expanding initialises the children.
    for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    if (Notify) DoExpanded(Node);
    if (FHost != nullptr) FHost->NodeExpandedChanged(Node);
  } else {
    if (!Node->States.Contains(nsExpanded)) return;
    if (Notify && !DoCollapsing(Node)) return;
    Node->States.Exclude(nsExpanded);
    const std::uint32_t oldTotal = Node->TotalHeight;
    // A hidden node already counts as 0 and is left alone. For a visible one the total shrinks to
    // its own row, for example 20 - 80 = -60, and the ancestors lose the same amount.
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(Node->NodeHeight) - static_cast<int>(Node->TotalHeight));
    FPositions.BranchChanged(Node, oldTotal);
    // An edited node below this one has just lost its row, so its editor is closed. An edit on the
    // node itself goes on.
    if (IsEditing() && HasAsParent(FEditNode, Node)) CloseEditorFor(FEditNode);
    if (Notify) DoCollapsed(Node);
    if (FHost != nullptr) FHost->NodeExpandedChanged(Node);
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
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // The first node behind the branch ends the walk. It is looked up beforehand, and the children
  // created on the way go inside the branch, ahead of it. For the whole tree the walk runs to the
  // end.
  PHoloNode stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode n = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (n != nullptr && n != stop) {
    if (!n->States.Contains(nsExpanded)) {
      // Both calls are needed before ChildCount means anything, as children may not exist until
      // they are asked for. GetNext then steps down into the new ones, so the whole depth is
      // expanded.
      InitNode(n);
      InitChildren(n);
      if (n->ChildCount > 0) SetExpanded(n, true);
    }
    n = GetNext(n);
  }
}

void TBaseHoloTree::FullCollapse(PHoloNode Node) {
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode n = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (n != nullptr && n != stop) {
    if (n->States.Contains(nsExpanded)) SetExpanded(n, false);
    // Read after the collapse on purpose: with aoAutoFreeOnCollapse the children that would have
    // come next may just have been deleted.
    n = GetNext(n);
  }
}

bool TBaseHoloTree::IsVisible(PHoloNode Node) const { return Node != nullptr && Node->States.Contains(nsVisible); }

void TBaseHoloTree::SetVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsVisible) == Value) return;
  if (!Value) InvalidateFrom(Node);  // while its rows still show
  if (Value) Node->States.Include(nsVisible);
  else Node->States.Exclude(nsVisible);
  // ComputeTotalHeight gives 0 for a hidden node, so the flag has to change first. Hiding a branch
  // of 80 yields a difference of -80, and showing it again adds back its row and, if expanded, its
  // children's totals.
  const int newTotal = static_cast<int>(ComputeTotalHeight(Node));
  AdjustTotalHeight(Node, newTotal - static_cast<int>(Node->TotalHeight));
  // A node that was hidden had no rows to invalidate earlier, so this waits until it shows again.
  if (Value) InvalidateFrom(Node);
  if (!Value && IsEditing() && (FEditNode == Node || HasAsParent(FEditNode, Node))) CloseEditorFor(FEditNode);
  RequestRepaint();
  NotifyHostScroll();
  if (FHost != nullptr) FHost->StructureChanged(NodeParent(Node));
}

bool TBaseHoloTree::FullyVisible(PHoloNode Node) const { return rows::FullyVisible(FRoot, Node); }

void TBaseHoloTree::SetFullyVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    std::vector<PHoloNode> chain;
    // The ancestors are collected from the inside out and then handled in reverse, so each one is
    // shown and expanded after the ones above it.
    for (PHoloNode p = Node->Parent; p != nullptr && p != FRoot; p = p->Parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      SetVisible(*it, true);
      SetExpanded(*it, true);
    }
    SetVisible(Node, true);
  } else if (Node->Parent != FRoot) {
    // The node is taken out of view by collapsing its parent. Its own nsVisible stays set, and its
    // siblings go out of view with it.
    SetExpanded(Node->Parent, false);
  }
}

bool TBaseHoloTree::IsDisabled(PHoloNode Node) const { return Node != nullptr && Node->States.Contains(nsDisabled); }

void TBaseHoloTree::SetDisabled(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsDisabled) == Value) return;
  if (Value) Node->States.Include(nsDisabled);
  else Node->States.Exclude(nsDisabled);
  InvalidateNode(Node);
}

bool TBaseHoloTree::Selected(PHoloNode Node) const { return Node != nullptr && Node->States.Contains(nsSelected); }

void TBaseHoloTree::SetSelected(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsSelected) == Value) return;
  if (Value) {
    // In single selection the old selection is removed before the new node gets its flag, or the
    // walk would find the new node as well. These nodes are repainted, but DoChange is called for
    // the new node only.
    if (!TreeOptions().SelectionOptions().Contains(soMultiSelect) && FSelectedCount > 0) {
      for (PHoloNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
        n->States.Exclude(nsSelected);
        --FSelectedCount;
        InvalidateNode(n);
        // With the count at 0 no selected node is left, so the rest of the tree need not be
        // searched.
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
  if (FHost != nullptr) FHost->NodeSelectionChanged(Node, Value);
}

void TBaseHoloTree::ClearSelection() {
  if (FSelectedCount == 0) return;
  // FSelectedCount also ends the walk, so it stops at the last selected node instead of running
  // through the whole tree.
  for (PHoloNode n = GetFirst(); n != nullptr && FSelectedCount > 0; n = GetNext(n)) {
    if (n->States.Contains(nsSelected)) {
      n->States.Exclude(nsSelected);
      --FSelectedCount;
    }
  }
  FSelectedCount = 0;
  RequestRepaint();
  // One call with nullptr stands for the whole change, where SetSelected makes one call for its
  // node. SelectAll reports in the same way.
  DoChange(nullptr);
  if (FHost != nullptr) FHost->NodeSelectionChanged(nullptr, false);
}

void TBaseHoloTree::SelectAll(bool VisibleOnly) {
  if (!TreeOptions().SelectionOptions().Contains(soMultiSelect)) return;
  for (PHoloNode n = VisibleOnly ? GetFirstVisible() : GetFirst(); n != nullptr;
       n = VisibleOnly ? GetNextVisible(n) : GetNext(n)) {
    // Nodes already selected are skipped, because counting them twice would put FSelectedCount out
    // of step with the flags.
    if (!n->States.Contains(nsSelected)) {
      n->States.Include(nsSelected);
      ++FSelectedCount;
    }
  }
  RequestRepaint();
  DoChange(nullptr);
  if (FHost != nullptr) FHost->NodeSelectionChanged(nullptr, true);
}

void TBaseHoloTree::SetFocusedNode(PHoloNode Value) {
  // The root stands for "no node" here, so focusing it clears the focus.
  if (Value == FRoot) Value = nullptr;
  if (Value == FFocusedNode) return;
  if (Value != nullptr) InitNode(Value);
  // The handler can refuse while nothing has changed yet. The same column is passed as old and
  // new, since only the node moves.
  if (!DoFocusChanging(FFocusedNode, Value, FFocusedColumn, FFocusedColumn)) return;
  // The open edit is accepted first; an editor that will not close keeps the focus.
  if (IsEditing() && FEditNode != Value && !EndEditNode()) return;
  // Both rows need repainting, so the old node is remembered before the field is overwritten.
  PHoloNode old = FFocusedNode;
  FFocusedNode = Value;
  InvalidateNode(old);
  InvalidateNode(Value);
  if (Value != nullptr && !TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnFocus) && FullyVisible(Value))
    ScrollIntoView(Value, false, false);
  DoFocusChange(Value, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(Value, FFocusedColumn);
}

void TBaseHoloTree::SetFocusedColumn(TColumnIndex Value) {
  // A header without columns can only have NoColumn focused. Otherwise an index outside 0 to
  // Count() - 1 is ignored and the present column stays.
  if (FHeader.Columns().Count() == 0) Value = NoColumn;
  else if (Value < 0 || Value >= FHeader.Columns().Count()) return;
  if (Value == FFocusedColumn) return;
  // The mirror of SetFocusedNode: the node is passed twice and only the column differs.
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value)) return;
  FFocusedColumn = Value;
  InvalidateNode(FFocusedNode);
  DoFocusChange(FFocusedNode, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
}

TCheckState TBaseHoloTree::CheckState(PHoloNode Node) const { return Node == nullptr ? csUnchecked : Node->CheckState; }

void TBaseHoloTree::SetCheckState(PHoloNode Node, TCheckState Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckState == Value) return;
  if (Node->States.Contains(nsChecking)) return;  // the node's own check change is still running
  // From here on newState counts and no longer Value: what it holds after DoChecking is what gets
  // stored and passed on to children.
  TCheckState newState = Value;
  if (!DoChecking(Node, newState)) return;
  // Set until the method is left, including the tracking below, so a handler that sets the same
  // node's state again gets nowhere.
  Node->States.Include(nsChecking);
  auto leave = TScopeGuard([&] { Node->States.Exclude(nsChecking); });
  Node->CheckState = newState;
  InvalidateNode(Node);
  DoChecked(Node);
  if (FHost != nullptr) FHost->NodeCheckStateChanged(Node);
  // Tri-state boxes: children take the new state, parents sum up theirs.
  if (Node->CheckType == ctTriStateCheckBox && TreeOptions().AutoOptions().Contains(aoAutoTristateTracking) &&
      !FChecking) {
    // The nested SetCheckState calls see this flag and change just their own node. The outermost
    // call alone walks down and up, which keeps the two directions from setting each other off.
    FChecking = true;
    auto done = TScopeGuard([&] { FChecking = false; });
    // csMixed is a summary of children and is not handed down to them.
    if (newState == csChecked || newState == csUnchecked) {
      PHoloNode stop = GetNextNotChild(Node);
      // The walk covers all descendants and not just direct children. A node of another check type
      // keeps its state, but the nodes below it are still reached.
      for (PHoloNode c = Node->FirstChild; c != nullptr && c != stop; c = GetNext(c))
        if (c->CheckType == ctTriStateCheckBox) SetCheckState(c, newState);
    }
    // Going upwards ends at the first ancestor that is not a tri-state box; nothing above it is
    // summed up.
    for (PHoloNode p = Node->Parent; p != nullptr && p != FRoot && p->CheckType == ctTriStateCheckBox; p = p->Parent) {
      // Both flags start true and are struck out by the children. Two checked and one unchecked
      // child clear both, which gives csMixed. At least one tri-state child takes part, the one
      // the walk came from.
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

TCheckType TBaseHoloTree::CheckType(PHoloNode Node) const { return Node == nullptr ? ctNone : Node->CheckType; }

void TBaseHoloTree::SetCheckType(PHoloNode Node, TCheckType Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckType == Value) return;
  // The stored check state is kept, so a change of type alone does not lose it.
  Node->CheckType = Value;
  InvalidateNode(Node);
}

}  // namespace holo
