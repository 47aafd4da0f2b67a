// Transactions on both back ends: everything written between
// StartTransaction and Rollback is undone in the store and in the dataset's
// rows; Commit keeps it; the scope guard rolls back when an exception passes
// and joins a transaction that is already active.
#include <gtest/gtest.h>

#include <functional>

#include "contracts/data/DataSetTransaction.h"
#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

using namespace holo;
using namespace holo::testing;

namespace {

using Rows = std::vector<std::vector<TFieldValue>>;

// The tree is 1(2(4), 3), with 0 as the parent of the root. The write cases below name these ids
// directly, so each must start from exactly these rows.
const TTableRows kRows = {{1, 0, "root"}, {2, 1, "a"}, {3, 1, "b"}, {4, 2, "c"}};

// The rows as the dataset shows them, in key order (what Stored() gives).
Rows ShownRows(TDataSet& ds) {
  Rows rows;
  // The scan moves the cursor to the end, so callers must locate a record again before they edit
  // or delete.
  ds.First();
  while (!ds.Eof()) {
    rows.push_back({ds.FieldByName("id")->Value(), ds.FieldByName("parent_id")->Value(), ds.FieldByName("name")->Value()});
    ds.Next();
  }
  // Element 0 is the id. Sorting by it makes the comparison with Stored() independent of where an
  // inserted row appears in the dataset.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].Integer() < b[0].Integer(); });
  return rows;
}

// A failed ASSERT_TRUE returns from this helper only, not from the test that called it. The cursor
// stays on the renamed row after Post, which the open edit case relies on.
void Rename(TDataSet& ds, int id, const char* name) {
  ASSERT_TRUE(ds.Locate("id", id));
  ds.Edit();
  ds.FieldByName("name")->SetAsString(name);
  ds.Post();
}

// The id is left unset for the back end to assign. The cursor stays on the new row, so a caller
// can read its key right after the call.
void AddRow(TDataSet& ds, int parent, const char* name) {
  ds.Append();
  ds.FieldByName("parent_id")->SetAsInteger(parent);
  ds.FieldByName("name")->SetAsString(name);
  ds.Post();
}

void Remove(TDataSet& ds, int id) {
  ASSERT_TRUE(ds.Locate("id", id));
  ds.Delete();
}

struct WriteCase {
  const char* name;
  std::function<void(TDataSet&)> writes;
};

const WriteCase kWrites[] = {
    {"one edit", [](TDataSet& ds) { Rename(ds, 2, "renamed"); }},
    {"one insert", [](TDataSet& ds) { AddRow(ds, 1, "new"); }},
    {"one delete", [](TDataSet& ds) { Remove(ds, 3); }},
    {"edits, inserts and deletes",
     [](TDataSet& ds) {
       Rename(ds, 1, "x");
       AddRow(ds, 4, "n1");
       // Record 4 is a child of 2 and is removed two steps later, so deleting 2 must take that one
       // row and not its branch. Rows 1 and 3 and the two inserts remain.
       Remove(ds, 2);
       AddRow(ds, 0, "n2");
       Remove(ds, 4);
       Rename(ds, 3, "y");
     }},
    {"delete every record",
     [](TDataSet& ds) {
       for (int id = 1; id <= 4; ++id) Remove(ds, id);
     }},
    {"an edit left open",
     [](TDataSet& ds) {
       Rename(ds, 2, "posted");
       // This opens a second edit on row 2 without a Post, so the transaction ends with a change
       // still pending in the dataset.
       ds.Edit();
       ds.FieldByName("name")->SetAsString("never posted");
     }},
};

class TransactionTest : public ::testing::TestWithParam<TBackEndKind> {
 protected:
  void SetUp() override {
    back = GetParam().Make(kRows);
    ds = &back->DataSet();
    source.SetDataSet(ds);
    link.SetDataSource(&source);
  }
  // The link lets go while the source and the dataset are both still alive.
  void TearDown() override { link.SetDataSource(nullptr); }

  std::unique_ptr<TBackEnd> back;
  // Borrowed from back, so it must be set again whenever back is replaced.
  TDataSet* ds = nullptr;
  TDataSource source;
  TRecordingLink link;
};

TEST_P(TransactionTest, RollbackUndoesEveryWriteInTheStoreAndInTheRows) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    const Rows before = back->Stored();
    // All cases run on one back end, so this also checks that the previous case's rollback left
    // nothing behind.
    ASSERT_EQ(ShownRows(*ds), before);
    ds->StartTransaction();
    EXPECT_TRUE(ds->InTransaction());
    c.writes(*ds);
    // Cleared after the writes so that their own notifications cannot satisfy the search for
    // DataSetChanged below.
    link.Log.clear();
    ds->Rollback();
    EXPECT_FALSE(ds->InTransaction());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(back->Stored(), before);
    EXPECT_EQ(ShownRows(*ds), before);
    EXPECT_NE(std::find(link.Log.begin(), link.Log.end(), "DataSetChanged"), link.Log.end());
  }
}

TEST_P(TransactionTest, CommitKeepsEveryWrite) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    // The dataset behind the source is about to be replaced, and this test checks no
    // notifications, so the link stays detached.
    link.SetDataSource(nullptr);
    back = GetParam().Make(kRows);  // each case from the same rows
    ds = &back->DataSet();
    ds->StartTransaction();
    c.writes(*ds);
    // Ends the edit that the last case leaves open, so the rows read next hold no pending change.
    // They are read before Commit to show that it alters none of them.
    ds->CheckBrowseMode();
    const Rows written = ShownRows(*ds);
    ds->Commit();
    EXPECT_FALSE(ds->InTransaction());
    EXPECT_EQ(back->Stored(), written);
    EXPECT_EQ(ShownRows(*ds), written);
  }
}

TEST_P(TransactionTest, ARolledBackInsertGivesItsKeyToTheNextInsert) {
  ds->StartTransaction();
  AddRow(*ds, 1, "undone");
  const std::int64_t undoneKey = ds->FieldByName("id")->AsLargeInt();
  ds->Rollback();
  AddRow(*ds, 1, "kept");
  const std::int64_t keptKey = ds->FieldByName("id")->AsLargeInt();
  // If the undone row got key 5, a back end without a sequence gives 5 again, while one with a
  // sequence gives 6 or more.
  if (GetParam().KeysFromSequence) {
    EXPECT_GT(keptKey, undoneKey);  // a sequence never steps back
  } else {
    EXPECT_EQ(keptKey, undoneKey);
  }
  // The last stored row is the new one because Stored() is in key order and the new key lies above
  // the four initial ones.
  EXPECT_EQ(back->Stored().back(), (std::vector<TFieldValue>{keptKey, 1, "kept"}));
  EXPECT_EQ(back->Stored().size(), kRows.size() + 1);
}

TEST_P(TransactionTest, MisuseRaisesAndChangesNothing) {
  EXPECT_THROW(ds->Commit(), EDatabaseError);
  EXPECT_THROW(ds->Rollback(), EDatabaseError);
  ds->StartTransaction();
  // A second start is refused instead of nested, and the first transaction stays open and can
  // still be committed.
  EXPECT_THROW(ds->StartTransaction(), EDatabaseError);
  EXPECT_TRUE(ds->InTransaction());
  ds->Commit();
  EXPECT_EQ(back->Stored(), ShownRows(*ds));
}

TEST_P(TransactionTest, TheGuardRollsBackWhenAnExceptionPassesAndCommitsOnRequest) {
  const Rows before = back->Stored();
  try {
    // The guard lives inside the try block, so unwinding destroys it before the handler is entered
    // and the rollback is finished when the checks below run.
    TDataSetTransaction transaction(ds);
    EXPECT_TRUE(transaction.OwnsTransaction());
    Rename(*ds, 1, "lost");
    Remove(*ds, 4);
    throw EDatabaseError("a later write failed");
  } catch (const EDatabaseError&) {
  }
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(back->Stored(), before);
  EXPECT_EQ(ShownRows(*ds), before);

  {
    TDataSetTransaction transaction(ds);
    Rename(*ds, 1, "kept");
    transaction.Commit();
  }
  EXPECT_FALSE(ds->InTransaction());
  // Row 0 is id 1 and column 2 is its name. This committed change stays in place for the next
  // scope, which touches only id 2.
  EXPECT_EQ(back->Stored()[0][2], TFieldValue("kept"));

  // leaving the scope without Commit is a rollback too
  {
    TDataSetTransaction transaction(ds);
    Rename(*ds, 2, "dropped");
  }
  EXPECT_EQ(back->Stored()[1][2], TFieldValue("a"));
}

TEST_P(TransactionTest, TheGuardJoinsTheCallersTransactionAndLeavesItsEndToTheCaller) {
  const Rows before = back->Stored();
  ds->StartTransaction();
  try {
    TDataSetTransaction transaction(ds);
    EXPECT_FALSE(transaction.OwnsTransaction());
    // The joined guard does not undo this rename when the exception passes. It stays part of the
    // caller's transaction until the Rollback at the end takes back both renames.
    Rename(*ds, 1, "inner");
    throw EDatabaseError("failed");
  } catch (const EDatabaseError&) {
  }
  EXPECT_TRUE(ds->InTransaction());  // still the caller's
  {
    TDataSetTransaction transaction(ds);
    Rename(*ds, 2, "inner too");
    transaction.Commit();  // joined: commits nothing
  }
  EXPECT_TRUE(ds->InTransaction());
  ds->Rollback();
  EXPECT_EQ(back->Stored(), before);
  EXPECT_EQ(ShownRows(*ds), before);
}

// Covers a caller that has no dataset: both calls, and the destructor after them, must pass
// without raising.
TEST_P(TransactionTest, NullDataSetGuardDoesNothing) {
  TDataSetTransaction transaction(nullptr);
  EXPECT_FALSE(transaction.OwnsTransaction());
  transaction.Commit();
  transaction.Rollback();
}

// The back end's name becomes part of each test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, TransactionTest, ::testing::ValuesIn(BackEnds()),
                         [](const ::testing::TestParamInfo<TBackEndKind>& info) { return info.param.Name; });

// SQLite: the transaction is the connection's, and every dataset on it joins.
TEST(SqliteTransactionTest, EveryDataSetOfTheConnectionJoinsAndIsReadAgainAfterRollback) {
  // Locals are destroyed in reverse order, so the datasets go before their connection and the
  // folder goes last.
  TTempDir dir;
  const std::string file = dir.File("t.db");
  TSqliteConnection conn;
  conn.SetDatabaseName(file);
  conn.Open();
  conn.ExecSQL("CREATE TABLE a (id INTEGER PRIMARY KEY, v TEXT); CREATE TABLE b (id INTEGER PRIMARY KEY, v TEXT);"
               "INSERT INTO a VALUES (1, 'a1'); INSERT INTO b VALUES (1, 'b1');");
  TSqliteDataSet a, b;
  a.SetConnection(&conn);
  a.SetTableName("a");
  b.SetConnection(&conn);
  b.SetTableName("b");
  a.Open();
  b.Open();
  // Started through one dataset, the transaction is visible from the other and from the
  // connection, because the connection holds the state.
  a.StartTransaction();
  EXPECT_TRUE(b.InTransaction());
  EXPECT_TRUE(conn.InTransaction());
  a.Edit();
  a.FieldByName("v")->SetAsString("a2");
  a.Post();
  b.Append();
  b.FieldByName("v")->SetAsString("b2");
  b.Post();
  // a second connection does not see the open transaction
  EXPECT_EQ(ReadFile(file, "SELECT v FROM a"), (Rows{{"a1"}}));
  b.Rollback();  // any dataset of the connection ends it
  EXPECT_FALSE(a.InTransaction());
  // Neither dataset is reopened here: the rollback called on b must also refresh the current row
  // of a.
  EXPECT_EQ(a.FieldByName("v")->AsString(), "a1");
  EXPECT_EQ(b.RecordCount(), 1);
  EXPECT_EQ(ReadFile(file, "SELECT v FROM b"), (Rows{{"b1"}}));
}

TEST(SqliteTransactionTest, AFailingWriteInsideTheGuardLeavesTheFileAsItWas) {
  TTempDir dir;
  const std::string file = dir.File("t.db");
  TSqliteConnection conn;
  conn.SetDatabaseName(file);
  conn.Open();
  conn.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL);"
               "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');");
  TSqliteDataSet ds;
  ds.SetConnection(&conn);
  ds.SetTableName("t");
  ds.Open();
  const Rows before = ReadFile(file, "SELECT id, v FROM t ORDER BY id");
  EXPECT_THROW(
      {
        TDataSetTransaction transaction(&ds);
        ASSERT_TRUE(ds.Locate("id", 1));
        ds.Delete();
        ASSERT_TRUE(ds.Locate("id", 2));
        ds.Edit();
        ds.FieldByName("v")->Clear();
        ds.Post();  // NOT NULL: raises
        transaction.Commit();
      },
      EDatabaseError);
  EXPECT_FALSE(conn.InTransaction());
  EXPECT_EQ(ReadFile(file, "SELECT id, v FROM t ORDER BY id"), before);
  // The failed Post happened in edit state, so the rollback must also drop that edit. Row 1 is
  // back in the count of 3, and row 2 shows its old text instead of null.
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 3);
  ASSERT_TRUE(ds.Locate("id", 2));
  EXPECT_EQ(ds.FieldByName("v")->AsString(), "two");
}

}  // namespace
