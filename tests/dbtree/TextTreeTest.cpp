// THoloDBTree's node text, and the write permission that editing asks.
#include "tests/dbtree/DBTreeTestKit.h"

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;

// The two lookups run anew at each call, so a test holds no node across a reload. Node returns the
// first match in tree order, which matters once a copied branch has put the same key into the tree
// twice.
class TextTree : public DBTreeFixture {
 protected:
  TColumnIndex Main() const { return tree->Header().MainColumn(); }
  PHoloNode Node(int key) const { return tree->FindNode(nullptr, key); }
};

// A Null field loads as an empty text, so record 2 shows up as the gap between the two separators
// in "Grüße||three". Asking for the text of a null node gives an empty string and does not raise.
TEST_F(TextTree, ViewFieldBecomesTheText) {
  Load({{1, 0, "", "Grüße"}, {2, 1, "", Null}, {3, 1, "", "three"}});
  EXPECT_EQ(Texts(*tree), "Grüße||three");
  EXPECT_EQ(tree->GetNodeText(Node(1)), u"Grüße");
  EXPECT_EQ(tree->Text(Node(3), Main()), u"three");
  EXPECT_EQ(tree->GetNodeText(nullptr), u"");
}

// The node must hold its own string: changing the caller's variable after SetNodeText leaves
// "mine" in place. A null node is ignored, and an empty string is a valid text that replaces the
// old one.
TEST_F(TextTree, TextsAreCopiesAndReplaceable) {
  Load({{1, 0, "", "a"}});
  WideString text = u"mine";
  tree->SetNodeText(Node(1), text);
  text = u"changed";
  EXPECT_EQ(tree->GetNodeText(Node(1)), u"mine");
  tree->SetNodeText(nullptr, u"ignored");
  tree->SetNodeText(Node(1), u"");
  EXPECT_EQ(tree->GetNodeText(Node(1)), u"");
  // the root node carries its own text and gives it back
  tree->SetNodeText(tree->RootNode(), u"root");
  EXPECT_EQ(tree->GetNodeText(tree->RootNode()), u"root");
}

// After the copy the tree is 1(2) 3(1(2)), so keys 1 and 2 each occur twice. Two things have to
// hold then: the branches share no text storage, and the start node given to FindNode decides
// which of the two nodes with the same key is found.
TEST_F(TextTree, ACopiedBranchOwnsItsTexts) {
  Load({{1, 0, "", "one"}, {2, 1, "", "two"}, {3, 0, "", "three"}});
  PHoloNode copy = tree->CopyTo(Node(1), Node(3), amAddChildLast);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(tree->GetNodeText(copy), u"one");
  EXPECT_EQ(tree->GetNodeText(tree->GetFirstChild(copy)), u"two");
  tree->SetNodeText(copy, u"changed");
  EXPECT_EQ(tree->GetNodeText(Node(1)), u"one");
  // the copy carries the keys: the first in tree order is still the original
  EXPECT_EQ(tree->FindNode(nullptr, 2), tree->GetFirstChild(Node(1)));
  EXPECT_EQ(tree->FindNode(Node(3), 2), tree->GetFirstChild(copy));
  tree->DeleteNode(Node(1));  // the copy's texts stay readable and are freed once
  EXPECT_EQ(tree->GetNodeText(tree->GetFirstChild(copy)), u"two");
  // With the original gone, the same lookup by key now falls through to the copy.
  EXPECT_EQ(tree->FindNode(nullptr, 1), copy);
}

// The normal text of the main column comes from the node itself, and other columns or the static
// text come from the OnGetText event. For a null node or the root node neither source writes, and
// the caller's string is left as it was.
TEST_F(TextTree, GetTextAnswersOnlyTheMainColumnsNormalText) {
  Load({{1, 0, "", "a"}});
  // The handler puts its arguments into the text, so an expected value such as "event-1" proves
  // both that the event ran and which column and text type it was given.
  tree->OnGetText = [](TBaseHoloTree*, PHoloNode, TColumnIndex column, THSTTextType type, WideString& text) {
    text = u"event" + WideString(type == ttStatic ? u"-static" : u"") + (column == 1 ? u"-1" : u"");
  };
  struct {
    PHoloNode node;
    TColumnIndex column;
    THSTTextType type;
    const char16_t* expected;
  } cases[] = {
      {Node(1), Main(), ttNormal, u"a"},
      {Node(1), Main(), ttStatic, u"event-static"},
      {Node(1), 1, ttNormal, u"event-1"},
      {nullptr, Main(), ttNormal, u"kept"},
      {tree->RootNode(), Main(), ttNormal, u"kept"},
  };
  for (const auto& c : cases) {
    // A recognisable starting value separates "left untouched" from "set to empty".
    WideString text = u"kept";
    tree->DoGetText(c.node, c.column, c.type, text);
    EXPECT_EQ(text, c.expected);
  }
}

// A change to the parent field during an edit neither repaints nor alters a text, while a change
// to the view field does both before anything is posted.
TEST_F(TextTree, FieldChangesUpdateTheTextOfTheViewFieldOnly) {
  Load({{1, 0, "", "a"}, {2, 0, "", "b"}});
  MoveDataSetTo(2);
  data->Edit();
  // The count is taken after Edit, so a repaint caused by entering edit state is not mistaken for
  // one caused by a field change.
  const int repaints = tree->InvalidateCount();
  data->FieldByName("parent_id")->SetAsInteger(1);
  EXPECT_EQ(tree->InvalidateCount(), repaints);
  EXPECT_EQ(Texts(*tree), "a|b");
  data->FieldByName("name")->SetAsString("bee");
  EXPECT_GT(tree->InvalidateCount(), repaints);
  EXPECT_EQ(Texts(*tree), "a|bee");
  data->Cancel();
  EXPECT_EQ(Texts(*tree), "a|b");  // the node marked in edit state is read again after the cancel
}

// DoNewText writes to the dataset's field and not to the node; the node gets the text through the
// field change notification, if the tree follows changes. The second round also shows that
// DoNewText does not ask the write permission itself: it still writes with dboReadOnly set.
TEST_F(TextTree, NewTextGoesToTheViewFieldAndComesBackThroughTheDataSet) {
  for (bool trackChanges : {true, false}) {
    Load({{1, 0, "", "a"}});
    if (!trackChanges) tree->SetDBOptions((D - O{dboTrackChanges}) + O{dboReadOnly});
    data->Edit();
    tree->DoNewText(Node(1), Main(), u"Grüße €");
    EXPECT_EQ(data->FieldByName("name")->AsString(), "Grüße €");
    // A column other than the main one has no field to write to, so the earlier value must
    // survive.
    tree->DoNewText(Node(1), 1, u"other column");
    EXPECT_EQ(data->FieldByName("name")->AsString(), "Grüße €");
    data->Post();
    EXPECT_EQ(data->StoredValue(0, "name"), TFieldValue("Grüße €"));
    // with changes followed the field change reached the node; without, it kept its text
    EXPECT_EQ(tree->GetNodeText(Node(1)), trackChanges ? u"Grüße €" : u"a");
  }
}

// A surrogate without its partner has no UTF-8 form. The write still goes through, and reading the
// field back gives U+FFFD in its place with the neighbours x and y intact.
TEST_F(TextTree, TextOutsideTheCodePageIsWrittenConverted) {
  Load({{1, 0, "", "a"}});
  data->Edit();
  const WideString loneSurrogate{u'x', static_cast<char16_t>(0xD800), u'y'};
  tree->DoNewText(Node(1), Main(), loneSurrogate);
  EXPECT_EQ(data->FieldByName("name")->AsString(), WideToUTF8(loneSurrogate));
  EXPECT_EQ(UTF8ToWide(data->FieldByName("name")->AsString()), (WideString{u'x', 0xFFFD, u'y'}));
  data->Cancel();
}

// The comparison is case-sensitive and puts a prefix first: "B" comes before "a", and "b" before
// "ba". Equal texts answer -1 in both directions, as the pairs 1,3 and 3,1 show, so a caller
// cannot use 0 to detect equal texts in the main column.
TEST_F(TextTree, CompareByMainColumnText) {
  Load({{1, 0, "", "b"}, {2, 0, "", "a"}, {3, 0, "", "b"}, {4, 0, "", "ba"}, {5, 0, "", "B"}});
  int events = 0;
  // The handler would make all nodes equal if it were asked; the count of 0 at the end proves that
  // the text tree decides without it.
  tree->OnCompareNodes = [&](TBaseHoloTree*, PHoloNode, PHoloNode, TColumnIndex, int& r) {
    ++events;
    r = 0;
  };
  struct {
    int a, b, expected;
  } cases[] = {{1, 2, 1}, {2, 1, -1}, {1, 3, -1}, {3, 1, -1}, {1, 4, -1}, {4, 1, 1}, {5, 1, -1}, {1, 5, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(tree->DoCompare(Node(c.a), Node(c.b), Main()), c.expected) << c.a << " vs " << c.b;
  // Other columns compare as equal, which is why sorting by column 1 leaves the order 1 2 3 4 5
  // unchanged.
  EXPECT_EQ(tree->DoCompare(Node(1), Node(2), 1), 0);
  tree->Sort(nullptr, 1, sdAscending);
  EXPECT_EQ(Shape(*tree), "1 2 3 4 5");
  tree->Sort(nullptr, Main(), sdAscending);
  EXPECT_EQ(Texts(*tree), "B|a|b|b|ba");
  EXPECT_EQ(events, 0);
}

TEST_F(TextTree, InsertedRecordWithoutViewFieldHasNoText) {
  Load({{1, 0, "", "a"}});
  tree->SetDBOptions((D - O{dboTrackActive}) + O{dboReadOnly});
  tree->SetViewFieldName("");
  tree->SetDBOptions(D);  // rebinds; without a view field nothing is loaded
  data->Append();
  // Nothing was loaded, so the last top-level node can only be the one made for the appended
  // record; the status check confirms it.
  PHoloNode fresh = tree->GetLastChild(nullptr);
  ASSERT_EQ(tree->GetDBData(fresh)->Status, dbnsNew);
  EXPECT_EQ(tree->GetNodeText(fresh), u"");
  data->Cancel();
}

// ---- the write permission ---------------------------------------------------------------

struct PermissionCase {
  const char* name;
  O options;
  std::vector<const char*> unbound;   // field names cleared before asking
  std::vector<const char*> readOnly;  // fields made read-only
  bool dataSetReadOnly;
  // The kind of write asked about; dbcmEdit cases are also put to CanEdit, which must give the
  // same answer.
  TDBHTChangeMode mode;
  int column;       // -2: the main column
  bool rootTarget;  // ask for the root node instead of a node
  bool expected;
  // Whether OnWritingDataSet must be called, exactly once, while the answer is worked out. A
  // refusal by the tree's own rules comes without the event.
  bool eventRaised;
};

class Permission : public TextTree, public ::testing::WithParamInterface<PermissionCase> {};

// The fields are unbound or made read-only after loading, and the event handler is attached last,
// so that calls made during the setup are not counted.
TEST_P(Permission, FollowsTheRule) {
  const PermissionCase& c = GetParam();
  Load({{1, 0, "1", "a"}, {2, 1, "1", "b"}}, c.options);
  for (const char* f : c.unbound) {
    const std::string name = f;
    if (name == "parent_id") tree->SetParentFieldName("");
    if (name == "path") tree->SetPathFieldName("");
    if (name == "lvl") tree->SetLevelFieldName("");
    if (name == "name") tree->SetViewFieldName("");
    if (name == "id") tree->SetKeyFieldName("");
  }
  for (const char* f : c.readOnly) data->FieldByName(f)->SetReadOnly(true);
  if (c.dataSetReadOnly) data->SetReadOnly(true);
  int events = 0;
  tree->OnWritingDataSet = [&](TBaseHoloDBTree*, PHoloNode, TColumnIndex, TDBHTChangeMode, bool&) { ++events; };
  PHoloNode target = c.rootTarget ? tree->RootNode() : tree->FindNode(nullptr, 1);
  // Clearing a field name can leave the tree without nodes. The node is therefore required only
  // when every field is still bound; otherwise a null target is passed on.
  if (!c.rootTarget && c.unbound.empty()) {
    ASSERT_NE(target, nullptr);
  }
  // The cases are built before any tree exists, so the main column is written as -2 and looked up
  // here.
  const TColumnIndex column = c.column == -2 ? Main() : c.column;
  EXPECT_EQ(tree->CanWriteToDataSet(target, column, c.mode), c.expected);
  EXPECT_EQ(events, c.eventRaised ? 1 : 0);
  if (c.mode == dbcmEdit) {
    events = 0;
    EXPECT_EQ(tree->CanEdit(target, column), c.expected);
  }
}

const O ListV = D + O{dboListView};
const O ReadOnlyD = D + O{dboReadOnly};
// Without this option an insert in parent structure needs a writable parent field. With it, a
// writable path field is enough: the two cases with a read-only parent_id differ just in this.
const O NoSecondary = D - O{dboWriteSecondary};

// Each case departs from an allowed one in as little as possible, so a failure points at one rule.
// The event is expected just for the two permitted edits; permitted inserts pass without it. The
// names become part of the test names and must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Permission,
    ::testing::Values(
        PermissionCase{"EditMainColumn", D, {}, {}, false, dbcmEdit, -2, false, true, true},
        PermissionCase{"EditOtherColumnRefusedSilently", D, {}, {}, false, dbcmEdit, 1, false, false, false},
        PermissionCase{"EditReadOnlyViewField", D, {}, {"name"}, false, dbcmEdit, -2, false, false, false},
        PermissionCase{"ReadOnlyOption", ReadOnlyD, {}, {}, false, dbcmEdit, -2, false, false, false},
        PermissionCase{"ReadOnlyDataSet", D, {}, {}, true, dbcmEdit, -2, false, false, false},
        PermissionCase{"NoKeyField", D, {"id"}, {}, false, dbcmEdit, -2, false, false, false},
        PermissionCase{"InsertUnderNode", D, {}, {}, false, dbcmInsert, 0, false, true, false},
        PermissionCase{"InsertNeedsALevelField", D, {"lvl"}, {}, false, dbcmInsert, 0, false, false, false},
        PermissionCase{
            "InsertWithoutWriteLevel", D - O{dboWriteLevel}, {"lvl"}, {}, false, dbcmInsert, 0, false, true, false},
        PermissionCase{"InsertSecondaryPathSuffices", D, {}, {"parent_id"}, false, dbcmInsert, 0, false, true, false},
        PermissionCase{"InsertParentModeNeedsParentField",
                       NoSecondary,
                       {},
                       {"parent_id"},
                       false,
                       dbcmInsert,
                       0,
                       false,
                       false,
                       false},
        PermissionCase{
            "StructureNeedsAWritableField", D, {}, {"parent_id", "path"}, false, dbcmStructure, 0, false, false, false},
        PermissionCase{"ListViewInsertOnNodeRefused", ListV, {}, {}, false, dbcmInsert, 0, false, false, false},
        PermissionCase{
            "ListViewInsertAtRoot", ListV, {}, {"parent_id", "path", "lvl"}, false, dbcmInsert, 0, true, true, false},
        PermissionCase{"ListViewEditAllowed", ListV, {}, {}, false, dbcmEdit, -2, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// CanEdit and EditNode each ask the event once, hence two entries. Setting allow to false is
// enough to keep the editor from opening.
TEST_F(TextTree, WriteEventMayRefuse) {
  Load({{1, 0, "", "a"}});
  std::vector<TDBHTChangeMode> asked;
  tree->OnWritingDataSet = [&](TBaseHoloDBTree* sender, PHoloNode node, TColumnIndex column, TDBHTChangeMode mode,
                               bool& allow) {
    EXPECT_EQ(sender, tree.get());
    EXPECT_EQ(node, Node(1));
    EXPECT_EQ(column, Main());
    asked.push_back(mode);
    allow = false;
  };
  EXPECT_FALSE(tree->CanEdit(Node(1), Main()));
  EXPECT_FALSE(tree->EditNode(Node(1), Main()));
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_EQ(asked, (std::vector<TDBHTChangeMode>{dbcmEdit, dbcmEdit}));
}

TEST_F(TextTree, DragOverAsksTheStructurePermission) {
  Load({{1, 0, "", "a"}, {2, 1, "1", "b"}});
  ASSERT_TRUE(static_cast<bool>(tree->OnDragOver));
  int events = 0;
  tree->OnWritingDataSet = [&](TBaseHoloDBTree*, PHoloNode, TColumnIndex, TDBHTChangeMode, bool& allow) {
    ++events;
    allow = false;
  };
  // Each call passes in the opposite of the answer it expects, so a handler that left accept alone
  // would fail the test.
  auto dragOver = [&](bool acceptBefore) {
    int effect = DROPEFFECT_COPY;
    bool accept = acceptBefore;
    tree->OnDragOver(tree.get(), nullptr, {}, dsDragMove, TPoint{0, 0}, dmOnNode, effect, accept);
    EXPECT_EQ(effect, DROPEFFECT_COPY);  // left alone
    return accept;
  };
  // the text tree does not ask the event about structure changes
  EXPECT_TRUE(dragOver(false));
  EXPECT_EQ(events, 0);
  data->FieldByName("parent_id")->SetReadOnly(true);
  EXPECT_TRUE(dragOver(false));  // the path field can still take the move
  data->FieldByName("path")->SetReadOnly(true);
  EXPECT_FALSE(dragOver(true));
  // The path field is made writable again first, so that the refusal that follows comes from the
  // read-only option and not from the fields.
  data->FieldByName("path")->SetReadOnly(false);
  tree->SetDBOptions(D + O{dboReadOnly});
  EXPECT_FALSE(dragOver(true));
}

// The base class puts both an edit in column 1 and an insert to the event, where the text tree
// refuses the first and allows the second without asking. The handler leaves allow as it finds it,
// so the two true answers are the tree's own.
TEST_F(TextTree, BaseTreeAsksTheEventForOtherColumnsToo) {
  data = MakeMemDataSet(Fields(), {{1, 0, "", "a"}});
  source = std::make_unique<TDataSource>();
  source->SetDataSet(data.get());
  TBaseHoloDBTree base;
  base.SetKeyFieldName("id");
  base.SetParentFieldName("parent_id");
  base.SetLevelFieldName("lvl");
  base.SetViewFieldName("name");
  base.SetDataSource(source.get());
  int events = 0;
  base.OnWritingDataSet = [&](TBaseHoloDBTree*, PHoloNode, TColumnIndex, TDBHTChangeMode, bool&) { ++events; };
  EXPECT_TRUE(base.CanWriteToDataSet(base.GetFirst(), 1, dbcmEdit));
  EXPECT_TRUE(base.CanWriteToDataSet(base.GetFirst(), 0, dbcmInsert));
  EXPECT_EQ(events, 2);
  // The tree is a local while the source belongs to the fixture, so the link is cut before the
  // tree goes out of scope.
  base.SetDataSource(nullptr);
}

}  // namespace
}  // namespace holo::testing
