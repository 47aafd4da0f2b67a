// What a dataset tells its links of one changed record (TDataSet::
// RecordChange), on both back ends: inside the DataSetChanged of a Post or
// a Delete, the kind, the row and the record as it was; in every other
// notification, outside any, and where the links cannot hear of that change
// alone (controls disabled, a change made while they hear of another), the
// change is unknown.
#include <gtest/gtest.h>

#include <functional>

#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

using namespace holo;
using namespace holo::testing;

namespace {

const TTableRows StoredRows = {{1, 0, "a"}, {2, 1, "b"}, {3, 1, "c"}, {4, 2, "d"}, {5, 0, "e"}};

std::string Describe(const TRecordChange& c) {
  static const char* const kinds[] = {"unknown", "edited", "inserted", "deleted"};
  std::string s = kinds[c.Kind];
  if (c.Kind == rckUnknown) return s;
  s += " row " + std::to_string(c.Row);
  if (!c.OldValues.empty()) s += " was " + c.OldValues[0].ToString() + "/" + c.OldValues[2].ToString();
  return s;
}

// Notes what the dataset tells inside each DataSetChanged; may act once inside one.
class TChangeLink : public TDataLink {
 public:
  std::vector<std::string> Heard;
  std::function<void()> ActOnce;

 protected:
  void DataSetChanged() override {
    Heard.push_back(Describe(DataSet()->RecordChange()));
    if (ActOnce) {
      auto act = std::move(ActOnce);
      ActOnce = nullptr;
      act();
    }
  }
};

void Rename(TDataSet& ds, int id, const std::string& name) {
  ASSERT_TRUE(ds.Locate("id", id));
  ds.Edit();
  ds.FieldByName("name")->SetAsString(name);
  ds.Post();
}

class RecordChangeTest : public ::testing::TestWithParam<TBackEndKind> {};

TEST_P(RecordChangeTest, LinksHearTheOneRecordAPostOrDeleteChangedAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(TDataSet&, TChangeLink& first)> run;
    std::vector<std::string> first, second;  // what each of two links heard, in order
  } cases[] = {
      {"an edit",
       [](TDataSet& ds, TChangeLink&) { Rename(ds, 3, "x"); },
       {"edited row 2 was 3/c"},
       {"edited row 2 was 3/c"}},
      {"an insert",
       [](TDataSet& ds, TChangeLink&) {
         ds.Append();
         ds.FieldByName("id")->SetAsInteger(9);
         ds.FieldByName("name")->SetAsString("new");
         ds.Post();
       },
       {"unknown", "inserted row 5"},  // Append's own data change comes first
       {"unknown", "inserted row 5"}},
      {"a delete",
       [](TDataSet& ds, TChangeLink&) {
         ASSERT_TRUE(ds.Locate("id", 4));
         ds.Delete();
       },
       {"deleted row 3 was 4/d"},
       {"deleted row 3 was 4/d"}},
      {"a delete of the record in edit state",
       [](TDataSet& ds, TChangeLink&) {
         ASSERT_TRUE(ds.Locate("id", 1));
         ds.Edit();
         ds.FieldByName("name")->SetAsString("unsaved");
         ds.Delete();
       },
       {"deleted row 0 was 1/a"},
       {"deleted row 0 was 1/a"}},
      {"a cancel",
       [](TDataSet& ds, TChangeLink&) {
         ds.Edit();
         ds.FieldByName("name")->SetAsString("dropped");
         ds.Cancel();
       },
       {"unknown"},
       {"unknown"}},
      {"controls disabled around an edit and a delete",
       [](TDataSet& ds, TChangeLink&) {
         ds.DisableControls();
         Rename(ds, 2, "y");
         ds.Delete();
         ds.EnableControls();
       },
       {"unknown"},
       {"unknown"}},
      {"a refresh", [](TDataSet& ds, TChangeLink&) { ds.Refresh(); }, {"unknown"}, {"unknown"}},
      {"many records deleted at once",
       [](TDataSet& ds, TChangeLink&) {
         ds.DeleteRecords("id", {2, 5});
       },
       {"unknown"},
       {"unknown"}},
      {"an edit made while the links hear of another",
       [](TDataSet& ds, TChangeLink& first) {
         first.ActOnce = [&ds] { Rename(ds, 5, "z"); };
         Rename(ds, 3, "x");
       },
       // the first link hears the outer edit, then the inner one as unknown; the
       // second hears the inner one first and the outer one no longer alone
       {"edited row 2 was 3/c", "unknown"},
       {"unknown", "unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto back = GetParam().Make(StoredRows);
    TDataSet& ds = back->DataSet();
    TDataSource source;
    source.SetDataSet(&ds);
    TChangeLink first, second;
    first.SetDataSource(&source);
    second.SetDataSource(&source);
    c.run(ds, first);
    EXPECT_EQ(first.Heard, c.first);
    EXPECT_EQ(second.Heard, c.second);
    // never told outside a notification
    EXPECT_EQ(ds.RecordChange().Kind, rckUnknown);
    EXPECT_TRUE(ds.RecordChange().OldValues.empty());
    first.SetDataSource(nullptr);
    second.SetDataSource(nullptr);
  }
}

// A post or delete the back end refuses tells nothing and leaves the record.
TEST_P(RecordChangeTest, ARefusedWriteTellsNothing) {
  auto back = GetParam().Make(StoredRows);
  TDataSet& ds = back->DataSet();
  TDataSource source;
  source.SetDataSet(&ds);
  TChangeLink link;
  link.SetDataSource(&source);
  ds.BeforePost = [](TDataSet*) { throw EDatabaseError("refused"); };
  ds.BeforeDelete = [](TDataSet*) { throw EDatabaseError("refused"); };
  ASSERT_TRUE(ds.Locate("id", 2));
  ds.Edit();
  ds.FieldByName("name")->SetAsString("never");
  EXPECT_THROW(ds.Post(), EDatabaseError);
  ds.Cancel();
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(link.Heard, std::vector<std::string>{"unknown"});  // the cancel's
  EXPECT_EQ(back->Stored().size(), StoredRows.size());
  EXPECT_EQ(ds.RecordChange().Kind, rckUnknown);
  link.SetDataSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RecordChangeTest, ::testing::ValuesIn(BackEnds()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
