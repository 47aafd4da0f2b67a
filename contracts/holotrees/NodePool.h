#pragma once
// TNodePool: the allocator behind the tree's nodes. Every node of one tree has
// the same size (header, internal areas, user area), so the pool hands out
// fixed-size blocks carved from slabs: small trees take slabs from the heap
// (doubling up to 4096 blocks), trees beyond HugeAfterNodes blocks take 2 MiB
// mappings aligned for huge pages, so a million nodes cost few TLB entries.
// Freed blocks go to a free list (the link lives in their first bytes) and are
// cleared when handed out again; fresh slabs come zero-filled. When the last
// live block goes, the pool returns every slab: heap slabs to the heap, huge
// slabs to a reserve of the process (up to 256 MiB, marked free to the
// system) that the next large tree takes them from, cleared, before it maps
// new ones, so reloading a large tree does not pay for fresh pages again.
//
// Under the address sanitizer a freed block is poisoned until it is handed
// out again, so a pointer kept to a freed node is reported on its first use
// even while the pool still holds the block.
#include <cstddef>
#include <cstring>
#include <vector>

#include <sanitizer/asan_interface.h>

namespace holo {

class TNodePool {
 public:
  static constexpr std::size_t HugeSlabBytes = std::size_t{2} << 20;
  static constexpr std::size_t HugeAfterNodes = 16384;
  static constexpr std::size_t FirstSlabNodes = 256;
  static constexpr std::size_t MaxHeapSlabNodes = 4096;

  // nodeSize: bytes per block, at least a pointer and a multiple of 8.
  explicit TNodePool(unsigned NodeSize);
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { Release(); }

  // A zero-filled block of NodeSize() bytes; raises std::bad_alloc.
  void* Allocate() {
    void* block;
    if (FFreeList != nullptr) {
      block = FFreeList;
      ASAN_UNPOISON_MEMORY_REGION(block, FNodeSize);
      FFreeList = *static_cast<void**>(block);
      std::memset(block, 0, FNodeSize);
    } else {
      if (static_cast<std::size_t>(FEnd - FCursor) < FNodeSize) NewSlab();
      block = FCursor;
      FCursor += FNodeSize;
    }
    ++FLive;
    return block;
  }
  // Gives a block back; the last one releases all slabs.
  void Free(void* Block) {
    *static_cast<void**>(Block) = FFreeList;
    FFreeList = Block;
    ASAN_POISON_MEMORY_REGION(Block, FNodeSize);
    if (--FLive == 0) Release();
  }
  // Returns every slab to the system (all blocks become invalid).
  void Release();

  unsigned NodeSize() const { return FNodeSize; }
  // Blocks handed out and not freed.
  std::size_t LiveCount() const { return FLive; }
  // Blocks the slabs can hold (used, free and not yet carved).
  std::size_t Capacity() const { return FCapacity; }
  // Bytes held from the system, and the part of them mapped directly.
  std::size_t BytesHeld() const;
  std::size_t MappedBytes() const;

 private:
  struct TSlab {
    void* Base;
    std::size_t Bytes;
    bool Mapped;
  };
  void NewSlab();
  bool NewHugeSlab();

  unsigned FNodeSize;
  std::vector<TSlab> FSlabs;
  void* FFreeList = nullptr;
  char* FCursor = nullptr;
  char* FEnd = nullptr;
  std::size_t FLive = 0;
  std::size_t FNextSlabNodes = FirstSlabNodes;
  std::size_t FCapacity = 0;
};

}  // namespace holo
