// Key hashing for the open-addressing tables: runs of eight neighbouring
// slots for keys that follow each other, runs spread by a full mix, salts
// (parent nodes) that do not cancel against the key, the half-full sizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <vector>

#include "contracts/framework/KeyHash.h"

namespace holo::testing {
namespace {

TEST(KeyRunHash, KeysThatFollowEachOtherShareARunInOrder) {
  for (std::uint64_t salt : {0ull, 0x7f00'1234'5640ull}) {
    for (std::uint64_t first : {0ull, 8ull, 1'000'000ull, 0xFFFF'FFF8ull}) {
      const std::uint64_t run = KeyRunHash(first, salt) >> 3;
      for (std::uint64_t k = first; k < first + 8; ++k) {
        EXPECT_EQ(KeyRunHash(k, salt) >> 3, run) << "key " << k << " left its run";
        EXPECT_EQ(KeyRunHash(k, salt) & 7u, k & 7u) << "key " << k << " is not at its place in the run";
      }
      EXPECT_NE(KeyRunHash(first + 8, salt) >> 3, run) << "the next eight keys start a new run";
    }
  }
}

TEST(KeyRunHash, KeysFillAHalfFullTableWithShortProbes) {
  // 100,000 keys in order (whole runs meet whole runs, so probes are longer
  // but stay inside neighbouring cache lines) and spread by strides (every
  // key starts its own run). A hash that did not mix the run number would
  // pile the strided keys onto a few slots.
  struct Case {
    std::uint64_t stride;
    double meanBound;
    std::size_t longestBound;
  };
  for (const Case& c : {Case{1, 4.0, 256}, Case{7, 1.0, 64}, Case{8, 2.5, 64}, Case{1024, 2.5, 64}}) {
    const std::size_t count = 100'000;
    const std::size_t cap = HalfFullCapacity(count);
    std::vector<bool> used(cap);
    std::size_t longest = 0, total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::size_t slot = KeyRunHash(i * c.stride) & (cap - 1);
      std::size_t probes = 0;
      while (used[slot]) {
        slot = (slot + 1) & (cap - 1);
        ++probes;
      }
      used[slot] = true;
      longest = std::max(longest, probes);
      total += probes;
    }
    EXPECT_LT(static_cast<double>(total) / count, c.meanBound) << "stride " << c.stride;
    EXPECT_LT(longest, c.longestBound) << "stride " << c.stride;
  }
}

TEST(KeyRunHash, SaltsThatDifferBySmallMultiplesDoNotCollideWithOtherKeys) {
  // Parent nodes 64 bytes apart, keys 0..4095 under each: every pair hashes
  // apart (an unmultiplied key block would cancel against the salt's bits).
  std::set<std::uint64_t> seen;
  for (std::uint64_t parent = 0; parent < 64; ++parent)
    for (std::uint64_t key = 0; key < 4096; ++key) seen.insert(KeyRunHash(key, 0x5555'0000'0000ull + parent * 64));
  EXPECT_EQ(seen.size(), 64u * 4096u);
}

TEST(MixBits, OneFlippedBitChangesAboutHalfTheOutput) {
  double flipped = 0;
  int samples = 0;
  for (std::uint64_t x = 1; x < 2000; x += 7)
    for (int bit = 0; bit < 64; bit += 9) {
      flipped += std::popcount(MixBits(x) ^ MixBits(x ^ (1ull << bit)));
      ++samples;
    }
  const double mean = flipped / samples;
  EXPECT_GT(mean, 28.0);
  EXPECT_LT(mean, 36.0);
}

TEST(HalfFullCapacity, IsThePowerOfTwoThatKeepsTheTableAtMostHalfFull) {
  struct Case {
    std::size_t count, capacity;
  };
  for (const Case& c : {Case{0, 16}, Case{8, 16}, Case{9, 32}, Case{1000, 2048}, Case{1024, 2048}, Case{1025, 4096},
                        Case{1'000'000, 2'097'152}}) {
    EXPECT_EQ(HalfFullCapacity(c.count), c.capacity) << c.count << " entries";
    EXPECT_FALSE(NeedsGrowth(c.count == 0 ? 0 : c.count - 1, HalfFullCapacity(c.count)))
        << "the last of " << c.count << " entries fits without growing";
  }
  EXPECT_FALSE(NeedsGrowth(7, 16));
  EXPECT_TRUE(NeedsGrowth(8, 16));
}

}  // namespace
}  // namespace holo::testing
