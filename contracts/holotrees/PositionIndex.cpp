// The position index's blocks, walk, patches and lookups (see PositionIndex.h).
#include "contracts/holotrees/PositionIndex.h"

#include <algorithm>
#include <cstdint>

#include "contracts/holotrees/VisibleRows.h"

namespace holo {

void TPositionIndex::SetRoot(PHoloNode Root) {
  FRoot = Root;
  FBlocks.clear();
  FFreeBlocks.clear();
  FOrder.clear();
  FBase.clear();
  FCount = 0;
  FComplete = false;
  FWalkNode = nullptr;
  FWalkTop = 0;
  FWalkSince = 0;
}

void TPositionIndex::Clear() { TruncateAt(TPos{0, 0}); }

TPositionIndex::TPos TPositionIndex::PosOf(PHoloNode Node) const {
  const std::uint32_t handle = Node->PositionSlot - 1;
  const std::uint32_t id = handle / BlockCapacity;
  return TPos{FBlocks[id].Rank, static_cast<std::uint32_t>(handle % BlockCapacity)};
}

std::uint32_t TPositionIndex::NewBlock() {
  std::uint32_t id;
  if (!FFreeBlocks.empty()) {
    id = FFreeBlocks.back();
    FFreeBlocks.pop_back();
  } else {
    id = static_cast<std::uint32_t>(FBlocks.size());
    FBlocks.emplace_back();
  }
  FBlocks[id].Count = 0;
  return id;
}

void TPositionIndex::Renumber(std::size_t FromRank) {
  for (std::size_t r = FromRank; r < FOrder.size(); ++r) FBlocks[FOrder[r]].Rank = static_cast<std::uint32_t>(r);
}

void TPositionIndex::RemoveBlocks(std::size_t FromRank, std::size_t ToRank) {
  if (FromRank >= ToRank) return;
  for (std::size_t r = FromRank; r < ToRank; ++r) {
    FBlocks[FOrder[r]].Count = 0;
    FFreeBlocks.push_back(FOrder[r]);
  }
  FOrder.erase(FOrder.begin() + static_cast<std::ptrdiff_t>(FromRank),
               FOrder.begin() + static_cast<std::ptrdiff_t>(ToRank));
  FBase.erase(FBase.begin() + static_cast<std::ptrdiff_t>(FromRank),
              FBase.begin() + static_cast<std::ptrdiff_t>(ToRank));
  Renumber(FromRank);
}

void TPositionIndex::TruncateAt(TPos Keep) {
  for (std::size_t r = Keep.Rank; r < FOrder.size(); ++r) {
    TBlock& block = BlockAt(r);
    const std::uint32_t start = r == Keep.Rank ? Keep.Offset : 0;
    for (std::uint32_t i = start; i < block.Count; ++i) block.Nodes[i]->PositionSlot = 0;
    FCount -= block.Count - start;
  }
  if (Keep.Rank < FOrder.size()) {
    if (Keep.Offset == 0) {
      RemoveBlocks(Keep.Rank, FOrder.size());
    } else {
      BlockAt(Keep.Rank).Count = Keep.Offset;
      RemoveBlocks(Keep.Rank + 1, FOrder.size());
    }
  }
  FComplete = false;
  FWalkSince = 0;
  if (FCount == 0) {
    FWalkNode = nullptr;
    FWalkTop = 0;
  } else {
    // The walk goes on from the last entry kept.
    const TPos last{FOrder.size() - 1, BlockAt(FOrder.size() - 1).Count - 1};
    FWalkNode = NodeAtPos(last);
    FWalkTop = TopAt(last);
  }
}

void TPositionIndex::Append(PHoloNode Node, int Top) {
  if (FOrder.empty() || BlockAt(FOrder.size() - 1).Count == BlockCapacity) {
    const std::uint32_t id = NewBlock();
    FBlocks[id].Rank = static_cast<std::uint32_t>(FOrder.size());
    FOrder.push_back(id);
    FBase.push_back(Top);
  }
  const std::uint32_t id = FOrder.back();
  TBlock& block = FBlocks[id];
  block.Rel[block.Count] = Top - FBase.back();
  block.Nodes[block.Count] = Node;
  SetSlot(id, block.Count);
  ++block.Count;
  ++FCount;
}

void TPositionIndex::InsertRunAfter(TPos Pos, const std::vector<TEntry>& Run) {
  if (Run.empty()) return;
  // The run, then the entries that followed pos in its block.
  std::vector<TEntry> items(Run);
  {
    const TBlock& block = BlockAt(Pos.Rank);
    for (std::uint32_t i = Pos.Offset + 1; i < block.Count; ++i)
      items.push_back({block.Nodes[i], FBase[Pos.Rank] + block.Rel[i]});
  }
  const std::uint32_t id = FOrder[Pos.Rank];
  FBlocks[id].Count = Pos.Offset + 1;
  std::size_t next = 0;
  // Fill pos's block, then new blocks right after it, inserted at once.
  for (TBlock& block = FBlocks[id]; block.Count < BlockCapacity && next < items.size(); ++next) {
    block.Rel[block.Count] = items[next].Top - FBase[Pos.Rank];
    block.Nodes[block.Count] = items[next].Node;
    SetSlot(id, block.Count);
    ++block.Count;
  }
  std::vector<std::uint32_t> ids;
  std::vector<int> bases;
  while (next < items.size()) {
    const std::uint32_t newId = NewBlock();  // may move the blocks: index them by id
    const int base = items[next].Top;
    for (; FBlocks[newId].Count < BlockCapacity && next < items.size(); ++next) {
      TBlock& block = FBlocks[newId];
      block.Rel[block.Count] = items[next].Top - base;
      block.Nodes[block.Count] = items[next].Node;
      SetSlot(newId, block.Count);
      ++block.Count;
    }
    ids.push_back(newId);
    bases.push_back(base);
  }
  FCount += Run.size();
  if (ids.empty()) return;
  const auto at = static_cast<std::ptrdiff_t>(Pos.Rank + 1);
  FOrder.insert(FOrder.begin() + at, ids.begin(), ids.end());
  FBase.insert(FBase.begin() + at, bases.begin(), bases.end());
  Renumber(Pos.Rank + 1);
}

void TPositionIndex::EraseBetween(TPos From, TPos& To) {
  if (From.Rank == To.Rank) {
    const std::uint32_t id = FOrder[From.Rank];
    TBlock& block = FBlocks[id];
    const std::uint32_t gone = To.Offset - From.Offset - 1;
    if (gone == 0) return;
    for (std::uint32_t i = From.Offset + 1; i < To.Offset; ++i) block.Nodes[i]->PositionSlot = 0;
    for (std::uint32_t i = To.Offset; i < block.Count; ++i) {
      block.Rel[i - gone] = block.Rel[i];
      block.Nodes[i - gone] = block.Nodes[i];
      SetSlot(id, i - gone);
    }
    block.Count -= gone;
    FCount -= gone;
    To.Offset -= gone;
    return;
  }
  // The tail of from's block, the blocks between, the head of to's block.
  TBlock& first = BlockAt(From.Rank);
  for (std::uint32_t i = From.Offset + 1; i < first.Count; ++i) first.Nodes[i]->PositionSlot = 0;
  FCount -= first.Count - (From.Offset + 1);
  first.Count = From.Offset + 1;
  for (std::size_t r = From.Rank + 1; r < To.Rank; ++r) {
    TBlock& block = BlockAt(r);
    for (std::uint32_t i = 0; i < block.Count; ++i) block.Nodes[i]->PositionSlot = 0;
    FCount -= block.Count;
  }
  RemoveBlocks(From.Rank + 1, To.Rank);
  To.Rank = From.Rank + 1;
  if (To.Offset > 0) {
    const std::uint32_t id = FOrder[To.Rank];
    TBlock& block = FBlocks[id];
    const std::uint32_t gone = To.Offset;
    const int rel = block.Rel[gone];
    for (std::uint32_t i = 0; i < gone; ++i) block.Nodes[i]->PositionSlot = 0;
    for (std::uint32_t i = gone; i < block.Count; ++i) {
      block.Rel[i - gone] = block.Rel[i] - rel;
      block.Nodes[i - gone] = block.Nodes[i];
      SetSlot(id, i - gone);
    }
    block.Count -= gone;
    FCount -= gone;
    FBase[To.Rank] += rel;
    To.Offset = 0;
  }
}

void TPositionIndex::ShiftFrom(TPos Pos, int Delta) {
  if (Delta == 0 || Pos.Rank >= FOrder.size()) return;
  std::size_t r = Pos.Rank;
  if (Pos.Offset > 0) {
    TBlock& block = BlockAt(r);
    for (std::uint32_t i = Pos.Offset; i < block.Count; ++i) block.Rel[i] += Delta;
    ++r;
  }
  for (; r < FBase.size(); ++r) FBase[r] += Delta;
}

bool TPositionIndex::EntryBefore(PHoloNode Node, TPos& Pos, int& Top) {
  int above = 0;
  PHoloNode row = Node;
  for (std::size_t steps = 0; steps <= Step; ++steps) {
    if (row->PositionSlot != 0) {
      Pos = PosOf(row);
      Top = TopAt(Pos) + above;
      return true;
    }
    PHoloNode prev = rows::PreviousVisible(FRoot, row);
    if (prev == nullptr) return false;
    above += prev->NodeHeight;
    row = prev;
  }
  return false;
}

bool TPositionIndex::FirstEntryFrom(int Y, TPos& Pos) {
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(FBase.begin(), FBase.end(), Y) - FBase.begin());
  if (k > 0) {
    TBlock& block = BlockAt(k - 1);
    for (std::uint32_t i = 0; i < block.Count; ++i)
      if (FBase[k - 1] + block.Rel[i] >= Y) {
        Pos = TPos{k - 1, i};
        return true;
      }
  }
  if (k >= FOrder.size()) return false;
  Pos = TPos{k, 0};
  return true;
}

void TPositionIndex::DropFrom(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) {
    Clear();
    return;
  }
  // A node under a collapsed or hidden ancestor has no place among the rows:
  // nothing there moves. A hidden node still has one (where it would show):
  // the rows from there on may change even though the node has none itself
  // (a run of children that starts with a hidden one goes), so the search
  // starts at the row before that place.
  PHoloNode parent = Node->Parent;
  if (parent != FRoot && (!rows::FullyVisible(FRoot, parent) || !parent->States.Contains(nsExpanded))) return;
  PHoloNode row = Node->States.Contains(nsVisible) ? Node : rows::PreviousVisible(FRoot, Node);
  // The nearest indexed row at or before that place; the rows before it
  // keep their places. A place further than one step beyond the indexed
  // rows lies past the walk, which meets it later anyway.
  for (std::size_t steps = 0; row != nullptr && steps <= Step; ++steps) {
    if (row->PositionSlot != 0) {
      if (row == Node) TruncateAt(PosOf(row));
      else TruncateAfter(PosOf(row));
      return;
    }
    row = rows::PreviousVisible(FRoot, row);
  }
  if (row == nullptr) Clear();  // no row before the place: everything may move
}

void TPositionIndex::BranchChanged(PHoloNode Node, std::uint32_t OldTotalHeight) {
  if (FCount == 0 && FWalkNode == nullptr) return;
  if (!rows::FullyVisible(FRoot, Node)) return;  // none of its rows are shown
  TPos before;
  int nodeTop;
  if (!EntryBefore(Node, before, nodeTop)) return;  // beyond the walk, which meets the new rows later
  const int oldEnd = nodeTop + static_cast<int>(OldTotalHeight);
  const int delta = static_cast<int>(Node->TotalHeight) - static_cast<int>(OldTotalHeight);
  TPos after;
  if (!FirstEntryFrom(oldEnd, after)) {
    // Nothing indexed below the branch: the walk goes on from the entry before it.
    TruncateAfter(before);
    return;
  }
  // The rows below the branch keep their entries and move by delta; the
  // stretch from the entry before the node to the first entry below the
  // branch is indexed again (at most Step rows, the branch, Step rows).
  PHoloNode afterNode = NodeAtPos(after);
  EraseBetween(before, after);
  ShiftFrom(after, delta);
  FWalkTop += delta;  // the walk has passed the entry below the branch
  const int afterTop = TopAt(after);
  PHoloNode row = NodeAtPos(before);
  int top = TopAt(before);
  std::size_t since = 0;
  bool met = false;
  std::vector<TEntry> fresh;
  for (;;) {
    PHoloNode next = rows::NextVisible(FRoot, row);
    top += row->NodeHeight;
    ++since;
    met = next == afterNode;
    if (met || next == nullptr) break;
    if (since == Step) {
      fresh.push_back({next, top});
      since = 0;
    }
    row = next;
  }
  if (met && top == afterTop) InsertRunAfter(before, fresh);
  // A caller that announced the change wrongly gets a rebuilt index rather
  // than wrong answers.
  if (!met || top != afterTop) Clear();
}

void TPositionIndex::Extend(int StopY, PHoloNode StopNode) {
  while (!FComplete) {
    PHoloNode next;
    int top;
    std::size_t since;
    if (FWalkNode == nullptr) {
      next = rows::FirstVisible(FRoot);
      top = 0;
      since = Step;  // the first row is always an entry
    } else {
      if (FWalkNode == StopNode) return;
      if (StopY >= 0 && FWalkTop + FWalkNode->NodeHeight > StopY) return;
      next = rows::NextVisible(FRoot, FWalkNode);
      top = FWalkTop + FWalkNode->NodeHeight;
      since = FWalkSince + 1;
    }
    if (next == nullptr) {
      FComplete = true;
      return;
    }
    if (since >= Step) {
      Append(next, top);
      since = 0;
    }
    FWalkNode = next;
    FWalkTop = top;
    FWalkSince = since;
  }
}

int TPositionIndex::NodeTop(PHoloNode Node) {
  if (!rows::FullyVisible(FRoot, Node)) return -1;
  // Walk back to the nearest indexed row (at most one step of the index);
  // past the indexed rows, extend the index to the node first.
  for (int pass = 0; pass < 2; ++pass) {
    int above = 0;
    PHoloNode row = Node;
    for (std::size_t steps = 0; pass == 1 || steps <= Step; ++steps) {
      if (row->PositionSlot != 0) return TopAt(PosOf(row)) + above;
      PHoloNode prev = rows::PreviousVisible(FRoot, row);
      if (prev == nullptr) return above;
      above += prev->NodeHeight;
      row = prev;
    }
    Extend(-1, Node);
  }
  return -1;  // not reached
}

PHoloNode TPositionIndex::NodeAt(int Y, int DefaultHeight, std::size_t NodeStride, int* NodeTop) {
  if (Y < 0 || Y >= static_cast<int>(FRoot->TotalHeight)) return nullptr;
  Extend(Y, nullptr);
  if (FCount == 0) return nullptr;
  // The last block whose base is at or above y. While the rows above y all
  // have the default height and the blocks are full, that is
  // y / (rows per block * height): check it against its base and the next
  // one, else search the bases (a small array that stays in cache).
  std::size_t k = static_cast<std::size_t>(Y) / (Step * BlockCapacity * static_cast<std::size_t>(DefaultHeight));
  if (k >= FBase.size() || FBase[k] > Y || (k + 1 < FBase.size() && FBase[k + 1] <= Y))
    k = static_cast<std::size_t>(std::upper_bound(FBase.begin(), FBase.end(), Y) - FBase.begin()) - 1;
  // Then the block's last entry at or above y (one cache line).
  const TBlock& block = BlockAt(k);
  const int rel = Y - FBase[k];
  std::uint32_t j = 0;
  for (std::uint32_t i = 1; i < block.Count; ++i) j += block.Rel[i] <= rel ? 1 : 0;
  PHoloNode row = block.Nodes[j];
  int top = FBase[k] + block.Rel[j];
  // Rows built in order lie one after the other in the pool: ask for the
  // lines the walk is about to cross at once rather than take one miss per
  // row. (A prefetch of an address that holds no node is harmless.)
  const std::size_t rowsToWalk = static_cast<std::size_t>(Y - top) / static_cast<std::size_t>(DefaultHeight);
  if (rowsToWalk > 0) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(row);
    const std::uintptr_t to = from + std::min<std::size_t>(rowsToWalk, Step) * NodeStride + sizeof(THoloNode);
    for (std::uintptr_t p = from + 64; p < to; p += 64) __builtin_prefetch(reinterpret_cast<const void*>(p));
  }
  while (row != nullptr && top + row->NodeHeight <= Y) {
    top += row->NodeHeight;
    row = rows::NextVisible(FRoot, row);
  }
  if (row != nullptr && NodeTop != nullptr) *NodeTop = top;
  return row;
}

std::vector<PHoloNode> TPositionIndex::EntryNodes() const {
  std::vector<PHoloNode> nodes;
  for (std::uint32_t id : FOrder)
    for (std::uint32_t i = 0; i < FBlocks[id].Count; ++i) nodes.push_back(FBlocks[id].Nodes[i]);
  return nodes;
}

std::vector<int> TPositionIndex::EntryTops() const {
  std::vector<int> tops;
  for (std::size_t r = 0; r < FOrder.size(); ++r)
    for (std::uint32_t i = 0; i < FBlocks[FOrder[r]].Count; ++i) tops.push_back(FBase[r] + FBlocks[FOrder[r]].Rel[i]);
  return tops;
}

}  // namespace holo
