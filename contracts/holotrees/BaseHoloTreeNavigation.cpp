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

PHoloNode TBaseHoloTree::GetLast(PHoloNode node) const {
  PHoloNode n = node == nullptr ? FRoot : node;
  while (n->LastChild != nullptr) n = n->LastChild;
  return (n == FRoot || n == node) ? nullptr : n;
}

PHoloNode TBaseHoloTree::GetNext(PHoloNode node) const {
  if (node == nullptr) return nullptr;
  if (node->FirstChild != nullptr) return node->FirstChild;
  return GetNextNotChild(node);
}

PHoloNode TBaseHoloTree::GetNextNotChild(PHoloNode node) const {
  for (PHoloNode n = node; n != nullptr && n != FRoot; n = n->Parent)
    if (n->NextSibling != nullptr) return n->NextSibling;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetPrevious(PHoloNode node) const {
  if (node == nullptr || node == FRoot) return nullptr;
  if (node->PrevSibling != nullptr) {
    PHoloNode n = node->PrevSibling;
    while (n->LastChild != nullptr) n = n->LastChild;
    return n;
  }
  return node->Parent == FRoot ? nullptr : node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstChild(PHoloNode node) const { return (node == nullptr ? FRoot : node)->FirstChild; }
PHoloNode TBaseHoloTree::GetLastChild(PHoloNode node) const { return (node == nullptr ? FRoot : node)->LastChild; }
PHoloNode TBaseHoloTree::GetNextSibling(PHoloNode node) const { return node == nullptr ? nullptr : node->NextSibling; }
PHoloNode TBaseHoloTree::GetPreviousSibling(PHoloNode node) const {
  return node == nullptr ? nullptr : node->PrevSibling;
}

PHoloNode TBaseHoloTree::NodeParent(PHoloNode node) const {
  if (node == nullptr || node == FRoot || node->Parent == FRoot) return nullptr;
  return node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstVisible() const { return rows::FirstVisible(FRoot); }

PHoloNode TBaseHoloTree::GetNextVisible(PHoloNode node) const { return rows::NextVisible(FRoot, node); }

PHoloNode TBaseHoloTree::GetPreviousVisible(PHoloNode node) const {
  return rows::PreviousVisible(FRoot, node);
}

PHoloNode TBaseHoloTree::GetLastVisible() const {
  PHoloNode n = FRoot;
  for (;;) {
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

PHoloNode TBaseHoloTree::GetNextSelected(PHoloNode node) const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode n = GetNext(node); n != nullptr; n = GetNext(n))
    if (n->States.Contains(nsSelected)) return n;
  return nullptr;
}

std::vector<PHoloNode> TBaseHoloTree::GetSelectedNodes() const {
  std::vector<PHoloNode> result;
  result.reserve(FSelectedCount);
  for (PHoloNode n = GetFirstSelected(); n != nullptr && result.size() < FSelectedCount; n = GetNextSelected(n))
    result.push_back(n);
  return result;
}

int TBaseHoloTree::GetNodeLevel(PHoloNode node) const {
  if (node == nullptr || node == FRoot) return -1;
  int level = 0;
  for (PHoloNode p = node->Parent; p != nullptr && p != FRoot; p = p->Parent) ++level;
  return level;
}

bool TBaseHoloTree::HasAsParent(PHoloNode node, PHoloNode potentialParent) const {
  if (node == nullptr || potentialParent == nullptr || node == potentialParent || node == FRoot) return false;
  for (PHoloNode p = node->Parent; p != nullptr; p = p->Parent)
    if (p == potentialParent) return true;
  return false;
}

PHoloNode TBaseHoloTree::IterateSubtree(PHoloNode node, const THTGetNodeProc& callback, void* data,
                                        THoloNodeStates filter, bool doInit, bool childrenOnly) {
  if (!callback) return nullptr;
  if (node == nullptr) node = FRoot;
  const bool wasIterating = FStates.Contains(tsIterating);
  FStates.Include(tsIterating);
  auto leave = TScopeGuard([&] {
    if (!wasIterating) FStates.Exclude(tsIterating);
  });
  PHoloNode stop = node == FRoot ? nullptr : GetNextNotChild(node);
  PHoloNode n = (node == FRoot || childrenOnly) ? nullptr : node;
  if (n == nullptr) {
    if (doInit) InitChildren(node);
    n = node->FirstChild;
    if (node != FRoot && n == nullptr) return nullptr;
  }
  while (n != nullptr && n != stop) {
    if (doInit) {
      InitNode(n);
      InitChildren(n);
    }
    if (filter <= n->States) {
      bool abort = false;
      callback(this, n, data, abort);
      if (abort) return n;
    }
    n = GetNext(n);
  }
  return nullptr;
}

}  // namespace holo
