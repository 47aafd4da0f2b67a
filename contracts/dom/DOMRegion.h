#pragma once
// TDOMRegion: the one address range every DOM node lives in.
//
// Nodes link to each other (parent, siblings, first child, first attribute)
// by 32-bit links instead of pointers, which takes a third off every node.
// A link is the node's distance from the start of this range in 8-byte
// steps, so one range reserved once per process (32 GB of address space,
// nothing of it backed until written) serves all documents, and a link stays
// valid when a node moves from one document's store into another's.
//
// The range hands out 64 KB slabs. Slabs given back are handed out again
// before the untouched rest of the range: the first few megabytes of them as
// they are (the next small document uses them without faulting fresh pages,
// as the heap keeps what it could trim), the others after their memory went
// back to the system. Documents themselves live here too (their children
// link up to them), in cells of one shared pool.
#include <cstddef>
#include <cstdint>

namespace holo {

struct TRegionState;

class TDOMRegion {
 public:
  static constexpr std::size_t SlabSize = 64 * 1024;
  static constexpr std::size_t Step = 8;  // a link counts in these

  // A slab aligned to 64 KB; throws std::bad_alloc when the range is used up
  // or could not be reserved.
  static char* TakeSlab();
  // Gives Count slabs back (the array's order is changed).
  static void GiveSlabs(char** Slabs, std::size_t Count) noexcept;
  // A cell for a document (at most CellSize bytes).
  static constexpr std::size_t CellSize = 128;
  static void* TakeCell();
  static void GiveCell(void* Cell) noexcept;
  // Bytes of the range handed out as slabs now (slabs, not what is written in them).
  static std::size_t BytesInUse() noexcept;
  // Slabs ever cut from the untouched rest of the range.
  static std::size_t SlabsCut() noexcept;

  static std::uint32_t LinkOf(const void* Node) noexcept {
    return Node ? static_cast<std::uint32_t>((static_cast<const char*>(Node) - FBase) / Step) : 0;
  }
  static void* At(std::uint32_t Link) noexcept { return Link ? FBase + std::size_t(Link) * Step : nullptr; }

 private:
  static void Reserve(TRegionState& State);
  static char* TakeSlabLocked(TRegionState& State);
  static void Prepare(TRegionState& State);
  static inline char* FBase = nullptr;  // set once, before the first slab is handed out
};

}  // namespace holo
