// Slab management of the node pool; the hot paths (Allocate, Free) are
// inline in NodePool.h.
#include "contracts/holotrees/NodePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "contracts/framework/Exceptions.h"

namespace holo {

namespace {

// Huge slabs given back by emptied pools, for the next large tree of the
// process. A fresh mapping has the system fault in and clear every page on
// first touch, which after a large free elsewhere costs about as much as
// building the nodes; a kept slab is cleared by one pass over warm memory.
// Kept slabs are marked free to the system (MADV_FREE): under memory
// pressure it takes their pages back, and a page it took reads as zero.
// Never destroyed, so a pool released during the program's exit finds it.
struct TSlabReserve {
  static constexpr std::size_t MaxSlabs = 128;  // 256 MiB
  std::mutex Lock;
  std::vector<void*> Slabs;

  static TSlabReserve& Get() {
    static TSlabReserve* reserve = new TSlabReserve;
    return *reserve;
  }
  TSlabReserve() { Slabs.reserve(MaxSlabs); }
  // Keeps a mapped slab; false when the reserve is full (or cannot be had).
  static bool Keep(void* Slab) noexcept {
    try {
      TSlabReserve& r = Get();
      std::lock_guard guard(r.Lock);
      if (r.Slabs.size() >= MaxSlabs) return false;
#ifdef MADV_FREE
      madvise(Slab, TNodePool::HugeSlabBytes, MADV_FREE);
#endif
      r.Slabs.push_back(Slab);  // within the capacity reserved at construction
      return true;
    } catch (...) {
      return false;
    }
  }
  void* Take() {
    std::lock_guard guard(Lock);
    if (Slabs.empty()) return nullptr;
    void* slab = Slabs.back();
    Slabs.pop_back();
    return slab;
  }
};

}  // namespace

TNodePool::TNodePool(unsigned NodeSize) : FNodeSize(NodeSize) {
  HoloAssert(NodeSize >= sizeof(void*) && NodeSize % 8 == 0,
             "TNodePool: the block size must hold a link and be a multiple of 8");
}

void TNodePool::Release() {
  for (const TSlab& slab : FSlabs) {
    // the address range may be handed out again: no poison may stay behind
    ASAN_UNPOISON_MEMORY_REGION(slab.Base, slab.Bytes);
    if (!slab.Mapped) std::free(slab.Base);
    else if (!TSlabReserve::Keep(slab.Base)) munmap(slab.Base, slab.Bytes);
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

// A 2 MiB-aligned anonymous mapping (zero-filled by the system): map twice
// the size, keep the aligned middle, unmap the ends.
bool TNodePool::NewHugeSlab() {
  if (void* kept = TSlabReserve::Get().Take()) {
    std::memset(kept, 0, HugeSlabBytes);
    FSlabs.push_back({kept, HugeSlabBytes, true});
    FCursor = static_cast<char*>(kept);
    FEnd = FCursor + (HugeSlabBytes / FNodeSize) * FNodeSize;
    FCapacity += HugeSlabBytes / FNodeSize;
    return true;
  }
  const std::size_t span = 2 * HugeSlabBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return false;
  const auto addr = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (addr + HugeSlabBytes - 1) & ~(HugeSlabBytes - 1);
  if (aligned > addr) munmap(raw, aligned - addr);
  const std::uintptr_t tail = aligned + HugeSlabBytes;
  if (addr + span > tail) munmap(reinterpret_cast<void*>(tail), addr + span - tail);
  void* slab = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(slab, HugeSlabBytes, MADV_HUGEPAGE);
#endif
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

std::size_t TNodePool::MappedBytes() const {
  std::size_t bytes = 0;
  for (const TSlab& slab : FSlabs)
    if (slab.Mapped) bytes += slab.Bytes;
  return bytes;
}

}  // namespace holo
