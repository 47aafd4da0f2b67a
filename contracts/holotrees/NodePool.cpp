// Slab management of the node pool; the hot paths (Allocate, Free) are
// inline in NodePool.h.
#include "contracts/holotrees/NodePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "contracts/framework/Exceptions.h"

namespace holo {

TNodePool::TNodePool(unsigned NodeSize) : FNodeSize(NodeSize) {
  HoloAssert(NodeSize >= sizeof(void*) && NodeSize % 8 == 0,
             "TNodePool: the block size must hold a link and be a multiple of 8");
}

void TNodePool::Release() {
  for (const TSlab& slab : FSlabs) {
    // the address range may be handed out again: no poison may stay behind
    ASAN_UNPOISON_MEMORY_REGION(slab.Base, slab.Bytes);
    std::free(slab.Base);
  }
  FSlabs.clear();
  FFreeList = nullptr;
  FCursor = FEnd = nullptr;
  FNextSlabNodes = FirstSlabNodes;
  FCapacity = 0;
}

void TNodePool::NewSlab() {
  // Room for the slab's record first: a failure to grow the list after the
  // slab was taken would lose the slab.
  FSlabs.reserve(FSlabs.size() + 1);
  if (FCapacity >= HugeAfterNodes && NewHugeSlab()) return;
  const std::size_t bytes = FNextSlabNodes * FNodeSize;
  void* slab = std::calloc(1, bytes);
  if (slab == nullptr) throw std::bad_alloc();
  FSlabs.push_back({slab, bytes, false});
  FCursor = static_cast<char*>(slab);
  FEnd = FCursor + bytes;
  FCapacity += FNextSlabNodes;
  FNextSlabNodes = std::min<std::size_t>(FNextSlabNodes * 2, MaxHeapSlabNodes);
}

// A 2 MiB slab on a 2 MiB boundary from the heap, marked for huge pages
// (pages the heap has not used yet come as huge pages) and cleared here.
bool TNodePool::NewHugeSlab() {
  void* slab = std::aligned_alloc(HugeSlabBytes, HugeSlabBytes);
  if (slab == nullptr) return false;
#ifdef MADV_HUGEPAGE
  madvise(slab, HugeSlabBytes, MADV_HUGEPAGE);
#endif
  std::memset(slab, 0, HugeSlabBytes);
  FSlabs.push_back({slab, HugeSlabBytes, true});
  FCursor = static_cast<char*>(slab);
  FEnd = FCursor + (HugeSlabBytes / FNodeSize) * FNodeSize;
  FCapacity += HugeSlabBytes / FNodeSize;
  return true;
}

std::size_t TNodePool::BytesHeld() const {
  std::size_t bytes = 0;
  for (const TSlab& slab : FSlabs) bytes += slab.Bytes;
  return bytes;
}

std::size_t TNodePool::HugeBytes() const {
  std::size_t bytes = 0;
  for (const TSlab& slab : FSlabs)
    if (slab.Huge) bytes += slab.Bytes;
  return bytes;
}

}  // namespace holo
