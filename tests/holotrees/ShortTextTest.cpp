// TShortText: a node text kept in the node's data reads back every text it
// was given on both sides of the inline limit, a zero-filled node is the
// empty text, and in a real tree copies own their texts and freeing
// releases them (the sanitizer build sees any double free or leak).
#include <gtest/gtest.h>

#include <string>

#include "contracts/holotrees/HoloStringTree.h"
#include "contracts/holotrees/ShortText.h"
#include "tests/support/TreeInvariants.h"

namespace holo::testing {
namespace {

WideString Pattern(std::size_t Length) {
  WideString text(Length, u'a');
  for (std::size_t i = 0; i < Length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return text;
}

// A string tree whose nodes hold their text as a TShortText.
class TShortTextTree : public TCustomHoloStringTree {
 public:
  TShortTextTree() { SetNodeDataSize(sizeof(TShortText)); }
  ~TShortTextTree() override { Clear(); }
  PHoloNode Add(PHoloNode Parent, const WideString& Text) {
    PHoloNode node = AddChild(Parent);
    GetNodeData<TShortText>(node)->Assign(Text);
    node->States.Include(nsDataToFree);
    return node;
  }
  int Freed = 0;

 protected:
  void DoGetText(PHoloNode Node, TColumnIndex, THSTTextType, WideString& Text) override {
    Text = GetNodeData<TShortText>(Node)->Str();
  }
  void DoNewText(PHoloNode Node, TColumnIndex, const WideString& Text) override {
    GetNodeData<TShortText>(Node)->Assign(Text);
  }
  void DoNodeCopied(PHoloNode Node) override {
    GetNodeData<TShortText>(Node)->Copy();
    TCustomHoloStringTree::DoNodeCopied(Node);
  }
  void DoFreeNode(PHoloNode Node) override {
    GetNodeData<TShortText>(Node)->Release();
    ++Freed;
    TCustomHoloStringTree::DoFreeNode(Node);
  }
};

class ShortTextRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ShortTextRoundTrip, ReadsBackWhatWasAssignedAndReplacesIt) {
  const WideString text = Pattern(GetParam());
  alignas(TShortText) unsigned char bytes[sizeof(TShortText)] = {};  // node data starts zero-filled
  auto& handle = *reinterpret_cast<TShortText*>(bytes);
  EXPECT_TRUE(handle.Empty());
  EXPECT_EQ(handle.View(), u"");
  handle.Assign(text);
  EXPECT_EQ(handle.Empty(), text.empty());
  EXPECT_EQ(handle.Str(), text);
  // a text made from the handle's own view, longer and then shorter
  handle.Assign(WideString(handle.View()) + u"!");
  EXPECT_EQ(handle.Str(), text + u"!");
  handle.Assign(handle.View().substr(0, text.size() / 2));
  EXPECT_EQ(handle.Str(), text.substr(0, text.size() / 2));
  handle.Assign(handle.View());
  EXPECT_EQ(handle.Str(), text.substr(0, text.size() / 2)) << "assigning its own view keeps the text";
  handle.Release();
  EXPECT_TRUE(handle.Empty());
  handle.Release();  // releasing twice is harmless
  EXPECT_TRUE(handle.Empty());
}

// Both sides of the inline limit, and texts far past it.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortTextRoundTrip,
                         ::testing::Values(0, 1, 7, 8, TShortText::InlineUnits - 1, TShortText::InlineUnits,
                                           TShortText::InlineUnits + 1, 40, 70000));

TEST(ShortText, HoldsAnyCodeUnitIncludingZero) {
  const WideString text(u"a\0b\xFFFF\xD800z", 6);
  TShortText handle{};
  handle.Assign(text);
  EXPECT_EQ(handle.Str(), text);
  const WideString longer = text + text + text;
  handle.Assign(longer);
  EXPECT_EQ(handle.Str(), longer);
  handle.Release();
}

TEST(ShortText, TreeCopiesOwnTheirTextsAndFreeingReleasesThem) {
  TShortTextTree tree;
  const WideString longText = Pattern(40);
  PHoloNode a = tree.Add(nullptr, u"short");
  tree.Add(a, longText);
  tree.Add(a, u"");
  PHoloNode target = tree.Add(nullptr, u"target");
  PHoloNode copy = tree.CopyTo(a, target, amAddChildLast);
  ASSERT_NE(copy, nullptr);
  PHoloNode copiedLong = tree.GetFirstChild(copy);
  ASSERT_NE(copiedLong, nullptr);
  EXPECT_EQ(tree.Text(copy, NoColumn), u"short");
  EXPECT_EQ(tree.Text(copiedLong, NoColumn), longText);
  // changing the copy's long text leaves the original's alone
  tree.SetText(copiedLong, NoColumn, u"changed");
  EXPECT_EQ(tree.Text(tree.GetFirstChild(a), NoColumn), longText);
  EXPECT_EQ(tree.Text(copiedLong, NoColumn), u"changed");
  EXPECT_TREE_OK(tree);
  tree.DeleteNode(a);
  EXPECT_EQ(tree.Freed, 3);
  EXPECT_EQ(tree.Text(copy, NoColumn), u"short") << "the copy outlives its source";
  tree.Clear();
  EXPECT_EQ(tree.Freed, 7);
}

}  // namespace
}  // namespace holo::testing
