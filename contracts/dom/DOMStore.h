#pragma once
// Storage behind the DOM: nodes come from 64 KB slabs with a free list,
// strings from a bump arena of 64 KB chunks (long ones from the heap so that
// replacing them gives the memory back), names and short white space are
// interned once.
//
// Slabs (node slabs and arena chunks alike) come from the DOM's address range
// (TDOMRegion), where nodes link to each other and to their strings in 32
// bits. Every string has its header in the arena; the bytes of a long one
// live on the heap, behind a pointer in the header.
//
// A store belongs to one load of a document. It lives while its document
// uses it or any node allocated in it is alive, so a node moved into another
// document keeps its memory and its strings valid.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contracts/dom/DOMRegion.h"

namespace holo {

struct TDOMString {
  // what an interned name says about itself, worked out once when it is first interned
  static constexpr std::uint8_t HasColonFlag = 1;     // a prefixed name
  static constexpr std::uint8_t XmlnsPrefixFlag = 2;  // "xmlns:..." declares a prefix

  std::uint32_t len;
  std::uint8_t heap;  // 1 when its bytes were allocated on their own and are freed with its node
  std::uint8_t nameFlags;
  std::uint8_t outside;  // 1 when the bytes are elsewhere and a pointer to them follows
  std::uint8_t spare;
  const char* data() const noexcept {
    if (outside) {
      const char* p;
      std::memcpy(&p, this + 1, sizeof p);
      return p;
    }
    return reinterpret_cast<const char*>(this + 1);
  }
  std::string_view view() const noexcept { return {data(), len}; }
};

inline std::string_view View(const TDOMString* s) noexcept { return s ? s->view() : std::string_view(); }

class TDOMStore {
 public:
  static constexpr std::size_t SlabSize = TDOMRegion::SlabSize;
  // node cells come in two sizes: texts, CDATA sections and comments, which
  // have no name, and the named kinds
  static constexpr std::size_t SmallNode = 24;
  static constexpr std::size_t LargeNode = 32;
  static constexpr std::size_t SlabHeader = 64;  // where a slab's first cell starts

  static TDOMStore* Create(void* document);
  // The store a node's memory came from.
  static TDOMStore* Of(const void* node) noexcept;

  void* AllocNode(std::size_t size) {
    const std::size_t k = size <= SmallNode ? 0 : 1;
    SizeClass& c = FClasses[k];
    if (void* n = c.free) {
      c.free = *static_cast<void**>(n);
      ++FLiveNodes;
      return n;
    }
    const std::size_t cell = k == 0 ? SmallNode : LargeNode;
    if (static_cast<std::size_t>(c.end - c.next) < cell) NewSlab(k);
    void* n = c.next;
    c.next += cell;
    ++FLiveNodes;
    return n;
  }
  static void FreeNode(void* node) noexcept;

  // The document whose loads and creations allocate here.
  void* Document() const noexcept { return FDocument; }
  // Nodes moved into another document remember it here.
  void* ForeignOwner(const void* node) const { return FForeign.at(node); }
  void SetForeignOwner(const void* node, void* document) { FForeign[node] = document; }
  void ClearForeignOwner(const void* node) noexcept { FForeign.erase(node); }

  // A string in this store; the empty text is null.
  const TDOMString* MakeString(std::string_view text) {
    if (text.empty()) return nullptr;
    if (text.size() >= HeapStringMin) return MakeOutsideString(text, 1);
    auto* s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
    *s = TDOMString{static_cast<std::uint32_t>(text.size()), 0, 0, 0, 0};
    std::memcpy(s + 1, text.data(), text.size());
    return s;
  }
  // One shared copy per distinct text (names, short white space).
  const TDOMString* Intern(std::string_view text) {
    return text.empty() ? nullptr : Intern(text, Hash(text.data(), text.size()));
  }
  // The same with the hash already taken (Hash of the same bytes).
  const TDOMString* Intern(std::string_view text, std::uint32_t hash) {
    const std::size_t mask = FIntern.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const TInternSlot& slot = FIntern[i];
      if (!slot.s) return AddInterned(text, hash, i);
      if (slot.hash == hash && slot.s->len == text.size() && SameBytes(slot.s->data(), text.data(), text.size()))
        return slot.s;
    }
  }
  // The same for a NUL-terminated text.
  const TDOMString* InternZ(const char* text) { return Intern(std::string_view(text)); }
  // The interning hash: a few multiplies per word.
  static std::uint32_t Hash(const char* p, std::size_t n) noexcept {
    constexpr std::uint64_t Mul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = n * Mul;
    std::uint64_t w;
    for (; n > 8; n -= 8, p += 8) {
      std::memcpy(&w, p, 8);
      h = (h ^ w) * Mul;
      h ^= h >> 29;
    }
    // the last 1..8 bytes as two overlapping loads
    if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = (std::uint64_t(a) << 32) | b;
    } else if (n > 0) {
      w = (std::uint64_t(static_cast<unsigned char>(p[0])) << 16) |
          (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8) | static_cast<unsigned char>(p[n - 1]);
    } else {
      w = 0;
    }
    h = (h ^ w) * Mul;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
  }
  // Equality of two byte runs of length n, word by word (names are short).
  static bool SameBytes(const char* a, const char* b, std::size_t n) noexcept {
    std::uint64_t x, y;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
      }
      std::memcpy(&x, a + n - 8, 8);
      std::memcpy(&y, b + n - 8, 8);
      return x == y;
    }
    if (n >= 4) {
      std::uint32_t p, q, r, t;
      std::memcpy(&p, a, 4);
      std::memcpy(&q, b, 4);
      std::memcpy(&r, a + n - 4, 4);
      std::memcpy(&t, b + n - 4, 4);
      return p == q && r == t;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // Gives back a string made by MakeString in this store (arena strings stay).
  void FreeString(const TDOMString* s) noexcept;

  // The document stops using the store; it goes when its last node goes.
  void Abandon() noexcept;

  std::size_t BytesInUse() const noexcept;
  static std::size_t LiveNodes() noexcept;

  TDOMStore(const TDOMStore&) = delete;
  TDOMStore& operator=(const TDOMStore&) = delete;

 private:
  static constexpr std::size_t ArenaChunk = SlabSize;  // an arena chunk is a slab of its own
  static constexpr std::size_t HeapStringMin = 1024;   // longer strings are freed on replace

  TDOMStore() = default;
  ~TDOMStore();
  void NewSlab(std::size_t sizeClass);
  // A 64 KB slab of this store with its header written.
  char* TakeSlab(std::size_t sizeClass);
  // 8-byte steps: a link to a string counts in them
  void* AllocArena(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t(7);
    if (static_cast<std::size_t>(FArenaEnd - FArenaNext) < bytes) return NewArenaChunk(bytes);
    void* p = FArenaNext;
    FArenaNext += bytes;
    return p;
  }
  void* NewArenaChunk(std::size_t bytes);
  // A header in the arena for bytes on the heap: freed with their node (Heap
  // 1) or with the store (0, kept in FChunks).
  const TDOMString* MakeOutsideString(std::string_view text, std::uint8_t Heap);
  const TDOMString* AddInterned(std::string_view text, std::uint32_t hash, std::size_t slot);
  void GrowInternTable();

  struct Slab;
  struct SizeClass {
    char* next = nullptr;
    char* end = nullptr;
    void* free = nullptr;
  };
  std::vector<char*> FSlabs;  // given back with the store
  SizeClass FClasses[2];
  void* FDocument = nullptr;
  std::unordered_map<const void*, void*> FForeign;
  std::vector<char*> FChunks;
  char* FArenaNext = nullptr;
  char* FArenaEnd = nullptr;
  struct TInternSlot {
    const TDOMString* s;
    std::uint32_t hash;
  };
  std::vector<TInternSlot> FIntern;  // open addressing, power-of-two size; empty slots hold null
  std::size_t FInternCount = 0;
  std::size_t FLiveNodes = 0;
  std::size_t FArenaBytes = 0;  // bytes of long interned texts
  std::size_t FHeapBytes = 0;
  bool FAbandoned = false;
  TDOMStore* FPrevStore = nullptr;  // registry of all stores, for LiveNodes
  TDOMStore* FNextStore = nullptr;
  friend struct TDOMStoreRegistry;
};

}  // namespace holo
