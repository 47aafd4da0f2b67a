// Sorting: a stable bottom-up merge sort of one child list with DoCompare,
// over one node or every child list of the tree.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- sorting --------------------------------------------------------------------

void TBaseHoloTree::SortChildren(PHoloNode Node, TColumnIndex Column, TSortDirection Direction) {
  if (Node->ChildCount < 2) return;
  if (Node == FRoot) InvalidateCache();
  else InvalidateFrom(Node);
  std::vector<PHoloNode> Items;
  Items.reserve(Node->ChildCount);
  for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) Items.push_back(C);
  // Bottom-up merge sort: stable, and it only ever indexes inside the
  // arrays, so a comparison that is not a strict order cannot break it.
  std::vector<PHoloNode> Buffer(Items.size());
  auto Less = [&](PHoloNode A, PHoloNode B) {
    const int R = DoCompare(A, B, Column);
    return Direction == sdAscending ? R < 0 : R > 0;
  };
  const std::size_t Count = Items.size();
  for (std::size_t Width = 1; Width < Count; Width *= 2) {
    for (std::size_t Lo = 0; Lo < Count; Lo += 2 * Width) {
      const std::size_t Mid = std::min(Lo + Width, Count), Hi = std::min(Lo + 2 * Width, Count);
      std::size_t I = Lo, J = Mid, K = Lo;
      while (I < Mid && J < Hi) Buffer[K++] = Less(Items[J], Items[I]) ? Items[J++] : Items[I++];
      while (I < Mid) Buffer[K++] = Items[I++];
      while (J < Hi) Buffer[K++] = Items[J++];
    }
    Items.swap(Buffer);
  }
  PHoloNode Prev = nullptr;
  std::uint32_t Index = 0;
  for (PHoloNode C : Items) {
    C->PrevSibling = Prev;
    C->NextSibling = nullptr;
    C->Index = Index++;
    if (Prev != nullptr) Prev->NextSibling = C;
    Prev = C;
  }
  Node->FirstChild = Items.front();
  Node->LastChild = Items.back();
}

void TBaseHoloTree::Sort(PHoloNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (Node == nullptr) Node = FRoot;
  if (IsEditing()) EndEditNode();
  if (DoInit) {
    InitChildren(Node);
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
  }
  SortChildren(Node, Column, Direction);
  DoStructureChange(Node, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (IsEditing()) EndEditNode();
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // Parents first, so that the walk below sees each child list once.
  std::vector<PHoloNode> Parents{FRoot};
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (N->ChildCount > 1) Parents.push_back(N);
  for (PHoloNode P : Parents) {
    if (DoInit)
      for (PHoloNode C = P->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
    SortChildren(P, Column, Direction);
  }
  DoStructureChange(FRoot, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::HeaderSortChanged() {
  if (TreeOptions().AutoOptions().Contains(aoAutoSort) && FHeader.SortColumn() > NoColumn)
    SortTree(FHeader.SortColumn(), FHeader.SortDirection());
  RequestRepaint();
}

int TBaseHoloTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  int Result = 0;
  if (OnCompareNodes) OnCompareNodes(this, Node1, Node2, Column, Result);
  return Result;
}

}  // namespace holo
