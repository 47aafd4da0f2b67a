#pragma once
// TPositionIndex: where the rows of a tree are, so that the row at a content
// y and the top of a row cost what a few rows cost, whatever the tree's size.
//
// Entries are rows with their tops, in display order: the first row is
// always an entry and consecutive entries are at most Step rows apart, so a
// walk of at most Step rows reaches an entry from any row. A node knows its
// entry through THoloNode::PositionSlot (a handle, 0 when not indexed).
//
// Entries sit in blocks of up to BlockCapacity that fill one cache line. A
// block's tops are stored relative to its base, and the bases lie in one
// array in display order: moving every row below a change by some pixels is
// one addition per block. While the rows have the default height a lookup
// computes its block from the position (and checks it against the bases),
// else it searches the bases; then it scans the one block.
//
// The index is built lazily by a walk over the rows, only as far as a lookup
// needs. A change drops the entries from the changed row on (the rows before
// it keep their places) and the walk resumes from the last entry kept. A
// change inside one node's branch (it collapsed or expanded) is patched in
// place instead: the entries around the branch are rebuilt from the rows of
// the branch and the ones below move by the branch's change in height, so it
// costs what the branch costs, not what the rows below it cost.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contracts/holotrees/HoloNode.h"

namespace holo {

class TPositionIndex {
 public:
  // Most rows between entries. A lookup walks up to Step rows from its entry,
  // and in a tree that no longer fits in the cache every row walked is a
  // line or two from memory: four rows keep the walk to a few lines, for
  // about 4.5 bytes of index per row (built only as far as lookups need).
  static constexpr std::size_t Step = 4;
  static constexpr std::size_t BlockCapacity = 4;  // entries per block: one cache line

  // root: the hidden root whose rows are indexed.
  explicit TPositionIndex(PHoloNode Root = nullptr) : FRoot(Root) {}
  TPositionIndex(const TPositionIndex&) = delete;
  TPositionIndex& operator=(const TPositionIndex&) = delete;

  // Indexes the rows of another root; the old nodes are not touched (they
  // are gone or will not be asked for again).
  void SetRoot(PHoloNode Root);
  // Drops every entry.
  void Clear();
  // The rows from node's place on may have moved: drops the entries from
  // there on. A hidden node counts by its place (where it would show), so a
  // run of nodes that starts with a hidden one is announced by its first
  // node. Call it while node is still linked (before a removal, a hide, a
  // collapse) or after it was linked or shown (an insertion). Nil or the
  // root drops all; a node under a collapsed or hidden ancestor drops none.
  void InvalidateFrom(PHoloNode Node) {
    if (FCount != 0 || FWalkNode != nullptr) DropFrom(Node);  // nothing indexed yet: nothing to drop
  }
  // Node's own row stayed where it was but the rows of its branch changed
  // (it collapsed or expanded): oldTotalHeight is the node's TotalHeight
  // before the change, its TotalHeight now the height after. Call it after
  // the change.
  void BranchChanged(PHoloNode Node, std::uint32_t OldTotalHeight);
  // Walks on until the row covering stopY (>= 0) or stopNode is indexed, or
  // to the last row.
  void Extend(int StopY, PHoloNode StopNode);
  // Top of node's row in content pixels (0 = first row); -1 when node is not
  // a row.
  int NodeTop(PHoloNode Node);
  // The row covering content y (nil outside 0 .. total height - 1), with its
  // top in *nodeTop. nodeStride is the distance of nodes built one after the
  // other (the pool's block size): the rows of the final walk are asked for
  // at once. defaultHeight is the height most rows have.
  PHoloNode NodeAt(int Y, int DefaultHeight, std::size_t NodeStride, int* NodeTop = nullptr);

  // Entries held, and whether the walk has reached the last row.
  std::size_t Count() const { return FCount; }
  bool Complete() const { return FComplete; }
  // The entries in display order (nodes and tops), for checks.
  std::vector<PHoloNode> EntryNodes() const;
  std::vector<int> EntryTops() const;

 private:
  struct alignas(64) TBlock {
    std::uint32_t Rank = 0;   // position in FOrder
    std::uint32_t Count = 0;  // entries used
    int Rel[BlockCapacity];   // top - the block's base; Rel[0] == 0
    PHoloNode Nodes[BlockCapacity];
  };
  // An entry: its block's rank and its place in the block.
  struct TPos {
    std::size_t Rank;
    std::uint32_t Offset;
  };

  void DropFrom(PHoloNode Node);
  TBlock& BlockAt(std::size_t Rank) { return FBlocks[FOrder[Rank]]; }
  int TopAt(TPos P) { return FBase[P.Rank] + BlockAt(P.Rank).Rel[P.Offset]; }
  PHoloNode NodeAtPos(TPos P) { return BlockAt(P.Rank).Nodes[P.Offset]; }
  TPos PosOf(PHoloNode Node) const;
  void SetSlot(std::uint32_t BlockId, std::uint32_t Offset) {
    FBlocks[BlockId].Nodes[Offset]->PositionSlot = BlockId * BlockCapacity + Offset + 1;
  }
  // The entry at or before node's row within one step (with node's top in
  // *top); false when node lies beyond the walk.
  bool EntryBefore(PHoloNode Node, TPos& Pos, int& Top);
  // The first entry whose top is at least y; false when none.
  bool FirstEntryFrom(int Y, TPos& Pos);
  // Keeps the entries before keep (rank, offset) and resumes the walk after
  // the last of them.
  void TruncateAt(TPos Keep);
  void TruncateAfter(TPos Last) { TruncateAt(Next(Last)); }
  TPos Next(TPos P) { return P.Offset + 1 < BlockAt(P.Rank).Count ? TPos{P.Rank, P.Offset + 1} : TPos{P.Rank + 1, 0}; }
  void Append(PHoloNode Node, int Top);
  struct TEntry {
    PHoloNode Node;
    int Top;
  };
  // Inserts the run of entries right after pos (new blocks as needed).
  void InsertRunAfter(TPos Pos, const std::vector<TEntry>& Run);
  // Removes the entries strictly between from and to (to stays).
  void EraseBetween(TPos From, TPos& To);
  // Moves the entries from pos on by delta pixels.
  void ShiftFrom(TPos Pos, int Delta);
  std::uint32_t NewBlock();
  void RemoveBlocks(std::size_t FromRank, std::size_t ToRank);
  void Renumber(std::size_t FromRank);

  PHoloNode FRoot;
  std::vector<TBlock> FBlocks;  // by id; ids in FFreeBlocks are unused
  std::vector<std::uint32_t> FFreeBlocks;
  std::vector<std::uint32_t> FOrder;  // block ids in display order
  std::vector<int> FBase;             // the base (first top) of each block in display order
  std::size_t FCount = 0;
  bool FComplete = false;         // the walk has passed the last row
  PHoloNode FWalkNode = nullptr;  // the last row the walk has reached
  int FWalkTop = 0;
  std::size_t FWalkSince = 0;  // rows from the last entry to the walk node
};

}  // namespace holo
