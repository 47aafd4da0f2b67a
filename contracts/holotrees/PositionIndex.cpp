// The position index's walk, truncation and lookups (see PositionIndex.h).
#include "contracts/holotrees/PositionIndex.h"

#include <algorithm>
#include <cstdint>

#include "contracts/holotrees/VisibleRows.h"

namespace holo {

void TPositionIndex::SetRoot(PHoloNode root) {
  FRoot = root;
  FBlocks.clear();
  FCoarseTops.clear();
  FCount = 0;
  FComplete = false;
  FWalkNode = nullptr;
  FWalkTop = 0;
  FWalkRow = -1;
}

void TPositionIndex::Truncate(std::size_t keep) {
  for (std::size_t i = keep; i < FCount; ++i) EntryNode(i)->PositionSlot = 0;
  FCount = std::min(keep, FCount);
  const std::size_t blocks = (FCount + BlockSize - 1) / BlockSize;
  FBlocks.resize(blocks);
  FCoarseTops.resize(blocks);
  FComplete = false;
  if (FCount == 0) {
    FWalkNode = nullptr;
    FWalkTop = 0;
    FWalkRow = -1;
  } else {
    // The walk goes on from the last entry kept.
    const std::size_t last = FCount - 1;
    FWalkNode = EntryNode(last);
    FWalkTop = EntryTop(last);
    FWalkRow = static_cast<long long>(last * Step);
  }
}

void TPositionIndex::InvalidateFrom(PHoloNode node) {
  if (FCount == 0 && FWalkNode == nullptr) return;  // nothing indexed yet
  if (node == nullptr || node == FRoot) {
    Truncate(0);
    return;
  }
  if (!rows::FullyVisible(FRoot, node)) return;  // its rows are not shown: no row moves
  // The nearest indexed row at or before node; the rows before node keep
  // their places. A node further than one step beyond the indexed rows lies
  // past the walk, which meets it later anyway.
  PHoloNode row = node;
  for (std::size_t steps = 0; steps <= Step; ++steps) {
    if (row->PositionSlot != 0) {
      Truncate(row == node ? row->PositionSlot - 1 : row->PositionSlot);
      return;
    }
    row = rows::PreviousVisible(FRoot, row);
    if (row == nullptr) {
      Truncate(0);
      return;
    }
  }
}

void TPositionIndex::Extend(int stopY, PHoloNode stopNode) {
  while (!FComplete) {
    PHoloNode next;
    int top;
    long long row;
    if (FWalkNode == nullptr) {
      next = rows::FirstVisible(FRoot);
      top = 0;
      row = 0;
    } else {
      if (FWalkNode == stopNode) return;
      if (stopY >= 0 && FWalkTop + FWalkNode->NodeHeight > stopY) return;
      next = rows::NextVisible(FRoot, FWalkNode);
      top = FWalkTop + FWalkNode->NodeHeight;
      row = FWalkRow + 1;
    }
    if (next == nullptr) {
      FComplete = true;
      return;
    }
    if (row % static_cast<long long>(Step) == 0) {
      const std::size_t j = FCount % BlockSize;
      if (j == 0) {
        FBlocks.emplace_back();
        FCoarseTops.push_back(top);
      }
      FBlocks.back().Tops[j] = top;
      FBlocks.back().Nodes[j] = next;
      next->PositionSlot = static_cast<std::uint32_t>(++FCount);
    }
    FWalkNode = next;
    FWalkTop = top;
    FWalkRow = row;
  }
}

int TPositionIndex::NodeTop(PHoloNode node) {
  if (!rows::FullyVisible(FRoot, node)) return -1;
  // Walk back to the nearest indexed row (at most one step of the index);
  // past the indexed rows, extend the index to the node first.
  for (int pass = 0; pass < 2; ++pass) {
    int above = 0;
    PHoloNode row = node;
    for (std::size_t steps = 0; pass == 1 || steps <= Step; ++steps) {
      if (row->PositionSlot != 0) return EntryTop(row->PositionSlot - 1) + above;
      PHoloNode prev = rows::PreviousVisible(FRoot, row);
      if (prev == nullptr) return above;
      above += prev->NodeHeight;
      row = prev;
    }
    Extend(-1, node);
  }
  return -1;  // not reached
}

PHoloNode TPositionIndex::NodeAt(int y, int defaultHeight, std::size_t nodeStride, int* nodeTop) {
  if (y < 0 || y >= static_cast<int>(FRoot->TotalHeight)) return nullptr;
  Extend(y, nullptr);
  if (FCount == 0) return nullptr;
  // The last indexed row at or above y. While the rows above y all have the
  // default height, that entry is y / (step * height): check it against its
  // own top and the next entry's, which holds whatever the heights are.
  std::size_t i = static_cast<std::size_t>(y) / (Step * static_cast<std::size_t>(defaultHeight));
  if (i >= FCount || EntryTop(i) > y || (i + 1 < FCount && EntryTop(i + 1) <= y)) {
    // Mixed heights: the block from the coarse tops (a small array that
    // stays in cache), then a scan of the block (one cache line).
    auto coarse = std::upper_bound(FCoarseTops.begin(), FCoarseTops.end(), y);
    const std::size_t b = static_cast<std::size_t>(coarse - FCoarseTops.begin()) - 1;
    const TBlock& block = FBlocks[b];
    const std::size_t used = std::min<std::size_t>(BlockSize, FCount - b * BlockSize);
    std::size_t j = 0;
    for (std::size_t k = 1; k < used; ++k) j += block.Tops[k] <= y ? 1 : 0;
    i = b * BlockSize + j;
  }
  PHoloNode row = EntryNode(i);
  int top = EntryTop(i);
  // Rows built in order lie one after the other in the pool: ask for the
  // lines the walk is about to cross at once rather than take one miss per
  // row. (A prefetch of an address that holds no node is harmless.)
  const std::size_t rowsToWalk = static_cast<std::size_t>(y - top) / static_cast<std::size_t>(defaultHeight);
  if (rowsToWalk > 0) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(row);
    const std::uintptr_t to = from + std::min<std::size_t>(rowsToWalk, Step) * nodeStride + sizeof(THoloNode);
    for (std::uintptr_t p = from + 64; p < to; p += 64) __builtin_prefetch(reinterpret_cast<const void*>(p));
  }
  while (row != nullptr && top + row->NodeHeight <= y) {
    top += row->NodeHeight;
    row = rows::NextVisible(FRoot, row);
  }
  if (row != nullptr && nodeTop != nullptr) *nodeTop = top;
  return row;
}

}  // namespace holo
