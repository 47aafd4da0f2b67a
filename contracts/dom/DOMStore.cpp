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
    s->nextStore_ = first;
    if (first) first->prevStore_ = s;
    first = s;
  }
  void Remove(TDOMStore* s) {
    std::lock_guard guard(lock);
    if (s->prevStore_) s->prevStore_->nextStore_ = s->nextStore_;
    else first = s->nextStore_;
    if (s->nextStore_) s->nextStore_->prevStore_ = s->prevStore_;
  }
};


TDOMStore* TDOMStore::Create(void* document) {
  // everything that can fail first: a store that never joined the registry
  // must not be destroyed (its destructor leaves the registry)
  decltype(intern_) intern(256, TInternSlot{nullptr, 0});
  auto* store = new TDOMStore();
  store->document_ = document;
  store->intern_.swap(intern);
  TDOMStoreRegistry::Get().Add(store);
  return store;
}

TDOMStore::~TDOMStore() {
  TDOMStoreRegistry::Get().Remove(this);
  for (Slab* s = slabs_; s;) {
    Slab* next = s->next;
    std::free(s);
    s = next;
  }
  for (char* c : chunks_) std::free(c);
}

TDOMStore* TDOMStore::Of(const void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(kSlabSize) - 1);
  return reinterpret_cast<const Slab*>(addr)->store;
}

void TDOMStore::NewSlab(std::size_t k) {
  void* mem = std::aligned_alloc(kSlabSize, kSlabSize);
  if (!mem) throw std::bad_alloc();
  auto* slab = static_cast<Slab*>(mem);
  slab->store = this;
  slab->next = slabs_;
  slab->sizeClass = k;
  slabs_ = slab;
  ++slabCount_;
  SizeClass& c = classes_[k];
  c.next = static_cast<char*>(mem) + kLargeNode;  // the header takes one cell's room
  c.end = static_cast<char*>(mem) + kSlabSize;
}

void TDOMStore::FreeNode(void* node) noexcept {
  auto addr = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t(kSlabSize) - 1);
  const Slab* slab = reinterpret_cast<const Slab*>(addr);
  TDOMStore* store = slab->store;
  SizeClass& c = store->classes_[slab->sizeClass];
  *static_cast<void**>(node) = c.free;
  c.free = node;
  if (--store->liveNodes_ == 0 && store->abandoned_) delete store;
}

void TDOMStore::Abandon() noexcept {
  abandoned_ = true;
  if (liveNodes_ == 0) delete this;
}

void* TDOMStore::NewArenaChunk(std::size_t bytes) {
  const std::size_t size = bytes > kArenaChunk / 4 ? bytes : kArenaChunk;
  chunks_.reserve(chunks_.size() + 1);  // a failure here takes nothing; the push below cannot fail
  char* chunk = static_cast<char*>(std::malloc(size));
  if (!chunk) throw std::bad_alloc();
  chunks_.push_back(chunk);
  arenaBytes_ += size;
  if (size != kArenaChunk) return chunk;  // an odd-sized chunk holds one string only
  arenaNext_ = chunk + bytes;
  arenaEnd_ = chunk + size;
  return chunk;
}

const TDOMString* TDOMStore::MakeHeapString(std::string_view text) {
  auto* s = static_cast<TDOMString*>(std::malloc(sizeof(TDOMString) + text.size()));
  if (!s) throw std::bad_alloc();
  *s = TDOMString{static_cast<std::uint32_t>(text.size()), 1, 0, 0};
  std::memcpy(s + 1, text.data(), text.size());
  heapBytes_ += sizeof(TDOMString) + text.size();
  return s;
}

void TDOMStore::FreeString(const TDOMString* s) noexcept {
  if (s && s->heap) {
    heapBytes_ -= sizeof(TDOMString) + s->len;
    std::free(const_cast<TDOMString*>(s));
  }
}

const TDOMString* TDOMStore::AddInterned(std::string_view text, std::uint32_t hash, std::size_t slot) {
  if ((internCount_ + 1) * 2 > intern_.size()) {
    GrowInternTable();
    const std::size_t mask = intern_.size() - 1;
    for (slot = hash & mask; intern_[slot].s; slot = (slot + 1) & mask) {
    }
  }
  auto* s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
  std::uint8_t flags = 0;
  if (text.find(':') != std::string_view::npos) flags |= TDOMString::kHasColon;
  if (text.substr(0, 6) == "xmlns:") flags |= TDOMString::kXmlnsPrefix;
  *s = TDOMString{static_cast<std::uint32_t>(text.size()), 0, flags, 0};
  std::memcpy(s + 1, text.data(), text.size());
  intern_[slot] = TInternSlot{s, hash};
  ++internCount_;
  return s;
}

void TDOMStore::GrowInternTable() {
  std::vector<TInternSlot> old = std::move(intern_);
  intern_.assign(old.size() * 2, TInternSlot{nullptr, 0});
  const std::size_t mask = intern_.size() - 1;
  for (const TInternSlot& o : old) {
    if (!o.s) continue;
    std::size_t i = o.hash & mask;
    while (intern_[i].s) i = (i + 1) & mask;
    intern_[i] = o;
  }
}

std::size_t TDOMStore::BytesInUse() const noexcept {
  return slabCount_ * kSlabSize + arenaBytes_ + heapBytes_ +
         intern_.size() * sizeof(TInternSlot);
}

std::size_t TDOMStore::LiveNodes() noexcept {
  auto& reg = TDOMStoreRegistry::Get();
  std::lock_guard guard(reg.lock);
  std::size_t n = 0;
  for (TDOMStore* s = reg.first; s; s = s->nextStore_) n += s->liveNodes_;
  return n;
}

}  // namespace holo
