// TChildKeyIndex answers what a scan of a parent's children would: the first
// child with the key in sibling order, or none. Children are appended as a
// load pass appends them: runs under the newest parent (short and past the
// children kept aside), parents revisited later, duplicate keys, and tables
// reused after a clear.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <unordered_map>
#include <vector>

#include "dbtree/NodeKeyIndex.h"

namespace holo::testing {
namespace {

// Nodes linked just far enough for the index: parent, first child, sibling chain, child count.
class TNodeForest {
 public:
  TNodeForest() { FNodes.emplace_back(); }
  PHoloNode Root() { return &FNodes.front(); }
  PHoloNode Append(PHoloNode Parent) {
    THoloNode& n = FNodes.emplace_back();
    n.Parent = Parent;
    if (Parent->LastChild != nullptr) Parent->LastChild->NextSibling = &n;
    else Parent->FirstChild = &n;
    n.PrevSibling = Parent->LastChild;
    Parent->LastChild = &n;
    ++Parent->ChildCount;
    return &n;
  }
  std::size_t Count() const { return FNodes.size(); }
  PHoloNode At(std::size_t I) { return &FNodes[I]; }

 private:
  std::deque<THoloNode> FNodes;  // stable addresses, zero-initialised nodes
};

struct TKeyed {
  PHoloNode Node;
  std::int32_t Key;
};

PHoloNode ScanChild(const std::unordered_map<PHoloNode, std::int32_t>& KeyOf, PHoloNode Parent, std::int32_t Key) {
  for (PHoloNode c = Parent->FirstChild; c != nullptr; c = c->NextSibling)
    if (KeyOf.at(c) == Key) return c;
  return nullptr;
}

TEST(ChildKeyIndexTest, FindsTheFirstChildByKeyAsAScanWould) {
  std::mt19937 rng(20261224);
  auto pick = [&rng](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(rng); };
  TChildKeyIndex index;
  for (int table = 0; table < 6; ++table) {
    index.Clear();  // a new pass on the same table
    index.Reserve(table % 2 == 0 ? 16 : 4096);
    TNodeForest forest;
    std::vector<TKeyed> keys;  // every child and its key
    std::unordered_map<PHoloNode, std::int32_t> keyOf;
    PHoloNode newest = forest.Root();
    for (int step = 0; step < 1500; ++step) {
      // mostly the newest node's parent or the newest node itself (runs of
      // siblings, each starting under a parent without children), now and
      // then any node at all
      PHoloNode parent = newest;
      const int choice = pick(0, 9);
      if (choice < 5 && newest->Parent != nullptr) parent = newest->Parent;
      else if (choice == 9) parent = forest.At(static_cast<std::size_t>(pick(0, int(forest.Count()) - 1)));
      // a run of up to forty children, keys in order with duplicates and repeats
      const int run = pick(0, 3) == 0 ? pick(17, 40) : pick(1, 8);
      for (int i = 0; i < run; ++i) {
        const std::int32_t key = pick(0, 5) == 0 ? pick(0, 6) : step * 64 + i;
        // what the pass does: look the key up under the parent, append a child when none
        PHoloNode found = index.Find(parent, key);
        ASSERT_EQ(found, ScanChild(keyOf, parent, key)) << "table " << table << " step " << step;
        if (found != nullptr && pick(0, 1) == 0) continue;
        PHoloNode child = forest.Append(parent);  // a second child with a key the index must not take
        keys.push_back({child, key});
        keyOf[child] = key;
        index.AddIfAbsent(parent, key, child);
        newest = child;
      }
      // look-ups anywhere, hits and misses
      for (int q = 0; q < 4; ++q) {
        const TKeyed& probe = keys[static_cast<std::size_t>(pick(0, int(keys.size()) - 1))];
        const std::int32_t key = pick(0, 1) == 0 ? probe.Key : probe.Key + 1;
        ASSERT_EQ(index.Find(probe.Node->Parent, key), ScanChild(keyOf, probe.Node->Parent, key))
            << "table " << table << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace holo::testing
