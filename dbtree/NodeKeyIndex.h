#pragma once
// Hash indexes that let the load pass find a record's node in constant
// expected time instead of scanning the tree per record. They live for one
// load pass only: the pass builds them from the nodes it finds and keeps
// them up to date with every node it creates, re-keys or moves.
//
// TNodeIdIndex: key -> every node carrying that key (usually one).
// TChildKeyIndex: (parent node, key) -> the first child of that parent with
// that key in sibling order (children are only ever appended while it lives).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "contracts/holotrees/HoloNode.h"

namespace holo {

namespace dbtree_detail {

inline std::uint64_t MixBits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Keys that follow each other (the usual generated keys) land in
// neighbouring slots, so a pass over records in key order touches memory in
// order; blocks of 64 keys are spread by a full mix of the rest.
inline std::uint64_t BlockHash(std::uint64_t salt, std::uint32_t key) {
  return (MixBits(salt ^ ((key >> 6) * 0x9E3779B97F4A7C15ULL)) << 6) | (key & 63u);
}

inline std::size_t CapacityFor(std::size_t count) {
  std::size_t cap = 16;
  while (cap < count * 2) cap <<= 1;
  return cap;
}

}  // namespace dbtree_detail

class TNodeIdIndex {
 public:
  // Gives the memory back: a pass over a large tree needs a large table.
  void Clear() {
    std::vector<TSlot>().swap(FSlots);
    FUsed = 0;
    std::vector<std::vector<PHoloNode>>().swap(FGroups);
  }
  void Reserve(std::size_t count) {
    if (count * 2 > FSlots.size()) Rehash(dbtree_detail::CapacityFor(count));
  }

  // The nodes carrying Key, in no particular order.
  std::span<const PHoloNode> Find(std::int32_t Key) const {
    if (FSlots.empty()) return {};
    const TSlot& s = FSlots[Locate(Key)];
    if (s.Empty()) return {};
    if (s.Group != 0) {
      const auto& g = FGroups[s.Group - 1];
      return {g.data(), g.size()};
    }
    return {&s.Node, 1};
  }

  void Add(std::int32_t Key, PHoloNode Node) {
    if (FSlots.empty()) FSlots.assign(16, TSlot{});
    if ((FUsed + 1) * 2 > FSlots.size()) Rehash(FSlots.size() * 2);
    TSlot& s = FSlots[Locate(Key)];
    if (s.Empty()) {
      s.Key = Key;
      s.Node = Node;
      ++FUsed;
    } else if (s.Group != 0) {
      FGroups[s.Group - 1].push_back(Node);
    } else {
      FGroups.push_back({s.Node, Node});
      s.Node = nullptr;
      s.Group = static_cast<std::uint32_t>(FGroups.size());
    }
  }

  void Remove(std::int32_t Key, PHoloNode Node) {
    if (FSlots.empty()) return;
    const std::size_t i = Locate(Key);
    TSlot& s = FSlots[i];
    if (s.Empty()) return;
    if (s.Group != 0) {
      auto& g = FGroups[s.Group - 1];
      for (std::size_t k = 0; k < g.size(); ++k)
        if (g[k] == Node) {
          g.erase(g.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
      if (!g.empty()) return;  // an emptied group frees its slot below
    } else if (s.Node != Node) {
      return;
    }
    Erase(i);
  }

 private:
  struct TSlot {
    std::int32_t Key = 0;
    std::uint32_t Group = 0;  // 0: Node is the only node; else index + 1 into FGroups
    PHoloNode Node = nullptr;
    bool Empty() const { return Node == nullptr && Group == 0; }
  };

  static std::size_t Home(std::int32_t Key, std::size_t mask) {
    return dbtree_detail::BlockHash(0, static_cast<std::uint32_t>(Key)) & mask;
  }
  std::size_t Locate(std::int32_t Key) const {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = Home(Key, mask);
    while (!FSlots[i].Empty() && FSlots[i].Key != Key) i = (i + 1) & mask;
    return i;
  }
  // Backward-shift deletion keeps linear probing free of tombstones.
  void Erase(std::size_t i) {
    const std::size_t mask = FSlots.size() - 1;
    FSlots[i] = TSlot{};
    --FUsed;
    std::size_t j = i;
    for (;;) {
      j = (j + 1) & mask;
      if (FSlots[j].Empty()) return;
      const std::size_t home = Home(FSlots[j].Key, mask);
      // j may fill the hole at i unless its home lies cyclically in (i, j]
      const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (!between) {
        FSlots[i] = FSlots[j];
        FSlots[j] = TSlot{};
        i = j;
      }
    }
  }
  void Rehash(std::size_t capacity) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(capacity, TSlot{});
    for (const TSlot& s : old)
      if (!s.Empty()) FSlots[Locate(s.Key)] = s;
  }

  std::vector<TSlot> FSlots;
  std::size_t FUsed = 0;
  std::vector<std::vector<PHoloNode>> FGroups;
};

class TChildKeyIndex {
 public:
  void Clear() {
    std::vector<TSlot>().swap(FSlots);
    FUsed = 0;
  }
  void Reserve(std::size_t count) {
    if (count * 2 > FSlots.size()) Rehash(dbtree_detail::CapacityFor(count));
  }

  PHoloNode Find(PHoloNode Parent, std::int32_t Key) const {
    if (FSlots.empty()) return nullptr;
    return FSlots[Locate(Parent, Key)].Child;
  }

  // Records Child as the first child of Parent with Key unless one is known.
  void AddIfAbsent(PHoloNode Parent, std::int32_t Key, PHoloNode Child) {
    if (FSlots.empty()) FSlots.assign(16, TSlot{});
    if ((FUsed + 1) * 2 > FSlots.size()) Rehash(FSlots.size() * 2);
    TSlot& s = FSlots[Locate(Parent, Key)];
    if (s.Child != nullptr) return;
    s = TSlot{Parent, Key, Child};
    ++FUsed;
  }

 private:
  struct TSlot {
    PHoloNode Parent = nullptr;
    std::int32_t Key = 0;
    PHoloNode Child = nullptr;  // nullptr: empty slot
  };

  static std::size_t Hash(PHoloNode Parent, std::int32_t Key) {
    return dbtree_detail::BlockHash(reinterpret_cast<std::uintptr_t>(Parent), static_cast<std::uint32_t>(Key));
  }
  std::size_t Locate(PHoloNode Parent, std::int32_t Key) const {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = Hash(Parent, Key) & mask;
    while (FSlots[i].Child != nullptr && (FSlots[i].Parent != Parent || FSlots[i].Key != Key))
      i = (i + 1) & mask;
    return i;
  }
  void Rehash(std::size_t capacity) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(capacity, TSlot{});
    for (const TSlot& s : old)
      if (s.Child != nullptr) FSlots[Locate(s.Parent, s.Key)] = s;
  }

  std::vector<TSlot> FSlots;
  std::size_t FUsed = 0;
};

}  // namespace holo
