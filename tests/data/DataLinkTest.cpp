// Data links and data sources: activity, editing, read-only links, and
// what happens when sources or datasets come and go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

namespace holo::testing {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::unique_ptr<TMemDataSet> Small() { return MakeMemDataSet({{"id", ftAutoInc}, {"name", ftString}}, {{1, "a"}, {2, "b"}}); }

class TWatcher : public TComponent {
 public:
  std::vector<std::pair<TComponent*, TOperation>> Heard;
  void Notification(TComponent* c, TOperation op) override { Heard.push_back({c, op}); }
};

TEST(DataLink, SettingTheSourceReevaluatesActivity) {
  auto ds = Small();
  TDataSource source;
  TRecordingLink link;
  link.SetDataSource(&source);  // no dataset yet
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.DataSet(), nullptr);
  source.SetDataSet(ds.get());
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.DataSet(), ds.get());
  link.SetDataSource(&source);  // unchanged: nothing
  link.SetDataSource(nullptr);
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)", "ActiveChanged(false)"));
  // an inactive link hears nothing of the dataset
  link.Log.clear();
  ds->Next();
  EXPECT_THAT(link.Log, IsEmpty());
}

TEST(DataLink, AttachingToADataSetInEditStateReportsActiveThenEditing) {
  auto ds = Small();
  ds->Edit();
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Editing());
  link.SetDataSource(nullptr);
  EXPECT_THAT(link.Log,
              ElementsAre("ActiveChanged(true)", "EditingChanged(true)", "EditingChanged(false)", "ActiveChanged(false)"));
}

TEST(DataLink, ReadOnlyLinkNeverEditsOrReportsEditing) {
  auto ds = Small();
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();  // the dataset itself may still edit
  EXPECT_FALSE(link.Editing());
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Editing());
  ds->Cancel();
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)", "EditingChanged(true)", "EditingChanged(false)", "DataSetChanged",
                                    "EditingChanged(true)"));
  link.SetDataSource(nullptr);
}

TEST(DataLink, SwitchingDataSetsTakesTheLinksThroughInactive) {
  auto first = Small();
  auto second = Small();
  TDataSource source;
  source.SetDataSet(first.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.Log.clear();
  source.SetDataSet(second.get());
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(false)", "ActiveChanged(true)"));
  link.Log.clear();
  first->Next();  // the old dataset no longer reaches the link
  second->Next();
  EXPECT_THAT(link.Log, ElementsAre("DataSetScrolled(1)"));
  link.SetDataSource(nullptr);
}

TEST(DataSource, DisabledSourcePassesNothingOn) {
  auto ds = Small();
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  int stateChanges = 0;
  source.OnStateChange = [&](TDataSource*) { ++stateChanges; };
  source.SetEnabled(false);
  EXPECT_EQ(source.State(), dsInactive);
  ds->Next();
  source.SetEnabled(true);
  ds->Edit();
  EXPECT_EQ(stateChanges, 3);
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)", "ActiveChanged(false)", "ActiveChanged(true)",
                                    "EditingChanged(true)"));
  link.SetDataSource(nullptr);
}

TEST(DataSource, DestroyingItDeactivatesItsLinksAndSendsTheRemoveNotification) {
  auto ds = Small();
  TWatcher tree;
  TRecordingLink link;
  auto source = std::make_unique<TDataSource>();
  source->SetDataSet(ds.get());
  source->FreeNotification(&tree);
  link.SetDataSource(source.get());
  TDataSource* gone = source.get();
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)", "ActiveChanged(false)"));
  ASSERT_EQ(tree.Heard.size(), 1u);
  EXPECT_EQ(tree.Heard[0].first, gone);
  EXPECT_EQ(tree.Heard[0].second, opRemove);
  ds->Next();  // the dataset no longer knows the source
}

TEST(DataSource, DestroyingTheDataSetLeavesTheSourceEmpty) {
  auto ds = Small();
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  TField* name = ds->FieldByName("name");
  (void)name;
  ds.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)", "ActiveChanged(false)"));
  link.SetDataSource(nullptr);
}

TEST(DataLink, DestroyedLinkLeavesItsSource) {
  auto ds = Small();
  TDataSource source;
  source.SetDataSet(ds.get());
  {
    TRecordingLink link;
    link.SetDataSource(&source);
    EXPECT_EQ(source.DataLinkCount(), 1);
  }
  EXPECT_EQ(source.DataLinkCount(), 0);
  ds->Next();  // nothing reaches the freed link (the sanitizer build checks)
}

TEST(DataLink, ReactionThatMovesTheCursorAgainIsDeliveredInOrder) {
  // like a tree that, told of a scroll, focuses a node and locates its record
  auto ds = MakeMemDataSet({{"id", ftInteger}}, {{1}, {2}, {3}});
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink first, second;
  first.SetDataSource(&source);
  second.SetDataSource(&source);
  first.Log.clear();
  second.Log.clear();
  first.OnNotify = [&](const std::string& n) {
    if (n == "DataSetScrolled(2)") ds->Locate("id", 1);
  };
  ds->Last();
  first.OnNotify = nullptr;
  EXPECT_THAT(first.Log, ElementsAre("DataSetScrolled(2)", "DataSetScrolled(-2)"));
  EXPECT_THAT(second.Log, ElementsAre("DataSetScrolled(-2)", "DataSetScrolled(2)"));
  EXPECT_EQ(ds->RecNo(), 1);
  first.SetDataSource(nullptr);
  second.SetDataSource(nullptr);
}

}  // namespace

}  // namespace holo::testing
