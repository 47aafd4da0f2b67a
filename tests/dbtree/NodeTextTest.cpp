// TNodeText: the one-block node text reads back every text it was given,
// across the short/long length boundary, with embedded U+0000, and a copy
// made after a bytewise copy of the handle owns a block of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbtree/NodeText.h"

namespace holo::testing {
namespace {

WideString Pattern(std::size_t length) {
  WideString text(length, u'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return text;
}

struct TTextCase {
  const char* Name;
  WideString Text;
};

class NodeTextRoundTrip : public ::testing::TestWithParam<TTextCase> {};

TEST_P(NodeTextRoundTrip, ReadsBackWhatWasAssigned) {
  const WideString& text = GetParam().Text;
  TNodeText node;
  node.Assign(text);
  EXPECT_EQ(node.Empty(), text.empty());
  EXPECT_EQ(node.View().size(), text.size());
  EXPECT_EQ(node.Str(), text);
  // replacing the text with another (longer, then shorter) forgets the first
  node.Assign(text + u"!");
  EXPECT_EQ(node.Str(), text + u"!");
  node.Assign(u"x");
  EXPECT_EQ(node.Str(), u"x");
  node.Release();
  EXPECT_TRUE(node.Empty());
  EXPECT_EQ(node.Str(), WideString());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, NodeTextRoundTrip,
    ::testing::Values(TTextCase{"Empty", WideString()}, TTextCase{"OneUnit", u"a"}, TTextCase{"Record", u"node 123456"},
                      TTextCase{"EmbeddedNul", WideString(u"a\0b\0", 4)}, TTextCase{"Surrogates", u"\U0001F600 \u00E9"},
                      TTextCase{"LongMarkUnit", WideString(u"\uFFFF\uFFFF", 2)},
                      TTextCase{"LastShort", Pattern(0xFFFE)}, TTextCase{"FirstLong", Pattern(0xFFFF)},
                      TTextCase{"LongWithHighHalf", Pattern(0x10000 + 3)}, TTextCase{"Longer", Pattern(200'001)}),
    [](const ::testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.Name); });

// The load pass stores a record's UTF-8 text straight into the block: it
// must read back as UTF8ToWide gives it, ASCII or not, on both sides of the
// short/long boundary, and replace the text held before.
TEST_P(NodeTextRoundTrip, AssignUTF8ReadsBackAsUTF8ToWide) {
  const String utf8 = WideToUTF8(GetParam().Text);
  TNodeText node;
  node.Assign(u"before");
  node.AssignUTF8(utf8);
  EXPECT_EQ(node.Empty(), utf8.empty());
  EXPECT_EQ(node.Str(), UTF8ToWide(utf8));
  node.Release();
}

TEST(NodeTextTest, AssignUTF8DecodesWhatIsNotASCII) {
  // the first byte outside ASCII may come anywhere, also last; a bad
  // sequence reads as UTF8ToWide reads it
  for (const String& utf8 : {String("\xC3\xA9t\xC3\xA9"), String("caf\xC3\xA9"), String("node \xF0\x9F\x98\x80"),
                             String("bad \xFF byte"), String(0xFFFE, 'a') + "\xC3\xA9"}) {
    TNodeText node;
    node.AssignUTF8(utf8);
    EXPECT_EQ(node.Str(), UTF8ToWide(utf8)) << utf8.substr(0, 20);
    node.Release();
  }
}

TEST(NodeTextTest, ZeroedBytesReadAsTheEmptyText) {
  alignas(TNodeText) unsigned char bytes[sizeof(TNodeText)];
  std::memset(bytes, 0, sizeof bytes);
  auto* text = reinterpret_cast<TNodeText*>(bytes);
  EXPECT_TRUE(text->Empty());
  EXPECT_EQ(text->Str(), WideString());
  text->Release();  // releasing the empty text is harmless
  text->Copy();
  EXPECT_TRUE(text->Empty());
}

TEST(NodeTextTest, CopyAfterBytewiseCopyOwnsItsBlock) {
  for (const WideString& original : {WideString(u"node 7"), Pattern(0x12345)}) {
    TNodeText source;
    source.Assign(original);
    TNodeText copy;
    std::memcpy(static_cast<void*>(&copy), &source, sizeof copy);  // what copying a node does
    copy.Copy();
    EXPECT_NE(copy.View().data(), source.View().data());
    EXPECT_EQ(copy.Str(), original);
    source.Assign(u"changed");
    EXPECT_EQ(copy.Str(), original);
    source.Release();
    EXPECT_EQ(copy.Str(), original);
    copy.Release();
  }
}

}  // namespace
}  // namespace holo::testing
