// Check marks of TBaseHoloDBTree: who may change a mark, what a change sets
// off (checking the children, the checked-only filter, the reload of a
// path-structured tree), CheckAllChildren and UnCheckAll.
//
// Every change made by the user or by these operations runs as one check
// action (RunCheckAction in the header). Nested changes (the children that
// dboCheckChildren checks, the nodes UnCheckAll walks) join the outermost
// action, and the work that frees nodes (the reload, the filter) runs once
// at its end. That keeps two promises: one action reloads a path-structured
// tree at most once, and no node is freed while a change on it or below it
// is still running. The base tree's check-state setter goes on using the
// node after DoChecked returns, so the node of the outermost change, and
// every node above it, is hidden by the filter instead of freed; the next
// safe point (a load pass, the next action) frees it or shows it again.
//
// When an action fails (an OnChecked handler, a store of the check-list
// trees), every mark it changed is put back, the descendant undoes its
// writes (CheckActionFailed) and the error reaches the caller.
#include <vector>

#include "contracts/framework/ScopeGuard.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

namespace {

// Whether a check change is running on Node or on a node below it.
bool BranchHeld(const TBaseHoloTree& Tree, PHoloNode Node) {
  PHoloNode end = Tree.GetNextNotChild(Node);
  for (PHoloNode n = Node; n != nullptr && n != end; n = Tree.GetNext(n))
    if (n->States.Contains(nsChecking)) return true;
  return false;
}

bool HasVisibleChild(const TBaseHoloTree& Tree, PHoloNode Node) {
  for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling)
    if (Tree.IsVisible(c)) return true;
  return false;
}

}  // namespace

// ---- who may change a mark ---------------------------------------------------------

bool TBaseHoloDBTree::DoChecking(PHoloNode Node, TCheckState& NewCheckState) {
  // the tree's own marks while it loads or writes pass without events
  if (HasStatus(dbtsDataChanging)) return true;
  if (!HasOption(dboShowChecks) || !HasOption(dboAllowChecking)) return false;
  const bool allowed = TCustomHoloStringTree::DoChecking(Node, NewCheckState);
  // the state this change replaces, for putting it back when the action fails
  if (allowed) FCheckingOld = {Node, Node->CheckState};
  return allowed;
}

void TBaseHoloDBTree::DoChecked(PHoloNode Node) {
  if (HasStatus(dbtsDataChanging)) return;
  RunCheckAction([&] {
    NoteCheckChange(Node);
    StoreMark(Node);
    {
      auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
      if (Node->CheckState == csChecked) {
        if (HasOption(dboCheckChildren)) CheckAllChildren(Node);
      } else if (!HasOption(dboViewAll)) {
        FFilterAfterChecks = true;  // at the end of the action, when no change runs below it
      }
      if (!HasStatus(dbtsChecking) && HasOption(dboPathStructure)) FReloadAfterChecks = true;
    }
    TCustomHoloStringTree::DoChecked(Node);
  });
}

// ---- the operations -----------------------------------------------------------------

void TBaseHoloDBTree::CheckAllChildren(PHoloNode Node) {
  if (!HasOption(dboShowChecks) || !HasOption(dboAllowChecking)) return;
  RunCheckAction([&] {
    // nested calls (dboCheckChildren) keep the bit until the outermost one ends
    const bool wasChecking = HasStatus(dbtsChecking);
    FDBStatus.Include(dbtsChecking);
    TScopeGuard checking([this, wasChecking] {
      if (!wasChecking) FDBStatus.Exclude(dbtsChecking);
    });
    for (PHoloNode child = GetFirstChild(Node); child != nullptr; child = GetNextSibling(child))
      SetCheckState(child, csChecked);
  });
}

void TBaseHoloDBTree::UnCheckAll(PHoloNode Node, bool ChildrenOnly) {
  if (!HasOption(dboShowChecks) || !HasOption(dboAllowChecking)) return;
  if (Node == RootNode()) Node = nullptr;
  RunCheckAction([&] {
    // the branch ends where the next node outside it begins (nil: the whole tree)
    PHoloNode stop = Node != nullptr ? GetNextNotChild(Node) : nullptr;
    PHoloNode start = Node == nullptr ? GetFirst() : ChildrenOnly ? GetNext(Node) : Node;
    bool changed = false;
    // nothing is freed before the action ends, so the walk stays on live nodes
    for (PHoloNode n = start; n != nullptr && n != stop; n = GetNext(n)) {
      if (n->CheckState == csUnchecked) continue;
      SetCheckState(n, csUnchecked);
      if (n->CheckState == csUnchecked) changed = true;
    }
    if (changed) FViewModeAfterChecks = true;
  });
}

void TBaseHoloDBTree::TakeCheckListOptions() {
  TDBHTOptions options = GetDBOptions();
  options.Exclude(dboTrackChanges);
  SetDBOptions(options);
  options = GetDBOptions();
  options.Include(dboAllowChecking).Include(dboShowChecks);
  SetDBOptions(options);
}

// ---- the action ----------------------------------------------------------------------

void TBaseHoloDBTree::NoteCheckChange(PHoloNode Node) {
  if (!FCheckJournal.empty() && FCheckJournal.back().first == Node) return;  // noted by a descendant's DoChecked
  const TCheckState old = FCheckingOld.first == Node ? FCheckingOld.second
                          : Node->CheckState == csChecked ? csUnchecked
                                                          : csChecked;
  FCheckingOld = {nullptr, csUnchecked};
  FCheckJournal.emplace_back(Node, old);
}

void TBaseHoloDBTree::BeginCheckAction() {
  if (FNodesHeldOut && !HasStatus(dbtsDataChanging)) ReleaseHeldNodes();
  FCheckJournal.clear();
  FReloadAfterChecks = FFilterAfterChecks = FViewModeAfterChecks = false;
  ++FCheckActionDepth;
  try {
    CheckActionStarted();
  } catch (...) {
    --FCheckActionDepth;
    throw;
  }
}

void TBaseHoloDBTree::EndCheckAction() {
  CheckActionFinished();  // a failing commit fails the action
  --FCheckActionDepth;
  FCheckJournal.clear();
}

void TBaseHoloDBTree::FailCheckAction() noexcept {
  // the marks the action changed go back, last first, without events
  for (auto it = FCheckJournal.rbegin(); it != FCheckJournal.rend(); ++it) {
    it->first->CheckState = it->second;
    InvalidateNode(it->first);
  }
  FCheckJournal.clear();
  FReloadAfterChecks = FFilterAfterChecks = FViewModeAfterChecks = false;
  try {
    CheckActionFailed();
  } catch (...) {
    // the first error is the one the caller hears of
  }
  --FCheckActionDepth;
}

void TBaseHoloDBTree::RunDeferredCheckWork() {
  const bool reload = FReloadAfterChecks && HasOption(dboPathStructure);
  const bool viewMode = FViewModeAfterChecks && HasOption(dboShowChecks);
  const bool filter = FFilterAfterChecks || viewMode;
  FReloadAfterChecks = FFilterAfterChecks = FViewModeAfterChecks = false;
  // under the tree's own guard neither a pass nor the filter may run
  if (HasStatus(dbtsDataChanging) || !(reload || filter)) return;
  auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  if (reload || (viewMode && HasOption(dboViewAll))) ReloadKeepingHeldNodes();
  if (HasOption(dboShowChecks) && !HasOption(dboViewAll) && (filter || reload)) FilterCheckedOnly();
}

void TBaseHoloDBTree::ReloadKeepingHeldNodes() {
  // A node whose change still runs, and the nodes above it, are kept through
  // the pass: marked as being freed, the sweep passes them over. The pass's
  // own checked-only filter is left to FilterCheckedOnly.
  std::vector<PHoloNode> held;
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->States.Contains(nsChecking)) held.push_back(n);
  // a pass that starts by clearing the tree (the nodes hold a flat load)
  // would free them all: it waits, marked as owed, for the next reload
  const bool clears = !HasStatus(dbtsStructured) && (HasOption(dboAlwaysStructured) || !HasOption(dboListView));
  if (clears && !held.empty()) {
    FDBStatus.Include(dbtsChanged);
    return;
  }
  std::vector<PHoloNode> pinned;
  for (PHoloNode n : held)
    for (PHoloNode p = n; p != nullptr && p != RootNode(); p = p->Parent)
      if (!p->States.Contains(nsDeleting)) {
        p->States.Include(nsDeleting);
        pinned.push_back(p);
      }
  const bool hadToggleAll = HasStatus(dbtsToggleAll);
  FDBStatus.Include(dbtsToggleAll);
  TScopeGuard release([&] {
    if (!hadToggleAll) FDBStatus.Exclude(dbtsToggleAll);
    for (PHoloNode p : pinned) p->States.Exclude(nsDeleting);
  });
  RefreshNodes();
  // a kept node whose record is gone stays in the tree, unknown to the pass's index
  for (PHoloNode n : held)
    if (GetDBData(n)->Status != dbnsRefreshed) NodeKeysChanged();
}

void TBaseHoloDBTree::FilterCheckedOnly() {
  if (HasStatus(dbtsDataChanging) || !HasOption(dboShowChecks) || HasOption(dboViewAll)) return;
  auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // backward, so that children go before their parent is looked at; a child
  // still there but hidden is held, and so holds its parent
  PHoloNode node = GetLast();
  while (node != nullptr) {
    PHoloNode previous = GetPrevious(node);
    if (node->CheckState != csChecked && !HasVisibleChild(*this, node)) {
      if (node->ChildCount > 0 || node->States.Contains(nsChecking)) {
        SetVisible(node, false);
        FNodesHeldOut = true;
      } else {
        DeleteNode(node);
        if (HasOption(dboListView)) FDBStatus.Exclude(dbtsStructured);
      }
    }
    node = previous;
  }
}

void TBaseHoloDBTree::ReleaseHeldNodes() {
  if (!FNodesHeldOut) return;
  FNodesHeldOut = false;
  const bool filtering = HasOption(dboShowChecks) && !HasOption(dboViewAll);
  auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode node = GetLast();
  while (node != nullptr) {
    PHoloNode previous = GetPrevious(node);
    if (!IsVisible(node)) {
      if (BranchHeld(*this, node)) {
        FNodesHeldOut = true;  // still in use: the next safe point tries again
      } else if (filtering && node->CheckState != csChecked && !HasVisibleChild(*this, node)) {
        DeleteNode(node);
        if (HasOption(dboListView)) FDBStatus.Exclude(dbtsStructured);
      } else {
        SetVisible(node, true);
      }
    }
    node = previous;
  }
}

}  // namespace holo
