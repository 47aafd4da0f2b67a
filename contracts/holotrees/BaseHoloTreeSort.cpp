// Sorting: a stable bottom-up merge sort of one child list with DoCompare,
// over one node or every child list of the tree.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- sorting --------------------------------------------------------------------

void TBaseHoloTree::SortChildren(PHoloNode node, TColumnIndex column, TSortDirection direction) {
  if (node->ChildCount < 2) return;
  if (node == FRoot) InvalidateCache();
  else InvalidateFrom(node);
  std::vector<PHoloNode> items;
  items.reserve(node->ChildCount);
  for (PHoloNode c = node->FirstChild; c != nullptr; c = c->NextSibling) items.push_back(c);
  // Bottom-up merge sort: stable, and it only ever indexes inside the
  // arrays, so a comparison that is not a strict order cannot break it.
  std::vector<PHoloNode> buffer(items.size());
  auto less = [&](PHoloNode a, PHoloNode b) {
    const int r = DoCompare(a, b, column);
    return direction == sdAscending ? r < 0 : r > 0;
  };
  const std::size_t count = items.size();
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t lo = 0; lo < count; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
    }
    items.swap(buffer);
  }
  PHoloNode prev = nullptr;
  std::uint32_t index = 0;
  for (PHoloNode c : items) {
    c->PrevSibling = prev;
    c->NextSibling = nullptr;
    c->Index = index++;
    if (prev != nullptr) prev->NextSibling = c;
    prev = c;
  }
  node->FirstChild = items.front();
  node->LastChild = items.back();
}

void TBaseHoloTree::Sort(PHoloNode node, TColumnIndex column, TSortDirection direction, bool doInit) {
  if (node == nullptr) node = FRoot;
  if (IsEditing()) EndEditNode();
  if (doInit) {
    InitChildren(node);
    for (PHoloNode c = node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
  }
  SortChildren(node, column, direction);
  NotifyStructureChange(node, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::SortTree(TColumnIndex column, TSortDirection direction, bool doInit) {
  if (IsEditing()) EndEditNode();
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // Parents first, so that the walk below sees each child list once.
  std::vector<PHoloNode> parents{FRoot};
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->ChildCount > 1) parents.push_back(n);
  for (PHoloNode p : parents) {
    if (doInit)
      for (PHoloNode c = p->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    SortChildren(p, column, direction);
  }
  NotifyStructureChange(FRoot, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::HeaderSortChanged() {
  if (TreeOptions().AutoOptions().Contains(aoAutoSort) && FHeader.SortColumn() > NoColumn)
    SortTree(FHeader.SortColumn(), FHeader.SortDirection());
  RequestRepaint();
}

int TBaseHoloTree::DoCompare(PHoloNode node1, PHoloNode node2, TColumnIndex column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
  return result;
}

}  // namespace holo
