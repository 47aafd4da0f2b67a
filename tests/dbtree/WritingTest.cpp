// The database tree writing to its dataset, on the in-memory dataset and on
// a real SQLite file read back through a second connection: in-place edits,
// new records, deleting the selection with its branches, drops that
// re-parent branches, the collapse repair, and writes that fail halfway
// (the store keeps every record as it was, the tree shows the store, no
// guard is left behind).
#include <gtest/gtest.h>

#include "tests/dbtree/WriteTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O W = DefaultDBOptions;  // writes, and follows the dataset completely
const O R = DefaultDBOptions + O{dboReadOnly};

// 1(2(3,4),5(9)) 6(7); paths and levels consistent with the parents.
const TTableRows kRows = {{1, 0, "", "root", 0},  {2, 1, "1", "a", 1},   {3, 2, "1.2", "a1", 2},
                          {4, 2, "1.2", "a2", 2}, {5, 1, "1", "b", 1},   {6, 0, "", "second", 0},
                          {7, 6, "6", "c", 1},    {9, 5, "1.5", "b1", 2}};

// The keys come out in the order of the rows. Stored() sorts by id on both back ends, so the lists
// compared with this result have to be written in ascending order.
std::vector<int> Keys(const TStoredRows& rows) {
  std::vector<int> keys;
  for (const auto& r : rows) keys.push_back(static_cast<int>(r[0].Integer()));
  return keys;
}

// Returns a pointer into the caller's rows, or nullptr when no row has the key. The pointer lasts
// only as long as the rows: with RowOf(store->Stored(), 5) that is the end of the full expression,
// so a row that is needed later has to come from a named copy, as with after in the AddNode test.
// Callers that dereference at once rely on the key being there.
const std::vector<TFieldValue>* RowOf(const TStoredRows& rows, int key) {
  for (const auto& r : rows)
    if (r[0].Integer() == key) return &r;
  return nullptr;
}

// Gives the suite its own name. Each TEST_P below runs once per TStoreKind, and the fixture's
// TearDown checks the tree's consistency once more after the body.
class Writing : public WriteFixture {};

// ---- in-place editing

TEST_P(Writing, AcceptedEditWritesTheViewFieldAndCancelledEditWritesNothing) {
  // Load builds a new store and tree on each pass, so the cancelled edit does not start from the
  // text that the accepted one wrote.
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    Load(kRows);
    const TStoredRows before = store->Stored();
    PHoloNode node = Node(4);
    ASSERT_TRUE(tree->EditNode(node, tree->Header().MainColumn()));
    // Opening the editor already puts the dataset into edit state with the cursor on the node's
    // record. The status flag and that state have to end together, whichever way the editor
    // closes.
    EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsEditing));
    EXPECT_EQ(Data().State(), dsEdit);
    EXPECT_EQ(Data().FieldByName("id")->AsInteger(), 4);  // the node's own record
    dynamic_cast<THeadlessEditLink*>(tree->EditLink())->SetText(String("renamed"));
    if (accept) EXPECT_TRUE(tree->EndEditNode());
    else EXPECT_TRUE(tree->CancelEditNode());
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsEditing));
    EXPECT_EQ(Data().State(), dsBrowse);
    EXPECT_EQ(tree->GetDBData(node)->Status, dbnsRefreshed);
    TStoredRows expected = before;
    // RowOf hands out a const pointer, but expected is a non-const local, so writing through the
    // cast is allowed. Index 3 is the name column; the other columns must stay as they were, which
    // the comparison of all rows checks.
    if (accept) (*const_cast<std::vector<TFieldValue>*>(RowOf(expected, 4)))[3] = TFieldValue("renamed");
    EXPECT_EQ(RowsText(store->Stored()), RowsText(expected));
    EXPECT_EQ(WideToUTF8(tree->GetNodeText(node)), accept ? "renamed" : "a2");
  }
}

// The edit here was begun on the dataset and not by the tree. The tree has to take over the open
// edit and post it when its editor closes, instead of leaving the dataset in dsEdit.
TEST_P(Writing, EditOfARecordAlreadyInEditStatePostsOnEnd) {
  Load(kRows);
  ASSERT_TRUE(Data().Locate("id", TFieldValue(5)));
  Data().Edit();  // from outside: the node is marked dbnsEdit
  EXPECT_EQ(tree->GetDBData(Node(5))->Status, dbnsEdit);
  ASSERT_TRUE(TypeAndAccept(Node(5), "from outside"));
  EXPECT_EQ(Data().State(), dsBrowse);
  EXPECT_EQ((*RowOf(store->Stored(), 5))[3], TFieldValue("from outside"));
}

TEST_P(Writing, ARefusedPostLeavesTheRecordAndShowsItsStoredText) {
  Load(kRows);
  const TStoredRows before = store->Stored();
  // The fixture's BeforePost hook throws for this key, so the exception travels out of EndEditNode
  // and through TypeAndAccept to the test.
  FailKeys = {3};
  EXPECT_THROW(TypeAndAccept(Node(3), "never stored"), EDatabaseError);
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  // The refused edit has to be abandoned as well: a dataset still in dsEdit would carry the
  // rejected text into a later post. The node's text falls back to the stored "a1" for the same
  // reason.
  EXPECT_EQ(Data().State(), dsBrowse);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsEditing));
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(Node(3))), "a1");
  FailKeys.clear();
  // The same edit on the same node now goes through, which shows that the failure left no editor,
  // flag or pending edit in the way.
  ASSERT_TRUE(TypeAndAccept(Node(3), "stored"));
  EXPECT_EQ((*RowOf(store->Stored(), 3))[3], TFieldValue("stored"));
}

// ---- new records

struct AddCase {
  int parent;  // 0: the top level
  O options;
  // Expected contents of parent_id, path and lvl in the new row. Null means that the tree must
  // leave the column unwritten under these options.
  TFieldValue parentKey, path, level;
};

TEST_P(Writing, AddNodeWritesParentKeyPathAndLevelAndTakesTheNewKey) {
  // A new record's path is its parent's path with the parent's key appended, and its level is one
  // more than the parent's. Node 3 has path "1.2" and level 2, so a child of it gets "1.2.3" and
  // 3. At the top level the values are 0, an empty path and 0, which differ from the nulls of a
  // flat list.
  const AddCase cases[] = {
      {0, W, 0, "", 0},
      {1, W, 1, "1", 1},
      {3, W, 3, "1.2.3", 3},  // below 3, whose parent 2 is below 1 at the top level
      {3, W - O{dboWriteLevel}, 3, "1.2.3", Null},
      {3, W - O{dboWriteSecondary}, 3, Null, 3},  // parent structure alone writes no path
      {0, W + O{dboListView}, Null, Null, Null},  // a flat list writes no structure
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parent " << c.parent << " options " << c.options.RawValue());
    Load(kRows, c.options);
    const TStoredRows before = store->Stored();
    // AddNode only opens the editor on a provisional node; the checks up to EndEditNode look at
    // the state in between. A null parent asks for a top-level node.
    tree->AddNode(c.parent ? Node(c.parent) : nullptr);
    ASSERT_TRUE(tree->IsEditing());
    EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsInsert));
    PHoloNode node = tree->FocusedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree->NodeParent(node), c.parent ? Node(c.parent) : nullptr);
    EXPECT_EQ(tree->GetDBData(node)->Status, dbnsNew);
    dynamic_cast<THeadlessEditLink*>(tree->EditLink())->SetText(String("new one"));
    ASSERT_TRUE(tree->EndEditNode());
    const TStoredRows after = store->Stored();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The node starts without a stored key and takes over the one the back end assigned when the
    // record was posted. The highest key in kRows is 9, so a new key must be larger.
    const int newKey = tree->GetDBData(node)->ID;
    EXPECT_GT(newKey, 9);
    EXPECT_EQ(tree->CurID(), newKey);
    // A lookup by the new key has to find the very node that was being edited, not a second one
    // made for the same record.
    EXPECT_EQ(tree->FindNode(nullptr, newKey), node);
    const auto* row = RowOf(after, newKey);
    ASSERT_NE(row, nullptr);
    // Compares the complete row, so a value written to a column that the options exclude shows up
    // as well as a missing one.
    EXPECT_EQ(*row, (std::vector<TFieldValue>{newKey, c.parentKey, c.path, "new one", c.level}));
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsInsert));
    EXPECT_EQ(Data().State(), dsBrowse);
    ExpectConsistent(*tree);
  }
}

TEST_P(Writing, CancellingANewRecordRemovesItsNodeAndWritesNothing) {
  Load(kRows);
  const TStoredRows before = store->Stored();
  // Puts focus and cursor on a known record first, because adding the node moves the focus to it.
  tree->SetFocusedNode(Node(5));
  const std::size_t count = tree->TotalCount();
  tree->AddNode(Node(2));
  ASSERT_TRUE(tree->IsEditing());
  EXPECT_EQ(tree->TotalCount(), count + 1);
  EXPECT_TRUE(tree->CancelEditNode());
  EXPECT_EQ(tree->TotalCount(), count);
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  EXPECT_EQ(Data().State(), dsBrowse);
  // Which node gets the focus after the cancel is left open. What counts is that there is one and
  // that the dataset's cursor stands on its record.
  ASSERT_NE(tree->FocusedNode(), nullptr);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), Data().FieldByName("id")->AsInteger());
}

TEST_P(Writing, AddNodeDoesNothingWhereTheTreeMayNotInsert) {
  struct {
    const char* what;
    // The flat list is refused here only because a parent is given: the AddNode test above adds to
    // the same kind of list with a null parent and succeeds.
    O options;
    int parent;
  } cases[] = {{"read-only", R, 1}, {"flat list, below a node", W + O{dboListView}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kRows, c.options);
    const TStoredRows before = store->Stored();
    const std::size_t count = tree->TotalCount();
    tree->AddNode(Node(c.parent));
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(tree->TotalCount(), count);
    EXPECT_EQ(Data().State(), dsBrowse);
    EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  }
}

// ---- deleting the selection

struct DeleteCase {
  const char* what;
  std::vector<int> selected;
  int focused;
  // Keys left in the store, ascending, because they are compared with the id-ordered result of
  // Stored(). Their number is also the expected node count.
  std::vector<int> survivors;
  int focusAfter;  // 0: none
};

TEST_P(Writing, DeleteSelectionDeletesEverySelectedBranchWithItsRecords) {
  // The focus goes to the nearest place that survives. With 2 deleted, its next sibling 5 gets it.
  // With 1 deleted while the focus is on 3, the search starts from the deleted top node and finds
  // 6. Node 6 has no next sibling, so its previous one, 1, is taken. With 2 and 5 both gone no
  // sibling is left, and the parent 1 gets it.
  const DeleteCase cases[] = {
      {"a branch", {2}, 2, {1, 5, 6, 7, 9}, 5},
      {"a last child of a last child, and a later node", {9, 7}, 9, {1, 2, 3, 4, 5, 6}, 5},
      {"the focused node stays and keeps the focus", {3}, 5, {1, 2, 4, 5, 6, 7, 9}, 5},
      {"focus below an unselected node below a selected one", {1}, 3, {6, 7}, 6},
      {"focus in a selected branch without a next sibling", {6}, 7, {1, 2, 3, 4, 5, 9}, 1},
      {"every sibling selected: the parent", {2, 5}, 2, {1, 6, 7}, 1},
      {"a selected node inside a selected branch", {1, 3}, 4, {6, 7}, 6},
      {"everything", {1, 6}, 1, {}, 0},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kRows, W);
    tree->SetFocusedNode(Node(c.focused));
    tree->ClearSelection();
    for (int k : c.selected) tree->SetSelected(Node(k), true);
    int writingAsked = 0;
    // Counts calls of the writing event. Deleting a selection must not raise it, so the count has
    // to stay 0.
    tree->OnWritingDataSet = [&](TBaseHoloDBTree*, PHoloNode, TColumnIndex, TDBHTChangeMode, bool&) { ++writingAsked; };
    tree->DeleteSelection();
    EXPECT_EQ(Keys(store->Stored()), c.survivors);
    EXPECT_EQ(writingAsked, 0);
    EXPECT_EQ(tree->TotalCount(), c.survivors.size());
    for (int k : c.survivors) EXPECT_NE(tree->FindNode(nullptr, k), nullptr) << k;
    // IdOf gives -1 when there is no focused node, which is the outcome when everything was
    // deleted. In that case there is no current record either, so the cursor check below is
    // skipped.
    EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), c.focusAfter ? c.focusAfter : -1);
    if (c.focusAfter != 0) {
      EXPECT_EQ(Data().FieldByName("id")->AsInteger(), c.focusAfter);
    }
    ExpectConsistent(*tree);
  }
}

// The right to write can be withdrawn in three places: the tree's options, its data link and the
// dataset itself. Each alone has to stop the deletion before any record or node goes.
TEST_P(Writing, DeleteSelectionDoesNothingWhereTheTreeMayNotWrite) {
  for (const char* what : {"read-only tree", "read-only link", "read-only dataset"}) {
    SCOPED_TRACE(what);
    const std::string w = what;
    Load(kRows, w == "read-only tree" ? R : W);
    if (w == "read-only link") tree->DataLink()->SetReadOnly(true);
    if (w == "read-only dataset") Data().SetReadOnly(true);
    const TStoredRows before = store->Stored();
    // Node 2 is focused and selected, so the deletion has something to work on and only the
    // read-only setting can hold it back.
    tree->SetFocusedNode(Node(2));
    tree->SetSelected(Node(2), true);
    tree->DeleteSelection();
    EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
    EXPECT_EQ(tree->TotalCount(), kRows.size());
    Data().SetReadOnly(false);
  }
}

TEST_P(Writing, AFailingDeletionLeavesEveryRecordAndEveryNode) {
  Load(kRows, W);
  const TStoredRows before = store->Stored();
  const std::string shape = Shape(*tree);
  // By the time record 2 is refused, 3 and 4 have already been deleted, so an unchanged store
  // proves that these deletions were rolled back.
  FailKeys = {2};  // the branch's own record goes last, after its children
  tree->SetFocusedNode(Node(2));
  tree->SetSelected(Node(2), true);
  tree->SetSelected(Node(7), true);
  EXPECT_THROW(tree->DeleteSelection(), EDatabaseError);
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  EXPECT_EQ(Shape(*tree), shape);
  // The transaction opened for the deletion has to be closed on the failure path too; otherwise
  // later writes would land inside it.
  EXPECT_FALSE(Data().InTransaction());
  ExpectConsistent(*tree);
  // A node that kept the status dbnsDelete would take its record along when it is freed later, as
  // the next test shows. Every node must therefore be back at dbnsRefreshed.
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n)) EXPECT_EQ(tree->GetDBData(n)->Status, dbnsRefreshed);
  // nothing is left marked: clearing the tree deletes no record
  tree->Clear();
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
}

TEST_P(Writing, FreeingANodeMarkedForDeletionDeletesItsRecordAndClearingDeletesNone) {
  Load(kRows, W);
  // Sets the mark by hand. The status alone decides that freeing the node also deletes its record;
  // DeleteNode is told nothing else.
  tree->GetDBData(Node(7))->Status = dbnsDelete;
  tree->DeleteNode(Node(7));
  EXPECT_EQ(Keys(store->Stored()), (std::vector<int>{1, 2, 3, 4, 5, 6, 9}));
  tree->UpdateTree();
  // The remaining nodes carry no such mark, so freeing them all at once leaves their records in
  // the store.
  tree->Clear();
  EXPECT_EQ(Keys(store->Stored()), (std::vector<int>{1, 2, 3, 4, 5, 6, 9}));
}

// ---- drops

struct DropCase {
  const char* what;
  O options;
  std::vector<int> dragged;
  int target;
  // the rows expected to change: {id, parent_id, path, name, lvl}
  TStoredRows changed;
  // Expected tree as text, with children in parentheses after their parent. Empty means that the
  // shape is not compared, as for the flat list.
  std::string shape;
};

TEST_P(Writing, ADropReParentsTheBranchAndRewritesEveryRecordBelowIt) {
  const DropCase cases[] = {
      {"a branch onto a top-level node",
       W,
       {2},
       6,
       {{2, 6, "6", "a", 1}, {3, 2, "6.2", "a1", 2}, {4, 2, "6.2", "a2", 2}},
       "1(5(9)) 6(7,2(3,4))"},
      {"in path structure",
       W - O{dboParentStructure} + O{dboPathStructure},
       {2},
       6,
       {{2, 6, "6", "a", 1}, {3, 2, "6.2", "a1", 2}, {4, 2, "6.2", "a2", 2}},
       "1(5(9)) 6(7,2(3,4))"},
      {"deeper", W, {6}, 9, {{6, 9, "1.5.9", "second", 3}, {7, 6, "1.5.9.6", "c", 4}}, "1(2(3,4),5(9(6(7))))"},
      {"two nodes become the last children",
       W,
       {3, 7},
       5,
       {{3, 5, "1.5", "a1", 2}, {7, 5, "1.5", "c", 2}},
       "1(2(4),5(9,3,7)) 6"},
      {"parent keys only",
       W - O{dboWriteSecondary} - O{dboWriteLevel},
       {2},
       6,
       {{2, 6, "1", "a", 1}, {3, 2, "1.2", "a1", 2}, {4, 2, "1.2", "a2", 2}},
       "1(5(9)) 6(7,2(3,4))"},
      {"a flat list: to the top level", W + O{dboListView}, {3}, 0, {{3, 0, "", "a1", 0}}, ""},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kRows, c.options);
    TStoredRows expected = store->Stored();
    // Overwrites whole rows in the expected copy, so any record outside the list must come through
    // the drop unchanged.
    for (const auto& row : c.changed)
      *const_cast<std::vector<TFieldValue>*>(RowOf(expected, static_cast<int>(row[0].Integer()))) = row;
    tree->SetFocusedNode(Node(c.dragged.front()));
    int moved = 0;
    // The event comes for every node of a moved branch and not only for its top: dragging 2 with
    // children 3 and 4 gives three calls.
    tree->OnNodeMoved = [&](TBaseHoloTree*, PHoloNode) { ++moved; };
    // Dropped is a fixture member that Drop only increments, so it has to be reset for each case.
    Dropped = 0;
    EXPECT_EQ(Drop(c.dragged, c.target), DROPEFFECT_LINK);
    EXPECT_EQ(Dropped, 1);
    EXPECT_EQ(moved, static_cast<int>(c.changed.size()));
    EXPECT_EQ(RowsText(store->Stored()), RowsText(expected));
    if (!c.shape.empty()) {
      EXPECT_EQ(Shape(*tree), c.shape);
    }
    // The flag that marks a running drop must be cleared once it is done, since moves made while
    // it is set count as the user's and are written.
    EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsDragDrop));
    EXPECT_FALSE(Data().InTransaction());
    // the focus came back and the cursor followed it
    EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), c.dragged.front());
    EXPECT_EQ(Data().FieldByName("id")->AsInteger(), c.dragged.front());
    ExpectConsistent(*tree);
  }
}

TEST_P(Writing, RefusedDropsMoveNothing) {
  struct {
    const char* what;
    O options;
    std::vector<int> dragged;
    int target;
  } cases[] = {
      {"onto a node inside the dragged branch", W, {2}, 3},     {"onto the dragged node itself", W, {2}, 2},
      {"onto a node below another dragged node", W, {4, 1}, 9}, {"read-only", R, {2}, 6},
      {"a flat list: onto a node", W + O{dboListView}, {2}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kRows, c.options);
    const TStoredRows before = store->Stored();
    const std::string shape = Shape(*tree);
    Dropped = 0;
    EXPECT_EQ(Drop(c.dragged, c.target), -1);  // the drag-over rule refuses
    EXPECT_EQ(Dropped, 0);
    // a drop that arrives all the same moves nothing and is still reported
    int dropped = 0, effectSeen = -1;
    // Drop removes its own handler when it returns, so another one is needed to watch the direct
    // call below.
    tree->OnDragDrop = [&](TBaseHoloTree*, TObject*, THTDataObject*, const std::vector<String>&, TShiftState, TPoint,
                           int& effect, TDropMode) {
      ++dropped;
      effectSeen = effect;
    };
    std::vector<PHoloNode> nodes;
    for (int k : c.dragged) nodes.push_back(Node(k));
    // Building the data object by hand and calling DragDrop directly goes around the drag-over
    // check, so the drop itself has to refuse.
    THTDataObject data(tree.get(), nodes);
    const TRect r = tree->GetDisplayRect(Node(c.target), NoColumn, false);
    // Starts with a value other than the expected one, so DROPEFFECT_NONE can only have been set
    // by DragDrop.
    int effect = DROPEFFECT_MOVE;
    tree->DragDrop(data, {}, TPoint{r.Left + 5, (r.Top + r.Bottom) / 2}, effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(effectSeen, DROPEFFECT_NONE);
    EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
    EXPECT_EQ(Shape(*tree), shape);
    // The handler refers to locals of this pass and must be gone before they are.
    tree->OnDragDrop = nullptr;
  }
}

TEST_P(Writing, ADropOfAnotherTreesNodesMovesNothingAndReportsNoEffect) {
  Load(kRows, W);
  const TStoredRows before = store->Stored();
  const std::string shape = Shape(*tree);
  TTestDBTree other;
  PHoloNode foreign = other.AddChild(nullptr);
  // Gives the foreign node the status of one with a loaded record, so its status is no ground for
  // refusal; that it belongs to another tree has to be.
  other.GetDBData(foreign)->Status = dbnsRefreshed;
  THTDataObject data(&other, {foreign});
  int seen = -1;
  tree->OnDragDrop = [&](TBaseHoloTree*, TObject*, THTDataObject*, const std::vector<String>&, TShiftState, TPoint,
                         int& effect, TDropMode) { seen = effect; };
  const TRect r = tree->GetDisplayRect(Node(6), NoColumn, false);
  int effect = DROPEFFECT_MOVE;
  tree->DragDrop(data, {}, TPoint{r.Left + 5, (r.Top + r.Bottom) / 2}, effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(seen, DROPEFFECT_NONE);
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  EXPECT_EQ(Shape(*tree), shape);
  tree->OnDragDrop = nullptr;
}

TEST_P(Writing, AWriteFailingDuringADropLeavesEveryRecordAndReleasesTheDrop) {
  Load(kRows, W);
  const TStoredRows before = store->Stored();
  const std::string shape = Shape(*tree);
  // Records 2 and 3 have been rewritten when 4 is refused, so the rollback has to restore both
  // their parent keys and their paths.
  FailKeys = {4};  // the second record below the moved one
  tree->SetFocusedNode(Node(2));
  // The exception leaves through MouseUp and Drop. The scope guard in Drop still removes the
  // handler, which refers to locals of that function.
  EXPECT_THROW(Drop({2}, 6), EDatabaseError);
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  EXPECT_EQ(Shape(*tree), shape);
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsDragDrop));
  EXPECT_FALSE(Data().InTransaction());
  ExpectConsistent(*tree);
  // the tree's own moves afterwards write nothing
  FailKeys.clear();
  // Switching to a flat list and back makes the tree rearrange its own nodes. If the failed drop
  // had left its flag set, these moves would be written as if the user had made them.
  tree->SetDBOptions(tree->DBOptions() + O{dboListView});
  tree->SetDBOptions(tree->DBOptions() - O{dboListView});
  EXPECT_EQ(RowsText(store->Stored()), RowsText(before));
  // and a drop after the failure works
  tree->ExpandAll();
  EXPECT_EQ(Drop({2}, 6), DROPEFFECT_LINK);
  EXPECT_EQ((*RowOf(store->Stored(), 2))[1], TFieldValue(6));
}

// ---- collapsing

TEST_P(Writing, CollapseMovesTheFocusOutOfTheBranchAndUnselectsBelow) {
  // The focus starts on 3, inside the branch of 2 that is collapsed. It goes to 2 if that is
  // selected, otherwise to a selected node outside the branch, here 6 or 1. With only 4 selected,
  // which the collapse hides, it falls back to 2.
  struct {
    const char* what;
    std::vector<int> selected;
    int focusAfter;
  } cases[] = {
      {"the collapsed node is selected", {2, 3, 4}, 2},
      {"a selected node after it", {3, 6}, 6},
      {"a selected node before it", {1, 4}, 1},
      {"no other selected node", {4}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kRows, W);
    tree->SetFocusedNode(Node(3));
    tree->ClearSelection();
    for (int k : c.selected) tree->SetSelected(Node(k), true);
    tree->SetExpanded(Node(2), false);
    EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), c.focusAfter);
    // The node that receives the focus is selected too, even in the last case, where 2 was not
    // selected before the collapse.
    EXPECT_TRUE(tree->Selected(tree->FocusedNode()));
    EXPECT_FALSE(tree->Selected(Node(3)));
    EXPECT_FALSE(tree->Selected(Node(4)));
  }
  // the last child of its parent whose own last child has children
  Load({{1, 0, "", "r", 0}, {2, 1, "1", "a", 1}, {3, 2, "1.2", "b", 2}, {4, 3, "1.2.3", "c", 3}}, W);
  // The rows form a single chain 1, 2, 3, 4 and the focus stays outside the collapsed branch.
  // Unselecting has to reach 4, two levels below the collapsed node, and stop correctly where no
  // node follows.
  tree->SetFocusedNode(Node(1));
  for (int k : {3, 4}) tree->SetSelected(Node(k), true);
  tree->SetExpanded(Node(2), false);
  EXPECT_FALSE(tree->Selected(Node(3)));
  EXPECT_FALSE(tree->Selected(Node(4)));
}

// Runs the suite once on each back end and appends "Memory" or "Sqlite" to the test names.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, Writing, ::testing::ValuesIn(WriteStores()), StoreName);

// ---- SQLite's own refusals

TEST(SqliteWriting, ATriggerRefusingADeletionOrAMoveLeavesTheFileAsItWas) {
  // RAISE(ABORT) undoes only the statement that fired the trigger and leaves an open transaction
  // open, with its earlier changes in place. Restoring the other records is therefore up to the
  // code that runs the deletion or the move. The second trigger fires only when an UPDATE names
  // parent_id or path, so other edits of record 4 would pass.
  TSqliteWriteStore store(kRows, "CREATE TRIGGER keep_b1 BEFORE DELETE ON nodes WHEN old.id = 9 "
                                 "BEGIN SELECT RAISE(ABORT, 'b1 stays'); END;"
                                 "CREATE TRIGGER fixed_a2 BEFORE UPDATE OF parent_id, path ON nodes WHEN old.id = 4 "
                                 "BEGIN SELECT RAISE(ABORT, 'a2 stays'); END;");
  TDataSource source;
  source.SetDataSet(&store.DataSet());
  TTestDBTree tree;
  tree.SetClientSize(400, 4000);
  tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + THTSelectionOptions{soMultiSelect});
  tree.SetDBOptions(W);
  tree.SetKeyFieldName("id");
  tree.SetParentFieldName("parent_id");
  tree.SetPathFieldName("path");
  tree.SetLevelFieldName("lvl");
  tree.SetViewFieldName("name");
  tree.SetDataSource(&source);
  tree.ExpandAll();
  const TStoredRows before = store.Stored();
  const std::string shape = Shape(tree);

  // Selecting 3 and 5 means deleting 3, 5 and 9. The trigger refuses 9, the child of 5, so any
  // deletion made before that has to be undone.
  tree.SetFocusedNode(tree.FindNode(nullptr, 5));
  tree.SetSelected(tree.FindNode(nullptr, 3), true);
  tree.SetSelected(tree.FindNode(nullptr, 5), true);
  try {
    tree.DeleteSelection();
    ADD_FAILURE() << "the deletion should fail";
  } catch (const EDatabaseError& e) {
    // Looks for the trigger's own text, so a failure for some other reason does not pass for the
    // expected one.
    EXPECT_NE(std::string(e.what()).find("b1 stays"), std::string::npos) << e.what();
  }
  EXPECT_EQ(RowsText(store.Stored()), RowsText(before));
  EXPECT_EQ(Shape(tree), shape);
  ExpectConsistent(tree);

  // The failed deletion kept its nodes, so 3 and 5 could still be selected and would be dragged
  // along with 2.
  tree.ClearSelection();
  tree.SetSelected(tree.FindNode(nullptr, 2), true);
  const TRect r = tree.GetDisplayRect(tree.FindNode(nullptr, 6), NoColumn, false);
  ASSERT_EQ(tree.BeginDrag(), -1);
  try {
    // Releasing over 6 moves 2 with its children. Record 4 would get the path "6.2" in place of
    // "1.2", and that update is what the second trigger refuses.
    tree.MouseUp(mbLeft, {}, r.Left + 5, (r.Top + r.Bottom) / 2);
    ADD_FAILURE() << "the drop should fail";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("a2 stays"), std::string::npos) << e.what();
  }
  EXPECT_EQ(RowsText(store.Stored()), RowsText(before));
  EXPECT_EQ(Shape(tree), shape);
  EXPECT_FALSE(store.Connection().InTransaction());
  ExpectConsistent(tree);
  // Detaches the tree while source and store still exist. The locals are then destroyed in reverse
  // order: tree, source, store.
  tree.SetDataSource(nullptr);
}

}  // namespace
}  // namespace holo::testing
