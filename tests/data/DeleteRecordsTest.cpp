// Deleting many records in one batch (TDataSet::DeleteRecords) on both back
// ends: the same records go as with Locate and Delete one by one, the links
// hear one data change, the cursor stays on its record or goes to the next
// one left, and a deletion that fails halfway keeps the dataset and the back
// end in step.
#include <gtest/gtest.h>

#include "contracts/data/DataSetTransaction.h"
#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

using namespace holo;
using namespace holo::testing;

namespace {

using Rows = std::vector<std::vector<TFieldValue>>;

// ids 1..6; parent_id doubles as a second integer column with repeats
const TTableRows kRows = {{1, 7, "a"}, {2, 7, "b"}, {3, 8, "c"}, {4, 7, "d"}, {5, 9, "e"}, {6, 8, "f"}};

std::vector<std::int64_t> StoredIds(TBackEnd& back) {
  std::vector<std::int64_t> ids;
  for (const auto& r : back.Stored()) ids.push_back(r[0].Integer());
  return ids;
}

class DeleteRecordsTest : public ::testing::TestWithParam<TBackEndKind> {};

TEST_P(DeleteRecordsTest, DeletesWhatLocateAndDeleteWouldAndKeepsTheCursorOnItsRecord) {
  struct Case {
    const char* what;
    const char* field;
    std::vector<std::int64_t> values;
    int cursorBefore;  // id
    std::vector<std::int64_t> left;
    int cursorAfter;  // id; 0: empty
    bool eof;
  } cases[] = {
      {"some keys", "id", {2, 5}, 4, {1, 3, 4, 6}, 4, false},
      {"the cursor's record: the next one left", "id", {3, 4}, 3, {1, 2, 5, 6}, 5, false},
      {"the last records: the new last one, at the end", "id", {5, 6}, 6, {1, 2, 3, 4}, 4, true},
      {"a value missing is skipped", "id", {42, 1}, 2, {2, 3, 4, 5, 6}, 2, false},
      {"a value twice takes its next record", "parent_id", {7, 7}, 6, {3, 4, 5, 6}, 6, false},
      {"more times than records", "parent_id", {8, 8, 8}, 1, {1, 2, 4, 5}, 1, false},
      {"everything", "id", {6, 5, 4, 3, 2, 1}, 1, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto back = GetParam().Make(kRows);
    TDataSet& ds = back->DataSet();
    TDataSource source;
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    ASSERT_TRUE(ds.Locate("id", c.cursorBefore));
    link.Log.clear();
    int before = 0;
    ds.BeforeDelete = [&](TDataSet* d) {
      ++before;
      EXPECT_FALSE(d->FieldByName("id")->IsNull());
    };
    const int deleted = ds.DeleteRecords(c.field, c.values);
    EXPECT_EQ(deleted, static_cast<int>(kRows.size() - c.left.size()));
    EXPECT_EQ(before, deleted);
    EXPECT_EQ(StoredIds(*back), c.left);
    EXPECT_EQ(link.Log, std::vector<std::string>{"DataSetChanged"});
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.left.size()));
    if (c.cursorAfter != 0) {
      EXPECT_EQ(ds.FieldByName("id")->AsInteger(), c.cursorAfter);
    }
    EXPECT_EQ(ds.Eof(), c.eof);
    link.SetDataSource(nullptr);
  }
}

TEST_P(DeleteRecordsTest, AFailureHalfwayLeavesTheDataSetEqualToTheBackEndAndATransactionUndoesIt) {
  auto back = GetParam().Make(kRows);
  TDataSet& ds = back->DataSet();
  ds.BeforeDelete = [](TDataSet* d) {
    if (d->FieldByName("id")->AsInteger() == 4) throw EDatabaseError("record 4 stays");
  };
  EXPECT_THROW(ds.DeleteRecords("id", {1, 2, 4, 5}), EDatabaseError);
  // the two deleted before the failure are gone in both
  EXPECT_EQ(StoredIds(*back), (std::vector<std::int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_THROW(
      {
        TDataSetTransaction transaction(&ds);
        ds.DeleteRecords("id", {3, 4});
        transaction.Commit();
      },
      EDatabaseError);
  EXPECT_EQ(StoredIds(*back), (std::vector<std::int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_P(DeleteRecordsTest, RefusesWhatItCannotDoAndChangesNothing) {
  auto back = GetParam().Make(kRows);
  TDataSet& ds = back->DataSet();
  EXPECT_THROW(ds.DeleteRecords("name", {1}), EDatabaseError);  // not an integer field
  EXPECT_THROW(ds.DeleteRecords("nope", {1}), EDatabaseError);
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.DeleteRecords("id", {1}), EDatabaseError);
  EXPECT_EQ(ds.DeleteRecords("id", {}), 0);
  ds.SetReadOnly(false);
  EXPECT_EQ(StoredIds(*back), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeleteRecordsTest, ::testing::ValuesIn(BackEnds()),
                         [](const ::testing::TestParamInfo<TBackEndKind>& info) { return info.param.Name; });

}  // namespace
