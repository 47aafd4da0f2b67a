// Option changes: every rule of the six groups, as the stored set it leaves
// and the check support it switches, then the reactions that reload,
// flatten and restore.
#include "tests/dbtree/DBTreeTestKit.h"

#include <functional>

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;

O Plus(O set, O members) { return set + members; }
O Minus(O set, O members) { return set - members; }

struct RuleCase {
  const char* name;
  std::vector<O> requests;  // applied in order; the last one is the rule under test
  O expected;
  bool checkSupport;
};

class OptionRule : public DBTreeFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OptionRule, StoresTheCorrectedSet) {
  const RuleCase& c = GetParam();
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}, {3, 0, "", "c"}});
  for (O request : c.requests) tree->SetDBOptions(request);
  EXPECT_EQ(tree->GetDBOptions().RawValue(), c.expected.RawValue());
  EXPECT_EQ(tree->MiscOptionsOf().Contains(moCheckSupport), c.checkSupport);
  ExpectConsistent(*tree);
}

const O NoCursor = Plus(Minus(D, {dboTrackCursor}), {dboReadOnly});
const O NoChanges = Plus(Minus(D, {dboTrackCursor, dboTrackChanges}), {dboReadOnly});
const O NoActive = Plus(Minus(D, {dboTrackCursor, dboTrackChanges, dboTrackActive}), {dboReadOnly});
const O Checks = Plus(NoCursor, {dboShowChecks});
const O PathD = Plus(Minus(D, {dboParentStructure}), {dboPathStructure});

INSTANTIATE_TEST_SUITE_P(
    Groups, OptionRule,
    ::testing::Values(
        RuleCase{"DefaultIs0xFC54", {D}, O::FromRaw(0xFC54), false},
        // A
        RuleCase{"A_CursorAddedWithLowerLayers", {NoCursor, Plus(D, {dboReadOnly})}, Plus(D, {dboReadOnly}), false},
        // read-only is lifted in the same change: everything is followed again
        RuleCase{"A_CursorAddedAndReadOnlyRemoved", {NoCursor, D}, D, false},
        RuleCase{"A_CursorAddedBringsLowerLayers",
                 {Plus(NoChanges, {dboAllowChecking}), Plus(NoChanges, {dboAllowChecking, dboTrackCursor})},
                 Plus(D, {dboReadOnly}), false},
        RuleCase{"A_ChangesAddedBringsActive", {NoActive, Plus(NoActive, {dboTrackChanges})},
                 Plus(Minus(D, {dboTrackCursor}), {dboReadOnly}), false},
        RuleCase{"A_ActiveAdded", {NoActive, Plus(NoActive, {dboTrackActive})}, NoChanges, false},
        RuleCase{"A_ActiveRemoved", {Minus(D, {dboTrackActive})}, NoActive, false},
        RuleCase{"A_ChangesRemoved", {Minus(D, {dboTrackChanges})}, NoChanges, false},
        RuleCase{"A_CursorRemoved", {Minus(D, {dboTrackCursor})}, NoCursor, false},
        // B
        RuleCase{"B_ChecksRefusedWhileCursorFollowed", {Plus(D, {dboShowChecks})}, D, false},
        RuleCase{"B_ChecksAdded", {NoCursor, Checks}, Checks, true},
        RuleCase{"B_ChecksRemovedBringsViewAllBack",
                 {NoCursor, Checks, Minus(Checks, {dboViewAll}), Minus(NoCursor, {dboViewAll})}, NoCursor, false},
        RuleCase{"B_ViewAllAddedWithChecks", {NoCursor, Checks, Minus(Checks, {dboViewAll}), Checks}, Checks, true},
        RuleCase{"B_ViewAllRemovedWithChecks", {NoCursor, Checks, Minus(Checks, {dboViewAll})},
                 Minus(Checks, {dboViewAll}), true},
        RuleCase{"B_ViewAllRemovedWithoutChecks", {Minus(D, {dboViewAll})}, D, false},
        // C
        RuleCase{"C_PathAdded", {Plus(D, {dboPathStructure})}, PathD, false},
        RuleCase{"C_ParentAdded", {PathD, Plus(PathD, {dboParentStructure})}, D, false},
        RuleCase{"C_PathRemoved", {PathD, Minus(PathD, {dboPathStructure})}, D, false},
        RuleCase{"C_ParentRemoved", {Minus(D, {dboParentStructure})}, PathD, false},
        // D
        RuleCase{"D_AlwaysStructuredAdded",
                 {Minus(D, {dboAlwaysStructured}), Plus(Minus(D, {dboAlwaysStructured}), {dboListView}),
                  Plus(D, {dboListView})},
                 Plus(D, {dboListView}), false},
        RuleCase{"D_AlwaysStructuredKeptWithChecks", {NoCursor, Checks, Minus(Checks, {dboAlwaysStructured})}, Checks,
                 true},
        RuleCase{"D_AlwaysStructuredRemoved", {Minus(D, {dboAlwaysStructured})}, Minus(D, {dboAlwaysStructured}),
                 false},
        // E
        RuleCase{"E_ListViewAdded", {Plus(D, {dboListView})}, Plus(D, {dboListView}), false},
        RuleCase{"E_ListViewRemoved", {Plus(D, {dboListView}), D}, D, false},
        // F
        RuleCase{"F_ReadOnlyKeptWithoutCursor", {NoCursor, Minus(NoCursor, {dboReadOnly})}, NoCursor, false},
        RuleCase{"F_ReadOnlyRemovedWhileTrackingAll", {Plus(D, {dboReadOnly}), D}, D, false},
        // members without a reaction are stored as they are
        RuleCase{"PlainMembersStored",
                 {Plus(Minus(D, {dboWriteLevel, dboWriteSecondary, dboCheckDBStructure}),
                       {dboAllowStructureChange, dboCheckChildren, dboAllowChecking})},
                 Plus(Minus(D, {dboWriteLevel, dboWriteSecondary, dboCheckDBStructure}),
                      {dboAllowStructureChange, dboCheckChildren, dboAllowChecking}),
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DBTreeOptions, DefaultMembersByName) {
  TBaseHoloDBTree tree;
  const O expected{dboAlwaysStructured, dboCheckDBStructure, dboParentStructure, dboTrackActive, dboTrackChanges,
                   dboTrackCursor,      dboViewAll,          dboWriteLevel,      dboWriteSecondary};
  EXPECT_EQ(tree.GetDBOptions(), expected);
  EXPECT_EQ(tree.GetDBOptions().RawValue(), 0xFC54);
  EXPECT_TRUE(tree.GetDBStatus().Empty());
}

// ---- reactions ------------------------------------------------------------------------

class OptionReactions : public DBTreeFixture {
 protected:
  void CountPasses() {
    tree->OnOpeningDataSet = [this](TBaseHoloDBTree*, bool&) { ++passes; };
  }
  int passes = 0;
};

TEST_F(OptionReactions, AddingCursorTrackingJumpsToTheCurrentRecord) {
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}, {3, 0, "", "c"}});
  tree->SetDBOptions(NoCursor);
  MoveDataSetTo(2);
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 1);  // not followed
  tree->SetDBOptions(Plus(D, {dboReadOnly}));
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), 2);
  EXPECT_TRUE(tree->Expanded(tree->FindNode(nullptr, 1)));
}

TEST_F(OptionReactions, MissedChangeIsCaughtUpWhenTrackingReturns) {
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}});
  tree->SetDBOptions(NoChanges);
  CountPasses();
  data->AppendRecord({3, 1, "1", "c"});
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(Shape(*tree), "1(2)");
  EXPECT_TRUE(tree->GetDBStatus().Contains(dbtsChanged));
  tree->SetDBOptions(Minus(NoCursor, {dboReadOnly}));  // TrackChanges back
  EXPECT_EQ(passes, 1);
  // the walk starts at the cursor, which stands on the appended record
  EXPECT_EQ(Shape(*tree), "1(3,2)");
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsChanged));
  // nothing missed: turning tracking on again loads nothing
  tree->SetDBOptions(NoChanges);
  tree->SetDBOptions(NoCursor);
  EXPECT_EQ(passes, 1);
}

TEST_F(OptionReactions, AllTrackingBackAtOnceCatchesUpAMissedChange) {
  Load({{1, 0, "", "a"}});
  tree->SetDBOptions(NoActive);
  data->AppendRecord({2, 1, "", "b"});
  ASSERT_EQ(Shape(*tree), "1");
  CountPasses();
  tree->SetDBOptions(D);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(Shape(*tree), "1(2)");
  EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), CurrentKey());
  EXPECT_EQ(tree->GetDBOptions(), D);
}

TEST_F(OptionReactions, StructureKindChangeReloads) {
  // the parent field says one thing, the path field another
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 0, "2", "c"}});
  ASSERT_EQ(Shape(*tree), "1(2) 3");
  CountPasses();
  tree->SetDBOptions(Plus(D, {dboPathStructure}));
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(Shape(*tree), "1 2(3)");
  EXPECT_TRUE(tree->GetDBOptions().Contains(dboPathStructure));
  EXPECT_FALSE(tree->GetDBOptions().Contains(dboParentStructure));
}

TEST_F(OptionReactions, StructureKindChangeWithoutTrackingKeepsTheNodes) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 0, "2", "c"}});
  tree->SetDBOptions(NoActive);
  CountPasses();
  tree->SetDBOptions(Plus(NoActive, {dboPathStructure}));
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(Shape(*tree), "1(2) 3");
}

TEST_F(OptionReactions, ListViewWithoutAlwaysStructured) {
  const O flatCapable = Minus(D, {dboAlwaysStructured});
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 2, "", "c"}}, flatCapable);
  tree->SetDBOptions(Plus(flatCapable, {dboListView}));
  EXPECT_EQ(Shape(*tree), "1 2 3");  // the current tree, flattened
  // a change in list view loads flat: the hierarchy links can no longer be trusted
  data->AppendRecord({4, 1, "", "d"});
  EXPECT_EQ(Shape(*tree), "1 2 3 4");
  EXPECT_FALSE(tree->GetDBStatus().Contains(dbtsStructured));
  CountPasses();
  tree->SetDBOptions(flatCapable);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(Shape(*tree), "1(4,2(3))");  // the walk starts at the appended record
}

TEST_F(OptionReactions, ListViewWithAlwaysStructuredRestoresWithoutReading) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 2, "", "c"}});
  CountPasses();
  tree->SetDBOptions(Plus(D, {dboListView}));
  tree->SetDBOptions(D);
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(Shape(*tree), "1(2(3))");
}

TEST_F(OptionReactions, RemovingChecksBringsHiddenRecordsBack) {
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 0, "", "c"}}, NoCursor);
  tree->SetDBOptions(Plus(Checks, {dboAllowChecking}));  // marks change only with it
  tree->SetCheckState(tree->FindNode(nullptr, 2), csChecked);
  tree->SetDBOptions(Minus(Plus(Checks, {dboAllowChecking}), {dboViewAll}));
  ASSERT_EQ(Shape(*tree), "1(2)");
  tree->SetDBOptions(Minus(NoCursor, {dboViewAll}));
  EXPECT_TRUE(tree->GetDBOptions().Contains(dboViewAll));
  EXPECT_FALSE(tree->MiscOptionsOf().Contains(moCheckSupport));
  EXPECT_EQ(Shape(*tree), "1(2) 3");
}

// Every change that ends showing all records after the checked-only view
// brings the hidden records back, whatever else it changes at once.
struct ShowAllCase {
  const char* name;
  O filtered;  // the checked-only view the change starts from
  O request;
  bool checkSupport;
};

class ShowingAll : public OptionReactions, public ::testing::WithParamInterface<ShowAllCase> {};

TEST_P(ShowingAll, BringsHiddenRecordsBack) {
  const ShowAllCase& c = GetParam();
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 0, "", "c"}, {4, 3, "", "d"}}, NoCursor);
  tree->SetDBOptions(Plus(Checks, {dboAllowChecking}));  // marks change only with it
  tree->SetCheckState(tree->FindNode(nullptr, 2), csChecked);
  tree->SetDBOptions(c.filtered);
  ASSERT_EQ(tree->TotalCount(), 2u);  // 1 and 2 are left
  tree->SetDBOptions(c.request);
  EXPECT_TRUE(tree->GetDBOptions().Contains(dboViewAll));
  EXPECT_EQ(tree->MiscOptionsOf().Contains(moCheckSupport), c.checkSupport);
  EXPECT_EQ(Shape(*tree), "1(2) 3(4)");
  EXPECT_EQ(Texts(*tree), "a|b|c|d");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowingAll,
    ::testing::Values(ShowAllCase{"ChecksRemovedAndViewAllAskedFor", Minus(Checks, {dboViewAll}), NoCursor, false},
                      ShowAllCase{"ViewAllAskedFor", Minus(Checks, {dboViewAll}), Checks, true},
                      ShowAllCase{"ChecksRemovedAndViewAllAskedForLeavingListView",
                                  Plus(Minus(Checks, {dboViewAll}), {dboListView}), NoCursor, false}),
    [](const auto& info) { return std::string(info.param.name); });

// List view on and off in the checked-only view keeps the checked nodes,
// their marks and the nodes above them; the flat list shows them too.
struct ListRoundTripCase {
  const char* name;
  std::function<void(TMemDataSet&)> inListView;  // what happens to the dataset while the list is shown
  bool togetherWithFilter;                         // list view asked for with dboViewAll taken away
};

class CheckedOnlyListView : public OptionReactions, public ::testing::WithParamInterface<ListRoundTripCase> {};

TEST_P(CheckedOnlyListView, RoundTripKeepsCheckedNodesAndTheirAncestors) {
  const ListRoundTripCase& c = GetParam();
  Load({{1, 0, "", "a"}, {2, 1, "", "b"}, {3, 1, "", "c"}, {4, 2, "", "d"}, {5, 3, "", "e"}, {6, 5, "", "f"},
        {7, 0, "", "g"}},
       NoCursor);
  tree->SetDBOptions(Plus(Checks, {dboAllowChecking}));  // marks change only with it
  for (int key : {6, 7}) tree->SetCheckState(tree->FindNode(nullptr, key), csChecked);
  const O filtered = Minus(Checks, {dboViewAll});
  if (!c.togetherWithFilter) {
    tree->SetDBOptions(filtered);
    ASSERT_EQ(Shape(*tree), "1(3(5(6))) 7");
  }
  tree->SetDBOptions(Plus(filtered, {dboListView}));
  EXPECT_EQ(Shape(*tree), "1 7 3 5 6");
  if (c.inListView) c.inListView(*data);
  EXPECT_EQ(Shape(*tree), "1 7 3 5 6");
  ExpectConsistent(*tree);
  tree->SetDBOptions(filtered);
  EXPECT_EQ(Shape(*tree), "1(3(5(6))) 7");
  EXPECT_EQ(Texts(*tree), "a|c|e|f|g");
  for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
    const int key = IdOf(*tree, n);
    EXPECT_EQ(tree->Checked(n), key == 6 || key == 7) << "node " << key;
  }
  // all records come back with their marks
  tree->SetDBOptions(Checks);
  EXPECT_EQ(tree->TotalCount(), static_cast<std::size_t>(data->RecordCount()));
  EXPECT_TRUE(tree->Checked(tree->FindNode(nullptr, 6)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedOnlyListView,
    ::testing::Values(ListRoundTripCase{"Plain", nullptr, false},
                      // a pass in list view: the new record is not checked and stays hidden
                      ListRoundTripCase{"DataSetChangedInListView",
                                        [](TMemDataSet& ds) { ds.AppendRecord({8, 6, "", "h"}); },
                                        false},
                      ListRoundTripCase{"ListViewAndFilterAtOnce", nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionReactions, SettingOptionsCommitsAnOpenEdit) {
  Load({{1, 0, "", "a"}});
  PHoloNode n1 = tree->FindNode(nullptr, 1);
  data->Edit();  // the record is put in edit state by the application
  ASSERT_TRUE(tree->EditNode(n1, tree->Header().MainColumn()));
  ASSERT_TRUE(tree->IsEditing());
  tree->SetDBOptions(D);  // the same set: nothing happens
  EXPECT_TRUE(tree->IsEditing());
  tree->SetDBOptions(Plus(D, {dboCheckChildren}));
  EXPECT_FALSE(tree->IsEditing());
}

}  // namespace
}  // namespace holo::testing
