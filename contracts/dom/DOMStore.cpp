/*
 * Supplies memory when the inline allocators of the store run dry: a new slab for nodes, a new
 * chunk for strings, a larger intern table. Each slab starts with a header naming its store, so
 * rounding a node's address down to 64 KB leads to the store and the right free list. A store ends
 * itself, in Abandon when no node is live, otherwise in the FreeNode that takes the last one.
 */
#include "contracts/dom/DOMStore.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "contracts/dom/DOMRegion.h"

namespace holo {

namespace {

// Room for one more, growing by doubling: a failure here takes nothing, and
// the push that follows cannot fail.
template <typename T>
void RoomForOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(v.size() < 16 ? 16 : 2 * v.size());
}

}  // namespace

struct TDOMStore::Slab {
  TDOMStore* store;
  std::size_t sizeClass;  // 2 for an arena chunk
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

// Strings made with heap 1 are not in FChunks, so FreeString must have released them before this
// runs.
TDOMStore::~TDOMStore() {
  TDOMStoreRegistry::Get().Remove(this);
  TDOMRegion::GiveSlabs(FSlabs.data(), FSlabs.size());
  for (char* c : FChunks) std::free(c);
}

// Only for addresses inside a store's slab: 0x12345678 rounds down to 0x12340000, where the header
// lies. A document's cell comes from a shared pool without this header.
TDOMStore* TDOMStore::Of(const void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(SlabSize) - 1);
  return reinterpret_cast<const Slab*>(addr)->store;
}

char* TDOMStore::TakeSlab(std::size_t sizeClass) {
  RoomForOne(FSlabs);
  char* slab = TDOMRegion::TakeSlab();
  FSlabs.push_back(slab);
  *reinterpret_cast<Slab*>(slab) = Slab{this, sizeClass};
  return slab;
}

// Both sizes fill a slab exactly: 65536 - 64 = 65472 bytes make 2728 cells of 24 or 2046 of 32.
void TDOMStore::NewSlab(std::size_t k) {
  char* slab = TakeSlab(k);
  SizeClass& c = FClasses[k];
  c.next = slab + SlabHeader;
  c.end = slab + SlabSize;
}

void TDOMStore::FreeNode(void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(SlabSize) - 1);
  const Slab* slab = reinterpret_cast<const Slab*>(addr);
  TDOMStore* store = slab->store;
  // The freed cell's first 8 bytes become the link to the next free one, so the node's contents
  // are lost here.
  SizeClass& c = store->FClasses[slab->sizeClass];
  *static_cast<void**>(node) = c.free;
  c.free = node;
  // Neither the store nor the node may be touched after this.
  if (--store->FLiveNodes == 0 && store->FAbandoned) delete store;
}

void TDOMStore::Abandon() noexcept {
  FAbandoned = true;
  if (FLiveNodes == 0) delete this;
}

// The rest of the previous chunk is given up; it is smaller than the request that did not fit.
void* TDOMStore::NewArenaChunk(std::size_t bytes) {
  // only headers and texts shorter than HeapStringMin come here
  constexpr std::size_t Header = sizeof(Slab);
  static_assert(Header <= SlabHeader && Header % 8 == 0);
  static_assert(HeapStringMin + sizeof(TDOMString) + 8 <= (ArenaChunk - Header) / 4);
  char* chunk = TakeSlab(2);
  FArenaNext = chunk + Header + bytes;
  FArenaEnd = chunk + ArenaChunk;
  return chunk + Header;
}

const TDOMString* TDOMStore::MakeOutsideString(std::string_view text, std::uint8_t Heap) {
  void* header = AllocArena(sizeof(TDOMString) + sizeof(char*));  // stays in the arena when freed
  // Steps that can throw come before malloc, so that no block is lost.
  if (!Heap) RoomForOne(FChunks);
  char* bytes = static_cast<char*>(std::malloc(text.size()));
  if (!bytes) throw std::bad_alloc();
  std::memcpy(bytes, text.data(), text.size());
  auto* s = static_cast<TDOMString*>(header);
  *s = TDOMString{static_cast<std::uint32_t>(text.size()), Heap, 0, 1, 0};
  std::memcpy(s + 1, &bytes, sizeof bytes);
  if (Heap) FHeapBytes += text.size();
  else {
    FChunks.push_back(bytes);
    FArenaBytes += text.size();
  }
  return s;
}

// The header still says heap 1 afterwards, so the caller must drop its reference: a second call
// would free the bytes twice.
void TDOMStore::FreeString(const TDOMString* s) noexcept {
  if (s && s->heap) {
    FHeapBytes -= s->len;
    std::free(const_cast<char*>(s->data()));
  }
}

const TDOMString* TDOMStore::AddInterned(std::string_view text, std::uint32_t hash, std::size_t slot) {
  // At most half the slots fill, so every probe meets an empty one: 256 slots take 128 texts, the
  // 129th doubles the table. The slot passed in is then void and is searched anew.
  if ((FInternCount + 1) * 2 > FIntern.size()) {
    GrowInternTable();
    const std::size_t mask = FIntern.size() - 1;
    for (slot = hash & mask; FIntern[slot].s; slot = (slot + 1) & mask) {}
  }
  std::uint8_t flags = 0;
  if (text.find(':') != std::string_view::npos) flags |= TDOMString::HasColonFlag;
  if (text.substr(0, 6) == "xmlns:") flags |= TDOMString::XmlnsPrefixFlag;
  TDOMString* s;
  if (text.size() >= HeapStringMin) {
    s = const_cast<TDOMString*>(MakeOutsideString(text, 0));
  } else {
    s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
    *s = TDOMString{static_cast<std::uint32_t>(text.size()), 0, 0, 0, 0};
    std::memcpy(s + 1, text.data(), text.size());
  }
  s->nameFlags = flags;
  // Filled last: if an allocation above throws, the slot stays empty.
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
    // The kept hash is enough, as the entries are distinct: hash 300 moves from home slot 44 of
    // 256 to 300 of 512.
    std::size_t i = o.hash & mask;
    while (FIntern[i].s) i = (i + 1) & mask;
    FIntern[i] = o;
  }
}

std::size_t TDOMStore::BytesInUse() const noexcept {
  return FSlabs.size() * SlabSize + FArenaBytes + FHeapBytes + FIntern.size() * sizeof(TInternSlot);
}

// Includes abandoned stores, which stay listed until destroyed.
std::size_t TDOMStore::LiveNodes() noexcept {
  auto& reg = TDOMStoreRegistry::Get();
  std::lock_guard guard(reg.lock);
  std::size_t n = 0;
  for (TDOMStore* s = reg.first; s; s = s->FNextStore) n += s->FLiveNodes;
  return n;
}

}  // namespace holo
