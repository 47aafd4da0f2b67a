// The load pass and its three loaders, the cursor walk, the sweep, list
// view, the checked-only view and the finders, on the in-memory dataset.
#include "tests/dbtree/DBTreeTestKit.h"

#include <numeric>

namespace holo::testing {
namespace {

// The three modes are built by set arithmetic on the defaults. FlatMode drops dboAlwaysStructured
// as well as adding dboListView, because list view with that option still set loads the hierarchy
// first and then flattens it, which gives another node order. D + dboListView further down tests
// exactly that variant.
const TDBHTOptions D = DefaultDBOptions;
const TDBHTOptions PathMode = (D - TDBHTOptions{dboParentStructure}) + TDBHTOptions{dboPathStructure};
const TDBHTOptions FlatMode = (D - TDBHTOptions{dboAlwaysStructured}) + TDBHTOptions{dboListView};

// One load and its expected result. In a shape, top-level nodes are parted by spaces and children
// stand in brackets parted by commas, so "1(2(3),4)" is 1 with children 2 and 4, and 3 under 2.
// Levels lists key:depth in tree order, counting from 0. Rows are given in dataset order, which
// matters because children may come before their parents.
struct LoadCase {
  const char* name;
  TDBHTOptions options;
  TTableRows rows;  // id, parent_id, path, name
  const char* shape;
  const char* levels;  // nullptr: not checked
};

// DBTreeFixture is already a test class, as its use with TEST_F shows, so the parameter comes in
// through WithParamInterface. TestWithParam would add a second ::testing::Test base. The other
// parameterised fixtures here do the same.
class LoadPass : public DBTreeFixture, public ::testing::WithParamInterface<LoadCase> {};

// Shape and levels show where the nodes ended up. The status loop adds that each remaining node
// was confirmed by a record, so a placeholder made for a parent that never turned up cannot
// survive unnoticed.
TEST_P(LoadPass, BuildsTheExpectedNodes) {
  const LoadCase& c = GetParam();
  Load(c.rows, c.options);
  EXPECT_EQ(Shape(*tree), c.shape);
  if (c.levels) {
    EXPECT_EQ(Levels(*tree), c.levels);
  }
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n))
    EXPECT_EQ(tree->GetDBData(n)->Status, dbnsRefreshed) << "node " << IdOf(*tree, n);
  ExpectConsistent(*tree);
}

// In parent mode a placeholder that no record confirms goes with its whole branch: record 2 names
// parent 99, so 2 and its child 3 both vanish. Records in a ring never reach the top level and go
// too, while a record that is its own parent counts as top level. Key 0 is dropped in parent mode
// but loaded in path and flat mode. A path lists the ancestors from the top without the record's
// own key, so 37 with "5.12" hangs under 12 under 5, and 12 may exist under both 5 and 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadPass,
    ::testing::Values(
        LoadCase{"ParentInOrder",
                 D,
                 {{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}, {4, 1, Null, "d"}},
                 "1(2(3),4)",
                 "1:0 2:1 3:2 4:1"},
        // 3 makes a placeholder 2, 2 confirms it under a placeholder 1, 1 confirms that
        LoadCase{"ParentChildrenFirst",
                 D,
                 {{3, 2, Null, "c"}, {2, 1, Null, "b"}, {1, 0, Null, "a"}, {4, 1, Null, "d"}},
                 "1(2(3),4)",
                 "1:0 2:1 3:2 4:1"},
        LoadCase{"ParentMissingTakesBranch",
                 D,
                 {{1, 0, Null, "a"}, {2, 99, Null, "b"}, {3, 2, Null, "c"}, {4, 1, Null, "d"}},
                 "1(4)",
                 nullptr},
        LoadCase{
            "ParentMissingLastChild", D, {{1, 0, Null, "a"}, {3, 1, Null, "c"}, {2, 77, Null, "b"}}, "1(3)", nullptr},
        LoadCase{"ParentDuplicateKeyFirstWins",
                 D,
                 {{1, 0, Null, "a"}, {2, 1, Null, "b"}, {2, 0, Null, "x"}},
                 "1(2)",
                 "1:0 2:1"},
        LoadCase{"ParentCycleRemoved", D, {{1, 2, Null, "a"}, {2, 1, Null, "b"}, {3, 0, Null, "c"}}, "3", nullptr},
        LoadCase{"ParentLongCycleRemoved",
                 D,
                 {{5, 0, Null, "r"}, {1, 3, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}, {4, 5, Null, "d"}},
                 "5(4)",
                 nullptr},
        LoadCase{"ParentSelfIsTopLevel", D, {{5, 5, Null, "a"}, {6, 5, Null, "b"}}, "5(6)", "5:0 6:1"},
        LoadCase{"ParentNullKeyAndNullParent",
                 D,
                 {{Null, 0, Null, "a"}, {7, Null, Null, "b"}, {0, 7, Null, "z"}},
                 "7",
                 nullptr},
        LoadCase{"PathBasic",
                 PathMode,
                 {{5, Null, "", "a"}, {12, Null, "5", "b"}, {37, Null, "5.12", "c"}},
                 "5(12(37))",
                 "5:0 12:1 37:2"},
        LoadCase{"PathChildrenFirst",
                 PathMode,
                 {{37, Null, "5.12", "c"}, {12, Null, "5", "b"}, {5, Null, Null, "a"}},
                 "5(12(37))",
                 "5:0 12:1 37:2"},
        LoadCase{"PathBadSegments",
                 PathMode,
                 {{5, Null, "", "a"},
                  {12, Null, "5", "b"},
                  {38, Null, "5..12", "x"},
                  {39, Null, "5.", "x"},
                  {40, Null, "5.x1", "x"},
                  {41, Null, ".5", "x"}},
                 "5(12)",
                 nullptr},
        // a segment is a key however it is written; a prefix of the previous path is no ancestor
        LoadCase{"PathNumberForms",
                 PathMode,
                 {{5, Null, "", "a"},
                  {12, Null, "5", "b"},
                  {123, Null, "5", "c"},
                  {37, Null, "5.12", "d"},
                  {38, Null, "5.123", "e"},
                  {39, Null, "5.12", "f"},
                  {40, Null, "05.$C", "g"},
                  {41, Null, "+5.0x0C", "h"},
                  {42, Null, "0000000005.12", "i"},
                  {-3, Null, "5", "j"},
                  {43, Null, "5.-3", "k"},
                  {44, Null, "5.99999999999", "x"},
                  {45, Null, "5.12 ", "x"}},
                 "5(12(37,39,40,41,42),123(38),-3(43))",
                 "5:0 12:1 37:2 39:2 40:2 41:2 42:2 123:1 38:2 -3:1 43:2"},
        LoadCase{"PathOrphanRemoved",
                 PathMode,
                 {{5, Null, "", "a"}, {7, Null, "99", "b"}, {8, Null, "99.7", "c"}},
                 "5",
                 nullptr},
        LoadCase{"PathKeyZeroLoaded", PathMode, {{0, Null, "", "a"}, {3, Null, "0", "b"}}, "0(3)", nullptr},
        LoadCase{"PathSameKeyUnderTwoParents",
                 PathMode,
                 {{5, Null, "", "a"}, {7, Null, "", "b"}, {12, Null, "5", "c"}, {12, Null, "7", "d"}},
                 "5(12) 7(12)",
                 nullptr},
        LoadCase{"FlatDuplicatesOnEmptyTree",
                 FlatMode,
                 {{1, 0, Null, "a"}, {1, 0, Null, "b"}, {0, 0, Null, "z"}},
                 "1 1 0",
                 "1:0 1:0 0:0"},
        LoadCase{"FlatIgnoresStructure",
                 FlatMode,
                 {{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 99, Null, "c"}},
                 "1 2 3",
                 "1:0 2:0 3:0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same records give different trees on a first and a later pass. On an empty flat tree both
// records of key 1 make a node. On the refresh nodes are looked up by key, both records meet the
// first node, and the second one is left unconfirmed and swept. The text "a" shows that the first
// record's node is the one that stays.
TEST_F(DBTreeFixture, FlatDuplicatesShareOneNodeOnceNodesExist) {
  Load({{1, 0, Null, "a"}, {1, 0, Null, "b"}, {2, 0, Null, "c"}}, FlatMode);
  ASSERT_EQ(Shape(*tree), "1 1 2");
  tree->RefreshNodes();
  EXPECT_EQ(Shape(*tree), "1 2");
  EXPECT_EQ(Texts(*tree), "a|c");
}

// The walk visits every record once, starting at the cursor, and puts the
// cursor back. On an empty flat tree every visit makes a node, so the top
// level shows the order of the visits.
struct CursorCase {
  const char* name;
  int startRecNo;  // 0: the end mark set after the last record
  const char* visits;
};

class CursorWalk : public DBTreeFixture, public ::testing::WithParamInterface<CursorCase> {};

// The walk goes from the cursor to the end and then backwards over the records before the start.
// From record 3 that is 3 4 5, then 2 1; from record 5 nothing lies ahead, so the rest is 4 3 2 1.
TEST_P(CursorWalk, VisitsEachRecordOnceAndReturns) {
  const CursorCase& c = GetParam();
  Load({{1, 0, Null, "a"}, {2, 0, Null, "b"}, {3, 0, Null, "c"}, {4, 0, Null, "d"}, {5, 0, Null, "e"}}, FlatMode);
  // Last and EndMark expect the same visits and differ only in the end flag. Going one step past
  // the last record sets that flag, and the pass has to give it back along with the record number.
  if (c.startRecNo == 0) {
    data->Last();
    data->Next();
    ASSERT_TRUE(data->Eof());
  } else {
    data->SetRecNo(c.startRecNo);
  }
  const int recNo = data->RecNo();
  const bool eof = data->Eof();
  // The tree already holds 1 2 3 4 5 from the load. The visiting order can show only because
  // UpdateTree builds the nodes anew; a pass over existing nodes would confirm them in their old
  // places.
  tree->UpdateTree();
  EXPECT_EQ(Shape(*tree), c.visits);
  EXPECT_EQ(data->RecNo(), recNo);
  EXPECT_EQ(data->Eof(), eof);
  // the focus follows the record the cursor stood on
  ASSERT_NE(tree->FocusedNode(), nullptr);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), CurrentKey());
  EXPECT_EQ(tree->CurID(), CurrentKey());
}

INSTANTIATE_TEST_SUITE_P(Positions, CursorWalk,
                         ::testing::Values(CursorCase{"First", 1, "1 2 3 4 5"}, CursorCase{"Middle", 3, "3 4 5 2 1"},
                                           CursorCase{"Last", 5, "5 4 3 2 1"}, CursorCase{"EndMark", 0, "5 4 3 2 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row carries both a parent key and a path that describe the same hierarchy, so one set of
// rows serves both modes. Unlike the walk above, the refresh here runs over existing nodes, and
// the shape must stay the same whichever record the pass starts from.
TEST_F(DBTreeFixture, CursorReturnsInTreeModesFromEveryPosition) {
  for (TDBHTOptions mode : {D, PathMode}) {
    Load({{1, 0, "", "a"}, {2, 1, "1", "b"}, {3, 2, "1.2", "c"}, {4, 0, "", "d"}}, mode);
    for (int recNo = 1; recNo <= 4; ++recNo) {
      data->SetRecNo(recNo);
      tree->RefreshNodes();
      EXPECT_EQ(data->RecNo(), recNo);
      EXPECT_EQ(Shape(*tree), "1(2(3)) 4");
      EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), CurrentKey());
    }
  }
}

// No refresh is called here: the tree hears of the emptied dataset through its data source. With
// no record left, the current key falls back to 0.
TEST_F(DBTreeFixture, EmptyDataSetRemovesAllNodes) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}});
  ASSERT_EQ(Shape(*tree), "1(2)");
  data->EmptyDataSet();
  EXPECT_EQ(tree->TotalCount(), 0u);
  EXPECT_EQ(tree->CurID(), 0);
}

// Record 4 is still in the dataset after the delete, but its parent 3 is not. It is therefore
// treated like any record with a missing parent and leaves the tree with node 3.
TEST_F(DBTreeFixture, DeletedRecordTakesItsBranch) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 1, Null, "c"}, {4, 3, Null, "d"}, {5, 0, Null, "e"}});
  ASSERT_EQ(Shape(*tree), "1(2,3(4)) 5");
  MoveDataSetTo(3);
  data->Delete();
  EXPECT_EQ(Shape(*tree), "1(2) 5");
}

TEST_F(DBTreeFixture, SecondPassReadsNewNodesAndNodesWhoseTextChanged) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {4, 1, Null, "\xC3\xA9t\xC3\xA9"}});
  // The pointer is kept to compare after the pass. A node whose record did not change must be the
  // same node afterwards, not a new one with equal content, and its non-ASCII text must not make
  // it look changed.
  PHoloNode unchanged = tree->FindNode(nullptr, 4);
  // the name changes unseen (controls disabled); only the pass hears of it
  data->DisableControls();
  MoveDataSetTo(2);
  data->Edit();
  data->FieldByName("name")->SetAsString("changed");
  data->Post();
  // The new record stands after record 4 in the dataset, so its node is appended behind 4 and the
  // children read 2,4,3 rather than in key order.
  data->AppendRecord({3, 1, Null, "new"});
  // Enabling the controls again is what sets off the pass, so the edit and the append reach the
  // tree together.
  data->EnableControls();
  EXPECT_EQ(Shape(*tree), "1(2,4,3)");
  // node 2 existed: the pass finds its text no longer the record's and reads it again
  EXPECT_EQ(Texts(*tree), "a|changed|\xC3\xA9t\xC3\xA9|new");
  EXPECT_EQ(tree->FindNode(nullptr, 4), unchanged);
}

// Both nodes exist before the pass, but parent and child change roles. The test checks the texts
// as well as the shape, because a node that ends up standing for another record must not keep the
// old record's text.
TEST_F(DBTreeFixture, SwappedNodesAreReadForTheirNewRecords) {
  Load({{1, 0, Null, "one"}, {2, 1, Null, "two"}});
  ASSERT_EQ(Shape(*tree), "1(2)");
  // the hierarchy turns over: 1 now hangs under 2
  data->DisableControls();
  MoveDataSetTo(1);
  data->Edit();
  data->FieldByName("parent_id")->SetAsInteger(2);
  data->Post();
  MoveDataSetTo(2);
  data->Edit();
  data->FieldByName("parent_id")->SetAsInteger(0);
  data->Post();
  // The walk starts at the cursor, so this makes the pass meet record 1 first, while node 2 still
  // hangs under node 1. Placing 1 under 2 at that moment must not close the two into a ring.
  data->First();
  data->EnableControls();
  EXPECT_EQ(Shape(*tree), "2(1)");
  EXPECT_EQ(Texts(*tree), "two|one");
  EXPECT_EQ(Levels(*tree), "2:0 1:1");
}

// Nodes built from paths hold key 12 twice; a parent pass over them takes,
// as the scan does, the last node of the parent key met before the scan stops.
TEST_F(DBTreeFixture, ParentPassOverSharedKeysTakesTheLastParentBeforeTheStop) {
  Load({{5, 0, "", "a"}, {12, 5, "5", "b"}, {12, 5, "5.12", "c"}, {37, 12, "5.12", "d"}}, PathMode);
  ASSERT_EQ(Shape(*tree), "5(12(12,37))");
  // Without dboTrackActive a change of structure option does not reload the tree. That keeps the
  // nodes built from paths in place, so the parent pass below has two nodes of key 12 to deal
  // with.
  tree->SetDBOptions(PathMode - TDBHTOptions{dboTrackActive});
  tree->SetDBOptions(tree->GetDBOptions() + TDBHTOptions{dboParentStructure});
  ASSERT_EQ(Shape(*tree), "5(12(12,37))");  // not followed: nothing reloaded
  // Both records of key 12 have parent 5, so in the parent pass both land on the outer 12 and the
  // inner one stays unconfirmed. Record 37 has parent 12, and the last 12 met is the inner one.
  tree->RefreshNodes();
  // 37 went under the inner 12, which no record confirmed: both are swept
  EXPECT_EQ(Shape(*tree), "5(12)");
}

TEST_F(DBTreeFixture, FlattenAndRestoreKeepTheTree) {
  Load({{1, 0, Null, "a"},
        {2, 1, Null, "b"},
        {3, 1, Null, "c"},
        {4, 2, Null, "d"},
        {5, 3, Null, "e"},
        {6, 5, Null, "f"}});
  ASSERT_EQ(Shape(*tree), "1(2(4),3(5(6)))");
  const int recNoBefore = data->RecNo();
  // Flattening orders the nodes level by level: first the top level (1), then its children (2, 3),
  // then theirs (4, 5), then 6. The keys are chosen so that this order reads 1 to 6; a depth-first
  // order would give 1 2 4 3 5 6.
  tree->SetDBOptions(D + TDBHTOptions{dboListView});
  EXPECT_EQ(Shape(*tree), "1 2 3 4 5 6");
  // Leaving list view must bring back parents, sibling order and levels, and must leave the
  // dataset on the record it stood on before the round trip.
  tree->SetDBOptions(D);
  EXPECT_EQ(Shape(*tree), "1(2(4),3(5(6)))");
  EXPECT_EQ(data->RecNo(), recNoBefore);
  EXPECT_EQ(Levels(*tree), "1:0 2:1 4:2 3:1 5:2 6:3");
}

// The chain hangs under the last top-level node, so each node that is lifted out lands at the very
// end of the list and brings the next one with it: 3, then 4, then 5. Stopping at the old end of
// the top level would leave part of the chain nested.
TEST_F(DBTreeFixture, FlattenTakesADeepChainAtTheEnd) {
  Load({{1, 0, Null, "a"}, {2, 0, Null, "b"}, {3, 2, Null, "c"}, {4, 3, Null, "d"}, {5, 4, Null, "e"}});
  tree->SetDBOptions(D + TDBHTOptions{dboListView});
  EXPECT_EQ(Shape(*tree), "1 2 3 4 5");
  tree->SetDBOptions(D);
  EXPECT_EQ(Shape(*tree), "1 2(3(4(5)))");
}

// While the tree is flat, each node remembers where it belongs, and node 3 belongs under node 2.
// Once node 2 is freed the hierarchy cannot be put back from the nodes, so dbtsStructured is
// cleared and leaving list view loads from the dataset. DeleteNode took only the node and not its
// record, which is why 2 returns.
TEST_F(DBTreeFixture, NodeFreedWhileFlatMakesLeavingListViewReload) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}, {4, 0, Null, "d"}});
  tree->SetDBOptions(D + TDBHTOptions{dboListView});
  ASSERT_EQ(Shape(*tree), "1 4 2 3");
  tree->DeleteNode(tree->FindNode(nullptr, 2));  // node 3's way back named it
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsStructured));
  tree->SetDBOptions(D);
  EXPECT_EQ(Shape(*tree), "1(2(3)) 4");
}

TEST_F(DBTreeFixture, AlwaysStructuredListViewReloadsStructuredAndFlattensAgain) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}});
  tree->SetDBOptions(D + TDBHTOptions{dboListView});
  ASSERT_EQ(Shape(*tree), "1 2 3");
  // The order after this append tells how the reload worked. A plain flat load would put the new
  // record last, as 1 2 3 4. Loading the hierarchy 1(2(3),4) and flattening it by levels puts 4
  // before 3.
  data->AppendRecord({4, 1, Null, "d"});
  EXPECT_EQ(Shape(*tree), "1 2 4 3");
  tree->SetDBOptions(D);
  EXPECT_EQ(Shape(*tree), "1(2(3),4)");
}

TEST_F(DBTreeFixture, CheckedOnlyViewKeepsCheckedNodesAndTheirAncestors) {
  // marks change only with dboAllowChecking
  const TDBHTOptions checks = (D - TDBHTOptions{dboTrackCursor}) + TDBHTOptions{dboReadOnly, dboAllowChecking};
  Load({{1, 0, Null, "a"},
        {2, 1, Null, "b"},
        {3, 1, Null, "c"},
        {4, 2, Null, "d"},
        {5, 3, Null, "e"},
        {6, 5, Null, "f"}},
       checks);
  tree->SetDBOptions(checks + TDBHTOptions{dboShowChecks});
  ASSERT_TRUE(tree->MiscOptionsOf().Contains(moCheckSupport));
  // Only the deepest node is checked. When dboViewAll is taken away, 6 stays for its mark and 5, 3
  // and 1 stay as its ancestors, while 2 and 4 have no checked node below them and go.
  tree->SetCheckState(tree->FindNode(nullptr, 6), csChecked);
  tree->SetDBOptions(checks + TDBHTOptions{dboShowChecks} - TDBHTOptions{dboViewAll});
  EXPECT_EQ(Shape(*tree), "1(3(5(6)))");
  // all records come back with dboViewAll; the returning ones are appended
  tree->SetDBOptions(checks + TDBHTOptions{dboShowChecks});
  // Node 2 comes back behind 3, although its record comes first, because 3 was never removed. The
  // mark on 6 has to survive both changes of view.
  EXPECT_EQ(Shape(*tree), "1(3(5(6)),2(4))");
  EXPECT_TRUE(tree->Checked(tree->FindNode(nullptr, 6)));
}

// FindNode searches forward in tree order from the start node, or from the beginning when it is
// null. From node 3 it therefore finds 4 but not 2, which lies earlier. FindChild looks only at
// direct children, with null meaning the top level, so key 2 is not found there.
TEST_F(DBTreeFixture, FindersFollowTreeOrder) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 0, Null, "c"}, {4, 3, Null, "d"}});
  PHoloNode n3 = tree->FindNode(nullptr, 3);
  ASSERT_NE(n3, nullptr);
  EXPECT_EQ(tree->FindNode(n3, 3), n3);  // the start node is tested first
  EXPECT_EQ(tree->FindNode(n3, 2), nullptr);
  EXPECT_EQ(IdOf(*tree, tree->FindNode(n3, 4)), 4);
  EXPECT_EQ(tree->FindChild(nullptr, 2), nullptr);
  EXPECT_EQ(IdOf(*tree, tree->FindChild(tree->FindNode(nullptr, 1), 2)), 2);
  EXPECT_EQ(IdOf(*tree, tree->FindChild(nullptr, 3)), 3);
}

// FindNode may use an index, but its answers must equal those of a plain scan in tree order. The
// steps change keys and positions in the ways that could leave an index stale: a direct write to
// the node data, SetNodeID, a move, an announced write and a delete.
TEST_F(DBTreeFixture, FindNodeStaysWithTheScanAcrossKeyWritesMovesAndDeletes) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 0, Null, "c"}, {4, 3, Null, "d"}});
  PHoloNode n2 = tree->FindNode(nullptr, 2), n4 = tree->FindNode(nullptr, 4);
  ASSERT_NE(n2, nullptr);
  // a key written without notice: the node is no longer found under its old key
  tree->GetDBData(n2)->ID = 7;
  EXPECT_EQ(tree->FindNode(nullptr, 2), nullptr);
  EXPECT_EQ(tree->FindNode(nullptr, 7), n2);  // the rebuilt index has it
  // two nodes with one key: the first in tree order, also after a move
  tree->SetNodeID(n4, 7);
  EXPECT_EQ(tree->FindNode(nullptr, 7), n2);
  // The tree is 1(2) 3(4), and both n2 and n4 now have key 7. A search from the beginning meets n2
  // first, while one from node 3 has already passed it and must give n4.
  EXPECT_EQ(tree->FindNode(tree->FindNode(nullptr, 3), 7), n4);
  // This puts n4 in front of node 1. The first node of key 7 is now n4, although no key was
  // written, so a change of order alone must also change the answer.
  tree->MoveTo(n4, nullptr, amAddChildFirst);
  EXPECT_EQ(tree->FindNode(nullptr, 7), n4);
  EXPECT_EQ(tree->FindNode(tree->FindNode(nullptr, 1), 7), n2);
  // an announced direct write
  tree->GetDBData(n2)->ID = 8;
  tree->NodeKeysChanged();
  EXPECT_EQ(tree->FindNode(nullptr, 8), n2);
  // Node n4 still has key 7 but stands before node 1, so a search that starts at node 1 must not
  // return it.
  EXPECT_EQ(tree->FindNode(tree->FindNode(nullptr, 1), 7), nullptr);
  // a deleted node is gone from the index
  tree->DeleteNode(n4);
  EXPECT_EQ(tree->FindNode(nullptr, 7), nullptr);
  // No record has key 8; only the node's data was written. GoToRec thus goes by the keys of the
  // nodes, and it returns false when no node has the key.
  EXPECT_TRUE(tree->GoToRec(8));
  EXPECT_EQ(tree->FocusedNode(), n2);
  EXPECT_FALSE(tree->GoToRec(7));
}

TEST_F(DBTreeFixture, HasVisibleChildrenLooksAtTheBranchOnly) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 0, Null, "c"}});
  PHoloNode n1 = tree->FindNode(nullptr, 1), n2 = tree->FindNode(nullptr, 2), n3 = tree->FindNode(nullptr, 3);
  EXPECT_TRUE(tree->HasVisibleChildren(n1));
  EXPECT_FALSE(tree->HasVisibleChildren(n2));
  EXPECT_FALSE(tree->HasVisibleChildren(n3));  // the next top-level node is not its child
  EXPECT_FALSE(tree->HasVisibleChildren(nullptr));
  // Having a child is not enough. Once the only child is hidden, node 1 must answer false just as
  // a leaf does.
  tree->SetVisible(n2, false);
  EXPECT_FALSE(tree->HasVisibleChildren(n1));
}

TEST_F(DBTreeFixture, ExpandAllAndCollapseAll) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}, {4, 0, Null, "d"}, {5, 4, Null, "e"}});
  tree->ExpandAll();
  // Only the nodes that have children are checked here; nothing is claimed about the expanded
  // state of the leaves 3 and 5. After CollapseAll the check covers the leaves as well.
  for (PHoloNode n : {tree->FindNode(nullptr, 1), tree->FindNode(nullptr, 2), tree->FindNode(nullptr, 4)})
    EXPECT_TRUE(tree->Expanded(n));
  tree->CollapseAll();
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n)) EXPECT_FALSE(tree->Expanded(n));
}

// The load itself must leave the nodes initialised, with check type and state set, since nothing
// here paints the tree or asks for a node before the states are read.
TEST_F(DBTreeFixture, LoadedNodesCarryUncheckedCheckBoxes) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}});
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
    EXPECT_TRUE(n->States.Contains(nsInitialized));
    EXPECT_EQ(n->CheckType, ctCheckBox);
    EXPECT_EQ(n->CheckState, csUnchecked);
  }
}

TEST_F(DBTreeFixture, RebindingFromInsideAPassIsDeferred) {
  data = MakeMemDataSet(Fields(), {{1, 0, Null, "a"}, {2, 1, Null, "b"}, {3, 2, Null, "c"}});
  source = std::make_unique<TDataSource>();
  source->SetDataSet(data.get());
  TBaseHoloDBTree base;
  base.SetKeyFieldName("id");
  base.SetParentFieldName("parent_id");
  base.SetViewFieldName("name");
  base.SetDataSource(source.get());
  ASSERT_EQ(Shape(base), "1(2(3))");
  // a handler that rebinds while the pass is reading the second record
  int reads = 0;
  // The handler runs while the pass is using the field bindings that it changes. The tree must not
  // start another load inside the running one, but note the request and reload afterwards.
  base.OnReadNodeFromDB = [&](TBaseHoloDBTree* sender, PHoloNode) {
    if (++reads == 2) sender->SetViewFieldName("path");
  };
  base.UpdateTree();
  ExpectConsistent(base);
  // the pass went on with the new bindings, then the reload it asked for ran once
  EXPECT_EQ(reads, 6);
  EXPECT_EQ(base.ViewField(), data->FieldByName("path"));
  EXPECT_EQ(Shape(base), "1(2(3))");
  EXPECT_FALSE(base.GetDBStatus().Contains(dbtsChanged));
  // one that rebinds in every pass cannot make the passes run without end
  base.OnReadNodeFromDB = [&](TBaseHoloDBTree* sender, PHoloNode) {
    sender->SetViewFieldName(sender->ViewFieldName() == "name" ? "path" : "name");
  };
  base.UpdateTree();
  ExpectConsistent(base);
  EXPECT_TRUE(base.GetDBStatus().Contains(dbtsChanged));
  // The handler goes first, so that nothing detaching sets off can rebind the tree again.
  base.OnReadNodeFromDB = nullptr;
  base.SetDataSource(nullptr);
}

// ---- faults of the dataset in the middle of a pass ----------------------------------

struct FaultCase {
  // The failing row counts from 0, unlike RecNo, which counts from 1. The test has seven rows by
  // the time the fault strikes, so row 6 is the record with key 7, and row 4 is the one with key
  // 5.
  const char* name;
  TDBHTOptions options;
  int failingRow;
  TRecordAccess access;
};

class FailingPass : public DBTreeFixture, public ::testing::WithParamInterface<FaultCase> {};

// A pass broken off by an exception may leave new, old and placeholder nodes side by side. The
// test demands that the error reaches the caller, that the tree is still sound, and that an
// ordinary refresh then gives the same tree as if nothing had failed.
TEST_P(FailingPass, LeavesTheTreeConsistentAndRecovers) {
  const FaultCase& c = GetParam();
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}, {3, 2, "1.2", "c"}, {4, 0, "", "d"}, {5, 4, "4", "e"}}, c.options);
  const std::string good = Shape(*tree);
  data->AppendRecord({6, 4, "4", "f"});
  data->AppendRecord({7, 99, "99", "g"});
  // The expected shape is taken after both appends, which the tree has already followed. Key 6
  // joins the branch of 4, while key 7 names the missing parent 99 and so shows up only in flat
  // mode.
  const std::string expected = Shape(*tree);
  // Starting at record 3 splits the walk: rows 2 to 6 are visited going forward, rows 1 and 0
  // going back. The fault cases thus reach both directions.
  MoveDataSetTo(3);
  const int recNo = data->RecNo();
  data->OnRecordAccess = [&](TMemDataSet*, int row, TRecordAccess access) {
    if (row == c.failingRow && access == c.access) throw EDatabaseError("record unreadable");
  };
  EXPECT_THROW(tree->RefreshNodes(), EDatabaseError);
  ExpectConsistent(*tree);
  // The flag stays set after the failed pass, so the tree knows that its nodes do not match the
  // dataset. Only the successful refresh below clears it.
  EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsChanged));
  data->OnRecordAccess = nullptr;
  data->SetRecNo(recNo);
  tree->RefreshNodes();
  EXPECT_EQ(Shape(*tree), expected) << "before the fault: " << good;
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsChanged));
  ExpectConsistent(*tree);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailingPass,
                         ::testing::Values(FaultCase{"ParentReadFirst", D, 0, raRead},
                                           FaultCase{"ParentReadMiddle", D, 4, raRead},
                                           FaultCase{"ParentMoveLast", D, 6, raMove},
                                           FaultCase{"PathReadLast", PathMode, 6, raRead},
                                           FaultCase{"PathMoveFirst", PathMode, 0, raMove},
                                           FaultCase{"FlatReadMiddle", FlatMode, 3, raRead}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DBTreeFixture, MissingFieldNameRaisesTheDataSetErrorAndLoadsNothing) {
  Load({{1, 0, Null, "a"}, {2, 1, Null, "b"}});
  ASSERT_EQ(Shape(*tree), "1(2)");
  // The setter raises, yet it keeps the wrong name, leaves the field unbound and empties the tree,
  // so no nodes remain from the former binding. Setting a valid name is then enough to bind and
  // load again.
  EXPECT_THROW(tree->SetViewFieldName("no_such_field"), EDatabaseError);
  EXPECT_EQ(tree->ViewFieldName(), "no_such_field");
  EXPECT_EQ(tree->ViewField(), nullptr);
  EXPECT_EQ(tree->TotalCount(), 0u);
  ExpectConsistent(*tree);
  tree->SetViewFieldName("name");
  EXPECT_EQ(Shape(*tree), "1(2)");
}

TEST_F(DBTreeFixture, MissingStructureFieldKeepsLaterBindingsNil) {
  Load({{1, 0, Null, "a"}});
  EXPECT_THROW(tree->SetParentFieldName("nope"), EDatabaseError);
  // Fields are bound in a fixed order, and the first failure ends the binding. The key field comes
  // before the parent field and is bound; the view field comes after it and stays null, although
  // its name is valid.
  EXPECT_NE(tree->KeyField(), nullptr);
  EXPECT_EQ(tree->ParentField(), nullptr);
  EXPECT_EQ(tree->PathField(), nullptr);  // bound after the parent field, so never reached
  EXPECT_EQ(tree->ViewField(), nullptr);
  EXPECT_EQ(tree->TotalCount(), 0u);
}

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// A confirmed node is read again only when the stamp of its record's view
// text changes: texts that differ anywhere, in a full word or in the bytes
// after the last one, or only in length, must get different stamps.
TEST(ViewStampTest, TellsApartTextsThatDifferAnywhere) {
  using namespace std::string_literals;
  // The strings are std::string with the s suffix where they contain a zero byte, since a plain
  // literal would end there and "a\0" would equal "a". The eight-letter pairs differ in the first
  // byte, the last byte or only in length; the longer ones differ in the middle or behind the
  // eighth byte.
  const struct {
    std::string a, b;
  } cases[] = {
      {"", "a"},
      {"a", "a\0"s},
      {"abcdefgh", "abcdefgh\0"s},
      {"abcdefgh", "abcdefgi"},
      {"abcdefgh", "bbcdefgh"},
      {"node 1234567", "node 1234568"},
      {"node 1234567", "node 12345670"},
      {"Blätter im Wind", "Blätter im Wand"},
      {"a long record name, some words long.", "a long record name, some words long!"},
      {"a long record name, some words long.", "a long record Name, some words long."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_NE(TBaseHoloDBTree::ViewStamp(c.a), TBaseHoloDBTree::ViewStamp(c.b));
    // The copy has the same bytes at another address, so this checks that the stamp depends on the
    // content alone. Otherwise unchanged nodes would be read again in each pass.
    EXPECT_EQ(TBaseHoloDBTree::ViewStamp(c.a), TBaseHoloDBTree::ViewStamp(std::string(c.a)));
  }
}

}  // namespace
}  // namespace holo::testing
