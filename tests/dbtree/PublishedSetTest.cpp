// The published face of the database trees: the base control's settings and
// events with the ones the base does not keep, OnGetText left public.
#include <gtest/gtest.h>

#include "dbtree/HoloDBTree.h"
#include "tests/support/PublishedSet.h"

namespace holo::testing {
namespace {

static_assert(HasDBTreePublishedSet<TBaseHoloDBTree>, "the base database tree publishes the shared set and OnGetText");
static_assert(HasDBTreePublishedSet<THoloDBTree>, "the text tree publishes the same set");
static_assert(!HasSharedPublishedSet<TCustomHoloStringTree>,
              "the check above can fail: the bare string tree lacks the window-frame settings");

TEST(DBTreePublishedSet, StoredSettingsStartAtTheirDefaultsAndKeepWhatIsSet) {
  THoloDBTree tree;
  EXPECT_EQ(tree.Align(), alNone);
  EXPECT_EQ(tree.BorderStyle(), bsSingle);
  EXPECT_EQ(tree.DragHeight(), 350);
  EXPECT_EQ(tree.DragWidth(), 200);
  EXPECT_TRUE(tree.ParentFont());
  EXPECT_EQ(tree.ClipboardFormats()->Count(), 0);

  tree.SetAlign(alClient);
  tree.SetBorderStyle(bsNone);
  tree.SetDragHeight(10);
  TStringList formats;
  formats.Add("Plain text");
  tree.SetClipboardFormats(&formats);
  formats.Add("later");
  EXPECT_EQ(tree.Align(), alClient);
  EXPECT_EQ(tree.BorderStyle(), bsNone);
  EXPECT_EQ(tree.DragHeight(), 10);
  ASSERT_EQ(tree.ClipboardFormats()->Count(), 1);  // a copy, not the caller's list
  EXPECT_EQ(tree.ClipboardFormats()->Strings(0), "Plain text");
  // the database tree's own name, not the building block's
  EXPECT_EQ(tree.ClassName(), "THoloDBTree");
}

}  // namespace
}  // namespace holo::testing
