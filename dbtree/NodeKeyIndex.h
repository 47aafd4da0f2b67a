#pragma once
// Hash indexes that let the load pass find a record's node in constant
// expected time instead of scanning the tree per record. The pass builds
// them from the nodes it finds and keeps them up to date with every node it
// creates, re-keys or moves; between passes the key index serves FindNode.
//
// TNodeIdIndex: key -> every node carrying that key (usually one).
// TChildKeyIndex: (parent node, key) -> the first child of that parent with
// that key in sibling order (children are only ever appended while it lives);
// the newest parent's first children wait aside before they go in.
//
// The slot hash keeps keys that follow each other in runs of neighbouring
// slots (contracts/framework/KeyHash.h).
//
// Clearing is a new epoch, not a sweep of the table: a slot counts only when
// it was written in the current epoch, so the next pass over a large tree
// starts without clearing or allocating its table again. A table much larger
// than a pass needs is given back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <unordered_map>
#include <vector>

#include "contracts/data/LargeBlockAllocator.h"
#include "contracts/framework/KeyHash.h"
#include "contracts/holotrees/HoloNode.h"

namespace holo {

namespace dbtree_detail {

// Open addressing with linear probing over slots that carry an epoch.
template <typename Slot, typename Traits>
class TEpochTable {
 public:
  void Clear() {
    FUsed = 0;
    if (++FEpoch == 0) {  // after 2^32 passes: stamp every slot afresh
      for (Slot& s : FSlots) s.Epoch = 0;
      FEpoch = 1;
    }
  }
  // Room for Count entries, starting empty; gives back a table far too large.
  void Reserve(std::size_t Count) {
    const std::size_t cap = HalfFullCapacity(Count);
    if (FSlots.size() < cap || FSlots.size() > cap * 8) Rehash(cap);
  }
  void Release() {
    decltype(FSlots)().swap(FSlots);
    FUsed = 0;
  }
  // Asks the cache for the slot where a key will be looked for. The address
  // is computed first and always prefetched (an empty table's start does no
  // harm): g++ 12 compiled a test around the prefetch to nothing at all.
  template <typename Key>
  void Prefetch(const Key& k) const {
    __builtin_prefetch(HomeSlot(k));
  }

 protected:
  bool Live(const Slot& s) const { return s.Epoch == FEpoch; }
  // Where the search for a key starts (the table's start when it is empty).
  template <typename Key>
  const Slot* HomeSlot(const Key& k) const {
    return FSlots.empty() ? FSlots.data() : &FSlots[Traits::Hash(k) & (FSlots.size() - 1)];
  }
  // The slot holding the key, or the empty slot where it belongs.
  template <typename Key>
  std::size_t Locate(const Key& k) const {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = Traits::Hash(k) & mask;
    while (Live(FSlots[i]) && !Traits::Equal(FSlots[i], k)) i = (i + 1) & mask;
    return i;
  }
  // Makes room for one more entry.
  void Grow() {
    if (FSlots.empty()) Rehash(16);
    else if (holo::NeedsGrowth(FUsed, FSlots.size())) Rehash(FSlots.size() * 2);
  }
  void Occupy(Slot& s) {
    s.Epoch = FEpoch;
    ++FUsed;
  }
  // Backward-shift deletion keeps linear probing free of tombstones.
  void Erase(std::size_t i) {
    const std::size_t mask = FSlots.size() - 1;
    FSlots[i].Epoch = 0;
    --FUsed;
    std::size_t j = i;
    for (;;) {
      j = (j + 1) & mask;
      if (!Live(FSlots[j])) return;
      const std::size_t home = Traits::HashOf(FSlots[j]) & mask;
      // j may fill the hole at i unless its home lies cyclically in (i, j]
      const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (!between) {
        FSlots[i] = FSlots[j];
        FSlots[j].Epoch = 0;
        i = j;
      }
    }
  }

  // A million-node table is written and read at random: huge pages where the
  // system gives them (fewer first-touch faults and address-cache misses).
  std::vector<Slot, TLargeBlockAllocator<Slot>> FSlots;
  std::size_t FUsed = 0;
  std::uint32_t FEpoch = 1;

 private:
  void Rehash(std::size_t capacity) {
    decltype(FSlots) old = std::move(FSlots);
    FSlots.assign(capacity, Slot{});
    const std::uint32_t epoch = FEpoch;
    FEpoch = 1;
    FUsed = 0;
    for (Slot& s : old)
      if (s.Epoch == epoch) {
        s.Epoch = FEpoch;
        FSlots[Locate(Traits::KeyOf(s))] = s;
        ++FUsed;
      }
  }
};

struct TIdSlot {
  std::int32_t Key = 0;
  std::uint32_t Epoch = 0;
  PHoloNode Node = nullptr;  // nullptr in a live slot: several nodes, kept aside
};
struct TIdTraits {
  static std::size_t Hash(std::int32_t k) { return KeyRunHash(static_cast<std::uint32_t>(k)); }
  static std::size_t HashOf(const TIdSlot& s) { return Hash(s.Key); }
  static bool Equal(const TIdSlot& s, std::int32_t k) { return s.Key == k; }
  static std::int32_t KeyOf(const TIdSlot& s) { return s.Key; }
};

struct TChildKey {
  PHoloNode Parent;
  std::int32_t Key;
};
struct TChildSlot {
  PHoloNode Parent = nullptr;
  std::int32_t Key = 0;
  std::uint32_t Epoch = 0;
  PHoloNode Child = nullptr;
};
struct TChildTraits {
  static std::size_t Hash(const TChildKey& k) {
    return KeyRunHash(static_cast<std::uint32_t>(k.Key), reinterpret_cast<std::uintptr_t>(k.Parent));
  }
  static std::size_t HashOf(const TChildSlot& s) { return Hash(TChildKey{s.Parent, s.Key}); }
  static bool Equal(const TChildSlot& s, const TChildKey& k) { return s.Parent == k.Parent && s.Key == k.Key; }
  static TChildKey KeyOf(const TChildSlot& s) { return {s.Parent, s.Key}; }
};

}  // namespace dbtree_detail

class TNodeIdIndex : public dbtree_detail::TEpochTable<dbtree_detail::TIdSlot, dbtree_detail::TIdTraits> {
 public:
  void Clear() {
    TEpochTable::Clear();
    FGroups.clear();
  }
  void Release() {
    TEpochTable::Release();
    FGroups.clear();
  }

  // Whether some key is carried by more than one node.
  bool HasShared() const { return !FGroups.empty(); }

  // The nodes carrying Key, in no particular order.
  std::span<const PHoloNode> Find(std::int32_t Key) const {
    if (FSlots.empty()) return {};
    const dbtree_detail::TIdSlot& s = FSlots[Locate(Key)];
    if (!Live(s)) return {};
    if (s.Node != nullptr) return {&s.Node, 1};
    const auto& g = FGroups.at(Key);
    return {g.data(), g.size()};
  }

  void Add(std::int32_t Key, PHoloNode Node) {
    Grow();
    dbtree_detail::TIdSlot& s = FSlots[Locate(Key)];
    if (!Live(s)) {
      s.Key = Key;
      s.Node = Node;
      Occupy(s);
    } else if (s.Node == nullptr) {
      FGroups[Key].push_back(Node);
    } else {
      FGroups[Key] = {s.Node, Node};
      s.Node = nullptr;
    }
  }

  // Whether Node was there under Key.
  bool Remove(std::int32_t Key, PHoloNode Node) {
    if (FSlots.empty()) return false;
    const std::size_t i = Locate(Key);
    dbtree_detail::TIdSlot& s = FSlots[i];
    if (!Live(s)) return false;
    if (s.Node == nullptr) {
      auto& g = FGroups[Key];
      bool found = false;
      for (std::size_t k = 0; k < g.size(); ++k)
        if (g[k] == Node) {
          g.erase(g.begin() + static_cast<std::ptrdiff_t>(k));
          found = true;
          break;
        }
      if (g.size() > 1) return found;
      if (g.size() == 1) {
        s.Node = g.front();
        FGroups.erase(Key);
        return found;
      }
      FGroups.erase(Key);
    } else if (s.Node != Node) {
      return false;
    }
    Erase(i);
    return true;
  }

 private:
  std::unordered_map<std::int32_t, std::vector<PHoloNode>> FGroups;
};

class TChildKeyIndex : public dbtree_detail::TEpochTable<dbtree_detail::TChildSlot, dbtree_detail::TChildTraits> {
 public:
  // Children kept aside per parent before they go into the table.
  static constexpr std::uint32_t FrontSize = 16;

  void Clear() {
    TEpochTable::Clear();
    FFront = nullptr;
    FFrontCount = 0;
  }
  void Release() {
    TEpochTable::Release();
    FFront = nullptr;
    FFrontCount = 0;
  }

  PHoloNode Find(PHoloNode Parent, std::int32_t Key) {
    if (Parent == FFront) {
      // every entry under that parent is kept aside
      for (std::uint32_t i = 0; i < FFrontCount; ++i)
        if (FFrontChildren[i].first == Key) return FFrontChildren[i].second;
      return nullptr;
    }
    if (FSlots.empty()) return nullptr;
    const dbtree_detail::TChildSlot& s = FSlots[Locate(dbtree_detail::TChildKey{Parent, Key})];
    return Live(s) ? s.Child : nullptr;
  }

  // Records Child as the first child of Parent with Key unless one is known.
  //
  // The children of a parent that has just got its first child (Child is
  // its only one) are kept aside, in sibling order, while they come one
  // after another: a new parent's children start a run of slots of their
  // own, which is asked for at once and written when the next parent
  // starts, so the walk does not wait for it; the look-ups under that
  // parent meanwhile read the few children kept aside.
  void AddIfAbsent(PHoloNode Parent, std::int32_t Key, PHoloNode Child) {
    if (Parent == FFront) {
      for (std::uint32_t i = 0; i < FFrontCount; ++i)
        if (FFrontChildren[i].first == Key) return;
      if (FFrontCount < FrontSize) {
        FFrontChildren[FFrontCount++] = {Key, Child};
        return;
      }
      FlushFront();
    } else if (Parent->ChildCount == 1 && Parent->FirstChild == Child) {
      // Child is Parent's only child: the table holds nothing under Parent
      Prefetch(dbtree_detail::TChildKey{Parent, Key});
      FlushFront();
      FFront = Parent;
      FFrontChildren[0] = {Key, Child};
      FFrontCount = 1;
      return;
    }
    Enter(Parent, Key, Child);
  }

 private:
  void Enter(PHoloNode Parent, std::int32_t Key, PHoloNode Child) {
    Grow();
    dbtree_detail::TChildSlot& s = FSlots[Locate(dbtree_detail::TChildKey{Parent, Key})];
    if (Live(s)) return;
    s.Parent = Parent;
    s.Key = Key;
    s.Child = Child;
    Occupy(s);
  }
  // The children kept aside go into the table, in sibling order (a table
  // that cannot grow leaves them aside, where they are still found).
  void FlushFront() {
    for (std::uint32_t i = 0; i < FFrontCount; ++i) Enter(FFront, FFrontChildren[i].first, FFrontChildren[i].second);
    FFront = nullptr;
    FFrontCount = 0;
  }

  PHoloNode FFront = nullptr;
  std::uint32_t FFrontCount = 0;
  std::pair<std::int32_t, PHoloNode> FFrontChildren[FrontSize];
};

}  // namespace holo
