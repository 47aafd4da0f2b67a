// The address range every DOM node and string lives in: slabs are distinct,
// aligned and reachable by a 32-bit link, and slabs given back are handed out
// again before the range grows, whether they were kept or released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "contracts/dom/DOMRegion.h"
#include "contracts/dom/XMLDOM.h"
#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

TEST(RegionTest, SlabsAreDistinctAlignedLinkedAndHandedOutAgain) {
  // more than the slabs kept as they are, so that some are released too
  constexpr std::size_t Count = 600;
  const std::size_t inUse = TDOMRegion::BytesInUse();
  std::vector<char*> slabs;
  for (std::size_t i = 0; i < Count; ++i) slabs.push_back(TDOMRegion::TakeSlab());
  EXPECT_EQ(TDOMRegion::BytesInUse(), inUse + Count * TDOMRegion::SlabSize);
  const std::set<char*> distinct(slabs.begin(), slabs.end());
  ASSERT_EQ(distinct.size(), Count);
  for (std::size_t i = 0; i < Count; ++i) {
    char* s = slabs[i];
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(s) % TDOMRegion::SlabSize, 0u);
    // the whole slab is writable, and its last 8-byte step is still reachable by a link
    std::memset(s, static_cast<int>(i & 0xff), TDOMRegion::SlabSize);
    char* last = s + TDOMRegion::SlabSize - TDOMRegion::Step;
    ASSERT_NE(TDOMRegion::LinkOf(s), 0u);
    ASSERT_EQ(TDOMRegion::At(TDOMRegion::LinkOf(s)), s);
    ASSERT_EQ(TDOMRegion::At(TDOMRegion::LinkOf(last)), last);
  }
  for (std::size_t i = 0; i < Count; ++i)
    ASSERT_EQ(static_cast<unsigned char>(slabs[i][TDOMRegion::SlabSize / 2]), i & 0xff) << "slab " << i << " overlaps";
  EXPECT_EQ(TDOMRegion::LinkOf(nullptr), 0u);
  EXPECT_EQ(TDOMRegion::At(0), nullptr);

  TDOMRegion::GiveSlabs(slabs.data(), slabs.size());
  EXPECT_EQ(TDOMRegion::BytesInUse(), inUse);
  const std::size_t cut = TDOMRegion::SlabsCut();
  std::vector<char*> again;
  for (std::size_t i = 0; i < Count; ++i) again.push_back(TDOMRegion::TakeSlab());
  // none cut from the untouched rest of the range: the given-back ones (and
  // the rest of a batch backed before) serve
  EXPECT_EQ(TDOMRegion::SlabsCut(), cut);
  EXPECT_EQ(std::set<char*>(again.begin(), again.end()).size(), Count);
  const std::size_t reused = std::count_if(again.begin(), again.end(), [&](char* s) { return distinct.count(s) > 0; });
  EXPECT_GT(reused, Count / 2);
  for (char* s : again) std::memset(s, 0x5a, TDOMRegion::SlabSize);  // released ones are writable again
  TDOMRegion::GiveSlabs(again.data(), again.size());
}

TEST(RegionTest, DocumentsAndNodesComeAndGoWithoutLeavingSlabsBehind) {
  const std::size_t inUse = TDOMRegion::BytesInUse();
  const std::size_t live = IXMLDOMNode::LiveNodeCount();
  for (int round = 0; round < 3; ++round) {
    std::vector<IXMLDOMDocumentPtr> docs;
    for (int i = 0; i < 300; ++i) docs.push_back(Parse("<r a=\"1\"><c>" + std::to_string(i) + "</c><!--x--></r>"));
    // a node moved into another document keeps its slab in the store it came from
    docs[0]->documentElement()->appendChild(docs[1]->documentElement()->firstChild());
    EXPECT_EQ(U(docs[0]->documentElement()->xml()), "<r a=\"1\"><c>0</c><!--x--><c>1</c></r>");
  }
  EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), live);
  EXPECT_EQ(TDOMRegion::BytesInUse(), inUse);
}

}  // namespace
}  // namespace holo::testing
