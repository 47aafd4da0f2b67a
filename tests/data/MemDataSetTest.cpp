// The in-memory dataset: table literals, auto-increment keys, read-only
// fields, the before-post event and the hook that makes reads fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

namespace holo::testing {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Four rows cover a zero parent, an ordinary one, a null parent and a null name. The keys jump
// from 3 to 7, so the largest key differs from the row count and a test can tell which of the two
// the next key follows.
std::unique_ptr<TMemDataSet> Tree() {
  return MakeMemDataSet({{"id", ftAutoInc}, {"parent_id", ftInteger}, {"name", ftString}},
                        {{1, 0, "root"}, {2, 1, "child"}, {3, Null, "orphan"}, {7, 2, Null}});
}

TEST(MemDataSet, TableLiteralGivesAnOpenDataSetWithTypedFieldsAndNulls) {
  auto ds = Tree();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecNo(), 1);
  ASSERT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->Fields(0)->DataType(), ftAutoInc);
  EXPECT_EQ(ds->Fields(2)->FieldName(), "name");
  std::vector<std::string> seen;
  for (ds->First(); !ds->Eof(); ds->Next())
    seen.push_back(ds->Fields(0)->AsString() + "/" + (ds->Fields(1)->IsNull() ? "null" : ds->Fields(1)->AsString()) +
                   "/" + ds->Fields(2)->AsString());
  // The null name of record 7 reads as empty text, hence the bare slash at the end. The parent
  // column is asked IsNull first, which keeps a null apart from the stored 0 of the root.
  EXPECT_THAT(seen, ElementsAre("1/0/root", "2/1/child", "3/null/orphan", "7/2/"));
  // Three literals that must be refused: a row with more values than fields, text for an integer
  // field, and two field names that differ only in case.
  EXPECT_THROW(MakeMemDataSet({{"id", ftInteger}}, {{1, 2}}), EDatabaseError);
  EXPECT_THROW(MakeMemDataSet({{"id", ftInteger}}, {{"one"}}), EConvertError);
  EXPECT_THROW(MakeMemDataSet({{"id", ftInteger}, {"ID", ftString}}), EDatabaseError);
}

TEST(MemDataSet, AutoIncrementFollowsTheLargestKeyAndNeverReusesOne) {
  auto ds = Tree();
  ds->Append();
  ds->Post();  // untouched, but posted explicitly: a record is stored
  // One more than the largest key, 7 + 1, not the row count plus one, which would be 5.
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 8);
  // With 8 deleted the largest stored key is 7 again, yet the next record gets 9: the counter does
  // not fall back with the rows.
  ds->Delete();
  ds->AppendRecord({Null, 1, "again"});
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 9);
  // A key given explicitly moves the counter up too, so the next one is 21 rather than 10.
  ds->AppendRecord({20, 1, "explicit"});
  ds->AppendRecord({Null, 1, "after"});
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 21);
}

TEST(MemDataSet, ReadOnlyFieldRefusesAssignmentButAppendRecordFillsIt) {
  auto ds = MakeMemDataSet({{"id", ftInteger}, {"stamp", ftString, true}}, {{1, "fixed"}});
  TField* stamp = ds->FieldByName("stamp");
  EXPECT_TRUE(stamp->ReadOnly());
  EXPECT_FALSE(stamp->CanModify());
  EXPECT_TRUE(ds->FieldByName("id")->CanModify());
  ds->Edit();
  EXPECT_THAT([&] { stamp->SetAsString("x"); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Field 'stamp' cannot be modified")));
  ds->Cancel();
  // The field object follows the cursor, so after the append the same pointer reads the new
  // record.
  ds->AppendRecord({2, "set by the program"});
  EXPECT_EQ(stamp->AsString(), "set by the program");
}

TEST(MemDataSet, ExceptionFromBeforePostAbortsThePostAndKeepsTheInsert) {
  auto ds = Tree();
  int calls = 0;
  ds->BeforePost = [&](TDataSet*) {
    ++calls;
    throw EDatabaseError("refused");
  };
  ds->Insert();
  ds->FieldByName("name")->SetAsString("new");
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_EQ(calls, 1);
  // The refused post leaves the insert state and the typed name in place, so the second Post needs
  // no new input.
  EXPECT_EQ(ds->State(), dsInsert);
  EXPECT_EQ(ds->StoredRowCount(), 4);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "new");
  ds->BeforePost = nullptr;
  ds->Post();
  EXPECT_EQ(ds->StoredRowCount(), 5);
  // Insert places the record before the current one, the first, so it is stored as row 0.
  EXPECT_EQ(ds->StoredValue(0, "name"), TFieldValue("new"));
}

TEST(MemDataSet, NewRecordDefaultsDoNotCountAsAChange) {
  auto ds = Tree();
  ds->OnNewRecord = [](TDataSet* d) { d->FieldByName("parent_id")->SetAsInteger(1); };
  ds->Append();
  EXPECT_EQ(ds->FieldByName("parent_id")->AsInteger(), 1);
  EXPECT_FALSE(ds->Modified());
  // Moving away posts a pending record only if it is modified; the value set in OnNewRecord does
  // not make it so.
  ds->First();  // an untouched new record is dropped
  EXPECT_EQ(ds->StoredRowCount(), 4);
  ds->Append();
  ds->FieldByName("name")->SetAsString("kept");
  EXPECT_TRUE(ds->Modified());
  ds->First();
  EXPECT_EQ(ds->StoredRowCount(), 5);
  // The default is stored with the record once another field has changed.
  EXPECT_EQ(ds->StoredValue(4, "parent_id"), TFieldValue(1));
}

// A walk over a dataset whose reads fail at one record: the error reaches
// the caller, the cursor stays where it was, and the dataset works on.
TEST(MemDataSet, RecordAccessHookMakesMovesAndReadsFailAtAGivenRecord) {
  auto ds = Tree();
  TField* name = ds->FieldByName("name");
  std::vector<std::string> log;
  // Rows count from 0 here, so row 2 is record 3. The access is logged before the throw, which is
  // why the failed move appears in the log.
  ds->OnRecordAccess = [&](TMemDataSet*, int row, TRecordAccess access) {
    log.push_back((access == raMove ? "move " : "read ") + std::to_string(row));
    if (row == 2 && access == raMove) throw EDatabaseError("cannot reach record 3");
  };
  ds->Next();
  EXPECT_EQ(name->AsString(), "child");
  EXPECT_THAT([&] { ds->Next(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("record 3")));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->Eof());
  EXPECT_THAT(log, ElementsAre("move 1", "read 1", "move 2"));
  ds->Last();  // other records are still reachable
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 7);

  // Now moves succeed and only reads of row 3, where the cursor stands, fail.
  ds->OnRecordAccess = [](TMemDataSet*, int row, TRecordAccess access) {
    if (row == 3 && access == raRead) throw EDatabaseError("unreadable");
  };
  EXPECT_THROW(name->AsString(), EDatabaseError);
  ds->Prior();
  EXPECT_EQ(name->AsString(), "orphan");
  // a record in the edit buffer is no longer read from the rows
  ds->Last();
  // The hook is off while Edit starts; the one set afterwards throws on every access, so the empty
  // name, null in this record, can only come from the edit buffer.
  ds->OnRecordAccess = nullptr;
  ds->Edit();
  ds->OnRecordAccess = [](TMemDataSet*, int, TRecordAccess) { throw EDatabaseError("never asked"); };
  EXPECT_EQ(name->AsString(), "");
}

TEST(MemDataSet, FieldAddedWhileOpenIsALayoutChangeAndReadsNull) {
  auto ds = Tree();
  TDataSource source;
  source.SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(&source);
  link.Log.clear();
  TField* level = ds->AddField("level", ftInteger);
  EXPECT_THAT(link.Log, ElementsAre("LayoutChanged", "DataSetChanged"));
  EXPECT_TRUE(level->IsNull());
  ds->Edit();
  // The refusal leaves the edit open, so the value set next can still be posted.
  EXPECT_THROW(ds->AddField("more", ftString), EDatabaseError);
  level->SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(ds->StoredValue(0, "level"), TFieldValue(2));
  link.SetDataSource(nullptr);
}

TEST(MemDataSet, RowsSurviveCloseAndEmptyDataSetRemovesThem) {
  auto ds = Tree();
  ds->Last();
  ds->Close();
  EXPECT_THROW(ds->RecordCount(), EDatabaseError);
  // Appending works on the stored rows and needs no open dataset, unlike RecordCount.
  ds->AppendRecord({Null, 1, "while closed"});
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 5);
  // Opening starts at the first record, although the cursor was on the last one at Close.
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Last();
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 8);
  ds->EmptyDataSet();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof() && ds->Eof());
}

}  // namespace

}  // namespace holo::testing
