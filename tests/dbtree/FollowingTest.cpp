// The tree following the dataset and the dataset following the tree:
// bindings, the data link reactions, focus and cursor, the record searches
// and the question asked before every load.
#include "tests/dbtree/DBTreeTestKit.h"

#include <functional>

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;

// Base of the suites below. It adds only a counter to the tree fixture, because several tests must
// tell a reload from a mere change of bindings, and the node structure alone can look the same
// after both.
class Following : public DBTreeFixture {
 protected:
  // Counts how often the tree asks its question before a load. Call it after Load(), which builds
  // a new tree without the handler. The handler leaves its bool argument alone, so counting does
  // not veto the pass.
  void CountPasses() {
    tree->OnOpeningDataSet = [this](TBaseHoloDBTree*, bool&) { ++passes; };
  }
  int passes = 0;
};

// ---- construction and bindings -------------------------------------------------------

TEST(DBTreeCore, FreshTreeState) {
  // The base tree keeps only its own record per node, so both sizes agree. THoloDBTree puts a
  // TSimpleData behind that record, which is why its node data size is the sum of the two.
  TBaseHoloDBTree base;
  EXPECT_EQ(base.DBDataSize(), static_cast<int>(sizeof(TDBHTData)));
  EXPECT_EQ(base.NodeDataSize(), base.DBDataSize());
  EXPECT_EQ(base.GetDBNodeDataSize(), 0);
  EXPECT_EQ(base.CurID(), 0);
  EXPECT_EQ(base.DataSource(), nullptr);
  EXPECT_TRUE(base.KeyFieldName().empty());
  EXPECT_EQ(base.KeyField(), nullptr);
  EXPECT_TRUE(base.GetDBStatus().Empty());
  THoloDBTree text;
  EXPECT_EQ(text.GetDBNodeDataSize(), static_cast<int>(sizeof(TSimpleData)));
  EXPECT_EQ(text.NodeDataSize(), text.DBDataSize() + static_cast<int>(sizeof(TSimpleData)));
}

// Node data is one block with the tree's record first and the descendant's part directly behind
// it. The address of that part is therefore the node data plus DBDataSize(), and there is none
// while the descendant size is 0.
TEST(DBTreeCore, DescendantNodeDataFollowsTheTreeRecord) {
  TBaseHoloDBTree tree;
  PHoloNode node = tree.AddChild(nullptr);
  EXPECT_EQ(tree.GetDBNodeData(node), nullptr);  // no descendant record yet
  tree.SetDBNodeDataSize(4);
  EXPECT_EQ(tree.NodeDataSize(), tree.DBDataSize() + 4);
  // A new node is taken after each size change. The node added under the old size is not read
  // through the new layout.
  node = tree.AddChild(nullptr);
  EXPECT_EQ(tree.GetDBNodeData(node), static_cast<char*>(tree.GetNodeData(node)) + tree.DBDataSize());
  EXPECT_EQ(tree.GetDBNodeData(nullptr), nullptr);
  tree.SetDBNodeDataSize(-1);  // ignored
  EXPECT_EQ(tree.GetDBNodeDataSize(), 4);
  // Zero is accepted, unlike the negative size before it: the size goes from 4 back to 0, and a
  // node added afterwards has no descendant part to point to.
  tree.SetDBNodeDataSize(0);
  EXPECT_EQ(tree.GetDBNodeData(tree.AddChild(nullptr)), nullptr);
}

TEST_F(Following, KeyFieldWithoutTrackingBindsWithoutReloading) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  // The counter is attached after this option change, so only what the field name causes is
  // counted. Without dboTrackActive the new key field is bound at once, but the nodes stay as they
  // were and dbtsChanged records that they lag behind. A reload keyed by parent_id would have read
  // the keys 0 and 1 instead of 1 and 2.
  tree->SetDBOptions(D - O{dboTrackActive});
  CountPasses();
  tree->SetKeyFieldName("parent_id");
  EXPECT_EQ(tree->KeyField(), data->FieldByName("parent_id"));
  EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsChanged));
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(Shape(*tree), "1(2)");
}

TEST_F(Following, SameFieldNameChangesNothing) {
  Load({{1, 0, "", "a"}});
  CountPasses();
  // The five setters share one signature, so they fit in one list of member pointers, and the
  // conditional chain pairs each with its getter. Dataset tracking is on here, so a setter that
  // did not compare names first would start a pass and raise the counter.
  for (auto set :
       {&TBaseHoloDBTree::SetKeyFieldName, &TBaseHoloDBTree::SetParentFieldName, &TBaseHoloDBTree::SetPathFieldName,
        &TBaseHoloDBTree::SetLevelFieldName, &TBaseHoloDBTree::SetViewFieldName}) {
    const String current = set == &TBaseHoloDBTree::SetKeyFieldName      ? tree->KeyFieldName()
                           : set == &TBaseHoloDBTree::SetParentFieldName ? tree->ParentFieldName()
                           : set == &TBaseHoloDBTree::SetPathFieldName   ? tree->PathFieldName()
                           : set == &TBaseHoloDBTree::SetLevelFieldName  ? tree->LevelFieldName()
                                                                         : tree->ViewFieldName();
    ((*tree).*set)(current);
  }
  EXPECT_EQ(passes, 0);
  EXPECT_NE(tree->ViewField(), nullptr);
}

// Differs from the key field, which binds even without tracking: a new view field name leaves all
// five fields unbound while the nodes stay in place.
TEST_F(Following, ViewFieldWithoutTrackingDropsAllBindingsUntilTrackingReturns) {
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}});
  tree->SetDBOptions(D - O{dboTrackActive});
  tree->SetViewFieldName("path");
  for (TField* f : {tree->KeyField(), tree->ParentField(), tree->PathField(), tree->LevelField(), tree->ViewField()})
    EXPECT_EQ(f, nullptr);
  EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsChanged));
  EXPECT_EQ(Shape(*tree), "1(2)");
  // This set contains dboTrackActive again, which binds the fields and reads the nodes anew. Texts
  // now come from the path column, so node 2 shows "1" instead of "b".
  tree->SetDBOptions((D - O{dboTrackChanges, dboTrackCursor}) + O{dboReadOnly});
  EXPECT_EQ(tree->ViewField(), data->FieldByName("path"));
  EXPECT_EQ(Shape(*tree), "1(2)");
  EXPECT_EQ(Texts(*tree), "|1");
}

TEST_F(Following, RemovedDataSourceDetachesTheTree) {
  Load({{1, 0, "", "a"}});
  // Destroys the source while the tree is still bound to it. The tree must let go of the pointer,
  // its nodes and its field bindings by itself, as nobody calls SetDataSource(nullptr) here.
  source.reset();
  EXPECT_EQ(tree->DataSource(), nullptr);
  EXPECT_EQ(tree->TotalCount(), 0u);
  EXPECT_EQ(tree->KeyField(), nullptr);
}

TEST_F(Following, ReplacingTheDataSourceRebinds) {
  Load({{1, 0, "", "a"}});
  auto other = MakeMemDataSet(Fields(), {{7, 0, "", "x"}, {8, 7, "", "y"}});
  TDataSource otherSource;
  otherSource.SetDataSet(other.get());
  tree->SetDataSource(&otherSource);
  EXPECT_EQ(Shape(*tree), "7(8)");
  EXPECT_EQ(tree->KeyField(), other->FieldByName("id"));
  // Returning to the fixture's source also takes the tree off the local one before that goes out
  // of scope. The locals are destroyed in reverse order, otherSource before the dataset it refers
  // to.
  tree->SetDataSource(source.get());
  EXPECT_EQ(Shape(*tree), "1");
}

TEST_F(Following, DesignerTreeIgnoresTheDataSet) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  tree->SetDesigning(true);
  // Kept to compare pointers later: closing and reopening the dataset must not make a designing
  // tree unbind or rebind its fields. Focus stays on node 1 although the cursor goes to record 2
  // and a third record is appended.
  TField* key = tree->KeyField();
  data->Close();
  data->Open();
  MoveDataSetTo(2);
  data->AppendRecord({3, 0, "", "c"});
  EXPECT_EQ(Shape(*tree), "1(2)");
  EXPECT_EQ(tree->KeyField(), key);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
  tree->SetDesigning(false);
}

TEST_F(Following, ClosingTheDataSet) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  data->Close();
  EXPECT_EQ(tree->TotalCount(), 0u);
  data->Open();
  EXPECT_EQ(Shape(*tree), "1(2)");
  // From here closing no longer empties the tree. The nodes remain with dbtsChanged set, but the
  // field bindings are still dropped.
  tree->SetDBOptions(D - O{dboTrackActive});
  data->Close();
  EXPECT_EQ(Shape(*tree), "1(2)");
  EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsChanged));
  EXPECT_EQ(tree->KeyField(), nullptr);
}

// ---- cursor and focus --------------------------------------------------------------------

TEST_F(Following, DataSetMoveFocusesTheNodeAndStaysPut) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 2, "", "c"}, {4, 0, "", "d"}});
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
  MoveDataSetTo(3);
  // Read after the move and the tree's reaction to it, so the comparison below covers the node
  // lookups and state queries in between: none of them may shift the cursor.
  const int recNo = data->RecNo();
  PHoloNode n3 = tree->FindNode(nullptr, 3);
  EXPECT_EQ(tree->FocusedNode(), n3);
  EXPECT_TRUE(tree->Selected(n3));
  EXPECT_FALSE(tree->Selected(tree->FindNode(nullptr, 1)));
  // Node 3 lies two levels down, under 2 and 1. Giving it the focus has to open both ancestors.
  EXPECT_TRUE(tree->Expanded(tree->FindNode(nullptr, 1)));
  EXPECT_TRUE(tree->Expanded(tree->FindNode(nullptr, 2)));
  EXPECT_EQ(data->RecNo(), recNo);
  EXPECT_EQ(tree->CurID(), 3);
}

TEST_F(Following, DataSetMoveToARecordWithoutNodeFocusesTheFirstNode) {
  Load({{1, 0, "", "a"}, {2, 99, "", "orphan"}, {3, 0, "", "c"}});
  // Puts the focus on node 3 first, so that the fallback to node 1 is a visible change and not
  // just the state after loading.
  MoveDataSetTo(3);
  ASSERT_EQ(IdOf(*tree, tree->FocusedNode()), 3);
  // Record 2 names parent 99, which is not in the table, so it has no node. The focus falls back
  // to the first node and, as the cursor follows the focus, the dataset is moved on from record 2
  // to record 1.
  MoveDataSetTo(2);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
  EXPECT_EQ(CurrentKey(), 1);  // the dataset follows the first node
}

TEST_F(Following, DataSetMoveToAKeylessRecordChangesNothing) {
  Load({{1, 0, "", "a"}, {Null, 0, "", "keyless"}, {3, 0, "", "c"}});
  MoveDataSetTo(3);
  // Steps from the third record to the second, whose key is null. Unlike a record with a key but
  // no node, it triggers no fallback: the focus stays on 3 and the cursor stays where it was put.
  data->Prior();
  ASSERT_TRUE(data->FieldByName("id")->IsNull());
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 3);
  EXPECT_TRUE(data->FieldByName("id")->IsNull());
}

TEST_F(Following, FocusingAKeylessNodeLeavesTheCursor) {
  // A plain list gives the record with key 0 a node of its own, which the test needs in order to
  // focus it.
  const O flat = (D - O{dboAlwaysStructured}) + O{dboListView};
  Load({{1, 0, "", "a"}, {0, 0, "", "zero"}, {3, 0, "", "c"}}, flat);
  tree->SetFocusToNode(tree->FindNode(nullptr, 3));
  EXPECT_EQ(CurrentKey(), 3);
  // Key 0 counts as no key. FCurID takes the value 0, but no cursor move follows, so the dataset
  // stays on record 3.
  tree->SetFocusToNode(tree->FindNode(nullptr, 0));
  EXPECT_EQ(CurrentKey(), 3);
  EXPECT_EQ(tree->CurID(), 0);
}

TEST_F(Following, FocusingTheCurrentKeyAgainLeavesTheCursor) {
  Load({{1, 0, "", "a"}, {Null, 0, "", "keyless"}, {3, 0, "", "c"}});
  PHoloNode n3 = tree->FindNode(nullptr, 3);
  tree->SetFocusToNode(n3);
  data->Prior();  // onto the keyless record: the tree keeps its focus and FCurID
  ASSERT_TRUE(data->FieldByName("id")->IsNull());
  ASSERT_EQ(tree->FocusedNode(), n3);
  // The focus leaves node 3 and returns while FCurID still holds 3. The return is therefore no
  // change of key and does not pull the cursor off the keyless record. Node 1 afterwards has a
  // different key, and the cursor moves.
  tree->SetFocusedNode(nullptr);
  tree->SetFocusToNode(n3);
  EXPECT_TRUE(data->FieldByName("id")->IsNull());
  tree->SetFocusToNode(tree->FindNode(nullptr, 1));
  EXPECT_EQ(CurrentKey(), 1);
}

TEST_F(Following, WithoutCursorTrackingFocusNeverMovesTheCursor) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 0, "", "c"}});
  tree->SetDBOptions((D - O{dboTrackCursor}) + O{dboReadOnly});
  // FCurID follows each focus change while the cursor remains on record 1. The order passes
  // through the current record's own node and then leaves it again, so neither step may restart
  // the cursor following.
  for (int key : {3, 2, 1, 3}) {
    tree->SetFocusToNode(tree->FindNode(nullptr, key));
    EXPECT_EQ(tree->CurID(), key);
    EXPECT_EQ(CurrentKey(), 1);
  }
}

// A field change of the current record reaches only that record's own node,
// found by its key, whichever node has the focus; a record without a node
// (no key in parent structure, or not in the tree) changes no node.
struct RecordChangeCase {
  const char* name;
  // When false, the case switches to a read-only tree without cursor tracking after the load;
  // change tracking stays on in both variants.
  bool trackCursor;
  const char* record;    // the name of the record the cursor stands on
  int focused;           // the node that has the focus meanwhile
  const char* expected;  // the node texts while the change is pending
  int markedForReading;  // the node marked to be read again (-1: none)
};

class RecordChange : public Following, public ::testing::WithParamInterface<RecordChangeCase> {};

TEST_P(RecordChange, ReachesOnlyTheRecordsOwnNode) {
  const RecordChangeCase& c = GetParam();
  // Five records but three nodes: the fourth has no key, and the fifth hangs on the absent parent
  // 99.
  Load({{1, 0, "", "a"}, {2, 0, "", "b"}, {3, 0, "", "c"}, {Null, 0, "", "keyless"}, {5, 99, "", "orphan"}});
  ASSERT_EQ(Shape(*tree), "1 2 3");
  if (!c.trackCursor) tree->SetDBOptions((D - O{dboTrackCursor}) + O{dboReadOnly});
  // the cursor goes to the record without the tree's help (a pass follows)...
  data->DisableControls();
  // Located by name because the keyless record cannot be found by its id.
  ASSERT_TRUE(data->Locate("name", TFieldValue(c.record)));
  data->EnableControls();
  // ...and the focus to the node without the dataset's (Locate finds no such key)
  PHoloNode focused = tree->FindNode(nullptr, c.focused);
  // Lends the node a key no record has, 1003 for node 3, just while it takes the focus. The search
  // for that key fails and the cursor stays put. The true key must be back before the edit, as the
  // change looks for its node by key.
  tree->SetNodeID(focused, 1000 + c.focused);
  tree->SetFocusToNode(focused);
  tree->SetNodeID(focused, c.focused);
  ASSERT_EQ(data->FieldByName("name")->AsString(), c.record);
  ASSERT_EQ(tree->FocusedNode(), focused);
  std::vector<std::pair<int, TField*>> offered;
  tree->OnNodeDataChanged = [&](TBaseHoloDBTree* t, PHoloNode n, TField* f, bool&) {
    offered.emplace_back(IdOf(*t, n), f);
  };
  data->Edit();
  data->FieldByName("name")->SetAsString("changed");
  EXPECT_EQ(Texts(*tree), c.expected);
  std::vector<int> marked;
  // Walks the whole tree instead of testing the expected node alone, so a neighbour marked by
  // mistake also shows up in the list.
  for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n))
    if (tree->GetDBData(n)->Status == dbnsEdit) marked.push_back(IdOf(*tree, n));
  EXPECT_EQ(marked, c.markedForReading < 0 ? std::vector<int>{} : std::vector<int>{c.markedForReading});
  EXPECT_TRUE(offered.empty());  // THoloDBTree handles the change itself
  data->Cancel();
  EXPECT_EQ(Texts(*tree), "a|b|c");
}

// In the first two cases the cursor is on "b", key 2, with the focus on node 3: the second text
// changes, node 2 is marked and node 3 keeps "c". Without such a split between cursor and focus, a
// tree that simply updated the focused node would pass. The third case lets both coincide.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordChange,
    ::testing::Values(RecordChangeCase{"RecordsOwnNodeWhileCursorFollowed", true, "b", 3, "a|changed|c", 2},
                      RecordChangeCase{"RecordsOwnNodeOtherwise", false, "b", 3, "a|changed|c", 2},
                      RecordChangeCase{"FocusedRecordWhileCursorFollowed", true, "b", 2, "a|changed|c", 2},
                      RecordChangeCase{"KeylessRecordWhileCursorFollowed", true, "keyless", 3, "a|b|c", -1},
                      RecordChangeCase{"KeylessRecordOtherwise", false, "keyless", 3, "a|b|c", -1},
                      RecordChangeCase{"RecordNotInTheTreeWhileCursorFollowed", true, "orphan", 3, "a|b|c", -1},
                      RecordChangeCase{"RecordNotInTheTreeOtherwise", false, "orphan", 3, "a|b|c", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Following, InsertedRecordChangesOnlyItsOwnNode) {
  for (bool trackCursor : {true, false}) {
    SCOPED_TRACE(trackCursor ? "cursor followed" : "cursor not followed");
    // Each round builds dataset, source and tree anew, so the options set in the second round act
    // on a fresh load.
    Load({{1, 0, "", "a"}, {2, 0, "", "b"}});
    if (!trackCursor) tree->SetDBOptions((D - O{dboTrackCursor}) + O{dboReadOnly});
    tree->SetFocusToNode(tree->FindNode(nullptr, 1));
    data->Append();
    PHoloNode fresh = tree->GetLastChild(nullptr);
    ASSERT_EQ(tree->GetDBData(fresh)->Status, dbnsNew);
    // the key typed first is another record's: its node keeps its text
    data->FieldByName("id")->SetAsInteger(2);
    // The pending record now carries key 2, the same as an existing node. The text must still land
    // on the new node, so a pending insert cannot be matched by its typed key.
    data->FieldByName("name")->SetAsString("new");
    EXPECT_EQ(Texts(*tree), "a|b|new");
    data->Cancel();
    EXPECT_EQ(Texts(*tree), "a|b");
  }
}

TEST_F(Following, RecordChangeReachesTheBaseEvent) {
  // Bound by hand because Load() creates a TTestDBTree, whose THoloDBTree part handles field
  // changes itself and does not offer them to the event. The fixture's own tree stays null, and
  // TearDown() skips its checks.
  data = MakeMemDataSet(Fields(), {{1, 0, "", "a"}});
  source = std::make_unique<TDataSource>();
  source->SetDataSet(data.get());
  TBaseHoloDBTree base;
  base.SetKeyFieldName("id");
  base.SetParentFieldName("parent_id");
  base.SetViewFieldName("name");
  base.SetDataSource(source.get());
  ASSERT_EQ(Shape(base), "1");
  TField* seen = nullptr;
  base.OnNodeDataChanged = [&](TBaseHoloDBTree*, PHoloNode, TField* f, bool& update) {
    seen = f;
    update = true;
  };
  // Two snapshots separate the repaints: one before Edit() and one after it. The count has to rise
  // once for the edit state and again for the field change, for which the handler sets update to
  // true.
  const int repaints = base.InvalidateCount();
  data->Edit();
  const int afterEdit = base.InvalidateCount();
  data->FieldByName("name")->SetAsString("x");
  EXPECT_EQ(seen, data->FieldByName("name"));
  EXPECT_GT(afterEdit, repaints);  // entering the edit state repaints the focused node
  EXPECT_GT(base.InvalidateCount(), afterEdit);
  data->Cancel();
  base.SetDataSource(nullptr);
}

TEST_F(Following, InsertFromOutsideShowsAKeylessNodeUntilPosted) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  data->Append();
  ASSERT_EQ(Shape(*tree), "1(2) 0");
  PHoloNode fresh = tree->GetLastChild(nullptr);
  EXPECT_EQ(tree->FocusedNode(), fresh);
  EXPECT_EQ(tree->GetDBData(fresh)->Status, dbnsNew);
  EXPECT_EQ(tree->CurID(), 0);
  // The typed key and parent do not move the pending node, which is shown at the end of the top
  // level with key 0. Posting puts it under node 2 and keeps the focus on it, now under key 5.
  data->FieldByName("id")->SetAsInteger(5);
  data->FieldByName("parent_id")->SetAsInteger(2);
  data->FieldByName("name")->SetAsString("e");
  data->Post();
  EXPECT_EQ(Shape(*tree), "1(2(5))");
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 5);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FocusedNode())), "e");
}

TEST_F(Following, EditFromOutsideMarksTheNodeForReading) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  MoveDataSetTo(2);
  // the edit state is reported when controls come back, the field change is not
  data->DisableControls();
  data->Edit();
  data->FieldByName("name")->SetAsString("bee");
  data->EnableControls();
  EXPECT_EQ(tree->GetDBData(tree->FocusedNode())->Status, dbnsEdit);
  EXPECT_EQ(Texts(*tree), "a|b");
  // Posting makes the tree read the marked node again: the text "bee" appears only now, and the
  // status goes from dbnsEdit to dbnsRefreshed.
  data->Post();
  EXPECT_EQ(Texts(*tree), "a|bee");
  EXPECT_EQ(tree->GetDBData(tree->FindNode(nullptr, 2))->Status, dbnsRefreshed);
}

TEST_F(Following, CursorFailureReleasesTheGuard) {
  Load({{1, 0, "", "a"}, {2, 0, "", "b"}, {3, 0, "", "c"}});
  data->OnRecordAccess = [](TMemDataSet*, int row, TRecordAccess access) {
    // Rows count from 0, so row 2 is the record with key 3, the target of the focus move below.
    // Only moves onto it fail.
    if (row == 2 && access == raMove) throw EDatabaseError("cannot move");
  };
  EXPECT_THROW(tree->SetFocusToNode(tree->FindNode(nullptr, 3)), EDatabaseError);
  ExpectConsistent(*tree);
  data->OnRecordAccess = nullptr;
  // A later move must still take the cursor along, which shows that the failed one did not leave
  // the tree deaf to focus changes.
  tree->SetFocusToNode(tree->FindNode(nullptr, 2));
  EXPECT_EQ(CurrentKey(), 2);
}

// After every way the focus or the cursor can jump, the tree ends in step:
// the focused node is the current record's node, FCurID names it, and an
// edit of the record shows on that node.
struct InStepCase {
  const char* name;
  std::function<void(TTestDBTree&, TMemDataSet&)> act;
  // One key for three places: the focused node, the current record and FCurID.
  int expectedKey;
};

class EndsInStep : public Following, public ::testing::WithParamInterface<InStepCase> {};

TEST_P(EndsInStep, FocusedNodeIsTheCurrentRecords) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 99, "", "orphan"}, {4, 0, "", "d"}});
  ASSERT_EQ(Shape(*tree), "1(2) 4");
  GetParam().act(*tree, *data);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), GetParam().expectedKey);
  EXPECT_EQ(CurrentKey(), GetParam().expectedKey);
  EXPECT_EQ(tree->CurID(), GetParam().expectedKey);
  // Matching keys alone would not prove the link is alive, so a field change is sent through it
  // and must appear on the focused node.
  data->Edit();
  data->FieldByName("name")->SetAsString("edited");
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(tree->FocusedNode())), "edited");
  data->Cancel();
}

// Returns void because ASSERT_TRUE needs that. A failed search ends only this helper, and the
// calling case runs on with the failure recorded.
void Goto(TMemDataSet& ds, int key) { ASSERT_TRUE(ds.Locate("id", TFieldValue(key))); }
const O NoCursorFollowing = (D - O{dboTrackCursor}) + O{dboReadOnly};
// Takes away change tracking as well as cursor tracking. Like the other sets it is computed from D
// and must stay below it.
const O NoChangeFollowing = (D - O{dboTrackCursor, dboTrackChanges}) + O{dboReadOnly};

INSTANTIATE_TEST_SUITE_P(Cases, EndsInStep,
                         ::testing::Values(
                             // the first node had the focus: it takes it again and the cursor follows it
                             InStepCase{"RecordWithoutNodeAfterTheFirstNode",
                                        [](TTestDBTree&, TMemDataSet& ds) {
                                          Goto(ds, 1);
                                          // Node 1 already has the focus, so the fallback changes
                                          // nothing in the tree. The cursor must be brought from
                                          // record 3 to record 1 all the same.
                                          Goto(ds, 3);
                                        },
                                        1},
                             InStepCase{"RecordWithoutNodeAfterAnotherNode",
                                        [](TTestDBTree&, TMemDataSet& ds) {
                                          Goto(ds, 4);
                                          Goto(ds, 3);
                                        },
                                        1},
                             // a pass while the cursor was not followed re-keyed FCurID, the focus stayed
                             InStepCase{"CursorFollowedAgainAfterAPassWithoutIt",
                                        [](TTestDBTree& t, TMemDataSet&) {
                                          t.SetDBOptions(NoCursorFollowing);
                                          t.SetFocusToNode(t.FindNode(nullptr, 4));
                                          t.RefreshNodes();
                                          // Adds just dboTrackCursor to the set used before. The
                                          // focus is on node 4 while the cursor never left record
                                          // 1; the dataset wins and the focus goes to node 1.
                                          t.SetDBOptions(D + O{dboReadOnly});
                                        },
                                        1},
                             // cursor tracking asked for with the layers below it
                             InStepCase{"CursorFollowedAgainWithTheLayersBelow",
                                        [](TTestDBTree& t, TMemDataSet& ds) {
                                          t.SetDBOptions(NoChangeFollowing);
                                          Goto(ds, 4);
                                          // Names dboTrackCursor but not dboTrackChanges. The test
                                          // body then expects an edit to show on the node, so
                                          // change tracking has to come on along with cursor
                                          // tracking.
                                          t.SetDBOptions(NoChangeFollowing + O{dboTrackCursor});
                                        },
                                        4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A focus move whose cursor move fails (the pending edit will not post): the
// error reaches the caller, the focus goes back to the node of the record
// the cursor stayed on, and once the edit is mended the same move works.
struct FailedMoveCase {
  const char* name;
  bool inserting;  // the pending change is an insert (else an edit of record 2)
  // Receives the node of record 3. Some cases use only its key, or search for its text "c", so
  // that each way of moving the focus meets the same refusal.
  std::function<void(TTestDBTree&, PHoloNode)> move;
};

class FailedFocusMove : public Following, public ::testing::WithParamInterface<FailedMoveCase> {};

TEST_P(FailedFocusMove, LeavesTreeAndDataSetInStep) {
  const FailedMoveCase& c = GetParam();
  Load({{1, 0, "", "a"}, {2, 0, "", "b"}, {3, 0, "", "c"}});
  MoveDataSetTo(2);
  if (c.inserting) {
    data->Append();
    // Gives the new record a key so that it appears as node 9 once posted. Until then its node
    // keeps key 0, which is why FCurID is expected to be 0 and not 9.
    data->FieldByName("id")->SetAsInteger(9);
  } else {
    data->Edit();
  }
  data->FieldByName("name")->SetAsString("pending");
  PHoloNode pendingNode = tree->FocusedNode();
  ASSERT_EQ(WideToUTF8(tree->GetNodeText(pendingNode)), "pending");
  // Leaving a record with a pending change posts it first, so a refusal here stops the cursor move
  // that the focus change asks for.
  data->BeforePost = [](TDataSet*) { throw EDatabaseError("refused"); };
  PHoloNode n3 = tree->FindNode(nullptr, 3);
  EXPECT_THROW(c.move(*tree, n3), EDatabaseError);
  ExpectConsistent(*tree);
  // The refused change must stay pending: the dataset is still in its insert or edit state, with
  // the typed text available for another try.
  EXPECT_EQ(data->State(), c.inserting ? dsInsert : dsEdit);
  EXPECT_EQ(tree->FocusedNode(), pendingNode);
  EXPECT_TRUE(tree->Selected(pendingNode));
  EXPECT_FALSE(tree->Selected(n3));
  EXPECT_EQ(tree->CurID(), c.inserting ? 0 : 2);
  // mended and posted, the same move goes through
  data->BeforePost = nullptr;
  data->Post();
  ASSERT_EQ(Shape(*tree), c.inserting ? "1 2 3 9" : "1 2 3");
  // Looked up again instead of reusing the earlier pointer, since nodes may have been reloaded by
  // the post.
  n3 = tree->FindNode(nullptr, 3);
  c.move(*tree, n3);
  EXPECT_EQ(tree->FocusedNode(), n3);
  EXPECT_EQ(CurrentKey(), 3);
  EXPECT_EQ(Texts(*tree), c.inserting ? "a|b|c|pending" : "a|pending|c");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedFocusMove,
    ::testing::Values(
        FailedMoveCase{"SetFocusToNode", false, [](TTestDBTree& t, PHoloNode n) { t.SetFocusToNode(n); }},
        FailedMoveCase{"FocusedNodeOfTheBaseTree", false, [](TTestDBTree& t, PHoloNode n) { t.SetFocusedNode(n); }},
        FailedMoveCase{"GoToRecByKey", false, [](TTestDBTree& t, PHoloNode n) { t.GoToRec(IdOf(t, n)); }},
        FailedMoveCase{"GoToRecByText", false, [](TTestDBTree& t, PHoloNode) { t.GoToRec(u"c", gtmFromFirst); }},
        FailedMoveCase{"SetFocusToNodeWhileInserting", true, [](TTestDBTree& t, PHoloNode n) { t.SetFocusToNode(n); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- searches --------------------------------------------------------------------------------

TEST_F(Following, GoToRecByText) {
  // In tree order the texts are Abc, abc, Abd, x, Abe. Case counts, so the matches for "Ab" are
  // nodes 1, 3 and 5, and each search below steps along that row.
  Load({{1, 0, "", "Abc"}, {2, 1, "", "abc"}, {3, 1, "", "Abd"}, {4, 0, "", "x"}, {5, 4, "", "Abe"}});
  tree->GoToRec(u"Ab", gtmFromFirst);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
  EXPECT_EQ(CurrentKey(), 1);
  tree->GoToRec(u"Ab", gtmNext);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 3);  // "abc" does not match
  EXPECT_EQ(CurrentKey(), 3);
  tree->GoToRec(u"Ab", gtmNext);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 5);  // found in a collapsed branch
  EXPECT_TRUE(tree->Expanded(tree->FindNode(nullptr, 4)));
  tree->GoToRec(u"Ab", gtmNext);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 5);  // no wrap-around
  tree->GoToRec(u"Ab", gtmPrev);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 3);
  tree->GoToRec(u"", gtmFromFirst);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 3);
  tree->GoToRec(u"Ab", gtmFromFirst);
  // Searching backwards from the first match finds nothing and leaves the focus there, as
  // searching forwards from the last one did.
  tree->GoToRec(u"Ab", gtmPrev);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);
}

TEST_F(Following, GoToRecByKey) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}});
  EXPECT_TRUE(tree->GoToRec(2));
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 2);
  EXPECT_EQ(CurrentKey(), 2);
  // The result tells whether the key was found. A miss leaves the focus on node 2.
  EXPECT_FALSE(tree->GoToRec(9));
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 2);
}

// ---- the question before every load ----------------------------------------------------

struct OpenCase {
  const char* name;
  O options;
  const char* parent;
  const char* path;
  const char* view;
  // The event handler sets its allow argument to false. It can only turn a yes into a no here, as
  // the one vetoed case has all the fields it needs.
  bool vetoed;
  bool expected;
};

class OpenQuestion : public Following, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenQuestion, Answers) {
  const OpenCase& c = GetParam();
  Load({{1, 0, "", "a"}}, c.options);
  // Order matters: the names are changed with dataset tracking off, so no half-named state is
  // loaded, and switching it on again binds the final combination in one go.
  tree->SetDBOptions(tree->GetDBOptions() - O{dboTrackActive});  // bindings without reloads
  tree->SetParentFieldName(c.parent);
  tree->SetPathFieldName(c.path);
  tree->SetViewFieldName(c.view);
  tree->SetDBOptions(tree->GetDBOptions() + O{dboTrackActive});  // rebind all
  bool asked = false;
  tree->OnOpeningDataSet = [&](TBaseHoloDBTree*, bool& allow) {
    asked = true;
    if (c.vetoed) allow = false;
  };
  EXPECT_EQ(tree->CanOpenDataSet(), c.expected);
  // Whether the event was raised is checked for the veto alone. There the refusal must come from
  // the handler and not from a missing field.
  if (c.vetoed) {
    EXPECT_TRUE(asked);
  }
}

const O Flat = (D - O{dboAlwaysStructured}) + O{dboListView};
const O PathD = (D - O{dboParentStructure}) + O{dboPathStructure};

// Each structure needs its own field: a bound path does not stand in for the parent field, nor the
// other way round. A plain list needs neither, but it does need the view field, and with
// dboAlwaysStructured kept even a list view must have its structure field.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenQuestion,
    ::testing::Values(OpenCase{"ParentBound", D, "parent_id", "", "name", false, true},
                      OpenCase{"ParentModeWithoutParentField", D, "", "path", "name", false, false},
                      OpenCase{"PathModeWithPathField", PathD, "", "path", "name", false, true},
                      OpenCase{"PathModeWithoutPathField", PathD, "parent_id", "", "name", false, false},
                      OpenCase{"ListViewNeedsOnlyTheKey", Flat, "", "", "name", false, true},
                      OpenCase{"ListViewStillNeedsTheView", Flat, "", "", "", false, false},
                      OpenCase{"AlwaysStructuredListViewNeedsStructure", D + O{dboListView}, "", "", "name", false,
                               false},
                      OpenCase{"EventVetoes", D, "parent_id", "", "name", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Following, NoKeyFieldNoLoad) {
  Load({{1, 0, "", "a"}});
  // Dataset tracking is on, so taking the key name away acts at once: the node loaded before is
  // gone, and the question is answered with no.
  tree->SetKeyFieldName("");
  EXPECT_FALSE(tree->CanOpenDataSet());
  EXPECT_EQ(tree->TotalCount(), 0u);
}

}  // namespace
}  // namespace holo::testing
