// The database tree on a real SQLite file: loading in the three structure
// kinds, the cursor walk, changes posted from outside and persisted, failing
// writes and missing fields.
#include "tests/dbtree/DBTreeTestKit.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;

class SqliteTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "holo-dbtree-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    file = dir + "/tree.db";
    TSqliteConnection setup;
    setup.SetDatabaseName(file);
    setup.Open();
    // a table name that needs quoting, and a rule the database enforces
    setup.ExecSQL(
        "CREATE TABLE \"tree nodes\" (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT "
        "CHECK (name <> 'forbidden'), lvl INTEGER);"
        "INSERT INTO \"tree nodes\" VALUES (1, 0, '', 'Wurzel', 0), (2, 1, '1', 'Äste', 1), (3, 2, '1.2', 'Blatt', 2),"
        " (4, 1, '1', 'Zweig', 1), (5, 0, '', 'zweite', 0), (6, 99, '99', 'verwaist', 1), (7, 8, '7', 'Kreis', 1),"
        " (8, 7, '8', 'Kreis', 1), (9, 5, '5..', 'schlecht', 1);");
  }
  void TearDown() override {
    if (tree) ExpectConsistent(*tree);
    tree.reset();
    source.reset();
    data.reset();
    connection.reset();
    std::filesystem::remove_all(dir);
  }

  void Open(O options) {
    tree.reset();
    source.reset();
    data.reset();
    connection.reset();
    connection = std::make_unique<TSqliteConnection>();
    connection->SetDatabaseName(file);
    connection->Open();
    data = std::make_unique<TSqliteDataSet>();
    data->SetConnection(connection.get());
    data->SetTableName("tree nodes");
    source = std::make_unique<TDataSource>();
    source->SetDataSet(data.get());
    tree = std::make_unique<TTestDBTree>();
    NameTestFields(*tree, options);
    tree->SetDataSource(source.get());
    data->Open();
  }
  int CurrentKey() const { return data->FieldByName("id")->AsInteger(); }

  std::string dir, file;
  std::unique_ptr<TSqliteConnection> connection;
  std::unique_ptr<TSqliteDataSet> data;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<TTestDBTree> tree;
};

struct KindCase {
  const char* name;
  O options;
  const char* shape;
};

class SqliteKinds : public SqliteTree, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SqliteKinds, LoadsTheFile) {
  Open(GetParam().options);
  EXPECT_EQ(Shape(*tree), GetParam().shape);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FindNode(nullptr, 2))), "Äste");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SqliteKinds,
    ::testing::Values(KindCase{"Parent", D, "1(2(3),4) 5(9)"},
                      KindCase{"Path", (D - O{dboParentStructure}) + O{dboPathStructure}, "1(2(3),4) 5"},
                      KindCase{"Flat", (D - O{dboAlwaysStructured}) + O{dboListView}, "1 2 3 4 5 6 7 8 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteTree, CursorReturnsFromEveryPosition) {
  Open(D);
  const int count = data->RecordCount();
  for (int recNo = 1; recNo <= count + 1; ++recNo) {
    if (recNo > count) {
      data->Last();
      data->Next();
    } else {
      data->SetRecNo(recNo);
    }
    const int before = data->RecNo();
    const bool eof = data->Eof();
    tree->RefreshNodes();
    EXPECT_EQ(data->RecNo(), before) << "from record " << recNo;
    EXPECT_EQ(data->Eof(), eof);
    EXPECT_EQ(Shape(*tree), "1(2(3),4) 5(9)");
  }
}

TEST_F(SqliteTree, PostedChangesShowAndPersist) {
  Open(D);
  // a new record from outside, its key given by the database
  data->Append();
  data->FieldByName("parent_id")->SetAsInteger(4);
  data->FieldByName("name")->SetAsString("neu");
  data->Post();
  const int key = CurrentKey();
  EXPECT_GT(key, 9);
  EXPECT_EQ(Shape(*tree), "1(2(3),4(" + std::to_string(key) + ")) 5(9)");
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), key);
  // a record moved under another parent, and one deleted with its branch
  ASSERT_TRUE(data->Locate("id", TFieldValue(9)));
  data->Edit();
  data->FieldByName("parent_id")->SetAsInteger(3);
  data->Post();
  ASSERT_TRUE(data->Locate("id", TFieldValue(4)));
  data->Delete();
  EXPECT_EQ(Shape(*tree), "1(2(3(9))) 5");
  // what another connection reads back
  Open(D);
  EXPECT_EQ(Shape(*tree), "1(2(3(9))) 5");
}

TEST_F(SqliteTree, FailingWriteLeavesTheTreeConsistent) {
  Open(D);
  ASSERT_TRUE(data->Locate("id", TFieldValue(4)));
  data->Edit();
  data->FieldByName("name")->SetAsString("forbidden");
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FocusedNode())), "forbidden");
  EXPECT_THROW(data->Post(), EDatabaseError);
  ExpectConsistent(*tree);
  EXPECT_EQ(data->State(), dsEdit);
  data->Cancel();
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FindNode(nullptr, 4))), "Zweig");
  Open(D);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FindNode(nullptr, 4))), "Zweig");
}

// Moving the focus posts the pending edit on the way; the database refuses
// it: the focus stays on the edited record's node, and the same move posts
// the mended edit and goes through.
TEST_F(SqliteTree, FocusMoveWhosePostTheDatabaseRefuses) {
  Open(D);
  ASSERT_TRUE(data->Locate("id", TFieldValue(4)));
  PHoloNode n4 = tree->FindNode(nullptr, 4), n5 = tree->FindNode(nullptr, 5);
  ASSERT_EQ(tree->FocusedNode(), n4);
  data->Edit();
  data->FieldByName("name")->SetAsString("forbidden");
  EXPECT_THROW(tree->SetFocusToNode(n5), EDatabaseError);
  ExpectConsistent(*tree);
  EXPECT_EQ(data->State(), dsEdit);
  EXPECT_EQ(tree->FocusedNode(), n4);
  EXPECT_TRUE(tree->Selected(n4));
  EXPECT_FALSE(tree->Selected(n5));
  EXPECT_EQ(tree->CurID(), 4);
  data->FieldByName("name")->SetAsString("Ast");
  tree->SetFocusToNode(n5);
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(CurrentKey(), 5);
  EXPECT_EQ(tree->FocusedNode(), n5);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(n4)), "Ast");
  Open(D);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FindNode(nullptr, 4))), "Ast");
}

TEST_F(SqliteTree, FieldTheTableLacks) {
  Open(D);
  // the path field is not the structure in use: the error comes from the setter, the nodes stay
  EXPECT_THROW(tree->SetPathFieldName("no such column"), EDatabaseError);
  EXPECT_EQ(tree->PathFieldName(), "no such column");
  EXPECT_EQ(tree->PathField(), nullptr);
  EXPECT_EQ(Shape(*tree), "1(2(3),4) 5(9)");
  // the structure in use: the rebinding fails and nothing can be loaded
  EXPECT_THROW(tree->SetParentFieldName("parent id"), EDatabaseError);
  EXPECT_EQ(tree->TotalCount(), 0u);
  tree->SetPathFieldName("path");
  tree->SetParentFieldName("parent_id");
  EXPECT_EQ(Shape(*tree), "1(2(3),4) 5(9)");
}

TEST_F(SqliteTree, ComputedViewFieldCannotBeEdited) {
  Open(D);
  tree->SetDataSource(nullptr);
  data->Close();
  data->SetTableName("");
  data->SetSQL("SELECT id, parent_id, path, upper(name) AS name, lvl FROM \"tree nodes\" WHERE id < 6");
  data->Open();
  tree->SetDataSource(source.get());
  EXPECT_EQ(Shape(*tree), "1(2(3),4) 5");
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FindNode(nullptr, 5))), "ZWEITE");
  EXPECT_FALSE(tree->CanEdit(tree->FindNode(nullptr, 1), tree->Header().MainColumn()));
}

TEST_F(SqliteTree, ReadOnlyDatabaseRefusesEveryWrite) {
  Open(D);
  ASSERT_TRUE(tree->CanWriteToDataSet(tree->FindNode(nullptr, 1), 0, dbcmInsert));
  tree->SetDataSource(nullptr);
  data->Close();
  connection->Close();
  connection->SetReadOnly(true);
  connection->Open();
  data->Open();
  tree->SetDataSource(source.get());
  EXPECT_EQ(Shape(*tree), "1(2(3),4) 5(9)");
  for (TDBHTChangeMode mode : {dbcmEdit, dbcmInsert, dbcmStructure})
    EXPECT_FALSE(tree->CanWriteToDataSet(tree->FindNode(nullptr, 1), tree->Header().MainColumn(), mode));
}

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// Records changed by another connection show their current state once the
// dataset is refreshed: the pass reads again a node whose text changed, moves
// one whose parent changed and frees one whose record is gone.
TEST_F(SqliteTree, RefreshShowsWhatAnotherConnectionChanged) {
  struct Case {
    const char* what;
    const char* sql;
    int id;           // the record looked at
    const char* text;  // its node's text; nullptr: no node
    int parent;       // the key of its node's parent, -1 the top level
  } cases[] = {
      {"renamed", "UPDATE \"tree nodes\" SET name = 'Stamm' WHERE id = 2", 2, "Stamm", 1},
      {"renamed to a longer text beyond ASCII", "UPDATE \"tree nodes\" SET name = 'Blätter im Wind' WHERE id = 3", 3,
       "Blätter im Wind", 2},
      {"re-parented", "UPDATE \"tree nodes\" SET parent_id = 5 WHERE id = 4", 4, "Zweig", 5},
      {"renamed and re-parented to the top", "UPDATE \"tree nodes\" SET parent_id = 0, name = 'oben' WHERE id = 3", 3,
       "oben", -1},
      {"deleted", "DELETE FROM \"tree nodes\" WHERE id = 4", 4, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Open(D);
    ASSERT_NE(tree->FindNode(nullptr, c.id), nullptr);
    {
      TSqliteConnection other;
      other.SetDatabaseName(file);
      other.Open();
      other.ExecSQL(c.sql);
    }
    data->Refresh();
    PHoloNode node = tree->FindNode(nullptr, c.id);
    if (c.text == nullptr) {
      EXPECT_EQ(node, nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(WideToUTF8(tree->GetNodeText(node)), c.text);
      EXPECT_EQ(IdOf(*tree, tree->NodeParent(node)), c.parent);
    }
    // every other node still shows its own record
    for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
      ASSERT_TRUE(data->Locate("id", TFieldValue(IdOf(*tree, n))));
      EXPECT_EQ(WideToUTF8(tree->GetNodeText(n)), data->FieldByName("name")->AsString());
    }
    TearDown();
  }
}

}  // namespace
}  // namespace holo::testing
