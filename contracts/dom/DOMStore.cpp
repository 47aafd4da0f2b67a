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

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kHeapStringMin = 1024;  // longer strings are freed on replace

std::uint32_t HashText(std::string_view s) noexcept {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h | 1u;  // 0 marks an empty slot
}

}  // namespace

TDOMStore* TDOMStore::Create(void* document) {
  auto* store = new TDOMStore();
  store->document_ = document;
  store->intern_.assign(256, nullptr);
  store->internHash_.assign(256, 0);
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

void* TDOMStore::AllocNode(std::size_t size) {
  const std::size_t k = size <= kSmallNode ? 0 : 1;
  const std::size_t cell = k == 0 ? kSmallNode : kLargeNode;
  SizeClass& c = classes_[k];
  if (c.free) {
    void* n = c.free;
    c.free = *static_cast<void**>(n);
    ++liveNodes_;
    return n;
  }
  if (static_cast<std::size_t>(c.end - c.next) < cell) {
    void* mem = std::aligned_alloc(kSlabSize, kSlabSize);
    if (!mem) throw std::bad_alloc();
    auto* slab = static_cast<Slab*>(mem);
    slab->store = this;
    slab->next = slabs_;
    slab->sizeClass = k;
    slabs_ = slab;
    ++slabCount_;
    c.next = static_cast<char*>(mem) + kLargeNode;  // the header takes one cell's room
    c.end = static_cast<char*>(mem) + kSlabSize;
  }
  void* n = c.next;
  c.next += cell;
  ++liveNodes_;
  return n;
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

void* TDOMStore::AllocArena(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t(7);
  if (static_cast<std::size_t>(arenaEnd_ - arenaNext_) < bytes) {
    std::size_t size = bytes > kChunkSize / 4 ? bytes : kChunkSize;
    char* chunk = static_cast<char*>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
    chunks_.push_back(chunk);
    arenaBytes_ += size;
    if (size != kChunkSize) return chunk;  // an odd-sized chunk holds one string only
    arenaNext_ = chunk;
    arenaEnd_ = chunk + size;
  }
  void* p = arenaNext_;
  arenaNext_ += bytes;
  return p;
}

const TDOMString* TDOMStore::MakeString(std::string_view text) {
  if (text.empty()) return nullptr;
  TDOMString* s;
  if (text.size() >= kHeapStringMin) {
    s = static_cast<TDOMString*>(std::malloc(sizeof(TDOMString) + text.size()));
    if (!s) throw std::bad_alloc();
    s->heap = 1;
    heapBytes_ += sizeof(TDOMString) + text.size();
  } else {
    s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
    s->heap = 0;
  }
  s->len = static_cast<std::uint32_t>(text.size());
  std::memcpy(const_cast<char*>(s->data()), text.data(), text.size());
  return s;
}

void TDOMStore::FreeString(const TDOMString* s) noexcept {
  if (s && s->heap) {
    heapBytes_ -= sizeof(TDOMString) + s->len;
    std::free(const_cast<TDOMString*>(s));
  }
}

const TDOMString* TDOMStore::Intern(std::string_view text) {
  if (text.empty()) return nullptr;
  return Intern(text, HashText(text));
}

const TDOMString* TDOMStore::InternZ(const char* text) {
  std::uint32_t h = 2166136261u;
  const char* p = text;
  for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  if (p == text) return nullptr;
  return Intern(std::string_view(text, static_cast<std::size_t>(p - text)), h | 1u);
}

const TDOMString* TDOMStore::Intern(std::string_view text, std::uint32_t h) {
  std::size_t mask = intern_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    if (internHash_[i] == 0) {
      if ((internCount_ + 1) * 2 > intern_.size()) {
        GrowInternTable();
        return Intern(text, h);
      }
      auto* s = static_cast<TDOMString*>(AllocArena(sizeof(TDOMString) + text.size()));
      s->len = static_cast<std::uint32_t>(text.size());
      s->heap = 0;
      std::memcpy(const_cast<char*>(s->data()), text.data(), text.size());
      intern_[i] = s;
      internHash_[i] = h;
      ++internCount_;
      return s;
    }
    if (internHash_[i] == h && intern_[i]->view() == text) return intern_[i];
  }
}

void TDOMStore::GrowInternTable() {
  std::vector<const TDOMString*> old = std::move(intern_);
  std::vector<std::uint32_t> oldHash = std::move(internHash_);
  intern_.assign(old.size() * 2, nullptr);
  internHash_.assign(old.size() * 2, 0);
  const std::size_t mask = intern_.size() - 1;
  for (std::size_t k = 0; k < old.size(); ++k) {
    if (!oldHash[k]) continue;
    std::size_t i = oldHash[k] & mask;
    while (internHash_[i]) i = (i + 1) & mask;
    intern_[i] = old[k];
    internHash_[i] = oldHash[k];
  }
}

std::size_t TDOMStore::BytesInUse() const noexcept {
  return slabCount_ * kSlabSize + arenaBytes_ + heapBytes_ +
         intern_.size() * (sizeof(void*) + sizeof(std::uint32_t));
}

std::size_t TDOMStore::LiveNodes() noexcept {
  auto& reg = TDOMStoreRegistry::Get();
  std::lock_guard guard(reg.lock);
  std::size_t n = 0;
  for (TDOMStore* s = reg.first; s; s = s->nextStore_) n += s->liveNodes_;
  return n;
}

}  // namespace holo
