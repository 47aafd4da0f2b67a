#pragma once
// Storage behind the DOM: nodes come from 64 KB slabs with a free list,
// strings from a bump arena (long ones from the heap so that replacing them
// gives the memory back), names and short white space are interned once.
//
// A store belongs to one load of a document. It lives while its document
// uses it or any node allocated in it is alive, so a node moved into another
// document keeps its memory and its strings valid.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace holo {

struct TDOMString {
  std::uint32_t len;
  std::uint32_t heap;  // 1 when allocated on its own and freed with its node
  const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const noexcept { return {data(), len}; }
};

inline std::string_view View(const TDOMString* s) noexcept {
  return s ? s->view() : std::string_view();
}

class TDOMStore {
 public:
  static constexpr std::size_t kSlabSize = 64 * 1024;
  static constexpr std::size_t kNodeSize = 64;

  static TDOMStore* Create();
  // The store a node's memory came from.
  static TDOMStore* Of(const void* node) noexcept;

  void* AllocNode();
  static void FreeNode(void* node) noexcept;

  // A string in this store; the empty text is null.
  const TDOMString* MakeString(std::string_view text);
  // One shared copy per distinct text (names, short white space).
  const TDOMString* Intern(std::string_view text);
  // Gives back a string made by MakeString in this store (arena strings stay).
  void FreeString(const TDOMString* s) noexcept;

  // The document stops using the store; it goes when its last node goes.
  void Abandon() noexcept;

  std::size_t BytesInUse() const noexcept;
  static std::size_t LiveNodes() noexcept;

  TDOMStore(const TDOMStore&) = delete;
  TDOMStore& operator=(const TDOMStore&) = delete;

 private:
  TDOMStore() = default;
  ~TDOMStore();
  void* AllocArena(std::size_t bytes);
  void GrowInternTable();

  struct Slab;
  Slab* slabs_ = nullptr;
  char* slabNext_ = nullptr;
  char* slabEnd_ = nullptr;
  void* freeNodes_ = nullptr;
  std::vector<char*> chunks_;
  char* arenaNext_ = nullptr;
  char* arenaEnd_ = nullptr;
  std::vector<const TDOMString*> intern_;  // open addressing, power-of-two size
  std::vector<std::uint32_t> internHash_;
  std::size_t internCount_ = 0;
  std::size_t liveNodes_ = 0;
  std::size_t slabCount_ = 0;
  std::size_t arenaBytes_ = 0;
  std::size_t heapBytes_ = 0;
  bool abandoned_ = false;
  TDOMStore* prevStore_ = nullptr;  // registry of all stores, for LiveNodes
  TDOMStore* nextStore_ = nullptr;
  friend struct TDOMStoreRegistry;
};

}  // namespace holo
