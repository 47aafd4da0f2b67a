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

PHoloNode TBaseHoloTree::GetLast(PHoloNode Node) const {
  PHoloNode N = Node == nullptr ? FRoot : Node;
  while (N->LastChild != nullptr) N = N->LastChild;
  return (N == FRoot || N == Node) ? nullptr : N;
}

PHoloNode TBaseHoloTree::GetNext(PHoloNode Node) const {
  if (Node == nullptr) return nullptr;
  if (Node->FirstChild != nullptr) return Node->FirstChild;
  return GetNextNotChild(Node);
}

PHoloNode TBaseHoloTree::GetNextNotChild(PHoloNode Node) const {
  for (PHoloNode N = Node; N != nullptr && N != FRoot; N = N->Parent)
    if (N->NextSibling != nullptr) return N->NextSibling;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetPrevious(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return nullptr;
  if (Node->PrevSibling != nullptr) {
    PHoloNode N = Node->PrevSibling;
    while (N->LastChild != nullptr) N = N->LastChild;
    return N;
  }
  return Node->Parent == FRoot ? nullptr : Node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->FirstChild; }
PHoloNode TBaseHoloTree::GetLastChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->LastChild; }
PHoloNode TBaseHoloTree::GetNextSibling(PHoloNode Node) const { return Node == nullptr ? nullptr : Node->NextSibling; }
PHoloNode TBaseHoloTree::GetPreviousSibling(PHoloNode Node) const {
  return Node == nullptr ? nullptr : Node->PrevSibling;
}

PHoloNode TBaseHoloTree::NodeParent(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot || Node->Parent == FRoot) return nullptr;
  return Node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstVisible() const { return rows::FirstVisible(FRoot); }

PHoloNode TBaseHoloTree::GetNextVisible(PHoloNode Node) const { return rows::NextVisible(FRoot, Node); }

PHoloNode TBaseHoloTree::GetPreviousVisible(PHoloNode Node) const {
  return rows::PreviousVisible(FRoot, Node);
}

PHoloNode TBaseHoloTree::GetLastVisible() const {
  PHoloNode N = FRoot;
  for (;;) {
    if (N != FRoot && !N->States.Contains(nsExpanded)) return N;
    PHoloNode C = N->LastChild;
    while (C != nullptr && !C->States.Contains(nsVisible)) C = C->PrevSibling;
    if (C == nullptr) return N == FRoot ? nullptr : N;
    N = C;
  }
}

PHoloNode TBaseHoloTree::GetFirstSelected() const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (N->States.Contains(nsSelected)) return N;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetNextSelected(PHoloNode Node) const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode N = GetNext(Node); N != nullptr; N = GetNext(N))
    if (N->States.Contains(nsSelected)) return N;
  return nullptr;
}

std::vector<PHoloNode> TBaseHoloTree::GetSelectedNodes() const {
  std::vector<PHoloNode> Result;
  Result.reserve(FSelectedCount);
  for (PHoloNode N = GetFirstSelected(); N != nullptr && Result.size() < FSelectedCount; N = GetNextSelected(N))
    Result.push_back(N);
  return Result;
}

int TBaseHoloTree::GetNodeLevel(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return -1;
  int Level = 0;
  for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot; P = P->Parent) ++Level;
  return Level;
}

bool TBaseHoloTree::HasAsParent(PHoloNode Node, PHoloNode PotentialParent) const {
  if (Node == nullptr || PotentialParent == nullptr || Node == PotentialParent || Node == FRoot) return false;
  for (PHoloNode P = Node->Parent; P != nullptr; P = P->Parent)
    if (P == PotentialParent) return true;
  return false;
}

PHoloNode TBaseHoloTree::IterateSubtree(PHoloNode Node, const THTGetNodeProc& Callback, void* Data,
                                        THoloNodeStates Filter, bool DoInit, bool ChildrenOnly) {
  if (!Callback) return nullptr;
  if (Node == nullptr) Node = FRoot;
  const bool WasIterating = FStates.Contains(tsIterating);
  FStates.Include(tsIterating);
  auto Leave = TScopeGuard([&] {
    if (!WasIterating) FStates.Exclude(tsIterating);
  });
  PHoloNode Stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == FRoot || ChildrenOnly) ? nullptr : Node;
  if (N == nullptr) {
    if (DoInit) InitChildren(Node);
    N = Node->FirstChild;
    if (Node != FRoot && N == nullptr) return nullptr;
  }
  while (N != nullptr && N != Stop) {
    if (DoInit) {
      InitNode(N);
      InitChildren(N);
    }
    if (Filter <= N->States) {
      bool Abort = false;
      Callback(this, N, Data, Abort);
      if (Abort) return N;
    }
    N = GetNext(N);
  }
  return nullptr;
}

}  // namespace holo
