// The node allocator on its own: zero-filled blocks (also when reused),
// distinct non-overlapping blocks across heap and mapped slabs, release of
// every slab with the last block, and the refusal of unusable block sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "contracts/framework/Exceptions.h"
#include "contracts/holotrees/NodePool.h"

namespace holo::testing {
namespace {

bool IsZero(const void* block, std::size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(block);
  return std::all_of(b, b + bytes, [](unsigned char c) { return c == 0; });
}

class NodePoolSizes : public ::testing::TestWithParam<unsigned> {};

TEST_P(NodePoolSizes, BlocksAreZeroFilledDistinctAndReusedCleared) {
  const unsigned size = GetParam();
  TNodePool pool(size);
  // Beyond the heap slabs into the mapped ones (once the capacity has passed
  // the threshold), so that both kinds are used.
  std::vector<void*> blocks;
  std::size_t afterMapped = 0;
  while (afterMapped < 3000) {
    ASSERT_LT(blocks.size(), 200000u) << "no mapped slab came";
    void* block = pool.Allocate();
    ASSERT_TRUE(IsZero(block, size)) << "block " << blocks.size();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
    std::memset(block, 0x5A, size);  // a neighbour that overlapped would show
    blocks.push_back(block);
    if (pool.MappedBytes() > 0) ++afterMapped;
  }
  const std::size_t count = blocks.size();
  EXPECT_GE(count, TNodePool::HugeAfterNodes);
  EXPECT_EQ(pool.LiveCount(), count);
  EXPECT_GE(pool.Capacity(), count);
  EXPECT_GE(pool.BytesHeld(), count * size);
  EXPECT_GT(pool.MappedBytes(), 0u) << "large pools take mapped slabs";
  EXPECT_EQ(pool.MappedBytes() % TNodePool::HugeSlabBytes, 0u) << "mapped slabs are whole 2 MiB spans";
  EXPECT_LE(pool.MappedBytes(), pool.BytesHeld());
  std::vector<std::uintptr_t> sorted;
  for (void* b : blocks) sorted.push_back(reinterpret_cast<std::uintptr_t>(b));
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], size) << "blocks overlap";

  // Freed blocks come back (last freed first), cleared.
  const std::size_t held = pool.BytesHeld();
  for (std::size_t i = 0; i < 100; ++i) pool.Free(blocks[i * 7]);
  for (std::size_t i = 100; i-- > 0;) {
    void* again = pool.Allocate();
    EXPECT_EQ(again, blocks[i * 7]);
    ASSERT_TRUE(IsZero(again, size));
  }
  EXPECT_EQ(pool.BytesHeld(), held) << "reuse takes no new slab";
  for (void* b : blocks) pool.Free(b);
  EXPECT_EQ(pool.LiveCount(), 0u);
  EXPECT_EQ(pool.BytesHeld(), 0u) << "the last block returns all slabs";
  EXPECT_EQ(pool.Capacity(), 0u);
  // The pool starts over with small heap slabs.
  void* first = pool.Allocate();
  EXPECT_TRUE(IsZero(first, size));
  EXPECT_EQ(pool.MappedBytes(), 0u);
  EXPECT_EQ(pool.BytesHeld(), TNodePool::FirstSlabNodes * size);
  pool.Free(first);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NodePoolSizes, ::testing::Values(8u, 64u, 72u, 136u, 4104u));

TEST(NodePool, AnEmptiedLargePoolsSlabsServeTheNextOneCleared) {
  const std::size_t count = TNodePool::HugeAfterNodes + 20000;
  std::vector<void*> first;
  {
    TNodePool pool(64);
    for (std::size_t i = 0; i < count; ++i) {
      first.push_back(pool.Allocate());
      std::memset(first.back(), 0x5A, 64);
    }
    ASSERT_GT(pool.MappedBytes(), 0u);
    for (void* b : first) pool.Free(b);
    EXPECT_EQ(pool.BytesHeld(), 0u);
  }
  TNodePool next(64);
  std::size_t reused = 0;
  std::sort(first.begin(), first.end());
  for (std::size_t i = 0; i < count; ++i) {
    void* b = next.Allocate();
    ASSERT_TRUE(IsZero(b, 64)) << "block " << i;
    if (std::binary_search(first.begin(), first.end(), b)) ++reused;
  }
  EXPECT_GT(next.MappedBytes(), 0u);
  EXPECT_GT(reused, 0u) << "the huge slabs of the emptied pool are taken again";
}

TEST(NodePool, HeapSlabsDoubleUpToTheirLimit) {
  TNodePool pool(64);
  std::vector<void*> blocks;
  std::size_t expectedCapacity = 0, slab = TNodePool::FirstSlabNodes;
  // Each time the capacity is used up, the next allocation adds one slab.
  for (int slabs = 0; slabs < 6; ++slabs) {
    expectedCapacity += slab;
    while (blocks.size() < expectedCapacity) blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.Capacity(), expectedCapacity) << "after slab " << slabs;
    slab = std::min(slab * 2, TNodePool::MaxHeapSlabNodes);
  }
  EXPECT_EQ(pool.MappedBytes(), 0u) << "below the threshold only heap slabs";
  for (void* b : blocks) pool.Free(b);
}

TEST(NodePool, RefusesBlocksThatCannotHoldTheFreeLink) {
  for (unsigned bad : {0u, 4u, 12u, 65u}) EXPECT_THROW(TNodePool pool(bad), EAssertionFailed) << bad;
}

}  // namespace
}  // namespace holo::testing
