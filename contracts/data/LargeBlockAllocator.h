#pragma once
// TLargeBlockAllocator: an allocator for vectors read at random places, such
// as the look-up indexes of a million-row column.
//
// A block of 4 MiB or more is aligned to 2 MiB and offered to the kernel for
// huge pages: a look-up at a random key then misses the address cache far
// less often (a 16 MiB index is 8 pages instead of 4096). Where the system
// gives no huge pages the block is an ordinary one. Smaller blocks come from
// the ordinary heap.
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace holo {

template <typename T>
class TLargeBlockAllocator {
 public:
  using value_type = T;
  static constexpr std::size_t HugePage = std::size_t{2} << 20;
  static constexpr std::size_t LargeBlock = std::size_t{4} << 20;

  TLargeBlockAllocator() = default;
  template <typename U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) {}

  T* allocate(std::size_t Count) {
    const std::size_t bytes = Count * sizeof(T);
    if (bytes < LargeBlock) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* p = ::operator new(rounded, std::align_val_t(HugePage));
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: refused, the block stays as it is
    return static_cast<T*>(p);
  }
  void deallocate(T* P, std::size_t Count) {
    if (Count * sizeof(T) < LargeBlock) ::operator delete(P);
    else ::operator delete(P, std::align_val_t(HugePage));
  }
  template <typename U>
  bool operator==(const TLargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace holo
