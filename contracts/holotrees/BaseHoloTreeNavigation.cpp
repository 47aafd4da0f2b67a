// Navigation: tree order through collapsed branches, the visible rows
// (VisibleRows.h), selected nodes, levels and subtree iteration. Navigation
// never initialises a node, except IterateSubtree when asked to.
#include "contracts/holotrees/BaseHoloTree.h"

#include <vector>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/VisibleRows.h"

namespace holo {

// ---- navigation ---------------------------------------------------------------

PHoloNode TBaseHoloTree::GetFirst() const { return FRoot->FirstChild; }

// Follows last children down to the deepest one. A node without children gives null rather than
// itself, and so does an empty tree.
PHoloNode TBaseHoloTree::GetLast(PHoloNode Node) const {
  PHoloNode n = Node == nullptr ? FRoot : Node;
  while (n->LastChild != nullptr) n = n->LastChild;
  return (n == FRoot || n == Node) ? nullptr : n;
}

// Order is parent before children: the first child if there is one, otherwise whatever follows the
// whole branch. Collapsed and hidden nodes are included.
PHoloNode TBaseHoloTree::GetNext(PHoloNode Node) const {
  if (Node == nullptr) return nullptr;
  if (Node->FirstChild != nullptr) return Node->FirstChild;
  return GetNextNotChild(Node);
}

// Skips the node's branch by climbing until an ancestor has a next sibling. For the last child of
// A, where B follows A, the result is B.
PHoloNode TBaseHoloTree::GetNextNotChild(PHoloNode Node) const {
  for (PHoloNode n = Node; n != nullptr && n != FRoot; n = n->Parent)
    if (n->NextSibling != nullptr) return n->NextSibling;
  return nullptr;
}

// The exact reverse of GetNext: the deepest last node below the previous sibling, or else the
// parent. The internal root is never returned.
PHoloNode TBaseHoloTree::GetPrevious(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return nullptr;
  if (Node->PrevSibling != nullptr) {
    PHoloNode n = Node->PrevSibling;
    while (n->LastChild != nullptr) n = n->LastChild;
    return n;
  }
  return Node->Parent == FRoot ? nullptr : Node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->FirstChild; }
PHoloNode TBaseHoloTree::GetLastChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->LastChild; }
PHoloNode TBaseHoloTree::GetNextSibling(PHoloNode Node) const { return Node == nullptr ? nullptr : Node->NextSibling; }
PHoloNode TBaseHoloTree::GetPreviousSibling(PHoloNode Node) const {
  return Node == nullptr ? nullptr : Node->PrevSibling;
}

// Top-level nodes report null, so callers never get to see the internal root.
PHoloNode TBaseHoloTree::NodeParent(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot || Node->Parent == FRoot) return nullptr;
  return Node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstVisible() const { return rows::FirstVisible(FRoot); }

PHoloNode TBaseHoloTree::GetNextVisible(PHoloNode Node) const { return rows::NextVisible(FRoot, Node); }

PHoloNode TBaseHoloTree::GetPreviousVisible(PHoloNode Node) const { return rows::PreviousVisible(FRoot, Node); }

PHoloNode TBaseHoloTree::GetLastVisible() const {
  PHoloNode n = FRoot;
  for (;;) {
    // The root is passed through whatever its states say; any other node that is not expanded ends
    // the descent, since its children take up no rows.
    if (n != FRoot && !n->States.Contains(nsExpanded)) return n;
    PHoloNode c = n->LastChild;
    while (c != nullptr && !c->States.Contains(nsVisible)) c = c->PrevSibling;
    if (c == nullptr) return n == FRoot ? nullptr : n;
    n = c;
  }
}

PHoloNode TBaseHoloTree::GetFirstSelected() const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->States.Contains(nsSelected)) return n;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetNextSelected(PHoloNode Node) const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode n = GetNext(Node); n != nullptr; n = GetNext(n))
    if (n->States.Contains(nsSelected)) return n;
  return nullptr;
}

std::vector<PHoloNode> TBaseHoloTree::GetSelectedNodes() const {
  std::vector<PHoloNode> result;
  result.reserve(FSelectedCount);
  // The count also bounds the loop, so the walk stops at the last selected node instead of
  // searching the rest of the tree.
  for (PHoloNode n = GetFirstSelected(); n != nullptr && result.size() < FSelectedCount; n = GetNextSelected(n))
    result.push_back(n);
  return result;
}

// Top-level nodes have level 0 and their children 1; null and the root give -1.
int TBaseHoloTree::GetNodeLevel(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return -1;
  int level = 0;
  for (PHoloNode p = Node->Parent; p != nullptr && p != FRoot; p = p->Parent) ++level;
  return level;
}

// A node is not its own parent here. The root counts as a parent of each node below it.
bool TBaseHoloTree::HasAsParent(PHoloNode Node, PHoloNode PotentialParent) const {
  if (Node == nullptr || PotentialParent == nullptr || Node == PotentialParent || Node == FRoot) return false;
  for (PHoloNode p = Node->Parent; p != nullptr; p = p->Parent)
    if (p == PotentialParent) return true;
  return false;
}

// Calls Callback for the nodes of a branch in GetNext order and returns the node at which it asked
// to abort, or null after a full run.
PHoloNode TBaseHoloTree::IterateSubtree(PHoloNode Node, const THTGetNodeProc& Callback, void* Data,
                                        THoloNodeStates Filter, bool DoInit, bool ChildrenOnly) {
  if (!Callback) return nullptr;
  if (Node == nullptr) Node = FRoot;
  // A nested call from within a callback must not clear the flag while the outer run still needs
  // it.
  const bool wasIterating = FStates.Contains(tsIterating);
  FStates.Include(tsIterating);
  auto leave = TScopeGuard([&] {
    if (!wasIterating) FStates.Exclude(tsIterating);
  });
  // The end is fixed before any callback runs: the first node after the branch, or null for the
  // whole tree.
  PHoloNode stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  PHoloNode n = (Node == FRoot || ChildrenOnly) ? nullptr : Node;
  if (n == nullptr) {
    if (DoInit) InitChildren(Node);
    n = Node->FirstChild;
    if (Node != FRoot && n == nullptr) return nullptr;
  }
  while (n != nullptr && n != stop) {
    if (DoInit) {
      InitNode(n);
      // Children are created before GetNext looks for them; otherwise the walk would pass over
      // branches not yet initialised.
      InitChildren(n);
    }
    // The node must have all states in Filter. A node that fails is only not reported; its
    // children are still visited.
    if (Filter <= n->States) {
      bool abort = false;
      Callback(this, n, Data, abort);
      if (abort) return n;
    }
    // Reads n after the callback has returned, so a callback must not delete the node it is given.
    n = GetNext(n);
  }
  return nullptr;
}

}  // namespace holo
