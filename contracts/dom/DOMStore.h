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
#include <unordered_map>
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
  // node cells come in two sizes: leaves and attributes, and elements
  static constexpr std::size_t kSmallNode = 48;
  static constexpr std::size_t kLargeNode = 56;

  static TDOMStore* Create(void* document);
  // The store a node's memory came from.
  static TDOMStore* Of(const void* node) noexcept;

  void* AllocNode(std::size_t size);
  static void FreeNode(void* node) noexcept;

  // The document whose loads and creations allocate here.
  void* Document() const noexcept { return document_; }
  // Nodes moved into another document remember it here.
  void* ForeignOwner(const void* node) const { return foreign_.at(node); }
  void SetForeignOwner(const void* node, void* document) { foreign_[node] = document; }
  void ClearForeignOwner(const void* node) noexcept { foreign_.erase(node); }

  // A string in this store; the empty text is null.
  const TDOMString* MakeString(std::string_view text);
  // One shared copy per distinct text (names, short white space).
  const TDOMString* Intern(std::string_view text);
  // The same for a NUL-terminated text, measured and hashed in one pass.
  const TDOMString* InternZ(const char* text);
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
  const TDOMString* Intern(std::string_view text, std::uint32_t hash);

  struct Slab;
  struct SizeClass {
    char* next = nullptr;
    char* end = nullptr;
    void* free = nullptr;
  };
  Slab* slabs_ = nullptr;
  SizeClass classes_[2];
  void* document_ = nullptr;
  std::unordered_map<const void*, void*> foreign_;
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
