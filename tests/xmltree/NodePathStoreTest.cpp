// The store behind the node paths: blocks hold what was put in, come back
// for reuse by size, long paths live on the heap, and the tree's paths stay
// right through resets, long names and handler-replaced nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/xmltree/XmlTreeTestKit.h"
#include "xmltree/NodePathStore.h"

namespace holo::testing {
namespace {

std::string_view Read(const char* Block) {
  std::uint32_t n;
  std::memcpy(&n, Block, sizeof n);
  return {Block + sizeof n, n};
}

TEST(NodePathStore, BlocksHoldTheirTextAcrossChunksAndSizes) {
  TNodePathStore store;
  // lengths around the block granule and the largest listed block, and
  // beyond it (heap); enough of them to fill several chunks
  const std::size_t lengths[] = {0, 1, 3, 4, 5, 11, 12, 13, 60, 251, 252, 253, 300, 5000};
  std::vector<std::pair<char*, std::string>> made;
  for (int round = 0; round < 2000; ++round)
    for (std::size_t len : lengths) {
      std::string text(len, static_cast<char>('a' + (round + len) % 26));
      if (len > 0) text[0] = static_cast<char>('0' + round % 10);
      made.emplace_back(store.Make(text), text);
    }
  EXPECT_GT(store.BytesHeld(), std::size_t{2} << 20);
  for (const auto& [block, text] : made) ASSERT_EQ(Read(block), text);
  for (const auto& m : made) store.Free(m.first);
}

TEST(NodePathStore, FreedBlocksAreReusedBySize) {
  TNodePathStore store;
  std::vector<char*> first;
  for (int i = 0; i < 10000; ++i) first.push_back(store.Make("catalog/volume/section[" + std::to_string(i) + "]"));
  const std::size_t held = store.BytesHeld();
  for (char* b : first) store.Free(b);
  // the same paths made again take the same room
  for (int i = 0; i < 10000; ++i) {
    const std::string text = "catalog/volume/section[" + std::to_string(i) + "]";
    char* b = store.Make(text);
    ASSERT_EQ(Read(b), text);
  }
  EXPECT_EQ(store.BytesHeld(), held);
}

TEST(NodePathStore, LongBlocksGoBackToTheHeapAndReleaseAllDropsTheChunks) {
  TNodePathStore store;
  char* longOne = store.Make(std::string(1000, 'x'));
  char* shortOne = store.Make("a/b");
  const std::size_t both = store.BytesHeld();
  store.Free(longOne);
  EXPECT_LT(store.BytesHeld(), both);
  EXPECT_EQ(Read(shortOne), "a/b");
  store.Free(nullptr);  // ignored
  store.Free(shortOne);
  store.ReleaseAll();
  EXPECT_EQ(store.BytesHeld(), 0u);
  EXPECT_EQ(Read(store.Make("again")), "again");
}

TEST(XMLTreeNodes, PathsStayRightThroughRefreshesAndLongNames) {
  const std::string longName(300, 'n');  // every path below it is a heap block
  const String xml = "<r><" + longName + " a=\"1\"><x/><x/></" + longName + "><s><x/><x/><x/></s></r>";
  TXMLTree tree;
  tree.SetXml(xml);
  tree.FullExpand();
  const std::vector<String> expected{"r",
                                     "r/" + longName,
                                     "r/" + longName + "/@a",
                                     "r/" + longName + "/x",
                                     "r/" + longName + "/x[1]",
                                     "r/s",
                                     "r/s/x",
                                     "r/s/x[1]",
                                     "r/s/x[2]"};
  EXPECT_EQ(AllPaths(tree), expected);
  // each refresh frees the branch's paths and makes them again
  for (int i = 0; i < 50; ++i) {
    tree.RefreshNode(NodeByPath(tree, "r/s"), false);
    tree.RefreshNode(NodeByPath(tree, "r/" + longName), false);
  }
  tree.FullExpand();
  EXPECT_EQ(AllPaths(tree), expected);
  tree.SetXml(xml);  // a reload frees every path, then fills again
  tree.FullExpand();
  EXPECT_EQ(AllPaths(tree), expected);
  EXPECT_TREE_OK(tree);
}

TEST(XMLTreeNodes, ANodeTheHandlerPutsInPlaceGetsTheKindOfItsOwnPlace) {
  // the document's element is shown as its first child, with the defaults
  // worked out again (a negative kind): an inner element, not a top-level
  // one as the node it replaces
  TXMLTree tree;
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& X, int& Kind, bool&) {
    if (X->nodeType() == NODE_ELEMENT && X->nodeNameUTF8() == "r") {
      X = X->firstChild();
      Kind = -1;
    }
  };
  tree.SetXml("<r><a><b/></a></r>");
  ASSERT_NE(tree.GetFirst(), nullptr);
  EXPECT_EQ(tree.GetData(tree.GetFirst())->XmlNode->nodeNameUTF8(), "a");
  EXPECT_EQ(tree.GetData(tree.GetFirst())->NodeType, xnkInnerElement);
}

}  // namespace
}  // namespace holo::testing
