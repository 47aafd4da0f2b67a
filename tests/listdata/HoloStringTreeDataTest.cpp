// The list-view item tree: items and nodes made and deleted together, the
// ID binding, the cell texts, the item properties that live in the node.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/RecordingCanvas.h"
#include "listdata/HoloStringTreeData.h"
#include "tests/support/PublishedSet.h"
#include "tests/support/TreeInvariants.h"

namespace holo::testing {
namespace {

static_assert(HasDisplayViewSet<THoloStringTreeData>,
              "the list-view tree shows the display views' properties and events, not OnGetText");
static_assert(ExposesTextEvent<TCustomHoloStringTree>, "the check above can fail");

String Caption(THoloStringTreeData& tree, PHoloNode node) { return tree.TextUTF8(node, 0); }

// The tree hands out its options as a base type, hence the cast. A reference cast throws
// std::bad_cast on a different options class, so a wrong type cannot pass for "check support off".
bool CheckSupport(THoloStringTreeData& tree) {
  return dynamic_cast<TStringTreeOptions&>(tree.TreeOptions()).MiscOptions().Contains(moCheckSupport);
}

// The tree's rows as "A(A1,A2),B", from the node texts in column 0.
String Shape(THoloStringTreeData& tree, PHoloNode parent) {
  String out;
  for (PHoloNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n)) {
    if (!out.empty()) out += ",";
    out += Caption(tree, n);
    // Only a node with children gets parentheses, so a leaf ends as its bare caption. The nested
    // call walks the next level with this node as the parent.
    if (tree.GetFirstChild(n)) out += "(" + Shape(tree, n) + ")";
  }
  return out;
}
// A null parent stands for the top level, so this gives the whole tree.
String Shape(THoloStringTreeData& tree) { return Shape(tree, nullptr); }

// The collection's captions in collection order.
String Order(const THoloListViewItems& items) {
  // Kept apart from Shape because collection order and tree order may differ: an insert puts the
  // item and its node in different places. Tests that create items compare both strings.
  String out;
  for (int i = 0; i < items.Count(); ++i) out += (i ? "," : "") + items.GetItem(i)->Caption();
  return out;
}

// Every item is bound to a node of the tree that holds its ID, and every
// node belongs to exactly one item.
::testing::AssertionResult BindingsHold(THoloStringTreeData& tree) {
  std::set<PHoloNode> nodes;
  THoloListViewItems& items = *tree.Items();
  for (int i = 0; i < items.Count(); ++i) {
    THoloListViewItem* item = items.GetItem(i);
    // Comes first because the checks that follow all start from the item's node.
    if (!item->Node()) return ::testing::AssertionFailure() << "item " << i << " has no node";
    if (tree.NodeID(item->Node()) != item->ID())
      return ::testing::AssertionFailure() << "node of item " << i << " holds " << tree.NodeID(item->Node());
    // The way back: from the node through its ID to the item's index. It must end at the index the
    // loop started from, also after inserts have shifted the items.
    if (items.Locate(item->Node()) != i) return ::testing::AssertionFailure() << "Locate of item " << i;
    nodes.insert(item->Node());
  }
  // The loop has shown that each item has its node; a node without an item shows up only here.
  // With 4 nodes in the tree and 3 in the set, for example, one node belongs to nobody.
  if (nodes.size() != tree.TotalCount())
    return ::testing::AssertionFailure() << nodes.size() << " bound nodes, " << tree.TotalCount() << " in the tree";
  // Returns at the first violation; an empty list falls through to the success below.
  for (const std::string& violation : TreeInvariantViolations(tree))
    return ::testing::AssertionFailure() << violation;
  return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture for each test, so each starts with an empty tree whose first
// item gets ID 0. Tests that name exact IDs depend on that.
class ListDataTest : public ::testing::Test {
 protected:
  ListDataTest() { tree.SetClientSize(400, 300); }
  THoloListViewItems& items() { return *tree.Items(); }
  // Returns the first match in collection order, or null when no item has the caption. Tests
  // therefore keep the captions they look up distinct.
  THoloListViewItem* Named(const String& caption) {
    for (int i = 0; i < items().Count(); ++i)
      if (items().GetItem(i)->Caption() == caption) return items().GetItem(i);
    return nullptr;
  }
  // A(A1,A2),B, made in that order.
  void MakeSample() {
    // The creation order fixes the IDs: A is 0, A1 is 1, A2 is 2 and B is 3, so the next item made
    // after the sample gets 4.
    THoloListViewItem* a = items().Add();
    a->SetCaption("A");
    items().AddChild(a, "A1");
    items().AddChild(a, "A2");
    items().Add()->SetCaption("B");
  }
  THoloStringTreeData tree;
};

// ---- construction -------------------------------------------------------------

TEST_F(ListDataTest, ConstructorReservesTheIDAndChangesNothingElse) {
  // An untouched base-class tree is the yardstick: the defaults below are compared with it and not
  // with literal values, so a changed base default does not break the test.
  TCustomHoloStringTree plain;
  // Four bytes of node data are reserved for the item's ID, which ties a node to its item.
  EXPECT_EQ(tree.NodeDataSize(), 4);
  EXPECT_NE(dynamic_cast<TStringTreeOptions*>(&tree.TreeOptions()), nullptr);
  EXPECT_EQ(tree.Items(), tree.Data());
  EXPECT_EQ(tree.Nodes(), tree.Data());
  EXPECT_EQ(tree.Data()->HoloTree(), &tree);
  EXPECT_EQ(tree.Data()->GetOwner(), &tree);
  EXPECT_EQ(tree.DefaultNodeHeight(), plain.DefaultNodeHeight());
  EXPECT_EQ(tree.TextMargin(), plain.TextMargin());
  EXPECT_EQ(tree.ParentColor(), plain.ParentColor());
  EXPECT_EQ(tree.Header().Height(), plain.Header().Height());
  EXPECT_EQ(tree.Header().Options(), plain.Header().Options());
  EXPECT_EQ(tree.TreeOptions().PaintOptions(), plain.TreeOptions().PaintOptions());
  EXPECT_EQ(tree.TreeOptions().SelectionOptions(), plain.TreeOptions().SelectionOptions());
  EXPECT_EQ(tree.DefaultText(), plain.DefaultText());
}

// ---- creating operations ------------------------------------------------------

TEST_F(ListDataTest, FirstItemHasIDZeroAndTheFirstTopLevelNode) {
  THoloListViewItem* item = items().Add();
  EXPECT_EQ(item->Index(), 0);
  EXPECT_EQ(item->ID(), 0);
  ASSERT_NE(item->Node(), nullptr);
  EXPECT_EQ(item->Node(), tree.GetFirst());
  EXPECT_EQ(tree.GetNodeLevel(item->Node()), 0);
  EXPECT_EQ(tree.NodeID(item->Node()), 0);
  EXPECT_EQ(Caption(tree, item->Node()), "");  // not the tree's default text
  item->SetCaption("first");
  EXPECT_EQ(Caption(tree, item->Node()), "first");
  EXPECT_TRUE(BindingsHold(tree));
}

TEST_F(ListDataTest, InsertPutsTheItemBeforeAndTheNodeAfter) {
  THoloListViewItem* a = items().Add();
  a->SetCaption("A");
  THoloListViewItem* b = items().Add();
  b->SetCaption("B");
  // Index 0 is A's place, so the item goes in front of A, but its node becomes the sibling after
  // A's node. The collection then reads X,A,B and the tree A,X,B. The ID is 2 because IDs count
  // creations, not positions.
  THoloListViewItem* x = items().Insert(0);
  x->SetCaption("X");
  EXPECT_EQ(x->ID(), 2);
  EXPECT_EQ(x->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(b->Index(), 2);
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(Order(items()), "X,A,B");
  EXPECT_EQ(Shape(tree), "A,X,B");
  EXPECT_TRUE(BindingsHold(tree));
}

// One creating operation and its outcome on the sample: Op gets the collection and the item
// captioned Target, Shape is the tree expected afterwards and Order the collection. The two are
// listed separately because an operation may place item and node differently.
struct CreateCase {
  const char* Name;
  const char* Target;  // caption of the reference item; "" for none
  std::function<THoloListViewItem*(THoloListViewItems&, THoloListViewItem*)> Op;
  const char* Shape;
  const char* Order;
  // GoogleTest uses this to print a parameter; without it a failure would show the raw bytes of
  // the struct.
  friend void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.Name; }
};

class CreateTest : public ListDataTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateTest, PlacesItemAndNode) {
  MakeSample();
  const CreateCase& c = GetParam();
  // An empty Target starts with the terminating zero, so the operation gets a null item. Otherwise
  // the item is looked up by caption.
  THoloListViewItem* target = *c.Target ? Named(c.Target) : nullptr;
  const size_t nodesBefore = tree.TotalCount();
  THoloListViewItem* made = c.Op(items(), target);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Caption(), "N");
  // The sample has used IDs 0 to 3.
  EXPECT_EQ(made->ID(), 4);
  EXPECT_EQ(tree.TotalCount(), nodesBefore + 1);
  EXPECT_EQ(Shape(tree), c.Shape);
  EXPECT_EQ(Order(items()), c.Order);
  EXPECT_TRUE(BindingsHold(tree));
}

// The Add operations append the item to the collection and differ only in where the node goes:
// AddNode right after the reference, AddChild and AddChildFirst below it, AddFirst ahead of its
// siblings. Insert also moves the item: at A2 the collection becomes A,A1,N,A2,B, while the node
// follows A2, giving A(A1,A2,N),B. With a null reference the Add operations work at the top level.
const CreateCase CreateCases[] = {
    {"AddNode", "A1", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddNode(t, "N"); },
     "A(A1,N,A2),B", "A,A1,A2,B,N"},
    {"AddNodeTopLevel", "A", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddNode(t, "N"); },
     "A(A1,A2),N,B", "A,A1,A2,B,N"},
    {"AddChild", "A1", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddChild(t, "N"); },
     "A(A1(N),A2),B", "A,A1,A2,B,N"},
    {"AddChildFirst", "A", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddChildFirst(t, "N"); },
     "A(N,A1,A2),B", "A,A1,A2,B,N"},
    {"AddFirst", "A2", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddFirst(t, "N"); },
     "A(N,A1,A2),B", "A,A1,A2,B,N"},
    {"AddFirstTopLevel", "B", [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddFirst(t, "N"); },
     "N,A(A1,A2),B", "A,A1,A2,B,N"},
    {"InsertAtChild", "A2", [](THoloListViewItems& i, THoloListViewItem* t) { return i.Insert(t, "N"); },
     "A(A1,A2,N),B", "A,A1,N,A2,B"},
    {"InsertAtTopLevel", "B", [](THoloListViewItems& i, THoloListViewItem* t) { return i.Insert(t, "N"); },
     "A(A1,A2),B,N", "A,A1,A2,N,B"},
    {"AddNodeWithoutItemAppendsTopLevel", "",
     [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddNode(t, "N"); }, "A(A1,A2),B,N", "A,A1,A2,B,N"},
    {"AddChildWithoutItemAppendsTopLevel", "",
     [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddChild(t, "N"); }, "A(A1,A2),B,N", "A,A1,A2,B,N"},
    {"AddChildFirstWithoutItemLeadsTopLevel", "",
     [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddChildFirst(t, "N"); }, "N,A(A1,A2),B",
     "A,A1,A2,B,N"},
    {"AddFirstWithoutItemLeadsTopLevel", "",
     [](THoloListViewItems& i, THoloListViewItem* t) { return i.AddFirst(t, "N"); }, "N,A(A1,A2),B", "A,A1,A2,B,N"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, CreateTest, ::testing::ValuesIn(CreateCases),
                         [](const auto& info) { return String(info.param.Name); });

TEST_F(ListDataTest, CreatingOperationsOpenOneCollectionBracket) {
  MakeSample();
  int changes = 0;
  // Hooked up after the sample is made, so the count covers only the operations below.
  items().OnChange = [&](TCollection*, TCollectionItem*) { ++changes; };
  // Adds an item and sets its caption, yet the collection reports one change: both steps happen
  // inside the same update bracket.
  items().AddChild(Named("A"), "N");
  EXPECT_EQ(changes, 1);
  items().Insert(1);
  EXPECT_EQ(changes, 2);
  items().Delete(0);  // A and its three children, one notification
  EXPECT_EQ(changes, 3);
}

TEST_F(ListDataTest, AnIndexOutsideTheItemsFailsBeforeAnyChange) {
  MakeSample();
  const String shape = Shape(tree);
  const String order = Order(items());
  const int count = items().Count();
  // The count itself is out of range too: with 4 items Insert(4) throws and does not append.
  for (int index : {-1, count, count + 5}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(items().Insert(index), EListError);
    EXPECT_THROW(items().Delete(index), EListError);
    EXPECT_THROW(items().GetItem(index), EListError);
    // The throw is already required above; this call is repeated to read the message, which must
    // carry the offending index.
    try {
      items().Insert(index);
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", index));
    }
  }
  // Unlike the Add operations, which take a null item as the top level, Insert needs a reference
  // item.
  EXPECT_THROW(items().Insert(nullptr, "N"), EListError);
  EXPECT_EQ(Shape(tree), shape);
  EXPECT_EQ(Order(items()), order);
  EXPECT_EQ(items().Count(), count);
  EXPECT_EQ(items().Count(), static_cast<int>(tree.TotalCount()));
  EXPECT_EQ(items().NextID(), count);  // no item was made and thrown away
}

TEST_F(ListDataTest, AnItemOfAnotherTreeIsRefused) {
  MakeSample();
  THoloStringTreeData other;
  // As the first item of its own collection the foreign item has ID 0, the same as A here. Looking
  // it up by ID alone would take it for A, so the operations have to check which collection it
  // belongs to.
  THoloListViewItem* foreign = other.Items()->Add();
  EXPECT_THROW(items().AddChild(foreign, "N"), Exception);
  EXPECT_THROW(items().DeleteNode(foreign), Exception);
  EXPECT_EQ(items().Count(), 4);
  EXPECT_EQ(other.Items()->Count(), 1);
  EXPECT_TRUE(BindingsHold(tree));
}

TEST_F(ListDataTest, AnItemWithoutANodeGivesItemsWithoutNodes) {
  MakeSample();
  // The cast reaches the base collection's Add, which makes an item but no node. That is how the
  // tests get an item without a node.
  auto* loose = static_cast<THoloListViewItem*>(static_cast<TCollection&>(items()).Add());
  ASSERT_EQ(loose->Node(), nullptr);
  const size_t nodes = tree.TotalCount();
  THoloListViewItem* child = items().AddChild(loose, "N");
  EXPECT_EQ(child->Node(), nullptr);
  EXPECT_EQ(child->Caption(), "N");
  EXPECT_EQ(tree.TotalCount(), nodes);
  items().DeleteNode(loose);  // an item without a node goes alone
  // Four sample items plus loose and child make six; only loose goes. The child stays, because
  // without nodes nothing links it to loose.
  EXPECT_EQ(items().Count(), 5);
  EXPECT_EQ(tree.TotalCount(), nodes);
}

TEST_F(ListDataTest, NewNodesFollowTheTreesCheckSupport) {
  THoloListViewItem* before = items().Add();
  EXPECT_EQ(before->Node()->CheckType, ctNone);
  auto& options = dynamic_cast<TStringTreeOptions&>(tree.TreeOptions());
  // Adds the one option to the set already there, so the others stay as they were.
  options.SetMiscOptions(options.MiscOptions() + THTMiscOptions{moCheckSupport});
  EXPECT_EQ(items().Add()->Node()->CheckType, ctCheckBox);
  EXPECT_EQ(items().AddChild(before, "c")->Node()->CheckType, ctCheckBox);
  EXPECT_EQ(before->Node()->CheckType, ctNone);  // only new nodes are set
}

// ---- deleting -------------------------------------------------------------------

TEST_F(ListDataTest, DeleteTakesTheWholeBranchAndKeepsOtherIDs) {
  MakeSample();
  THoloListViewItem* a1 = Named("A1");
  THoloListViewItem* a1a = items().AddChild(a1, "A1a");
  items().AddChild(a1a, "A1a1");
  items().AddChild(a1a, "A1a2");
  items().AddChild(a1, "A1b");
  items().Add()->SetCaption("C");
  ASSERT_EQ(Shape(tree), "A(A1(A1a(A1a1,A1a2),A1b),A2),B,C");
  const int idB = Named("B")->ID();
  const int idC = Named("C")->ID();
  std::vector<String> freed;
  // Reads the caption while the node is being freed. The expected captions below therefore also
  // require that the node can still reach its item at that moment, so items must not go before
  // their nodes.
  tree.OnFreeNode = [&](TBaseHoloTree*, PHoloNode n) { freed.push_back(Caption(tree, n)); };

  // The branch is scattered over the collection: A1 stands at index 1, its four descendants at 4
  // to 7, with A2 and B in between. The items to delete have to be found through the nodes. B
  // moves from index 3 to 2, since only A1 stood before it.
  items().Delete(a1->Index());

  EXPECT_EQ(Shape(tree), "A(A2),B,C");
  EXPECT_EQ(Order(items()), "A,A2,B,C");
  EXPECT_EQ(Named("B")->ID(), idB);
  EXPECT_EQ(Named("C")->ID(), idC);
  EXPECT_EQ(Named("B")->Index(), 2);
  // Compared without order: which node of the branch is freed first is left open.
  EXPECT_THAT(freed, ::testing::UnorderedElementsAre("A1", "A1a", "A1a1", "A1a2", "A1b"));
  EXPECT_TRUE(BindingsHold(tree));

  items().DeleteNode(Named("A"));
  EXPECT_EQ(Shape(tree), "B,C");
  EXPECT_EQ(Order(items()), "B,C");
  EXPECT_TRUE(BindingsHold(tree));
}

TEST_F(ListDataTest, ClearDeletesNodesAndItems) {
  MakeSample();
  items().Clear();
  EXPECT_EQ(items().Count(), 0);
  EXPECT_EQ(tree.TotalCount(), 0u);
  EXPECT_EQ(items().GetFirstNode(), nullptr);
  THoloListViewItem* next = items().Add();
  EXPECT_EQ(next->ID(), 4);  // IDs are not reused while the collection lives
  EXPECT_TRUE(BindingsHold(tree));
}

TEST_F(ListDataTest, NodesTheTreeFreesByItselfUnbindTheirItems) {
  MakeSample();
  THoloListViewItem* a = Named("A");
  THoloListViewItem* a1 = Named("A1");
  // The items outlive their nodes here. A1's node goes with A's branch, so both items must drop
  // their pointers, and reads then give the values of an item without a node: -1 for the count and
  // false for the state.
  tree.DeleteNode(a->Node());  // not through the collection
  EXPECT_EQ(a->Node(), nullptr);
  EXPECT_EQ(a1->Node(), nullptr);
  EXPECT_EQ(a1->Count(), -1);
  EXPECT_FALSE(a1->Expanded());
  EXPECT_NE(Named("B")->Node(), nullptr);

  tree.Clear();
  EXPECT_EQ(Named("B")->Node(), nullptr);
  EXPECT_EQ(Named("B")->Level(), -1);
  // Only A itself goes, leaving 3 of the 4 items: without a node A has no branch, so A1 and A2 are
  // not taken along.
  items().Delete(0);  // a nodeless item can still be deleted
  EXPECT_EQ(items().Count(), 3);
}

// ---- lookup -----------------------------------------------------------------------

TEST_F(ListDataTest, LocateAndGetFirstNodeGoThroughTheID) {
  EXPECT_EQ(items().GetFirstNode(), nullptr);
  MakeSample();
  THoloListViewItem* b = Named("B");
  // The first node is the first of the tree, not of the collection. After the insert below X leads
  // the collection, but its node follows A's, so the answer is still A.
  EXPECT_EQ(items().GetFirstNode(), Named("A"));
  items().Insert(0)->SetCaption("X");  // shifts every index
  EXPECT_EQ(items().Locate(b->Node()), b->Index());
  EXPECT_EQ(items().GetFirstNode(), Named("A"));
  // The second argument is stored in the node as its ID. No item has ID 999, so the lookups must
  // answer -1 and null and not fall back to some other item.
  PHoloNode stray = tree.AddChild(nullptr, 999);  // a node whose ID names no item
  EXPECT_EQ(items().Locate(stray), -1);
  EXPECT_EQ(items().ItemOfNode(stray), nullptr);
  EXPECT_EQ(items().Locate(nullptr), -1);
}

// ---- cell texts ---------------------------------------------------------------------

struct TextCase {
  TColumnIndex Column;
  const char* Expected;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << "column " << c.Column; }
};

class CellTextTest : public ListDataTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CellTextTest, CaptionThenSubItems) {
  // Takes ID 0 and index 0, so a lookup that wrongly ends at the first item would show
  // "unrelated".
  items().Add()->SetCaption("unrelated");
  THoloListViewItem* item = items().Add();
  item->SetCaption("caption");
  item->SubItems()->Add("first");
  item->SubItems()->Add("second");
  items().Insert(0);  // the node still finds its item after the indices moved
  EXPECT_EQ(tree.TextUTF8(item->Node(), GetParam().Column), GetParam().Expected);
}

// The main column and NoColumn both show the caption; a column n from 1 up shows sub-item n - 1,
// so column 2 gives "second". With two sub-items, columns 3 and 7 lie past the end and must give
// an empty text, not an error.
INSTANTIATE_TEST_SUITE_P(Columns, CellTextTest,
                         ::testing::Values(TextCase{NoColumn, "caption"}, TextCase{0, "caption"},
                                           TextCase{1, "first"}, TextCase{2, "second"}, TextCase{3, ""},
                                           TextCase{7, ""}));

TEST_F(ListDataTest, ANodeWithoutItemKeepsTheTextItGot) {
  // The collection is empty, so ID 42 finds no item and the default text stays. An item with an
  // empty caption is different: its node shows an empty text.
  PHoloNode stray = tree.AddChild(nullptr, 42);
  EXPECT_EQ(tree.Text(stray, 0), tree.DefaultText());
}

TEST_F(ListDataTest, TheTextEventNeverFires) {
  int calls = 0;
  // The event can be reached only through the base class, as the list-view tree does not publish
  // it. Even when it is set this way, the item's text must win and the handler must not run.
  static_cast<TCustomHoloStringTree&>(tree).OnGetText = [&](TBaseHoloTree*, PHoloNode, TColumnIndex, THSTTextType,
                                                            WideString& text) {
    ++calls;
    text = u"from the event";
  };
  items().Add()->SetCaption("item");
  EXPECT_EQ(tree.TextUTF8(tree.GetFirst(), 0), "item");
  EXPECT_EQ(calls, 0);
}

TEST_F(ListDataTest, PaintShowsCaptionsAndSubItemsInTheirColumns) {
  for (const char* text : {"Name", "Size", "Kind"}) {
    THTColumn* column = tree.Header().Columns().Add();
    column->SetText(String(text));
    column->SetWidth(120);
  }
  tree.Header().SetOptions(tree.Header().Options() + THTHeaderOptions{hoVisible});
  THoloListViewItem* a = items().Add();
  a->SetCaption("naïve.txt");
  // SetText splits at the line breaks, so this makes two sub-items: "12 kB" for the second column
  // and "text" for the third.
  a->SubItems()->SetText("12 kB\ntext\n");
  THoloListViewItem* b = items().AddChild(a, "child");
  b->SubItems()->Add("1 kB");
  // The child's row is painted only while its parent is expanded; without this "child" and "1 kB"
  // would be absent.
  tree.SetExpanded(a->Node(), true);
  TRecordingCanvas canvas;
  tree.Paint(canvas);
  const std::vector<String> texts = canvas.Texts();
  for (const char* expected : {"naïve.txt", "12 kB", "text", "child", "1 kB"})
    EXPECT_THAT(texts, ::testing::Contains(String(expected))) << expected;
}

// ---- item properties kept in the node -------------------------------------------------

TEST_F(ListDataTest, AnItemWithoutNodeReadsFixedValuesAndIgnoresWrites) {
  auto* loose = static_cast<THoloListViewItem*>(static_cast<TCollection&>(items()).Add());
  EXPECT_EQ(loose->Count(), -1);
  EXPECT_EQ(loose->Level(), -1);
  EXPECT_EQ(loose->Parent(), nullptr);
  EXPECT_FALSE(loose->Checked());
  EXPECT_FALSE(loose->Expanded());
  EXPECT_FALSE(loose->HasChildren());
  EXPECT_FALSE(loose->Focused());
  EXPECT_FALSE(loose->Selected());
  // There is no node to hold the state, so these writes are dropped without an error. SetChecked
  // must not turn on the tree's check support either, as it does for an item with a node.
  loose->SetChecked(true);
  loose->SetExpanded(true);
  loose->SetSelected(true);
  loose->SetFocussed(true);
  EXPECT_FALSE(loose->Checked());
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_FALSE(CheckSupport(tree));
}

TEST_F(ListDataTest, WritingCheckedGivesABoxAndSwitchesCheckSupportOn) {
  THoloListViewItem* a = items().Add();
  ASSERT_FALSE(CheckSupport(tree));
  ASSERT_EQ(a->Node()->CheckType, ctNone);
  // Writing false is not skipped as "no change": any write of the checked state gives the node a
  // box and turns on check support for the tree, so an unchecked box becomes visible.
  a->SetChecked(false);
  EXPECT_EQ(a->Node()->CheckType, ctCheckBox);
  EXPECT_EQ(a->Node()->CheckState, csUnchecked);
  EXPECT_TRUE(CheckSupport(tree));
  EXPECT_FALSE(a->Checked());
  EXPECT_EQ(items().Add()->Node()->CheckType, ctCheckBox);  // later items get boxes
  a->SetChecked(true);
  EXPECT_EQ(a->Node()->CheckState, csChecked);
  EXPECT_TRUE(a->Checked());
}

TEST_F(ListDataTest, CheckedGoesThroughTheTreesCheckHooks) {
  THoloListViewItem* a = items().Add();
  // The refusal covers only the state. The box is still given, so the item ends up with an
  // unchecked check box.
  tree.OnChecking = [](TBaseHoloTree*, PHoloNode, TCheckState&, bool& allowed) { allowed = false; };
  a->SetChecked(true);
  EXPECT_FALSE(a->Checked());  // refused by the tree's checking event
  EXPECT_EQ(a->Node()->CheckType, ctCheckBox);
}

class CheckStateTest : public ListDataTest, public ::testing::WithParamInterface<TCheckState> {};

TEST_P(CheckStateTest, OnlyThePlainCheckedStateReadsTrue) {
  THoloListViewItem* a = items().Add();
  // Written straight into the node, past the tree's check hooks, so that each state can be set,
  // including the pressed and mixed ones. Only csChecked may read as true.
  a->Node()->CheckState = GetParam();  // e.g. the box held pressed with the mouse
  EXPECT_EQ(a->Checked(), GetParam() == csChecked);
}

INSTANTIATE_TEST_SUITE_P(States, CheckStateTest,
                         ::testing::Values(csUnchecked, csUncheckedPressed, csChecked, csCheckedPressed, csMixed,
                                           csMixedPressed));

TEST_F(ListDataTest, StructureReadsComeFromTheNode) {
  MakeSample();
  THoloListViewItem* a = Named("A");
  THoloListViewItem* a2 = Named("A2");
  THoloListViewItem* b = Named("B");
  EXPECT_EQ(a->Count(), 2);
  EXPECT_TRUE(a->HasChildren());
  EXPECT_EQ(b->Count(), 0);
  EXPECT_FALSE(b->HasChildren());
  EXPECT_EQ(a->Level(), 0);
  EXPECT_EQ(a2->Level(), 1);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a2->Parent(), a);
  THoloListViewItem* deep = items().AddChild(a2, "deep");
  EXPECT_EQ(deep->Level(), 2);
  EXPECT_EQ(deep->Parent(), a2);
  items().Insert(0);  // parents are found by ID, not by position
  EXPECT_EQ(deep->Parent(), a2);
  // Count covers direct children only: "deep" sits under A2, and the node just inserted is A's
  // sibling, so A still has A1 and A2.
  EXPECT_EQ(a->Count(), 2);
}

TEST_F(ListDataTest, StateWritesGoToTheTree) {
  MakeSample();
  THoloListViewItem* a = Named("A");
  THoloListViewItem* b = Named("B");
  a->SetExpanded(true);
  EXPECT_TRUE(tree.Expanded(a->Node()));
  EXPECT_TRUE(a->Expanded());
  a->SetExpanded(false);
  EXPECT_FALSE(tree.Expanded(a->Node()));

  // Selection and focus are separate: selecting B does not focus it, so the focus is set in its
  // own step below.
  b->SetSelected(true);
  EXPECT_TRUE(tree.Selected(b->Node()));
  EXPECT_TRUE(b->Selected());
  EXPECT_FALSE(a->Selected());

  b->SetFocussed(true);
  EXPECT_EQ(tree.FocusedNode(), b->Node());
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  a->SetFocused(false);  // a has no focus: nothing changes
  EXPECT_EQ(tree.FocusedNode(), b->Node());
  // Only the item that holds the focus can clear it; the same write on A above left B focused.
  b->SetFocussed(false);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
}

TEST_F(ListDataTest, CaptionRepaintsOnlyWhenItChanges) {
  THoloListViewItem* a = items().Add();
  a->SetCaption("same");
  // Read after the first SetCaption, whose own repaint would otherwise be counted.
  const int before = tree.InvalidateCount();
  a->SetCaption("same");
  EXPECT_EQ(tree.InvalidateCount(), before);
  a->SetText("Same");  // case counts
  EXPECT_GT(tree.InvalidateCount(), before);
  EXPECT_EQ(a->Caption(), "Same");
  EXPECT_EQ(a->Text(), "Same");
  const int beforeSubItem = tree.InvalidateCount();
  a->SubItems()->Add("size");  // a sub-item changed in place shows too
  EXPECT_GT(tree.InvalidateCount(), beforeSubItem);
}

TEST_F(ListDataTest, SubItemsAreCopiedAndNullIsIgnored) {
  THoloListViewItem* a = items().Add();
  TStringList source;
  source.Add("one");
  source.Add("two");
  a->SetSubItems(&source);
  source.Add("three");  // a copy: later changes do not reach the item
  EXPECT_EQ(a->SubItems()->Count(), 2);
  // Null neither clears the list nor throws; the two copied strings stay.
  a->SetSubItems(nullptr);
  EXPECT_EQ(a->SubItems()->Count(), 2);
  // The item keeps a list of its own and copies the strings into it, so the source may be
  // destroyed without touching the item.
  EXPECT_NE(a->SubItems(), &source);
  EXPECT_EQ(tree.TextUTF8(a->Node(), 2), "two");
}

// Tells synchronous repaints from requests for a later one.
struct TRepaintCountingHost : TTreeHost {
  int Invalidates = 0;
  int RepaintsNow = 0;
  void Invalidate() override { ++Invalidates; }
  void RepaintNow() override { ++RepaintsNow; }
};

TEST_F(ListDataTest, AssignSharesTheNodeAndRepaintsTheTree) {
  MakeSample();
  THoloListViewItem* a1 = Named("A1");
  THoloListViewItem* b = Named("B");
  a1->SubItems()->Add("sub");
  PHoloNode bNode = b->Node();
  const int before = tree.InvalidateCount();
  TRepaintCountingHost host;
  // The host is attached only around the assignment, so its counters show this one step. It is a
  // local variable and the tree outlives it, so it has to be detached before the test ends.
  tree.SetHost(&host);
  // Copies A1's texts into B and also its node pointer, so two items now refer to one node. B's
  // level becomes 1 because it is read from that shared node.
  items().SetItem(b->Index(), a1);
  tree.SetHost(nullptr);
  EXPECT_EQ(host.RepaintsNow, 1);  // painted at once, not on a later frame
  EXPECT_EQ(b->Caption(), "A1");
  EXPECT_EQ(b->SubItems()->Text(), "sub\n");
  EXPECT_EQ(b->Node(), a1->Node());
  EXPECT_EQ(b->Level(), 1);
  EXPECT_GT(tree.InvalidateCount(), before);
  // B's old node still holds B's ID and so shows B's (new) texts.
  EXPECT_EQ(Caption(tree, bNode), "A1");
  // Deleting A frees the shared node: neither item keeps it.
  items().DeleteNode(Named("A"));
  // The shared node holds A1's ID, not B's. Unbinding only the item named by that ID would leave
  // B, which still exists, pointing to a freed node, so both items have to be unbound.
  EXPECT_EQ(b->Node(), nullptr);
  EXPECT_EQ(b->Count(), -1);
}

TEST_F(ListDataTest, AssignFromAnotherTreeTakesOnlyTheTexts) {
  THoloListViewItem* mine = items().Add();
  THoloStringTreeData other;
  THoloListViewItem* theirs = other.Items()->Add();
  theirs->SetCaption("theirs");
  // Across trees the node pointer must not be copied: a node of the other tree would mean nothing
  // here and could go away with that tree. The item keeps its own node and takes only the texts.
  PHoloNode own = mine->Node();
  mine->Assign(theirs);
  EXPECT_EQ(mine->Caption(), "theirs");
  EXPECT_EQ(mine->Node(), own);
  // A string list is not an item, so Assign has nothing to copy from and raises the conversion
  // error.
  TStringList notAnItem;
  EXPECT_THROW(mine->Assign(&notAnItem), EConvertError);
}

}  // namespace
}  // namespace holo::testing
