// Batch deletion and moves: many nodes (each with its branch) in one pass
// whose cost grows with the nodes handled and the sibling lists touched, not
// with their product. A node deleted or moved alone renumbers every
// following sibling, so handling k nodes at the front of a list of n one by
// one costs k * n. A move batch relinks every branch without renumbering and
// then renumbers each touched child list once; a deletion batch does not
// renumber at all: the lists it shortened are numbered on the next read of
// one of their numbers (THoloNodeIndex), so it touches only what goes.
//
// The listed nodes are marked nsDeleting first. A listed node below another
// listed node goes with that node's branch; a node is "going" when it or an
// ancestor carries the mark. The focus and every other pointer the tree
// keeps to nodes are moved off the going branches before anything is freed,
// following the rule of DeleteNode applied as if the nodes went one by one:
// the focus lands on the nearest sibling that stays after the going branch
// that holds it, else the nearest one before it, else its parent.
#include "contracts/holotrees/BaseHoloTree.h"

#include <exception>
#include <functional>
#include <unordered_set>
#include <vector>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

bool TBaseHoloTree::InGoingBranch(PHoloNode Node) const {
  for (PHoloNode up = Node; up != nullptr && up != FRoot; up = up->Parent)
    if (up->States.Contains(nsDeleting)) return true;
  return false;
}

// The focus leaves the going branches: from the outermost going ancestor of
// the focused node to the nearest sibling that stays (after it, else before
// it), else to its parent.
void TBaseHoloTree::MoveFocusOffGoingBranches() {
  if (FFocusedNode == nullptr || !InGoingBranch(FFocusedNode)) return;
  PHoloNode outermost = nullptr;
  for (PHoloNode up = FFocusedNode; up != nullptr && up != FRoot; up = up->Parent)
    if (up->States.Contains(nsDeleting)) outermost = up;
  PHoloNode newFocus = outermost->NextSibling;
  while (newFocus != nullptr && newFocus->States.Contains(nsDeleting)) newFocus = newFocus->NextSibling;
  if (newFocus == nullptr) {
    newFocus = outermost->PrevSibling;
    while (newFocus != nullptr && newFocus->States.Contains(nsDeleting)) newFocus = newFocus->PrevSibling;
  }
  if (newFocus == nullptr && outermost->Parent != FRoot) newFocus = outermost->Parent;
  FFocusedNode = nullptr;
  if (newFocus != nullptr && !newFocus->States.Contains(nsInitialized)) InitNode(newFocus);
  FFocusedNode = newFocus;
  DoFocusChange(FFocusedNode, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
}

void TBaseHoloTree::DeleteNodes(const std::vector<PHoloNode>& Nodes) {
  ReindexDeferredLists();
  // Mark what goes; skip nil, the root, repeats and nodes already going.
  // The candidates are the marked nodes with no marked ancestor so far; a
  // node below one marked before it goes with that branch (inner). A
  // candidate below a node marked after it is skipped when its turn comes
  // (its ancestor is still in place then). Candidates are kept as one bit
  // per listed node: a list of a hundred thousand nodes then needs 12 KB
  // beside it, not a copy of the list in fresh memory.
  std::vector<bool> isCandidate(Nodes.size());
  std::vector<PHoloNode> inner;
  bool anyCandidate = false;
  for (std::size_t k = 0; k < Nodes.size(); ++k) {
    PHoloNode node = Nodes[k];
    if (node == nullptr || node == FRoot || node->States.Contains(nsDeleting)) continue;
    if (InGoingBranch(node->Parent)) {
      inner.push_back(node);
    } else {
      isCandidate[k] = true;
      anyCandidate = true;
    }
    node->States.Include(nsDeleting);
  }
  if (!anyCandidate) return;
  // Until the branches are unlinked a failing hook leaves every node in place.
  bool unlinked = false;
  auto unmark = TScopeGuard([&] {
    if (unlinked) return;
    for (std::size_t k = 0; k < Nodes.size(); ++k)
      if (isCandidate[k]) Nodes[k]->States.Exclude(nsDeleting);
    for (PHoloNode node : inner) node->States.Exclude(nsDeleting);
  });
  // Everything that points at going nodes lets go, as for a single deletion.
  LetGoOfNodes([this](PHoloNode Node) { return InGoingBranch(Node); });
  MoveFocusOffGoingBranches();

  // Each branch (a marked node with no marked ancestor) is unlinked and
  // freed in turn, as if the branches went one by one. The siblings that
  // stay are not renumbered here: their parent is marked, and the first
  // read of one of their Index values renumbers the list (THoloNodeIndex),
  // so the batch touches only what goes. Every branch is freed even when a
  // DoFreeNode raises; the first error is passed on.
  std::vector<PHoloNode> parents;
  std::unordered_set<PHoloNode> seen;
  auto done = TScopeGuard([&] {
    for (PHoloNode parent : parents) NotifyStructureChange(parent, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  unlinked = true;
  std::exception_ptr firstError;
  for (std::size_t k = 0; k < Nodes.size(); ++k) {
    if (!isCandidate[k]) continue;
    PHoloNode node = Nodes[k];
    PHoloNode parent = node->Parent;
    if (InGoingBranch(parent)) continue;
    if ((parents.empty() || parents.back() != parent) && seen.insert(parent).second) parents.push_back(parent);
    if (node->NextSibling != nullptr) parent->States.Include(nsChildIndexPending);
    InternalDisconnectNode(node, true, false);
    try {
      InternalFreeBranch(node);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

void TBaseHoloTree::MoveNodes(const std::vector<PHoloNode>& Nodes, PHoloNode Target, THTNodeAttachMode Mode) {
  if (Mode == amNoWhere) return;
  if (Target == nullptr) Target = FRoot;
  if (Target == FRoot) {
    // The root has no siblings: before = first child, after = last child.
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  // The nodes that move: listed once, not the target nor holding it, not
  // inside another listed node's branch.
  const std::unordered_set<PHoloNode> listed(Nodes.begin(), Nodes.end());
  auto insideListed = [&](PHoloNode Node) {
    for (PHoloNode up = Node->Parent; up != nullptr && up != FRoot; up = up->Parent)
      if (listed.count(up) != 0) return true;
    return false;
  };
  std::unordered_set<PHoloNode> taken;
  std::vector<PHoloNode> movable;
  for (PHoloNode node : Nodes) {
    if (node == nullptr || node == FRoot || node == Target || HasAsParent(Target, node)) continue;
    if (insideListed(node) || !taken.insert(node).second) continue;
    movable.push_back(node);
  }
  if (movable.empty()) return;
  ReindexDeferredLists();  // the batch renumbers from the lists' own numbers

  // Every child list that loses or gains a node is renumbered once, also
  // when a hook raises half way.
  std::vector<PHoloNode> parents;
  std::unordered_set<PHoloNode> seen;
  auto touch = [&](PHoloNode Parent) {
    if ((parents.empty() || parents.back() != Parent) && seen.insert(Parent).second) parents.push_back(Parent);
  };
  std::vector<PHoloNode> moved;
  {
    auto renumber = TScopeGuard([&] {
      for (PHoloNode parent : parents) ReindexChildren(parent, parent->FirstChild);
    });
    PHoloNode previous = nullptr;
    for (PHoloNode node : movable) {
      PHoloNode destination = previous == nullptr ? Target : previous;
      const THTNodeAttachMode how = previous == nullptr ? Mode : amInsertAfter;
      if (!DoNodeMoving(node, destination, how)) continue;
      if (IsEditing() && (FEditNode == node || HasAsParent(FEditNode, node))) CloseEditorFor(FEditNode);
      touch(node->Parent);
      InternalDisconnectNode(node, true, false);
      InternalConnectNode(node, destination, how, false);
      touch(node->Parent);
      moved.push_back(node);
      previous = node;
    }
  }
  auto done = TScopeGuard([&] {
    RequestRepaint();
    NotifyHostScroll();
  });
  for (PHoloNode node : moved) {
    DoNodeMoved(node);
    DoStructureChange(node, crNodeMoved);
  }
}

}  // namespace holo
