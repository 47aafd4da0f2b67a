// Sorting: a stable bottom-up merge sort of one child list with DoCompare,
// over one node or every child list of the tree.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- sorting --------------------------------------------------------------------

void TBaseHoloTree::SortChildren(PHoloNode Node, TColumnIndex column, TSortDirection Direction) {
  // With fewer than two children there is nothing to order, and from here on the list is known to
  // be non-empty, which items.front() and items.back() need.
  if (Node->ChildCount < 2) return;
  // The order below this point changes, so cached positions go first. The root has no row to start
  // from, hence the full drop for it.
  if (Node == FRoot) InvalidateCache();
  else InvalidateFrom(Node);
  std::vector<PHoloNode> items;
  items.reserve(Node->ChildCount);
  for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling) items.push_back(c);
  // Bottom-up merge sort: stable, and it only ever indexes inside the
  // arrays, so a comparison that is not a strict order cannot break it.
  std::vector<PHoloNode> buffer(items.size());
  // An equal pair gives 0 and so false in both directions, which keeps equal nodes in their old
  // order for descending sorts too.
  auto less = [&](PHoloNode A, PHoloNode B) {
    const int r = DoCompare(A, B, column);
    return Direction == sdAscending ? r < 0 : r > 0;
  };
  const std::size_t count = items.size();
  // Runs of length width are merged in pairs and doubled: five children take three passes, with
  // widths 1, 2 and 4.
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t lo = 0; lo < count; lo += 2 * width) {
      // Both ends are clamped to count. With count 5, width 2 and lo 4, mid and hi are both 5, so
      // the last child is copied over without a partner.
      const std::size_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
    }
    // After the swap items holds the merged pass, so the result ends up there whatever the number
    // of passes.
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
  Node->FirstChild = items.front();
  Node->LastChild = items.back();
  // The loop has just numbered the list from 0, so a renumbering still owed to it is settled.
  Node->States.Exclude(nsChildIndexPending);
}

void TBaseHoloTree::Sort(PHoloNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (Node == nullptr) Node = FRoot;
  if (IsEditing()) EndEditNode();
  if (DoInit) {
    InitChildren(Node);
    for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
  }
  SortChildren(Node, Column, Direction);
  NotifyStructureChange(Node, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (IsEditing()) EndEditNode();
  auto bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // Parents first, so that the walk below sees each child list once.
  std::vector<PHoloNode> parents{FRoot};
  // The parents are gathered before any list is relinked, because GetNext would otherwise walk
  // through sibling links that the sort is changing.
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->ChildCount > 1) parents.push_back(n);
  for (PHoloNode p : parents) {
    if (DoInit)
      for (PHoloNode c = p->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    SortChildren(p, Column, Direction);
  }
  NotifyStructureChange(FRoot, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::HeaderSortChanged() {
  if (TreeOptions().AutoOptions().Contains(aoAutoSort) && FHeader.SortColumn() > NoColumn)
    SortTree(FHeader.SortColumn(), FHeader.SortDirection());
  RequestRepaint();
}

int TBaseHoloTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  int result = 0;
  // Without a handler each pair compares as equal, and the stable merge leaves the order as it
  // was.
  if (OnCompareNodes) OnCompareNodes(this, Node1, Node2, Column, result);
  return result;
}

}  // namespace holo
