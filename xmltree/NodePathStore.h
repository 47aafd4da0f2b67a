#pragma once
// TNodePathStore: the memory behind the node paths of one XML tree.
//
// Every tree node carries its path key, and a loaded document has about as
// many paths as rows: one heap block per path would cost a call into the
// allocator and its bookkeeping per row, scattered over the heap. The store
// carves the blocks from large chunks instead, one after the other as the
// rows are made, and keeps the blocks that come back on lists by size, so
// the same paths made again (a branch reset and filled again) take the same
// room. Blocks larger than the lists cover come from the heap.
//
// A block is the length (32 bits) followed by the characters. Once the tree
// has no nodes left, the store gives its chunks back (ReleaseAll).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace holo {

class TNodePathStore {
 public:
  TNodePathStore() = default;
  TNodePathStore(const TNodePathStore&) = delete;
  TNodePathStore& operator=(const TNodePathStore&) = delete;
  ~TNodePathStore() { ReleaseAll(); }

  // A block holding the length and the characters of Value.
  char* Make(std::string_view Value);
  // Gives a block of Make back (nil is ignored).
  void Free(char* Block) noexcept;
  // Returns every chunk; the blocks carved from them become invalid (call
  // it when no node holds a path any more).
  void ReleaseAll() noexcept;

  // Bytes taken from the heap for chunks and large blocks.
  std::size_t BytesHeld() const noexcept { return FChunkBytes + FLargeBytes; }

 private:
  static constexpr std::size_t Granule = 8;
  static constexpr std::size_t MaxListed = 256;  // larger blocks come from the heap
  static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

  static std::size_t BlockBytes(std::size_t Length) noexcept {
    return (sizeof(std::uint32_t) + Length + Granule - 1) & ~(Granule - 1);
  }
  char* Carve(std::size_t Bytes);

  std::vector<char*> FChunks;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  char* FFree[MaxListed / Granule + 1] = {};  // by block size in granules; the link is in the block
  std::size_t FChunkBytes = 0;
  std::size_t FLargeBytes = 0;
};

}  // namespace holo
