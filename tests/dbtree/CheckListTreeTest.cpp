// The check-list trees: marks kept as records of a check dataset
// (TDBCheckHoloDBTree) or as keys of a sorted list (TCheckHoloDBTree), on
// the in-memory dataset and on a real SQLite file read back through a
// second connection: one record per checked key, marks restored on load and
// after a restart, deleting a record removes its mark, a branch checked as
// one transaction, the binding of the result field and the check source.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/CheckHoloDBTree.h"
#include "dbtree/DBCheckHoloDBTree.h"
#include "tests/dbtree/CheckTestKit.h"
#include "tests/dbtree/DBTreeTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;

// 1(2(3),4(7(8))) 5(6) 9 10
const TTableRows NodeRows = {{1, 0, "", "a", 0},  {2, 1, "1", "b", 1}, {3, 2, "1.2", "c", 2}, {4, 1, "1", "d", 1},
                             {5, 0, "", "e", 0},  {6, 5, "5", "f", 1}, {7, 4, "1.4", "g", 2}, {8, 7, "1.4.7", "h", 3},
                             {9, 0, "", "i", 0}, {10, 0, "", "j", 0}};

enum TBackEnd { beMemory, beSqlite };

std::string CheckedKeys(const TBaseHoloDBTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n))
    if (n->CheckState == csChecked) out += (out.empty() ? "" : " ") + std::to_string(tree.GetDBData(n)->ID);
  return out;
}

template <typename TTree>
std::string TextsOf(const TTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n))
    out += (n == tree.GetFirst() ? "" : "|") + WideToUTF8(tree.GetNodeText(n));
  return out;
}

std::string Joined(const TStrings& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += (i ? "," : "") + list.Get(i);
  return out;
}

// The two tables, the datasets and sources over them, on one back end.
class CheckTreeTables {
 public:
  explicit CheckTreeTables(TBackEnd kind) : FKind(kind) {
    if (kind == beSqlite) {
      std::string pattern = (std::filesystem::path(::testing::TempDir()) / "holo-checks-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw Exception("no temporary folder");
      FDir = pattern;
      FFile = FDir + "/checks.db";
      TSqliteConnection setup;
      setup.SetDatabaseName(FFile);
      setup.Open();
      setup.ExecSQL(
          "CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent_id INTEGER, path TEXT, name TEXT, lvl INTEGER);"
          "CREATE TABLE marks (id INTEGER PRIMARY KEY, node_id INTEGER NOT NULL, note TEXT DEFAULT 'kept');"
          "CREATE TABLE refused (node_id INTEGER);"
          "CREATE TRIGGER refuse BEFORE INSERT ON marks WHEN NEW.node_id IN (SELECT node_id FROM refused) "
          "BEGIN SELECT RAISE(ABORT, 'mark refused'); END;");
      for (const auto& row : NodeRows)
        setup.ExecSQL("INSERT INTO nodes VALUES (?, ?, ?, ?, ?)", row);
    }
    Open();
  }
  ~CheckTreeTables() {
    Close();
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
  }

  // Everything closed and opened again, as after a restart (the in-memory
  // tables keep their rows).
  void Reopen() {
    if (FKind == beSqlite) {
      Close();
      Open();
    }
  }

  // The node keys of the check records, sorted: read through a second
  // connection from the file, or from the in-memory rows.
  std::vector<int> StoredMarks() const {
    return FKind == beSqlite ? MarksInFile(FFile) : MarksInRows(static_cast<const TMemDataSet&>(*FMarks));
  }

  // A check record written by someone else (not through the tree).
  void AddMarkFromOutside(int key) {
    FMarks->Append();
    FMarks->FieldByName("node_id")->SetAsInteger(key);
    FMarks->Post();
  }

  // From now on a check record for the key cannot be written.
  void Refuse(int key) {
    if (FKind == beSqlite) {
      FConnection->ExecSQL("INSERT INTO refused VALUES (?)", {TFieldValue(key)});
    } else {
      FRefused.push_back(key);
    }
  }
  void AllowAll() {
    if (FKind == beSqlite)
      FConnection->ExecSQL("DELETE FROM refused");
    else
      FRefused.clear();
  }

  TDataSet& Nodes() { return *FNodes; }
  TDataSet& Marks() { return *FMarks; }
  TDataSource& NodeSource() { return FNodeSource; }
  TDataSource& MarkSource() { return FMarkSource; }

 private:
  void Open() {
    if (FKind == beSqlite) {
      FConnection = std::make_unique<TSqliteConnection>();
      FConnection->SetDatabaseName(FFile);
      FConnection->Open();
      auto nodes = std::make_unique<TSqliteDataSet>();
      nodes->SetConnection(FConnection.get());
      nodes->SetTableName("nodes");
      auto marks = std::make_unique<TSqliteDataSet>();
      marks->SetConnection(FConnection.get());
      marks->SetTableName("marks");
      FNodes = std::move(nodes);
      FMarks = std::move(marks);
    } else if (!FNodes) {
      FNodes = MakeMemDataSet(
          {{"id", ftInteger}, {"parent_id", ftInteger}, {"path", ftString}, {"name", ftString}, {"lvl", ftInteger}},
          NodeRows);
      auto marks = MakeMemDataSet({{"id", ftAutoInc}, {"node_id", ftInteger}, {"note", ftString}});
      marks->BeforePost = [this](TDataSet* ds) {
        const int key = ds->FieldByName("node_id")->AsInteger();
        if (std::find(FRefused.begin(), FRefused.end(), key) != FRefused.end()) throw EDatabaseError("mark refused");
      };
      FMarks = std::move(marks);
    }
    FNodeSource.SetDataSet(FNodes.get());
    FMarkSource.SetDataSet(FMarks.get());
    FNodes->Open();
    FMarks->Open();
  }
  void Close() {
    FNodeSource.SetDataSet(nullptr);
    FMarkSource.SetDataSet(nullptr);
    if (FKind == beSqlite) {
      FNodes.reset();
      FMarks.reset();
      FConnection.reset();
    }
  }

  TBackEnd FKind;
  std::string FDir, FFile;
  std::unique_ptr<TSqliteConnection> FConnection;
  std::unique_ptr<TDataSet> FNodes, FMarks;
  TDataSource FNodeSource, FMarkSource;
  std::vector<int> FRefused;
};

void BindFields(TBaseHoloDBTree& tree) {
  tree.SetKeyFieldName("id");
  tree.SetParentFieldName("parent_id");
  tree.SetPathFieldName("path");
  tree.SetLevelFieldName("lvl");
  tree.SetViewFieldName("name");
}

class CheckTrees : public ::testing::TestWithParam<TBackEnd> {
 protected:
  void SetUp() override { tables = std::make_unique<CheckTreeTables>(GetParam()); }
  void TearDown() override {
    for (TBaseHoloDBTree* t : {static_cast<TBaseHoloDBTree*>(dbTree.get()), static_cast<TBaseHoloDBTree*>(listTree.get())})
      if (t != nullptr) ExpectConsistent(*t);
    dbTree.reset();
    listTree.reset();
    tables.reset();
  }

  // A check-dataset tree over the tables, all nodes expanded.
  TDBCheckHoloDBTree& OpenDBTree(O extra = {}) {
    dbTree.reset();
    dbTree = std::make_unique<TDBCheckHoloDBTree>();
    if (!extra.Empty()) dbTree->SetDBOptions(dbTree->GetDBOptions() + extra);
    BindFields(*dbTree);
    dbTree->SetResultFieldName("node_id");
    dbTree->SetCheckDataSource(&tables->MarkSource());
    dbTree->SetDataSource(&tables->NodeSource());
    dbTree->FullExpand();
    return *dbTree;
  }
  TCheckHoloDBTree& OpenListTree(O extra = {}) {
    listTree.reset();
    listTree = std::make_unique<TCheckHoloDBTree>();
    if (!extra.Empty()) listTree->SetDBOptions(listTree->GetDBOptions() + extra);
    BindFields(*listTree);
    listTree->SetDataSource(&tables->NodeSource());
    listTree->FullExpand();
    return *listTree;
  }
  static void Check(TBaseHoloDBTree& tree, int key, TCheckState state = csChecked) {
    PHoloNode node = tree.FindNode(nullptr, key);
    ASSERT_NE(node, nullptr) << key;
    tree.SetCheckState(node, state);
  }
  std::vector<int> Stored() const { return tables->StoredMarks(); }

  std::unique_ptr<CheckTreeTables> tables;
  std::unique_ptr<TDBCheckHoloDBTree> dbTree;
  std::unique_ptr<TCheckHoloDBTree> listTree;
};

INSTANTIATE_TEST_SUITE_P(BackEnds, CheckTrees, ::testing::Values(beMemory, beSqlite),
                         [](const auto& info) { return info.param == beMemory ? "Memory" : "Sqlite"; });

TEST(CheckTreeClasses, NewTreesShowAndTakeMarksAndFollowNothing) {
  const O expected{dboAllowChecking, dboAlwaysStructured, dboCheckDBStructure, dboParentStructure, dboReadOnly,
                   dboShowChecks,    dboTrackActive,      dboViewAll,          dboWriteLevel,      dboWriteSecondary};
  std::vector<std::unique_ptr<TBaseHoloDBTree>> trees;
  trees.push_back(std::make_unique<TCustomDBCheckHoloDBTree>());
  trees.push_back(std::make_unique<TDBCheckHoloDBTree>());
  trees.push_back(std::make_unique<TCustomCheckHoloDBTree>());
  trees.push_back(std::make_unique<TCheckHoloDBTree>());
  for (const auto& tree : trees) {
    EXPECT_EQ(tree->GetDBOptions().RawValue(), expected.RawValue()) << tree->ClassName();
    EXPECT_TRUE(THackedTreeOptions::GetMiscOptions(tree->TreeOptions()).Contains(moCheckSupport)) << tree->ClassName();
  }
  EXPECT_EQ(trees[1]->GetDBNodeDataSize(), static_cast<int>(sizeof(TSimpleData)));
  EXPECT_EQ(trees[3]->GetDBNodeDataSize(), static_cast<int>(sizeof(TSimpleData)));
  EXPECT_EQ(trees[0]->GetDBNodeDataSize(), 0);
  // the root node's text: its own in the check-dataset tree, always empty in the key-list tree
  auto& dbTree = static_cast<TDBCheckHoloDBTree&>(*trees[1]);
  auto& listTree = static_cast<TCheckHoloDBTree&>(*trees[3]);
  dbTree.SetNodeText(dbTree.RootNode(), u"root");
  listTree.SetNodeText(listTree.RootNode(), u"root");
  EXPECT_EQ(dbTree.GetNodeText(dbTree.RootNode()), u"root");
  EXPECT_EQ(listTree.GetNodeText(listTree.RootNode()), u"");
}

TEST_P(CheckTrees, NodesShowTheViewFieldAndTheReadEventIsRaised) {
  int reads = 0;
  listTree = std::make_unique<TCheckHoloDBTree>();
  listTree->OnReadNodeFromDB = [&](TBaseHoloDBTree*, PHoloNode) { ++reads; };
  BindFields(*listTree);
  listTree->SetDataSource(&tables->NodeSource());
  EXPECT_EQ(reads, 10);
  EXPECT_EQ(TextsOf(*listTree), "a|b|c|d|g|h|e|f|i|j");
  TDBCheckHoloDBTree& tree = OpenDBTree();
  EXPECT_EQ(TextsOf(tree), "a|b|c|d|g|h|e|f|i|j");
}

TEST_P(CheckTrees, OneCheckRecordPerCheckedKey) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  Check(tree, 3);
  EXPECT_EQ(Stored(), std::vector<int>{3});
  // a record for 6 written from outside while 6 shows unchecked: checking adds no second one
  tables->AddMarkFromOutside(6);
  Check(tree, 6);
  EXPECT_EQ(Stored(), (std::vector<int>{3, 6}));
  Check(tree, 6, csUnchecked);
  EXPECT_EQ(Stored(), std::vector<int>{3});
  // two records of one key (from outside): unchecking removes both, so 3 does not come back checked
  tables->AddMarkFromOutside(3);
  Check(tree, 3, csUnchecked);
  EXPECT_EQ(Stored(), std::vector<int>{});
  tree.UpdateTree();
  EXPECT_EQ(CheckedKeys(tree), "");
  // every other field of a new check record keeps what the dataset gives it
  Check(tree, 8);
  ASSERT_TRUE(tables->Marks().Locate("node_id", TFieldValue(8)));
  if (GetParam() == beSqlite) {
    EXPECT_EQ(tables->Marks().FieldByName("note")->AsString(), "kept");
  }
}

TEST_P(CheckTrees, MarksAreRestoredOnLoadAndAfterARestart) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  TCheckHoloDBTree& list = OpenListTree();
  for (int key : {2, 7, 10}) {
    Check(tree, key);
    Check(list, key);
  }
  tree.UpdateTree();
  list.UpdateTree();
  EXPECT_EQ(CheckedKeys(tree), "2 7 10");
  EXPECT_EQ(CheckedKeys(list), "2 7 10");
  // the list lives with the tree; the check records with the database
  const std::unique_ptr<TStringList> keys = list.GetCheckList();
  dbTree.reset();
  listTree.reset();
  tables->Reopen();
  OpenListTree().SetCheckList(*keys);
  EXPECT_EQ(CheckedKeys(*listTree), "2 7 10");
  EXPECT_EQ(CheckedKeys(OpenDBTree()), "2 7 10");
}

TEST_P(CheckTrees, MarksReadByTheLoadStoreNothingAndRaiseNothing) {
  tables->AddMarkFromOutside(3);
  std::vector<int> events;
  dbTree = std::make_unique<TDBCheckHoloDBTree>();
  dbTree->SetDBOptions(dbTree->GetDBOptions() + O{dboCheckChildren});
  dbTree->OnChecking = [&](TBaseHoloTree*, PHoloNode, TCheckState&, bool&) { events.push_back(1); };
  dbTree->OnChecked = [&](TBaseHoloTree*, PHoloNode) { events.push_back(2); };
  BindFields(*dbTree);
  dbTree->SetResultFieldName("node_id");
  dbTree->SetCheckDataSource(&tables->MarkSource());
  dbTree->SetDataSource(&tables->NodeSource());
  EXPECT_EQ(CheckedKeys(*dbTree), "3");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Stored(), std::vector<int>{3});
  TCheckHoloDBTree& list = OpenListTree(O{dboCheckChildren});
  list.OnChecked = [&](TBaseHoloTree*, PHoloNode) { events.push_back(2); };
  TStringList keys;
  keys.Add("1");
  list.SetCheckList(keys);
  EXPECT_EQ(CheckedKeys(list), "1");  // the children stay as the list says
  EXPECT_TRUE(events.empty());
}

TEST_P(CheckTrees, AnUnboundResultFieldOrAClosedCheckDataSetShowsNoNodes) {
  tables->AddMarkFromOutside(4);
  dbTree = std::make_unique<TDBCheckHoloDBTree>();
  BindFields(*dbTree);
  dbTree->SetCheckDataSource(&tables->MarkSource());
  dbTree->SetDataSource(&tables->NodeSource());
  EXPECT_EQ(dbTree->GetFirst(), nullptr);  // no result field name
  dbTree->SetResultFieldName("node_id");
  EXPECT_EQ(Shape(*dbTree), "1(2(3),4(7(8))) 5(6) 9 10");
  EXPECT_EQ(CheckedKeys(*dbTree), "4");
  tables->Marks().Close();
  EXPECT_EQ(dbTree->GetFirst(), nullptr);
  EXPECT_EQ(dbTree->ResultField(), nullptr);
  tables->Marks().Open();
  EXPECT_EQ(CheckedKeys(*dbTree), "4");
  // a name the check dataset does not have: the error passes on, the tree stays empty
  EXPECT_THROW(dbTree->SetResultFieldName("no_such_field"), EDatabaseError);
  EXPECT_EQ(dbTree->GetFirst(), nullptr);
  EXPECT_EQ(dbTree->ResultFieldName(), "no_such_field");
}

TEST_P(CheckTrees, TheSameResultFieldNameChangesNothing) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  int passes = 0;
  tree.OnOpeningDataSet = [&](TBaseHoloDBTree*, bool&) { ++passes; };
  tree.SetResultFieldName("node_id");
  EXPECT_EQ(passes, 0);
  tree.SetResultFieldName("NODE_ID");  // another name, though the field is the same
  EXPECT_EQ(passes, 1);
}

TEST_P(CheckTrees, ADestroyedCheckSourceIsLetGo) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  auto source = std::make_unique<TDataSource>();
  source->SetDataSet(&tables->Marks());
  tree.SetCheckDataSource(source.get());
  EXPECT_EQ(tree.CheckDataSource(), source.get());
  source.reset();
  EXPECT_EQ(tree.CheckDataSource(), nullptr);
  EXPECT_EQ(tree.GetFirst(), nullptr);
}

TEST_P(CheckTrees, CheckListsComeInTreeOrderOrInTextOrder) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  TCheckHoloDBTree& list = OpenListTree();
  for (int key : {10, 9, 3}) {
    Check(tree, key);
    Check(list, key);
  }
  std::unique_ptr<TStringList> fromTree = tree.GetCheckList();
  std::unique_ptr<TStringList> fromList = list.GetCheckList();
  EXPECT_EQ(Joined(*fromTree), "3,9,10");
  EXPECT_EQ(Joined(*fromList), "10,3,9");
  EXPECT_FALSE(fromList->Sorted());
  // the lists handed out are copies
  fromTree->Add("5");
  fromList->Add("5");
  fromList->Delete(0);
  EXPECT_EQ(Joined(*tree.GetCheckList()), "3,9,10");
  EXPECT_EQ(Joined(list.CheckListKeys()), "10,3,9");
}

TEST_P(CheckTrees, SetCheckListKeepsEachKeyOnceAndReloads) {
  TCheckHoloDBTree& list = OpenListTree();
  Check(list, 5);
  int passes = 0;
  list.OnOpeningDataSet = [&](TBaseHoloDBTree*, bool&) { ++passes; };
  TStringList keys;
  for (const char* key : {"8", "3", "8", "x"}) keys.Add(key);
  list.SetCheckList(keys);
  EXPECT_EQ(Joined(list.CheckListKeys()), "3,8,x");
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(CheckedKeys(list), "3 8");
}

TEST_P(CheckTrees, DeletingARecordRemovesItsMark) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  TCheckHoloDBTree& list = OpenListTree();
  for (int key : {3, 10}) {
    Check(tree, key);
    Check(list, key);
  }
  // the record of the last key goes through the dataset, not the tree
  ASSERT_TRUE(tables->Nodes().Locate("id", TFieldValue(10)));
  tables->Nodes().Delete();
  EXPECT_EQ(Stored(), std::vector<int>{3});
  EXPECT_EQ(Joined(list.CheckListKeys()), "3");
  EXPECT_EQ(CheckedKeys(tree), "3");  // the node still there (the tree does not follow changes) shows no mark
  // a new record that gets the same key does not come back checked
  TDataSet& nodes = tables->Nodes();
  nodes.Append();
  nodes.FieldByName("id")->SetAsInteger(10);
  nodes.FieldByName("parent_id")->SetAsInteger(0);
  nodes.FieldByName("name")->SetAsString("new");
  nodes.Post();
  tree.UpdateTree();
  list.UpdateTree();
  EXPECT_EQ(CheckedKeys(tree), "3");
  EXPECT_EQ(CheckedKeys(list), "3");
}

TEST_P(CheckTrees, ANodeFreedWithItsRecordLosesItsMark) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  TCheckHoloDBTree& list = OpenListTree();
  for (TBaseHoloDBTree* t : {static_cast<TBaseHoloDBTree*>(&tree), static_cast<TBaseHoloDBTree*>(&list)}) {
    Check(*t, 3);
    Check(*t, 8);
    // the way a deletion frees a node whose record goes: marked, then freed
    PHoloNode node = t->FindNode(nullptr, 8);
    t->GetDBData(node)->Status = dbnsDelete;
    t->DeleteNode(node);
    // a node freed for another reason (a reload's sweep, the filter) keeps its mark stored
    t->DeleteNode(t->FindNode(nullptr, 3));
  }
  EXPECT_EQ(Stored(), std::vector<int>{3});
  EXPECT_EQ(Joined(list.CheckListKeys()), "3");
}

TEST_P(CheckTrees, DeletingASelectedBranchTakesItsMarksAndAFailedOneKeepsThem) {
  // the check trees write to their dataset only while they follow it completely
  const O writable = O{dboTrackCursor};
  for (TBaseHoloDBTree* t : {static_cast<TBaseHoloDBTree*>(&OpenDBTree(writable)),
                             static_cast<TBaseHoloDBTree*>(&OpenListTree(writable))}) {
    t->SetDBOptions(t->GetDBOptions() - O{dboReadOnly} + O{dboAllowChecking});
    ASSERT_FALSE(t->GetDBOptions().Contains(dboReadOnly));
  }
  for (TBaseHoloDBTree* t : {static_cast<TBaseHoloDBTree*>(dbTree.get()), static_cast<TBaseHoloDBTree*>(listTree.get())})
    for (int key : {3, 7, 8, 6}) Check(*t, key);
  // a refused delete: every record stays, and so does every mark
  tables->Nodes().BeforeDelete = [](TDataSet*) { throw EDatabaseError("kept"); };
  dbTree->SetFocusToNode(dbTree->FindNode(nullptr, 4));
  EXPECT_THROW(dbTree->DeleteSelection(), EDatabaseError);
  EXPECT_EQ(Stored(), (std::vector<int>{3, 6, 7, 8}));
  tables->Nodes().BeforeDelete = nullptr;
  // the branch of 4 goes (4, 7, 8) with the marks of its records
  dbTree->SetFocusToNode(dbTree->FindNode(nullptr, 4));
  dbTree->DeleteSelection();
  EXPECT_EQ(Stored(), (std::vector<int>{3, 6}));
  // the other tree on the dataset heard of the deleted records too
  EXPECT_EQ(Joined(listTree->CheckListKeys()), "3,6");
  listTree->SetFocusToNode(listTree->FindNode(nullptr, 5));
  listTree->DeleteSelection();  // 5 and 6
  EXPECT_EQ(Joined(listTree->CheckListKeys()), "3");
  EXPECT_EQ(Stored(), std::vector<int>{3});
}

TEST_P(CheckTrees, ABranchIsCheckedAllOrNothing) {
  TDBCheckHoloDBTree& tree = OpenDBTree(O{dboCheckChildren});
  Check(tree, 6);
  tables->Refuse(7);
  EXPECT_THROW(Check(tree, 1), EDatabaseError);
  // not one record of the branch was written, and the tree shows what the database holds
  EXPECT_EQ(Stored(), std::vector<int>{6});
  EXPECT_EQ(CheckedKeys(tree), "6");
  tree.UpdateTree();
  EXPECT_EQ(CheckedKeys(tree), "6");
  ExpectConsistent(tree);
  // the same action works once the database takes it
  tables->AllowAll();
  Check(tree, 1);
  EXPECT_EQ(Stored(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8}));
  // and unchecking a whole branch is one action too
  tree.UnCheckAll(tree.FindNode(nullptr, 1), true);
  EXPECT_EQ(Stored(), (std::vector<int>{1, 6}));
}

TEST_P(CheckTrees, ALargeBranchIsStoredAllOrNothingToo) {
  // node 9 gets 40 children, more than an action looks up one by one
  TDataSet& nodes = tables->Nodes();
  for (int key = 100; key < 140; ++key) {
    nodes.Append();
    nodes.FieldByName("id")->SetAsInteger(key);
    nodes.FieldByName("parent_id")->SetAsInteger(9);
    nodes.FieldByName("path")->SetAsString("9");
    nodes.FieldByName("name")->SetAsString("child");
    nodes.Post();
  }
  TDBCheckHoloDBTree& tree = OpenDBTree(O{dboCheckChildren});
  tables->AddMarkFromOutside(120);  // one child has its record already
  tables->AddMarkFromOutside(6);
  std::vector<int> branch = {9};
  for (int key = 100; key < 140; ++key) branch.push_back(key);
  std::vector<int> withSix = branch;
  withSix.push_back(6);
  std::sort(withSix.begin(), withSix.end());
  // a refused write in the middle: nothing of the branch is stored
  tables->Refuse(130);
  EXPECT_THROW(Check(tree, 9), EDatabaseError);
  EXPECT_EQ(Stored(), (std::vector<int>{6, 120}));
  EXPECT_EQ(CheckedKeys(tree), "");
  tables->AllowAll();
  Check(tree, 9);
  EXPECT_EQ(Stored(), withSix);  // each key once
  // unchecked in one action: every record of the branch's children goes, and only those
  tree.UnCheckAll(tree.FindNode(nullptr, 9), true);
  EXPECT_EQ(Stored(), (std::vector<int>{6, 9}));
  tree.UpdateTree();
  std::unique_ptr<TStringList> checked = tree.GetCheckList();
  checked->SetSorted(true);
  EXPECT_EQ(Joined(*checked), "6,9");
}

TEST_P(CheckTrees, AListTreeActionThatFailsLeavesTheListAsItWas) {
  TCheckHoloDBTree& list = OpenListTree(O{dboCheckChildren});
  Check(list, 6);
  list.OnChecked = [](TBaseHoloTree* sender, PHoloNode node) {
    if (static_cast<TBaseHoloDBTree*>(sender)->GetDBData(node)->ID == 8) throw EDatabaseError("refused for 8");
  };
  EXPECT_THROW(Check(list, 1), EDatabaseError);
  EXPECT_EQ(Joined(list.CheckListKeys()), "6");
  EXPECT_EQ(CheckedKeys(list), "6");
}

TEST_P(CheckTrees, AReadOnlyCheckDataSetTakesNoMarks) {
  TDBCheckHoloDBTree& tree = OpenDBTree();
  tables->Marks().SetReadOnly(true);
  Check(tree, 3);
  EXPECT_EQ(CheckedKeys(tree), "");
  EXPECT_EQ(Stored(), std::vector<int>{});
}

}  // namespace
}  // namespace holo::testing
