#pragma once
// TPositionIndex: where the rows of a tree are, so that the row at a content
// y and the top of a row cost what a few rows cost, whatever the tree's size.
//
// Every Step-th row (rows counted in display order from 0) has an entry: the
// row's node and its top. Entries sit in blocks of BlockSize that fill one
// cache line; a coarse array holds each block's first top. A node knows its
// entry through THoloNode::PositionSlot (entry + 1, 0 when not indexed).
//
// The index is built lazily by a walk over the rows, only as far as a lookup
// needs. A change drops the entries from the changed row on (the rows before
// it keep their places) and the walk resumes from the last entry kept. While
// the rows above a position have the default height, a lookup computes its
// entry from the position and checks it against that entry's top and the
// next one's; with mixed heights it searches the coarse tops.
#include <cstddef>
#include <vector>

#include "contracts/holotrees/HoloNode.h"

namespace holo {

class TPositionIndex {
 public:
  static constexpr std::size_t Step = 16;       // rows per entry
  static constexpr std::size_t BlockSize = 4;   // entries per cache line

  // root: the hidden root whose rows are indexed.
  explicit TPositionIndex(PHoloNode root = nullptr) : FRoot(root) {}
  TPositionIndex(const TPositionIndex&) = delete;
  TPositionIndex& operator=(const TPositionIndex&) = delete;

  // Indexes the rows of another root; the old nodes are not touched (they
  // are gone or will not be asked for again).
  void SetRoot(PHoloNode root);
  // Drops every entry.
  void Clear() { Truncate(0); }
  // Node's row (and everything below it) may have moved: drops the entries
  // from Node's row on. Call it while Node is still linked and shown (before
  // a removal, a hide, a collapse) or after it became shown (an insertion).
  // Nil or the root drops all.
  void InvalidateFrom(PHoloNode node);
  // Walks on until the row covering stopY (>= 0) or stopNode is indexed, or
  // to the last row.
  void Extend(int stopY, PHoloNode stopNode);
  // Top of node's row in content pixels (0 = first row); -1 when node is not
  // a row.
  int NodeTop(PHoloNode node);
  // The row covering content y (nil outside 0 .. total height - 1), with its
  // top in *nodeTop. defaultHeight is the height most rows have;
  // nodeStride the distance of nodes built one after the other (the pool's
  // block size), used to ask for the rows of the final walk at once.
  PHoloNode NodeAt(int y, int defaultHeight, std::size_t nodeStride, int* nodeTop = nullptr);

  // Entries held, and whether the walk has reached the last row.
  std::size_t Count() const { return FCount; }
  bool Complete() const { return FComplete; }
  // Entry i's node and top (i < Count()).
  PHoloNode EntryNode(std::size_t i) const { return FBlocks[i / BlockSize].Nodes[i % BlockSize]; }
  int EntryTop(std::size_t i) const { return FBlocks[i / BlockSize].Tops[i % BlockSize]; }

 private:
  struct alignas(64) TBlock {
    int Tops[BlockSize];
    PHoloNode Nodes[BlockSize];
  };
  // Keeps the first keep entries and resumes the walk after the last of them.
  void Truncate(std::size_t keep);

  PHoloNode FRoot;
  std::vector<TBlock> FBlocks;
  std::size_t FCount = 0;
  std::vector<int> FCoarseTops;
  bool FComplete = false;          // the walk has passed the last row
  PHoloNode FWalkNode = nullptr;   // the last row the walk has reached
  int FWalkTop = 0;
  long long FWalkRow = -1;
};

}  // namespace holo
