// One suite, both back ends: the cursor rules, the notification order of
// every operation, the edit cycle and null semantics must agree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"
#include "tests/data/DataTestSupport.h"

namespace holo::testing {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The columns are id, parent_id and name. Each id equals the record number it starts with, so
// tests can compare Id() with RecNo() and find id 2 at Stored()[1], with its name at index 2.
// Record 5 has nulls in both other columns for the null cases. Changing an id or the row order
// breaks those shortcuts.
const TTableRows FiveRows = {{1, 0, "root"}, {2, 1, "a"}, {3, 1, "b"}, {4, 2, "c"}, {5, Null, Null}};

using Rows = std::vector<std::vector<TFieldValue>>;

// Runs a test body once for each back end in BackEnds(), on a fresh copy of FiveRows with a
// recording link attached through a data source. A body uses the shared TDataSet interface for its
// actions and back->Stored() to check what the back end really holds.
class BackEndTest : public ::testing::TestWithParam<TBackEndKind> {
 protected:
  void SetUp() override {
    back = GetParam().Make(FiveRows);
    ds = &back->DataSet();
    source.SetDataSet(ds);
    link.SetDataSource(&source);
    // Attaching to an open dataset already notifies the link. Clearing here lets a body compare
    // the log without clearing it first, as the nested DisableControls test does.
    link.Log.clear();
  }
  // Detaches the link while the source and the dataset still exist.
  void TearDown() override { link.SetDataSource(nullptr); }

  int Id() { return ds->FieldByName("id")->AsInteger(); }

  std::unique_ptr<TBackEnd> back;
  TDataSet* ds = nullptr;
  TDataSource source;
  TRecordingLink link;
};

std::string BackEndName(const ::testing::TestParamInfo<TBackEndKind>& info) { return info.param.Name; }

// ------------------------------------------------------------ cursor rules

struct MoveCase {
  int startRecNo;
  int distance;
  int recNo;  // after the move
  // Signed, and the distance really covered: from record 4 by -4 the cursor stops at 1 and the
  // result is -3.
  int moved;  // MoveBy's result
  bool bof, eof;
};

// Landing exactly on an end sets no mark; a step that could not be taken does. From record 3, a
// move by 2 reaches 5 with Eof still false, while a move by 3 also reaches 5, returns 2 and sets
// Eof. A distance of 0 sets neither mark.
TEST_P(BackEndTest, MoveByStopsAtTheEndsAndSetsTheMarkOnlyWhenItHadToStop) {
  const MoveCase cases[] = {
      {1, 1, 2, 1, false, false},   {3, 2, 5, 2, false, false},  {3, 3, 5, 2, false, true},
      {5, 1, 5, 0, false, true},    {1, -1, 1, 0, true, false},  {4, -3, 1, -3, false, false},
      {4, -4, 1, -3, true, false},  {2, 100, 5, 3, false, true}, {5, -100, 1, -4, true, false},
      {3, 0, 3, 0, false, false},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.startRecNo << " by " << c.distance);
    // SetRecNo must also clear the marks of the case before. The last case starts after a move
    // that left Bof set and still expects both marks false.
    ds->SetRecNo(c.startRecNo);
    EXPECT_EQ(ds->MoveBy(c.distance), c.moved);
    EXPECT_EQ(ds->RecNo(), c.recNo);
    EXPECT_EQ(Id(), c.recNo);
    EXPECT_EQ(ds->Bof(), c.bof);
    EXPECT_EQ(ds->Eof(), c.eof);
  }
}

TEST_P(BackEndTest, NextOnTheLastAndPriorOnTheFirstSetTheMarksWithoutMoving) {
  // Last sets Eof at once, unlike a MoveBy that happens to land on the last record.
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(Id(), 4);
  // From record 4 the first Next lands on 5 without a mark; the second finds nothing further and
  // sets Eof. The two Prior calls below do the same with Bof at record 1.
  ds->Next();
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(), 5);
  ds->First();
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  ds->Prior();
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(Id(), 1);
}

// The tree's load pass walks forward from the cursor, steps back by its
// count, walks backward, and steps forward again: every record once, and
// the cursor back where it was, from every starting point.
TEST_P(BackEndTest, TheTwoWayWalkVisitsEveryRecordOnceAndReturns) {
  // From start 3 the forward walk sees 3, 4, 5 and counts 3, the last step being the one that only
  // set Eof. MoveBy(-3) from record 5 therefore lands on 2, the first record not yet seen. The
  // backward walk sees 2 and 1, and MoveBy(2) from 1 returns to 3.
  for (int start = 1; start <= 6; ++start) {  // 6: on the last record with Eof set
    SCOPED_TRACE(start);
    if (start <= 5) ds->SetRecNo(start);
    else {
      ds->Last();
      ds->Next();
    }
    const int startId = Id();
    std::vector<int> seen;
    int count = 0;
    while (!ds->Eof()) {
      seen.push_back(Id());
      ds->Next();
      ++count;
    }
    // From start 1 the count is 5, so this move is one step too long. It stops on record 1 with
    // Bof set, which keeps the backward loop from visiting record 1 a second time.
    if (count > 0) ds->MoveBy(-count);
    count = 0;
    while (!ds->Bof()) {
      seen.push_back(Id());
      ds->Prior();
      ++count;
    }
    // From start 6 the forward loop does not run and the backward loop counts 5. Moving by 5 from
    // record 1 stops on 5, where the walk began.
    if (count > 0) ds->MoveBy(count);
    // The backward walk appended its ids in descending order, so the list is sorted before the
    // comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_THAT(seen, ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(Id(), startId);
  }
}

// Loops over the back ends itself because the fixture would fill them with FiveRows. With no
// record, moves do nothing and fields read as null, but Edit and Delete raise and Locate just
// returns false.
TEST(EmptyDataSet, HasBothMarksAndNoCurrentRecord) {
  for (const TBackEndKind& kind : BackEnds()) {
    SCOPED_TRACE(kind.Name);
    auto back = kind.Make({});
    TDataSet& ds = back->DataSet();
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    // Record numbers start at 1, so 0 means there is no current record.
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.MoveBy(3), 0);
    ds.Next();
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    EXPECT_TRUE(ds.FieldByName("name")->IsNull());
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 0);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_FALSE(ds.Locate("id", 1));
  }
}

// ------------------------------------------------------------ notification order

struct OrderCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  std::string name;
  std::function<void(TDataSet&, TBackEnd&)> setup;   // before the log is cleared
  std::function<void(TDataSet&, TBackEnd&)> action;  // what is recorded
  // The whole log in order. An empty list asserts that the action notifies nothing.
  std::vector<std::string> expected;
};

// Leaves the edit open and modified. As a setup it gives the next action a pending change that has
// to be posted, cancelled or dropped.
void EditName(TDataSet& ds, TBackEnd&) {
  ds.Edit();
  ds.FieldByName("name")->SetAsString("renamed");
}
// The test calls setup without checking for an empty function, so a case that needs no preparation
// passes this.
void Nothing(TDataSet&, TBackEnd&) {}

// Each case starts on record 1 unless its setup moves the cursor. The number in DataSetScrolled is
// the signed distance really moved: Last gives 4, First from record 4 gives -3, and MoveBy(50)
// gives 4. A move that goes nowhere logs nothing, even when it sets a mark.
std::vector<OrderCase> OrderCases() {
  // Leaving an edit reads the same whether by Post, Cancel or Delete: first the end of editing,
  // then the data change.
  const std::vector<std::string> leaveEdit = {"EditingChanged(false)", "DataSetChanged"};
  return {
      {"Next", Nothing, [](TDataSet& d, TBackEnd&) { d.Next(); }, {"DataSetScrolled(1)"}},
      {"NextOnLast", [](TDataSet& d, TBackEnd&) { d.Last(); }, [](TDataSet& d, TBackEnd&) { d.Next(); }, {}},
      {"PriorOnFirst", Nothing, [](TDataSet& d, TBackEnd&) { d.Prior(); }, {}},
      {"Last", Nothing, [](TDataSet& d, TBackEnd&) { d.Last(); }, {"DataSetScrolled(4)"}},
      {"FirstFromFourth", [](TDataSet& d, TBackEnd&) { d.SetRecNo(4); }, [](TDataSet& d, TBackEnd&) { d.First(); },
       {"DataSetScrolled(-3)"}},
      {"MoveByPastTheEnd", Nothing, [](TDataSet& d, TBackEnd&) { d.MoveBy(50); }, {"DataSetScrolled(4)"}},
      {"Locate", Nothing, [](TDataSet& d, TBackEnd&) { d.Locate("id", 4); }, {"DataSetScrolled(3)"}},
      {"LocateCurrent", Nothing, [](TDataSet& d, TBackEnd&) { d.Locate("id", 1); }, {}},
      {"LocateMissing", Nothing, [](TDataSet& d, TBackEnd&) { d.Locate("id", 99); }, {}},
      {"Edit", Nothing, [](TDataSet& d, TBackEnd&) { d.Edit(); }, {"EditingChanged(true)"}},
      {"FieldAssignment", [](TDataSet& d, TBackEnd&) { d.Edit(); },
       [](TDataSet& d, TBackEnd&) { d.FieldByName("parent_id")->SetAsInteger(3); }, {"RecordChanged(parent_id)"}},
      {"PostEdit", EditName, [](TDataSet& d, TBackEnd&) { d.Post(); }, leaveEdit},
      {"CancelEdit", EditName, [](TDataSet& d, TBackEnd&) { d.Cancel(); }, leaveEdit},
      {"Insert", Nothing, [](TDataSet& d, TBackEnd&) { d.Insert(); }, {"EditingChanged(true)", "DataSetChanged"}},
      {"Append", Nothing, [](TDataSet& d, TBackEnd&) { d.Append(); }, {"EditingChanged(true)", "DataSetChanged"}},
      {"PostInsert",
       [](TDataSet& d, TBackEnd&) {
         d.Insert();
         d.FieldByName("name")->SetAsString("new");
       },
       [](TDataSet& d, TBackEnd&) { d.Post(); }, leaveEdit},
      {"CancelInsert", [](TDataSet& d, TBackEnd&) { d.Insert(); }, [](TDataSet& d, TBackEnd&) { d.Cancel(); },
       leaveEdit},
      {"Delete", Nothing, [](TDataSet& d, TBackEnd&) { d.Delete(); }, {"DataSetChanged"}},
      {"DeleteWhileEditing", EditName, [](TDataSet& d, TBackEnd&) { d.Delete(); }, leaveEdit},
      {"Refresh", Nothing, [](TDataSet& d, TBackEnd&) { d.Refresh(); }, {"DataSetChanged"}},
      {"LayoutChange", Nothing, [](TDataSet&, TBackEnd& b) { b.AddColumn("extra"); },
       {"LayoutChanged", "DataSetChanged"}},
      {"Close", Nothing, [](TDataSet& d, TBackEnd&) { d.Close(); }, {"ActiveChanged(false)"}},
      {"Open", [](TDataSet& d, TBackEnd&) { d.Close(); }, [](TDataSet& d, TBackEnd&) { d.Open(); },
       {"ActiveChanged(true)"}},
      {"CloseWhileEditing", EditName, [](TDataSet& d, TBackEnd&) { d.Close(); },
       {"EditingChanged(false)", "ActiveChanged(false)"}},
      {"NextPostsAModifiedEditFirst", EditName, [](TDataSet& d, TBackEnd&) { d.Next(); },
       {"EditingChanged(false)", "DataSetChanged", "DataSetScrolled(1)"}},
      {"LocatePostsAModifiedEditFirst", EditName, [](TDataSet& d, TBackEnd&) { d.Locate("id", 3); },
       {"EditingChanged(false)", "DataSetChanged", "DataSetScrolled(2)"}},
      {"RefreshPostsAModifiedEditFirst", EditName, [](TDataSet& d, TBackEnd&) { d.Refresh(); },
       {"EditingChanged(false)", "DataSetChanged", "DataSetChanged"}},
      {"DisabledWalkEditAndPostSendOneChange", Nothing,
       [](TDataSet& d, TBackEnd& b) {
         // The bracket lives until the lambda returns, so the pending notification is delivered
         // before the test compares the log.
         auto enabled = Bracket(d, &TDataSet::DisableControls, &TDataSet::EnableControls);
         d.Last();
         // This edit begins and ends while controls are disabled, so editing is as it was when
         // they are enabled again and no EditingChanged is sent. The moves, the assignment and the
         // post shrink to one DataSetChanged.
         EditName(d, b);
         d.Post();
         d.First();
       },
       {"DataSetChanged"}},
      {"DisabledCloseSendsOnlyTheStateChange", Nothing,
       [](TDataSet& d, TBackEnd&) {
         // Closing replaces any pending data change: the link gets the state change alone.
         auto enabled = Bracket(d, &TDataSet::DisableControls, &TDataSet::EnableControls);
         d.Close();
       },
       {"ActiveChanged(false)"}},
      {"DisabledEditStaysPendingAsEditingAndAChange", Nothing,
       [](TDataSet& d, TBackEnd& b) {
         // The edit is still open when the bracket ends, so the link must learn of the editing
         // state as well as the change. The single RecordChanged for the name field is not sent.
         auto enabled = Bracket(d, &TDataSet::DisableControls, &TDataSet::EnableControls);
         EditName(d, b);
       },
       {"EditingChanged(true)", "DataSetChanged"}},
      {"DisabledWithoutChangesSendsNothing", Nothing,
       [](TDataSet& d, TBackEnd&) {
         auto enabled = Bracket(d, &TDataSet::DisableControls, &TDataSet::EnableControls);
         d.Prior();  // at the first record: no move
         d.Locate("id", 1);
       },
       {}},
  };
}

// The parameter pairs each back end with each case, the back end first.
class OrderTest : public ::testing::TestWithParam<std::tuple<TBackEndKind, OrderCase>> {};

TEST_P(OrderTest, NotificationsArriveInTheDocumentedOrder) {
  const auto& [kind, c] = GetParam();
  auto back = kind.Make(FiveRows);
  TDataSet& ds = back->DataSet();
  TDataSource source;
  source.SetDataSet(&ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  // The setup runs with the link already attached, so its own notifications have to be cleared
  // before the action.
  c.setup(ds, *back);
  link.Log.clear();
  c.action(ds, *back);
  EXPECT_EQ(link.Log, c.expected);
  link.SetDataSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, OrderTest, ::testing::Combine(::testing::ValuesIn(BackEnds()),
                                                                     ::testing::ValuesIn(OrderCases())),
                         [](const auto& info) {
                           // Gives names such as Memory_NextOnLast, which point to both the back
                           // end and the case when a test fails.
                           return std::get<0>(info.param).Name + "_" + std::get<1>(info.param).name;
                         });

TEST_P(BackEndTest, NestedDisableControlsDeliversOnceAtTheOutermostEnable) {
  // The calls nest by count: after two of them, one EnableControls leaves the controls disabled
  // and delivers nothing.
  ds->DisableControls();
  ds->DisableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->Next();
  ds->Edit();
  ds->FieldByName("name")->SetAsString("x");
  ds->Post();
  ds->EnableControls();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(link.Log.empty()) << link.Log.front();
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->Next();
  ds->EnableControls();
  EXPECT_THAT(link.Log, ElementsAre("DataSetChanged"));
  EXPECT_FALSE(ds->ControlsDisabled());
  // The extra call must not push the count below zero, or a later DisableControls would have no
  // effect. The Next that follows still notifies directly.
  ds->EnableControls();  // unbalanced: ignored
  link.Log.clear();
  ds->Next();
  EXPECT_THAT(link.Log, ElementsAre("DataSetScrolled(1)"));
}

TEST_P(BackEndTest, LinkSeesTheNewStateInsideItsNotification) {
  // a reaction that reads the dataset finds it already in the new state
  std::vector<std::string> seen;
  // Runs inside each notification and records the state and the name as a reacting control would
  // read them. State 2 is the open edit and 1 is browse, so EditingChanged(false) must already
  // find state 1 and the posted name.
  link.OnNotify = [&](const std::string& n) {
    seen.push_back(n + ":" + std::to_string(ds->State()) + ":" + ds->FieldByName("name")->AsString());
  };
  ds->Edit();
  ds->FieldByName("name")->SetAsString("changed");
  ds->Post();
  // The callback refers to the local list, while the link outlives this body and may be notified
  // again in TearDown.
  link.OnNotify = nullptr;
  EXPECT_THAT(seen, ElementsAre("EditingChanged(true):2:root", "RecordChanged(name):2:changed",
                                "EditingChanged(false):1:changed", "DataSetChanged:1:changed"));
}

// ------------------------------------------------------------ editing

TEST_P(BackEndTest, LocatePostsThePendingEditBeforeMoving) {
  ds->SetRecNo(2);
  ds->Edit();
  ds->FieldByName("name")->SetAsString("edited");
  EXPECT_TRUE(ds->Locate("id", 4));
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(back->Stored()[1][2], TFieldValue("edited"));
}

TEST_P(BackEndTest, LocateThatCannotPostRaisesAndStaysOnTheEditedRecord) {
  // Refuses each post, so Locate fails before it moves: cursor, state and the typed text all stay
  // as they were.
  ds->BeforePost = [](TDataSet*) { throw EDatabaseError("name must not be 'bad'"); };
  ds->SetRecNo(2);
  ds->Edit();
  ds->FieldByName("name")->SetAsString("bad");
  link.Log.clear();
  EXPECT_THROW(ds->Locate("id", 4), EDatabaseError);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "bad");
  EXPECT_TRUE(link.Log.empty());
  EXPECT_EQ(back->Stored()[1][2], TFieldValue("a"));
}

TEST_P(BackEndTest, LocateMatchesExactlyByDefaultAndOnRequestLoosely) {
  struct Case {
    std::string field;
    TFieldValue value;
    TLocateOptions options;
    int found;  // id of the record found, 0 for none
  };
  // Two records have parent_id 1, and the first of them, id 2, is found. Field names ignore case
  // by default but text values do not. A value that cannot be converted, such as "x" for the id,
  // counts as not found, while an unknown field name raises.
  const Case cases[] = {
      {"id", 3, {}, 3},
      {"id", "3", {}, 3},
      {"ID", 2, {}, 2},
      {"name", "b", {}, 3},
      {"name", "B", {}, 0},
      {"name", "B", {loCaseInsensitive}, 3},
      {"name", "ro", {}, 0},
      {"name", "ro", {loPartialKey}, 1},
      {"parent_id", 1, {}, 2},
      {"parent_id", Null, {}, 5},
      {"id", "x", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + "=" + c.value.ToString());
    // No case searches for record 4, so standing there shows both that a hit moved the cursor and
    // that a miss left it alone.
    ds->SetRecNo(4);
    EXPECT_EQ(ds->Locate(c.field, c.value, c.options), c.found != 0);
    EXPECT_EQ(Id(), c.found ? c.found : 4);
  }
  EXPECT_THROW(ds->Locate("nope", 1), EDatabaseError);
}

TEST_P(BackEndTest, InsertPostsARecordWhoseKeyComesFromTheBackEnd) {
  ds->SetRecNo(3);
  ds->Insert();
  EXPECT_EQ(ds->State(), dsInsert);
  // The key stays null until the post, when the back end assigns 6, the next after 5.
  EXPECT_TRUE(ds->FieldByName("id")->IsNull());
  ds->FieldByName("parent_id")->SetAsInteger(2);
  ds->FieldByName("name")->SetAsString("new");
  ds->Post();
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(ds->RecNo(), 3);  // inserted before the record it stood on
  EXPECT_EQ(ds->RecordCount(), 6);
  ds->Next();
  EXPECT_EQ(Id(), 3);
  // The dataset shows the new record third, where it was inserted, but the back end keeps it last.
  EXPECT_EQ(back->Stored().back(), (std::vector<TFieldValue>{6, 2, "new"}));
}

TEST_P(BackEndTest, CancelledInsertReturnsToTheRecordItStartedFrom) {
  for (auto start : {std::function<void()>([&] { ds->SetRecNo(2); ds->Insert(); }),
                     std::function<void()>([&] { ds->SetRecNo(2); ds->Append(); })}) {
    // Append places the new record at the end, yet Cancel still has to return to record 2, just as
    // after Insert.
    start();
    ds->FieldByName("name")->SetAsString("abandoned");
    ds->Cancel();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(ds->RecordCount(), 5);
  }
  EXPECT_EQ(back->Stored().size(), 5u);
}

TEST_P(BackEndTest, UntouchedNewRecordIsDroppedWhenTheCursorMoves) {
  // No field is assigned, so moving away discards the record. A modified record would be posted by
  // the same move.
  ds->Append();
  ds->First();
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(back->Stored().size(), 5u);
}

TEST_P(BackEndTest, DeleteKeepsTheCursorOnTheNextRecordAndSetsEofAfterTheLast) {
  ds->SetRecNo(2);
  ds->Delete();
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(ds->Eof());
  // Deleting the last record leaves no next one: the cursor falls back to id 4 and Eof is set. The
  // delete loop below depends on that mark to end.
  ds->Last();
  ds->Delete();
  EXPECT_EQ(Id(), 4);
  EXPECT_TRUE(ds->Eof());
  // the usual loop deletes everything and ends
  ds->First();
  while (!ds->Eof()) ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(back->Stored().empty());
}

TEST_P(BackEndTest, FailedPostKeepsTheEditSoTheCallerCanCorrectAndPostAgain) {
  ds->BeforePost = [](TDataSet* d) {
    if (d->FieldByName("name")->AsString().empty()) throw EDatabaseError("a name is required");
  };
  ds->SetRecNo(3);
  ds->Edit();
  ds->FieldByName("name")->SetAsString("");
  // This second change is valid. It must survive the failed post, so that correcting only the name
  // stores both values.
  ds->FieldByName("parent_id")->SetAsInteger(4);
  link.Log.clear();
  EXPECT_THAT([&] { ds->Post(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("a name is required")));
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_TRUE(link.Editing());
  EXPECT_TRUE(link.Log.empty());
  EXPECT_EQ(ds->FieldByName("parent_id")->AsInteger(), 4);
  EXPECT_EQ(back->Stored()[2], (std::vector<TFieldValue>{3, 1, "b"}));
  ds->FieldByName("name")->SetAsString("fixed");
  ds->Post();
  EXPECT_EQ(back->Stored()[2], (std::vector<TFieldValue>{3, 4, "fixed"}));
}

TEST_P(BackEndTest, ReadOnlyDataSetRefusesEveryChange) {
  ds->SetReadOnly(true);
  EXPECT_FALSE(ds->CanModify());
  EXPECT_FALSE(ds->FieldByName("name")->CanModify());
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  EXPECT_THROW(ds->Insert(), EDatabaseError);
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  EXPECT_THROW(ds->FieldByName("name")->SetAsString("x"), EDatabaseError);  // browse state
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->SetReadOnly(false);
  // CanModify is true although no edit is open: it tells whether the field may be changed, not
  // whether it can be assigned right now.
  EXPECT_TRUE(ds->FieldByName("name")->CanModify());
}

// ------------------------------------------------------------ fields

TEST_P(BackEndTest, NullReadsZeroAndTheEmptyStringAndCanBeWritten) {
  ds->SetRecNo(5);  // {5, Null, Null}
  struct Case {
    const char* field;
    bool isNull;
    int asInteger;
    std::string asString;
  };
  for (const Case& c : {Case{"parent_id", true, 0, ""}, Case{"name", true, 0, ""}, Case{"id", false, 5, "5"}}) {
    SCOPED_TRACE(c.field);
    TField* f = ds->FieldByName(c.field);
    EXPECT_EQ(f->IsNull(), c.isNull);
    EXPECT_EQ(f->AsInteger(), c.asInteger);
    EXPECT_EQ(f->AsString(), c.asString);
    EXPECT_EQ(f->AsFloat(), c.asInteger);
  }
  ds->SetRecNo(2);
  ds->Edit();
  // Clear and assigning Null are two ways to write the same null.
  ds->FieldByName("parent_id")->Clear();
  ds->FieldByName("name")->SetValue(Null);
  EXPECT_TRUE(ds->FieldByName("parent_id")->IsNull());
  ds->Post();
  EXPECT_EQ(back->Stored()[1], (std::vector<TFieldValue>{2, Null, Null}));
}

TEST_P(BackEndTest, FieldValuesConvertBetweenTypesOrRaise) {
  ds->Edit();
  TField* parent = ds->FieldByName("parent_id");
  TField* name = ds->FieldByName("name");
  parent->SetAsString(" 42 ");
  EXPECT_EQ(parent->AsInteger(), 42);
  name->SetAsInteger(-7);
  EXPECT_EQ(name->AsString(), "-7");
  EXPECT_EQ(name->AsInteger(), -7);
  // The failing conversions raise at the assignment. An empty text is not taken as zero or null,
  // and 1.5 is not rounded.
  EXPECT_THROW(parent->SetAsString("4x"), EConvertError);
  EXPECT_THROW(parent->SetAsString(""), EConvertError);
  EXPECT_THROW(parent->SetAsFloat(1.5), EConvertError);
  // A text field takes any text; the conversion fails only when it is read as an integer.
  name->SetAsString("abc");
  EXPECT_THROW(name->AsInteger(), EConvertError);
  parent->SetAsLargeInt(5000000000LL);  // stored whole, but not a 32-bit integer
  EXPECT_EQ(parent->AsLargeInt(), 5000000000LL);
  EXPECT_THROW(parent->AsInteger(), EConvertError);
  EXPECT_EQ(parent->AsString(), "5000000000");
}

TEST_P(BackEndTest, FieldByNameNamesTheMissingField) {
  EXPECT_EQ(ds->FieldByName("NAME"), ds->FieldByName("name"));
  // FindField reports a missing name with a null pointer, where FieldByName raises.
  EXPECT_EQ(ds->FindField("nme"), nullptr);
  EXPECT_THAT([&] { ds->FieldByName("nme"); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Field 'nme' not found")));
  // Once the dataset has a name, its messages start with it.
  ds->SetName("People");
  EXPECT_THAT([&] { ds->FieldByName("age"); },
              ::testing::ThrowsMessage<EDatabaseError>(::testing::StrEq("People: Field 'age' not found")));
}

TEST_P(BackEndTest, FieldsKeepTheirIdentityAcrossCloseAndOpenAndRaiseWhileClosed) {
  // The pointer is held across Close and Open. Reading through it raises while the dataset is
  // closed and works again afterwards without a new lookup.
  TField* name = ds->FieldByName("name");
  ds->Close();
  EXPECT_THROW(name->AsString(), EDatabaseError);
  EXPECT_THROW(ds->Next(), EDatabaseError);
  ds->Open();
  EXPECT_EQ(ds->FieldByName("name"), name);
  EXPECT_EQ(name->AsString(), "root");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, BackEndTest, ::testing::ValuesIn(BackEnds()), BackEndName);

}  // namespace

}  // namespace holo::testing
