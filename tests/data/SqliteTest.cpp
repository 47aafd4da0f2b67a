// The SQLite dataset against real database files in a temporary folder:
// round trips, awkward names, values that look like SQL, failing writes,
// queries that cannot be written, refresh and the connection's life.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

namespace holo::testing {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Rows = std::vector<std::vector<TFieldValue>>;

namespace {

// Gives each test a new database file, an open connection and a closed dataset that has a
// connection but no table yet. The members are public because the parameter lambdas of
// FailingWriteTest reach into the fixture from outside.
class SqliteTest : public ::testing::Test {
 public:
  void SetUp() override {
    file = dir.File("test.db");
    conn.SetDatabaseName(file);
    conn.Open();
    ds.SetConnection(&conn);
  }
  void Exec(const std::string& sql) { conn.ExecSQL(sql); }
  // Reads through the file's path instead of through conn, so a check does not rest on what the
  // dataset holds in memory.
  Rows Read(const std::string& sql) { return ReadFile(file, sql); }
  // The defaults matter: a test that leaves name and created unset expects 'unnamed' and 'today'
  // from the database. Without parameters ExecSQL runs several statements in one call.
  void MakeNodes() {
    Exec("CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT NOT NULL DEFAULT 'unnamed',"
         " created TEXT DEFAULT 'today');"
         "INSERT INTO nodes (id, parent_id, name) VALUES (1, 0, 'root'), (2, 1, 'a'), (3, 1, 'b')");
  }

  // Declared first and so destroyed last, after the dataset and the connection that use a file in
  // the folder.
  TTempDir dir;
  std::string file;
  TSqliteConnection conn;
  TSqliteDataSet ds;
};

TEST_F(SqliteTest, OpenReadsTypedFieldsAndFindsTheIntegerPrimaryKey) {
  // The declared types cover the mapping to field types. The note column has no declared type and
  // its 12 makes it an integer field, DATE is read as text, and a BLOB field keeps its type
  // although its value is null.
  Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INT, price REAL, label VARCHAR(20), note, data BLOB, d DATE)");
  conn.ExecSQL("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", {7, -3, 2.5, "x", 12, Null, "2024-01-31"});
  ds.SetTableName("t");
  ds.Open();
  struct Case {
    const char* name;
    TFieldType type;
    std::string text;
  };
  for (const Case& c : {Case{"id", ftInteger, "7"}, Case{"n", ftInteger, "-3"}, Case{"price", ftFloat, "2.5"},
                        Case{"label", ftString, "x"}, Case{"note", ftInteger, "12"}, Case{"data", ftBlob, ""},
                        Case{"d", ftString, "2024-01-31"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ds.FieldByName(c.name)->DataType(), c.type);
    EXPECT_EQ(ds.FieldByName(c.name)->AsString(), c.text);
  }
  EXPECT_EQ(ds.KeyField(), ds.FieldByName("id"));
  EXPECT_TRUE(ds.CanModify());
  EXPECT_EQ(ds.ReadOnlyReason(), "");
}

TEST_F(SqliteTest, PostedChangesReachTheFileAndANewRowGetsItsKeyAndDefaultsFromTheDatabase) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  ds.Locate("id", 2);
  ds.Edit();
  ds.FieldByName("name")->SetAsString("renamed");
  ds.Post();
  ds.Append();
  // Only parent_id is assigned. The insert has to leave the other columns out: sending null for
  // them would break NOT NULL on name and suppress the default of created.
  ds.FieldByName("parent_id")->SetAsInteger(2);
  ds.Post();
  // The new key and both defaults are readable right after the post, without a refresh.
  EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 4);
  EXPECT_EQ(ds.FieldByName("name")->AsString(), "unnamed");
  EXPECT_EQ(ds.FieldByName("created")->AsString(), "today");
  ds.Locate("id", 3);
  ds.Delete();
  EXPECT_EQ(Read("SELECT id, parent_id, name FROM nodes ORDER BY id"),
            (Rows{{1, 0, "root"}, {2, 1, "renamed"}, {4, 2, "unnamed"}}));
  // and a second dataset on a new connection reads the same
  TSqliteConnection other;
  // This connection is not opened here; opening the dataset on it does that.
  other.SetDatabaseName(file);
  TSqliteDataSet again;
  again.SetConnection(&other);
  again.SetTableName("nodes");
  again.Open();
  EXPECT_EQ(again.RecordCount(), 3);
  again.Last();
  EXPECT_EQ(again.FieldByName("name")->AsString(), "unnamed");
}

TEST_F(SqliteTest, NamesWithQuotesSpacesAndKeywordsWork) {
  // Doubled quotes inside a quoted identifier stand for one, so the key column is named my "id".
  // Table and column names here fail as SQL unless they are quoted, with inner quotes doubled.
  Exec(R"(CREATE TABLE "select" ("my ""id""" INTEGER PRIMARY KEY, "order" TEXT, "a b" INTEGER, "x'y" TEXT))");
  ds.SetTableName("select");
  ds.Open();
  ds.Append();
  ds.FieldByName("order")->SetAsString("first");
  ds.FieldByName("a b")->SetAsInteger(5);
  ds.FieldByName("x'y")->SetAsString("q");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("my \"id\"")->AsInteger(), 1);
  // The update and the delete both name the awkward key column in their WHERE clause, which the
  // insert alone would not test.
  ds.Edit();
  ds.FieldByName("a b")->SetAsInteger(6);
  ds.Post();
  EXPECT_EQ(Read(R"(SELECT * FROM "select")"), (Rows{{1, "first", 6, "q"}}));
  ds.Delete();
  EXPECT_TRUE(Read(R"(SELECT * FROM "select")").empty());
}

TEST_F(SqliteTest, ValuesAndNamesThatLookLikeSqlAreNeverRunAsSql) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  // Pasted into a statement, this text would close the string literal and drop the table. The next
  // one would close a quoted identifier and turn a condition into one that is always true.
  const std::string nasty = "x'); DROP TABLE nodes;--";
  const std::string quoteName = "a\" = 1 OR \"1";
  ds.Append();
  ds.FieldByName("name")->SetAsString(nasty);
  ds.Post();
  ds.Edit();
  ds.FieldByName("created")->SetAsString(quoteName);
  ds.Post();
  EXPECT_TRUE(ds.Locate("name", nasty));
  EXPECT_EQ(Read("SELECT name, created FROM nodes WHERE id = 4"), (Rows{{nasty, quoteName}}));
  // The three rows of MakeNodes and the appended one: the table is still there and the edit
  // touched no other row.
  EXPECT_EQ(Read("SELECT count(*) FROM nodes"), (Rows{{4}}));
  ds.Close();
  // a table name is an identifier, not SQL text
  ds.SetTableName("nodes\"; DROP TABLE nodes; --");
  // The whole text, quote included, is taken as one name that matches no table.
  EXPECT_THAT([&] { ds.Open(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("no such table")));
  EXPECT_EQ(Read("SELECT count(*) FROM nodes"), (Rows{{4}}));
  // a query must be one statement that only reads
  for (const char* sql : {"SELECT * FROM nodes; DROP TABLE nodes", "DELETE FROM nodes RETURNING *",
                          "UPDATE nodes SET name = 'gone' RETURNING id"}) {
    SCOPED_TRACE(sql);
    // The first query hides a second statement. The other two return rows like a SELECT but write,
    // so returning rows is not enough for a query to be accepted.
    ds.SetSQL(sql);
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
  }
  EXPECT_EQ(Read("SELECT count(*) FROM nodes WHERE name <> 'gone'"), (Rows{{4}}));
  // With parameters ExecSQL takes a single statement. It must refuse before running anything: the
  // check below shows that even the first UPDATE did not happen.
  EXPECT_THROW(conn.ExecSQL("UPDATE nodes SET name = ?1; DROP TABLE nodes", {"x"}), EDatabaseError);
  EXPECT_EQ(Read("SELECT count(*) FROM nodes WHERE name <> 'x'"), (Rows{{4}}));
}

// A write that the database refuses raises with SQLite's message, leaves
// the file as it was and the dataset in its edit state; the caller can
// correct the record and post again.
struct FailingWrite {
  std::string name;
  std::function<void(TDataSet&)> change;     // the bad change, in edit or insert state
  std::string message;                       // part of SQLite's message
  std::function<void(TDataSet&)> correct;    // makes the record acceptable
  std::function<void(SqliteTest&)> arrange;  // optional: locks and the like
  std::function<void(SqliteTest&)> release;  // undoes arrange before the retry
};

// Keeps the database fixture and adds the parameter through WithParamInterface, because SqliteTest
// already derives from Test.
class FailingWriteTest : public SqliteTest, public ::testing::WithParamInterface<FailingWrite> {};

TEST_P(FailingWriteTest, RaisesChangesNothingAndKeepsTheEdit) {
  const FailingWrite& c = GetParam();
  Exec("CREATE TABLE parents (id INTEGER PRIMARY KEY);"
       "INSERT INTO parents VALUES (1), (2);"
       "CREATE TABLE kids (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parents(id), code TEXT UNIQUE,"
       " name TEXT NOT NULL, age INTEGER CHECK (age >= 0));"
       "INSERT INTO kids VALUES (1, 1, 'A', 'ann', 3), (2, 2, 'B', 'bob', 5)");
  ds.SetTableName("kids");
  ds.Open();
  const Rows before = Read("SELECT * FROM kids ORDER BY id");
  const std::string query = "SELECT * FROM kids ORDER BY id";
  c.change(ds);
  // Either edit or insert state, depending on the case; the failed post must leave exactly this
  // one.
  const TDataSetState state = ds.State();
  // The obstacle is set up after the change and just before the post, so that the post is what
  // meets it.
  if (c.arrange) c.arrange(*this);
  EXPECT_THAT([&] { ds.Post(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr(c.message)));
  EXPECT_EQ(ds.State(), state);
  // Removes the obstacle before the file is read and the post is tried again.
  if (c.release) c.release(*this);
  EXPECT_EQ(Read(query), before);
  c.correct(ds);
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  // Proves that the retry wrote something. The locked and read-only cases correct nothing, so for
  // them the age of 4 typed before the failure must still be in the edit and replace the stored 3.
  EXPECT_NE(Read(query), before);
}

// Returns the dataset so that a case can chain the field assignment in one expression.
TDataSet& EditFirst(TDataSet& d) {
  d.First();
  d.Edit();
  return d;
}

// Carries the second connection from the arrange lambda to the release lambda, which share no
// captured state. It is null outside the locked case.
sqlite3* gLocker = nullptr;

// Each change breaks one rule and satisfies the others, so the expected message can come from that
// rule alone. The foreign key case uses parent 9 where only 1 and 2 exist, and depends on the
// connection enforcing foreign keys, which SQLite by default does not.
INSTANTIATE_TEST_SUITE_P(
    Sqlite, FailingWriteTest,
    ::testing::Values(FailingWrite{"NotNull", [](TDataSet& d) { EditFirst(d).FieldByName("name")->Clear(); },
                                   "NOT NULL constraint failed: kids.name",
                                   [](TDataSet& d) { d.FieldByName("name")->SetAsString("anna"); }, nullptr, nullptr},
                      FailingWrite{"Unique",
                                   [](TDataSet& d) {
                                     // The one case that fails in insert state. The name is filled
                                     // in so that NOT NULL holds and the code 'A', already used by
                                     // row 1, is what fails.
                                     d.Append();
                                     d.FieldByName("name")->SetAsString("cy");
                                     d.FieldByName("code")->SetAsString("A");
                                   },
                                   "UNIQUE constraint failed: kids.code",
                                   [](TDataSet& d) { d.FieldByName("code")->SetAsString("C"); }, nullptr, nullptr},
                      FailingWrite{"ForeignKey",
                                   [](TDataSet& d) { EditFirst(d).FieldByName("parent")->SetAsInteger(9); },
                                   "FOREIGN KEY constraint failed",
                                   [](TDataSet& d) { d.FieldByName("parent")->SetAsInteger(2); }, nullptr, nullptr},
                      FailingWrite{"Check", [](TDataSet& d) { EditFirst(d).FieldByName("age")->SetAsInteger(-1); },
                                   "CHECK constraint failed",
                                   [](TDataSet& d) { d.FieldByName("age")->SetAsInteger(1); }, nullptr, nullptr},
                      FailingWrite{"Locked", [](TDataSet& d) { EditFirst(d).FieldByName("age")->SetAsInteger(4); },
                                   "database is locked", [](TDataSet&) {},
                                   [](SqliteTest& t) {
                                     // another connection holds the write lock
                                     t.conn.SetBusyTimeout(50);
                                     sqlite3_open(t.file.c_str(), &gLocker);
                                     // Takes the write lock at once without writing anything. The
                                     // post then cannot begin its own transaction and gives up
                                     // after the short busy timeout set above.
                                     sqlite3_exec(gLocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                                   },
                                   [](SqliteTest&) {
                                     // Releases the lock without changing the file, so the
                                     // comparison with the earlier rows still holds.
                                     sqlite3_exec(gLocker, "ROLLBACK", nullptr, nullptr, nullptr);
                                     sqlite3_close(gLocker);
                                     gLocker = nullptr;
                                   }},
                      FailingWrite{"ReadOnlyDatabase",
                                   [](TDataSet& d) { EditFirst(d).FieldByName("age")->SetAsInteger(4); },
                                   "readonly database", [](TDataSet&) {},
                                   // the process runs as root here, so file permissions cannot
                                   // make the file read-only: the connection refuses writes instead
                                   [](SqliteTest& t) { t.Exec("PRAGMA query_only = ON"); },
                                   [](SqliteTest& t) { t.Exec("PRAGMA query_only = OFF"); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(SqliteTest, FailingDeleteKeepsTheRecordInTheDataSetAndTheFile) {
  // The kid refers to parent 1, so the database refuses to delete that parent. The dataset must
  // drop its record only after the database has agreed.
  Exec("CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT);"
       "CREATE TABLE kids (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parents(id));"
       "INSERT INTO parents VALUES (1, 'p'); INSERT INTO kids VALUES (1, 1)");
  ds.SetTableName("parents");
  ds.Open();
  EXPECT_THAT([&] { ds.Delete(); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("FOREIGN KEY constraint failed")));
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("name")->AsString(), "p");
  EXPECT_EQ(Read("SELECT count(*) FROM parents"), (Rows{{1}}));
}

TEST_F(SqliteTest, WriteToARowDeletedElsewhereIsReportedNotSwallowed) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  ds.Locate("id", 2);
  // The dataset still holds the row it loaded on opening, so the edit can begin. The UPDATE then
  // matches no row, which SQLite does not treat as an error: the dataset has to notice it and
  // raise.
  Exec("DELETE FROM nodes WHERE id = 2");
  ds.Edit();
  ds.FieldByName("name")->SetAsString("ghost");
  EXPECT_THAT([&] { ds.Post(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("no longer in table 'nodes'")));
  EXPECT_EQ(ds.State(), dsEdit);
  // The failed post left the edit open. It is cancelled so that the delete is tried from browse
  // state, where it must report the missing row as well.
  ds.Cancel();
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(Read("SELECT count(*) FROM nodes"), (Rows{{2}}));
}

TEST_F(SqliteTest, OpeningAFileThatIsNotADatabaseRaisesAClearError) {
  // The file is longer than the 100 bytes of an SQLite header, so it is rejected for its content
  // and not for being short.
  const std::string junk = dir.File("notes.txt");
  std::ofstream(junk) << "These are my notes, not a database. They are long enough to fill a header page.\n"
                      << std::string(200, 'x');
  TSqliteConnection c;
  c.SetDatabaseName(junk);
  EXPECT_THAT([&] { c.Open(); }, ::testing::ThrowsMessage<EDatabaseError>(
                                     ::testing::AllOf(HasSubstr("notes.txt"), HasSubstr("file is not a database"))));
  // A failed Open leaves the connection closed, although SQLite may notice the bad content only
  // after the file itself was opened.
  EXPECT_FALSE(c.Connected());
  TSqliteConnection missing;
  // The folder does not exist, so the file cannot be created even though creating is allowed by
  // default.
  missing.SetDatabaseName(dir.File("nowhere/x.db"));
  EXPECT_THROW(missing.Open(), EDatabaseError);
  missing.SetDatabaseName(dir.File("absent.db"));
  missing.SetCreateIfMissing(false);
  EXPECT_THROW(missing.Open(), EDatabaseError);
  // The refused open must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("absent.db")));
}

TEST_F(SqliteTest, QueriesOfOneTableAreWritableAndOthersReadOnly) {
  MakeNodes();
  Exec("CREATE TABLE tags (node INTEGER, tag TEXT); INSERT INTO tags VALUES (1, 'x');"
       "CREATE VIEW named AS SELECT id, name FROM nodes");
  struct Case {
    std::string sql;  // empty: the table "named" (a view)
    bool writable;
    std::string reason;
  };
  // A row can be written back only if it belongs to one table and its key is in the result. A
  // table used just in a subquery already counts as a second one. Renaming a column with AS does
  // not prevent writing.
  const Case cases[] = {
      {"SELECT id, name AS title FROM nodes WHERE id > 1 ORDER BY name", true, ""},
      {"SELECT name FROM nodes", false, "key column 'id' is not selected"},
      {"SELECT n.id, n.name, t.tag FROM nodes n JOIN tags t ON t.node = n.id", false, "more than one table"},
      {"SELECT id, name FROM nodes WHERE id IN (SELECT node FROM tags)", false, "more than one table"},
      {"SELECT 1 AS id, 'x' AS name", false, "reads no table"},
      {"", false, "is a view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Of SetTableName and SetSQL the later call decides what is opened, so the view replaces the
    // queries before it.
    if (c.sql.empty()) {
      ds.SetTableName("named");
    } else {
      ds.SetSQL(c.sql);
    }
    ds.Open();
    EXPECT_EQ(ds.CanModify(), c.writable);
    EXPECT_THAT(ds.ReadOnlyReason(), HasSubstr(c.reason));
    if (!c.writable) {
      EXPECT_THROW(ds.Edit(), EDatabaseError);
    }
    // Needed before the next case, because the table name and the query cannot be changed while
    // the dataset is open.
    ds.Close();
  }
  // the writable query writes through its aliased column
  ds.SetSQL(cases[0].sql);
  ds.Open();
  ds.Locate("id", 3);
  ds.Edit();
  // The field is called title, but the update has to go to the table's column, name.
  ds.FieldByName("title")->SetAsString("bee");
  ds.Post();
  EXPECT_EQ(Read("SELECT name FROM nodes WHERE id = 3"), (Rows{{"bee"}}));
}

TEST_F(SqliteTest, ComputedAndGeneratedColumnsAreReadOnlyAndShowTheStoredResult) {
  Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, qty INTEGER, price INTEGER,"
       " total INTEGER GENERATED ALWAYS AS (qty * price) STORED);"
       "INSERT INTO items (id, qty, price) VALUES (1, 2, 10)");
  // Two kinds of computed column: total is generated by the table, next by the query. Both are
  // read-only without making the dataset read-only.
  ds.SetSQL("SELECT id, qty, price, total, qty + 1 AS next FROM items");
  ds.Open();
  EXPECT_TRUE(ds.CanModify());
  for (const char* name : {"total", "next"}) {
    SCOPED_TRACE(name);
    TField* f = ds.FieldByName(name);
    EXPECT_TRUE(f->Computed());
    EXPECT_FALSE(f->CanModify());
  }
  EXPECT_TRUE(ds.FieldByName("qty")->CanModify());
  ds.Edit();
  // The refusal comes at the assignment, before any statement is sent.
  EXPECT_THAT([&] { ds.FieldByName("next")->SetAsInteger(1); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Field 'next' cannot be modified")));
  // Only qty is written. The database computes 3 * 10 = 30, and the dataset shows it right after
  // the post because the written row is read back.
  ds.FieldByName("qty")->SetAsInteger(3);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("total")->AsInteger(), 30);  // as the database computed it
  EXPECT_EQ(Read("SELECT total FROM items"), (Rows{{30}}));
}

TEST_F(SqliteTest, TableWithoutAnIntegerKeyIsReadOnlyUntilAKeyFieldIsNamed) {
  // A TEXT primary key is not found automatically. Without a named key field the dataset opens but
  // only for reading.
  Exec("CREATE TABLE codes (code TEXT PRIMARY KEY, label TEXT); INSERT INTO codes VALUES ('a', 'first')");
  ds.SetTableName("codes");
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  EXPECT_THAT(ds.ReadOnlyReason(), HasSubstr("no INTEGER PRIMARY KEY"));
  ds.Close();
  // The named field now identifies the row in writes. Its value has to come from the caller, as
  // the append below does with 'b'; the label left unset becomes null.
  ds.SetKeyFieldName("code");
  ds.Open();
  ASSERT_TRUE(ds.CanModify());
  ds.Edit();
  ds.FieldByName("label")->SetAsString("changed");
  ds.Post();
  ds.Append();
  ds.FieldByName("code")->SetAsString("b");
  ds.Post();
  EXPECT_EQ(Read("SELECT * FROM codes ORDER BY code"), (Rows{{"a", "changed"}, {"b", Null}}));
  ds.Close();
  // A wrong key name makes Open fail and leaves the dataset closed, where a missing integer key
  // only made it read-only.
  ds.SetKeyFieldName("missing");
  EXPECT_THAT([&] { ds.Open(); }, ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("Field 'missing' not found")));
  EXPECT_FALSE(ds.Active());
}

TEST_F(SqliteTest, RefreshReadsAgainAndKeepsTheCursorOnTheSameKey) {
  Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (10, 'a'), (20, 'b'), (30, 'c')");
  ds.SetTableName("t");
  ds.Open();
  TField* name = ds.FieldByName("name");
  ds.Locate("id", 20);
  // The keys become 10, 15, 20, 30. Key 20 moves from position 2 to 3, and the cursor follows the
  // key, not the position.
  Exec("INSERT INTO t VALUES (15, 'new'); UPDATE t SET name = 'B' WHERE id = 20");
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(ds.FieldByName("name"), name);  // same layout, same field objects
  EXPECT_EQ(name->AsString(), "B");
  // With 20 gone the keys are 10, 15, 30. Position 3 still exists and now holds 30.
  Exec("DELETE FROM t WHERE id = 20");
  ds.Refresh();
  EXPECT_EQ(ds.RecNo(), 3);  // the key is gone: the same position
  EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 30);
  Exec("DELETE FROM t");
  ds.Refresh();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof() && ds.Eof());
}

TEST_F(SqliteTest, AColumnDroppedElsewhereDetachesItsFieldInsteadOfLeavingItDangling) {
  Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, extra TEXT); INSERT INTO t VALUES (1, 'a', 'e')");
  ds.SetTableName("t");
  ds.Open();
  // Held across the refresh that removes the column. The field object must stay alive for such
  // holders but lose its dataset, so that reading it raises.
  TField* extra = ds.FieldByName("extra");
  TDataSource source;
  source.SetDataSet(&ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  // Attaching to a dataset that is already open reports this as if it had just been opened.
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(true)"));
  link.Log.clear();
  Exec("ALTER TABLE t DROP COLUMN extra");
  ds.Refresh();
  // The layout comes first, so that a control has dropped the old field before it reads data
  // again.
  EXPECT_THAT(link.Log, ElementsAre("LayoutChanged", "DataSetChanged"));
  EXPECT_EQ(ds.FindField("extra"), nullptr);
  EXPECT_EQ(extra->DataSet(), nullptr);
  EXPECT_THROW(extra->AsString(), EDatabaseError);
  EXPECT_EQ(ds.FieldByName("name")->AsString(), "a");
  link.SetDataSource(nullptr);
}

TEST_F(SqliteTest, PostInsideTheCallersTransactionIsUndoneByItsRollback) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  // A post otherwise opens and commits a transaction of its own. SQLite does not nest BEGIN, so
  // inside this one the post has to join it and leave the end to the caller.
  conn.StartTransaction();
  ds.Edit();
  ds.FieldByName("name")->SetAsString("tentative");
  ds.Post();
  EXPECT_TRUE(conn.InTransaction());  // the post did not commit the caller's transaction
  conn.Rollback();
  EXPECT_EQ(Read("SELECT name FROM nodes WHERE id = 1"), (Rows{{"root"}}));
  // Reads the row again after the rollback undid the posted name in the file.
  ds.Refresh();
  EXPECT_EQ(ds.FieldByName("name")->AsString(), "root");
}

TEST_F(SqliteTest, ClosingOrDestroyingTheConnectionClosesItsDataSets) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  TDataSource source;
  source.SetDataSet(&ds);
  TRecordingLink link;
  link.SetDataSource(&source);
  link.Log.clear();
  conn.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_THAT(link.Log, ElementsAre("ActiveChanged(false)"));
  ds.Open();  // opens the connection again
  EXPECT_TRUE(conn.Connected());
  {
    // Lives only in this block, so it is destroyed while the dataset is open on it. The dataset
    // must then be closed and its connection pointer null, not dangling.
    auto owned = std::make_unique<TSqliteConnection>();
    owned->SetDatabaseName(file);
    // Allowed while the dataset is still open on conn, unlike a change of table name, query or key
    // field.
    ds.SetConnection(owned.get());
    ds.Open();
  }
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.Connection(), nullptr);
  EXPECT_THROW(ds.Open(), EDatabaseError);
  link.SetDataSource(nullptr);
}

TEST_F(SqliteTest, ReadOnlyConnectionMakesEveryDataSetReadOnly) {
  MakeNodes();
  // The read-only setting cannot change while connected, so the connection is closed first. The
  // table has to be made before that, while writing is still possible. Opening the dataset
  // connects again.
  conn.Close();
  conn.SetReadOnly(true);
  ds.SetTableName("nodes");
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(conn.SetReadOnly(false), EDatabaseError);  // not while connected
}

TEST_F(SqliteTest, PropertiesCannotChangeWhileOpen) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  EXPECT_THROW(ds.SetTableName("other"), EDatabaseError);
  EXPECT_THROW(ds.SetSQL("SELECT 1"), EDatabaseError);
  EXPECT_THROW(ds.SetKeyFieldName("name"), EDatabaseError);
  EXPECT_THROW(conn.SetDatabaseName("other.db"), EDatabaseError);
  // A refused change leaves the old value in place.
  EXPECT_EQ(ds.TableName(), "nodes");
}

TEST_F(SqliteTest, BlobsAndFloatsRoundTrip) {
  Exec("CREATE TABLE b (id INTEGER PRIMARY KEY, data BLOB, x REAL)");
  ds.SetTableName("b");
  ds.Open();
  // The literal is split because a hex escape takes in all hex digits that follow, and a, b and c
  // are such digits. The explicit length of 6 is needed because the first byte is zero and would
  // otherwise end the string.
  const std::string bytes("\x00\x01\xff"
                          "abc",
                          6);
  ds.Append();
  ds.FieldByName("data")->SetAsString(bytes);
  ds.FieldByName("x")->SetAsFloat(0.1);
  ds.Post();
  // Although assigned as a string, the value must be stored as a blob. A length of 6 shows that
  // the zero byte did not cut it short.
  EXPECT_EQ(Read("SELECT typeof(data), length(data), x FROM b"), (Rows{{"blob", 6, 0.1}}));
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("data")->AsString(), bytes);
  EXPECT_EQ(ds.FieldByName("x")->AsString(), "0.1");
}

// Texts of every length around what a cell holds in place, empty and null
// apart, blobs with zero bytes: read as stored after open, after edits,
// inserts and deletes, and after opening again.
TEST_F(SqliteTest, TextsAndBlobsOfEveryLengthReadBackAsStored) {
  Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)");
  std::vector<std::optional<std::string>> names, blobs;
  for (int size : {0, 1, 12, 13, 40, 5000}) {
    std::string text;
    // The first letter depends on the size: 'b' for 1, 'm' for 12, 'n' for 13. A text read from
    // the wrong row therefore differs at once, not just in length.
    for (int i = 0; i < size; ++i) text += static_cast<char>('a' + (size + i) % 26);
    names.push_back(text);
    // A leading zero byte, so that a reader stopping at the first zero would lose the whole text.
    blobs.push_back(std::string("\0", 1) + text);
  }
  names.push_back(std::nullopt);
  blobs.push_back(std::nullopt);
  // Replaces the single zero byte of the first row with an empty blob, to be told apart from the
  // null in the last row.
  blobs[0] = std::string();
  auto value = [](const std::optional<std::string>& v) { return v ? TFieldValue(*v) : TFieldValue(); };
  // Without the cast the bound text would be stored as text, even in a BLOB column.
  for (std::size_t i = 0; i < names.size(); ++i)
    conn.ExecSQL("INSERT INTO t (name, data) VALUES (?1, CAST(?2 AS BLOB))", {value(names[i]), value(blobs[i])});
  ds.SetTableName("t");
  // Captures the expected lists by reference, so the later call compares with the lists as edited
  // meanwhile. A failed ASSERT leaves just this lambda, not the test.
  auto expectRows = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(ds.RecordCount(), static_cast<int>(names.size()));
    std::size_t i = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
      SCOPED_TRACE(i);
      TField* name = ds.FieldByName("name");
      EXPECT_EQ(name->IsNull(), !names[i].has_value());
      EXPECT_EQ(name->AsString(), names[i].value_or(""));
      std::string_view peeked;
      // PeekText returns false for a null and true for an empty text, although both give an empty
      // view.
      EXPECT_EQ(name->PeekText(peeked), names[i].has_value());
      EXPECT_EQ(peeked, names[i].value_or(""));
      EXPECT_EQ(ds.FieldByName("data")->IsNull(), !blobs[i].has_value());
      EXPECT_EQ(ds.FieldByName("data")->AsString(), blobs[i].value_or(""));
    }
  };
  ds.Open();
  expectRows("opened");

  // a short text grows past the cell, a long one shrinks, a null gets a text
  const std::vector<std::pair<int, std::string>> edits = {{1, std::string(30, 'x')}, {6, "short"}, {7, "was null"}};
  for (const auto& [recNo, text] : edits) {
    ds.SetRecNo(recNo);
    ds.Edit();
    ds.FieldByName("name")->SetAsString(text);
    std::string_view editing;
    EXPECT_TRUE(ds.FieldByName("name")->PeekText(editing));
    EXPECT_EQ(editing, text) << "the edit buffer's text before the post";
    ds.Post();
    // Record numbers start at 1, list indexes at 0. The expected list is changed along with each
    // edit, so it matches row by row.
    names[static_cast<std::size_t>(recNo - 1)] = text;
  }
  ds.SetRecNo(3);
  ds.Delete();
  names.erase(names.begin() + 2);
  blobs.erase(blobs.begin() + 2);
  // Insert puts the new record before record 2, which is index 1 in the lists. Its data is not
  // assigned, so a null is expected there.
  ds.SetRecNo(2);
  ds.Insert();
  ds.FieldByName("name")->SetAsString(std::string(13, 'n'));
  ds.Post();
  names.insert(names.begin() + 1, std::string(13, 'n'));
  blobs.insert(blobs.begin() + 1, std::nullopt);
  expectRows("edited");
  std::vector<std::string> stored;
  for (ds.First(); !ds.Eof(); ds.Next()) stored.push_back(ds.FieldByName("name")->AsString());
  ds.Close();
  ds.Open();
  // the insert went to the end of the table: compare by key order
  std::vector<std::string> reread;
  for (ds.First(); !ds.Eof(); ds.Next()) reread.push_back(ds.FieldByName("name")->AsString());
  // After reopening, the inserted row stands in another place. Sorting both lists by text compares
  // what was stored without regard to position.
  std::sort(stored.begin(), stored.end());
  std::sort(reread.begin(), reread.end());
  EXPECT_EQ(reread, stored);
}

}  // namespace

namespace {

// For a statement event SQLite passes the prepared statement as the third argument, and the
// context is the pointer given at registration. sqlite3_sql returns the text with its
// placeholders, not the bound values, and the test depends on that.
int RecordStatement(unsigned, void* context, void* p, void*) {
  auto* log = static_cast<std::vector<std::string>*>(context);
  log->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
  return 0;
}

TEST_F(SqliteTest, EachWriteIsOneTransactionOfABoundStatement) {
  MakeNodes();
  ds.SetTableName("nodes");
  ds.Open();
  std::vector<std::string> log;
  // Registered after the dataset is open, so the statements that loaded it are not in the log.
  sqlite3_trace_v2(conn.Handle(), SQLITE_TRACE_STMT, RecordStatement, &log);
  ds.Edit();
  ds.FieldByName("name")->SetAsString("secret value");
  ds.Post();
  ds.Delete();
  // Stops the trace before the local log goes out of scope, since SQLite keeps the pointer to it.
  sqlite3_trace_v2(conn.Handle(), 0, nullptr, nullptr);
  // The checks below index the log directly, so the test stops here if the count differs. Six is
  // three statements for the post and three for the delete.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "BEGIN IMMEDIATE");
  // Only the changed column is set, the key is bound as the second parameter, and RETURNING brings
  // back the row as stored, including values the database filled in.
  EXPECT_EQ(log[1], R"(UPDATE "nodes" SET "name" = ?1 WHERE "id" = ?2 RETURNING "id", "parent_id", "name", "created")");
  EXPECT_EQ(log[2], "COMMIT");
  EXPECT_EQ(log[3], "BEGIN IMMEDIATE");
  EXPECT_EQ(log[4], R"(DELETE FROM "nodes" WHERE "id" = ?1)");
  EXPECT_EQ(log[5], "COMMIT");
  // The new name was bound as a parameter, so it may not appear in any statement text.
  for (const std::string& sql : log) EXPECT_THAT(sql, ::testing::Not(HasSubstr("secret")));
  EXPECT_EQ(Read("SELECT id FROM nodes ORDER BY id"), (Rows{{2}, {3}}));
}

}  // namespace

}  // namespace holo::testing
