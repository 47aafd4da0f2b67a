#pragma once
// Hashing of integer keys for the open-addressing tables of the data layer
// and the database trees.
//
// Keys that follow each other (generated keys, met in order when a load pass
// walks the records or the cursor follows a tree) land in neighbouring
// slots, eight to a run of slots, so a walk in key order misses the cache
// once per eight keys; the runs themselves are spread by a full mix of the
// rest of the key (and of a salt, such as a parent node), so short runs keep
// probing short. Tables stay at most half full.
#include <cstddef>
#include <cstdint>

namespace holo {

/// A full 64-bit avalanche mix (the splitmix64 finaliser).
inline std::uint64_t MixBits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

/// Slot hash of a key: its low three bits pick the place in a run of eight,
/// the rest (times an odd constant, so that salts that differ by small
/// multiples do not cancel against neighbouring runs) mixed with the salt
/// pick the run.
inline std::uint64_t KeyRunHash(std::uint64_t key, std::uint64_t salt = 0) {
  return (MixBits(salt ^ ((key >> 3) * 0x9E3779B97F4A7C15ULL)) << 3) | (key & 7u);
}

/// The power-of-two slot count that keeps Count entries at most half full
/// (16 at least).
inline std::size_t HalfFullCapacity(std::size_t count) {
  std::size_t cap = 16;
  while (cap < count * 2) cap <<= 1;
  return cap;
}

/// Whether one more entry would make a table of Capacity slots more than half full.
inline bool NeedsGrowth(std::size_t used, std::size_t capacity) { return (used + 1) * 2 > capacity; }

}  // namespace holo
