#include "contracts/dom/DOMStore.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace holo {

struct TDOMStore::Slab {
  TDOMStore* store;
  Slab* next;
  std::size_t sizeClass;
};

struct TDOMStoreRegistry {
  std::mutex lock;
  TDOMStore* first = nullptr;

  static TDOMStoreRegistry& Get() {
    static TDOMStoreRegistry registry;
    return registry;
  }
  void Add(TDOMStore* s) {
    std::lock_guard guard(lock);
    s->FNextStore = first;
    if (first) first->FPrevStore = s;
    first = s;
  }
  void Remove(TDOMStore* s) {
    std::lock_guard guard(lock);
    if (s->FPrevStore) s->FPrevStore->FNextStore = s->FNextStore;
    else first = s->FNextStore;
    if (s->FNextStore) s->FNextStore->FPrevStore = s->FPrevStore;
  }
};


TDOMStore* TDOMStore::Create(void* document) {
  // everything that can fail first: a store that never joined the registry
  // must not be destroyed (its destructor leaves the registry)
  decltype(FIntern) intern(256, TInternSlot{nullptr, 0});
  auto* store = new TDOMStore();
  store->FDocument = document;
  store->FIntern.swap(intern);
  TDOMStoreRegistry::Get().Add(store);
  return store;
}

TDOMStore::~TDOMStore() {
  TDOMStoreRegistry::Get().Remove(this);
  for (Slab* s = FSlabs; s;) {
    Slab* next = s->next;
    std::free(s);
    s = next;
  }
  for (char* c : FChunks) std::free(c);
}

TDOMStore* TDOMStore::Of(const void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(SlabSize) - 1);
  return reinterpret_cast<const Slab*>(addr)->store;
}

void TDOMStore::NewSlab(std::size_t k) {
  void* mem = std::aligned_alloc(SlabSize, SlabSize);
  if (!mem) throw std::bad_alloc();
  auto* slab = static_cast<Slab*>(mem);
  slab->store = this;
  slab->next = FSlabs;
  slab->sizeClass = k;
  FSlabs = slab;
  ++FSlabCount;
  SizeClass& c = FClasses[k];
  c.next = static_cast<char*>(mem) + LargeNode;  // the header takes one cell's room
  c.end = static_cast<char*>(mem) + SlabSize;
}

void TDOMStore::FreeNode(void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(SlabSize) - 1);
  const Slab* slab = reinterpret_cast<const Slab*>(addr);
  TDOMStore* store = slab->store;
  SizeClass& c = store->FClasses[slab->sizeClass];
  *static_cast<void**>(node) = c.free;
  c.free = node;
  if (--store->FLiveNodes == 0 && store->FAbandoned) delete store;
}

void TDOMStore::Abandon() noexcept {
  FAbandoned = true;
  if (FLiveNodes == 0) delete this;
}

void* TDOMStore::NewArenaChunk(std::size_t bytes) {
  const std::size_t size = bytes > ArenaChunk / 4 ? bytes : ArenaChunk;
  FChunks.reserve(FChunks.size() + 1);  // a failure here takes nothing; the push below cannot fail
  char* chunk = static_cast<char*>(std::malloc(size));
  if (!chunk) throw std::bad_alloc();
  FChunks.push_back(chunk);
  FArenaBytes += size;
  if (size != ArenaChunk) return chunk;  // an odd-sized chunk holds one string only
  FArenaNext = chunk + bytes;
  FArenaEnd = chunk + size;
  return chunk;
}

const TDOMString* TDOMStore::MakeHeapString(std::string_view text) {
  auto* s = static_cast<TDOMString*>(std::malloc(sizeof(TDOMString) + text.size()));
  if (!s) throw std::bad_alloc();
  *s = TDOMString{static_cast<std::uint32_t>(text.size()), 1, 0, 0};
  std::memcpy(s + 1, text.data(), text.size());
  FHeapBytes += sizeof(TDOMString) + text.size();
  return s;
}

void TDOMStore::FreeString(const TDOMString* s) noexcept {
  if (s && s->heap) {
    FHeapBytes -= sizeof(TDOMString) + s->len;
    std::free(const_cast<TDOMString*>(s));
  }
}

const TDOMString* TDOMStore::AddInterned(std::string_view text, std::uint32_t hash, std::size_t slot) {
  if ((FInternCount + 1) * 2 > FIntern.size()) {
    GrowInternTable();
    const std::size_t mask = FIntern.size() - 1;
    for (slot = hash & mask; FIntern[slot].s; slot = (slot + 1) & mask) {
    }
  }
  auto* s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
  std::uint8_t flags = 0;
  if (text.find(':') != std::string_view::npos) flags |= TDOMString::HasColonFlag;
  if (text.substr(0, 6) == "xmlns:") flags |= TDOMString::XmlnsPrefixFlag;
  *s = TDOMString{static_cast<std::uint32_t>(text.size()), 0, flags, 0};
  std::memcpy(s + 1, text.data(), text.size());
  FIntern[slot] = TInternSlot{s, hash};
  ++FInternCount;
  return s;
}

void TDOMStore::GrowInternTable() {
  std::vector<TInternSlot> old = std::move(FIntern);
  FIntern.assign(old.size() * 2, TInternSlot{nullptr, 0});
  const std::size_t mask = FIntern.size() - 1;
  for (const TInternSlot& o : old) {
    if (!o.s) continue;
    std::size_t i = o.hash & mask;
    while (FIntern[i].s) i = (i + 1) & mask;
    FIntern[i] = o;
  }
}

std::size_t TDOMStore::BytesInUse() const noexcept {
  return FSlabCount * SlabSize + FArenaBytes + FHeapBytes +
         FIntern.size() * sizeof(TInternSlot);
}

std::size_t TDOMStore::LiveNodes() noexcept {
  auto& reg = TDOMStoreRegistry::Get();
  std::lock_guard guard(reg.lock);
  std::size_t n = 0;
  for (TDOMStore* s = reg.first; s; s = s->FNextStore) n += s->FLiveNodes;
  return n;
}

}  // namespace holo
