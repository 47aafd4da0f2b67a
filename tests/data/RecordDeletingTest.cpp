// The delete report: a dataset tells its links of a record it deletes,
// once the back end removed it and while its fields still read the deleted
// values, before the data change; also while controls are disabled; never
// for a delete that failed. On both back ends.
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

using namespace holo;
using namespace holo::testing;

namespace {

// Logs "deleting <id>" and the data changes.
class TDeleteLink : public TRecordingLink {
 public:
  std::vector<std::string> Events;
  std::function<void()> OnDeleting;

 protected:
  void RecordDeleting() override {
    Events.push_back("deleting " + std::to_string(DataSet()->FieldByName("id")->AsInteger()));
    if (OnDeleting) OnDeleting();
  }
  void DataSetChanged() override { Events.push_back("changed"); }
};

class RecordDeleting : public ::testing::TestWithParam<TBackEndKind> {
 protected:
  void SetUp() override {
    back = GetParam().Make({{1, 0, "a"}, {2, 1, "b"}, {3, 1, "c"}});
    ds = &back->DataSet();
    source.SetDataSet(ds);
    link.SetDataSource(&source);
  }
  void TearDown() override { link.SetDataSource(nullptr); }

  std::unique_ptr<TBackEnd> back;
  TDataSet* ds = nullptr;
  TDataSource source;
  TDeleteLink link;
};

TEST_P(RecordDeleting, ALinkHearsOfTheRecordOnceTheBackEndRemovedIt) {
  ASSERT_TRUE(ds->Locate("id", TFieldValue(2)));
  link.Events.clear();
  // a database file no longer holds the row when the report comes
  if (GetParam().Name != "Memory") link.OnDeleting = [this] { EXPECT_EQ(back->Stored().size(), 2u); };
  ds->Delete();
  // the fields still read record 2 in the report
  EXPECT_EQ(link.Events, (std::vector<std::string>{"deleting 2", "changed"}));
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 3);
}

TEST_P(RecordDeleting, TheReportComesAlsoWhileControlsAreDisabled) {
  ds->DisableControls();
  ds->Last();
  link.Events.clear();
  ds->Delete();
  ds->First();
  ds->Delete();
  EXPECT_EQ(link.Events, (std::vector<std::string>{"deleting 3", "deleting 1"}));
  ds->EnableControls();
  EXPECT_EQ(link.Events.back(), "changed");
}

TEST_P(RecordDeleting, DeletingManyRecordsReportsEachOne) {
  link.Events.clear();
  EXPECT_EQ(ds->DeleteRecords("id", {3, 1, 7}), 2);
  EXPECT_EQ(link.Events, (std::vector<std::string>{"deleting 3", "deleting 1", "changed"}));
}

TEST_P(RecordDeleting, AFailedDeleteReportsNothing) {
  ds->BeforeDelete = [](TDataSet*) { throw EDatabaseError("kept"); };
  link.Events.clear();
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  EXPECT_TRUE(link.Events.empty());
  EXPECT_EQ(back->Stored().size(), 3u);
  // a link of a disabled source hears nothing either
  ds->BeforeDelete = nullptr;
  source.SetEnabled(false);
  ds->Delete();
  EXPECT_TRUE(link.Events.empty());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RecordDeleting, ::testing::ValuesIn(BackEnds()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
