// The tree widget as assistive technology sees it, asked through
// QAccessible::queryAccessibleInterface as a screen reader's bridge asks: the
// interface tree of a small tree, actions performed through it, and the events
// that changes send (caught by an update handler standing in for a client).
#include <QAccessible>
#include <QLineEdit>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <functional>

#include "hosts/qt/HoloTreeAccessible.h"
#include "tests/hosts/HostFixture.h"

namespace holo::testing {
namespace {

// ---- the stand-in client: every event Qt is asked to deliver ------------------

struct TSeenEvent {
  QAccessible::Event Type;
  // Read while the event is delivered, so it is the name at that moment.
  QString Name;  // the name of the event's object
  // Filled in only for StateChanged. A set bit means that this state changed, not that it is now
  // on.
  QAccessible::State Changed;
  // Has a meaning only for TableModelChanged, as do the two rows below; other events keep the
  // defaults.
  QAccessibleTableModelChangeEvent::ModelChangeType ModelChange = QAccessibleTableModelChangeEvent::ModelReset;
  int FirstRow = -1, LastRow = -1;
  bool AboutACell = false;  // else about the tree itself
};

// Switches Qt's accessibility on or off as a screen reader's bridge does when
// a reader comes or goes.
void SetAccessibilityActive(bool Active) {
  QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  // Leaves the function before the null pointer would be used. The calling test goes on with the
  // failure recorded.
  ASSERT_NE(platform, nullptr) << "the platform has no accessibility";
  platform->setActive(Active);
}

// Qt takes the update handler as a plain function pointer, which can't carry an object with it.
// The list is therefore one for the whole program, and SetUp has to empty it before each test.
std::vector<TSeenEvent>& Seen() {
  static std::vector<TSeenEvent> seen;
  return seen;
}

// Runs inside Qt's delivery of the event. It copies what the tests compare, because neither the
// event nor the interface can be relied on afterwards.
void RecordEvent(QAccessibleEvent* Event) {
  QAccessibleInterface* iface = Event->accessibleInterface();
  // only what the tree widget's interfaces report; Qt's own widgets (scroll
  // bars, the window) send theirs too
  if (!dynamic_cast<THoloAccessibleCell*>(iface) && !dynamic_cast<THoloTreeAccessible*>(iface)) return;
  TSeenEvent e{Event->type(), iface->text(QAccessible::Name), {}};
  // Tells the two kinds of sender apart. The event tests are strict about cells and lenient about
  // the tree itself.
  e.AboutACell = dynamic_cast<THoloAccessibleCell*>(iface) != nullptr;
  // The type decides the class of the event, so the cast below is valid only under this check. The
  // same holds for the next one.
  if (Event->type() == QAccessible::StateChanged)
    e.Changed = static_cast<QAccessibleStateChangeEvent*>(Event)->changedStates();
  if (Event->type() == QAccessible::TableModelChanged) {
    auto* m = static_cast<QAccessibleTableModelChangeEvent*>(Event);
    e.ModelChange = m->modelChangeType();
    e.FirstRow = m->firstRow();
    e.LastRow = m->lastRow();
  }
  Seen().push_back(e);
}

// Puts the recording client in front of the tree that HostTest sets up. Accessibility is on from
// the start, so changes to the tree are reported as they would be to a running screen reader.
class AccessibleTest : public HostTest {
 public:
  // for the tables of cases, whose lambdas get the fixture as an argument
  using HostTest::Apple, HostTest::Banana, HostTest::Carrot, HostTest::Fruits, HostTest::Grains, HostTest::Leek,
      HostTest::Vegetables, HostTest::Tree, HostTest::Widget, HostTest::LabelCenter;

 protected:
  // The base class goes first because the tree, its nodes and the widget come from it. The handler
  // is in place before accessibility is switched on.
  void SetUp() override {
    HostTest::SetUp();
    // The list outlives the single test, so events of the previous one could still be in it.
    Seen().clear();
    FPrevious = QAccessible::installUpdateHandler(RecordEvent);
    SetAccessibilityActive(true);
    Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() + THTMiscOptions{moCheckSupport});
    // The leaves under Fruits and Vegetables get check boxes; Fruits, Vegetables and Grains get
    // none. The tables of states and actions below rely on this.
    for (PHoloNode n : {Apple, Banana, Cherry, Carrot, Leek}) Tree.SetCheckType(n, ctCheckBox);
    // Leaves six rows shown: Fruits, Apple, Banana, Cherry, Vegetables, Grains. The row numbers in
    // the tests start from this.
    Tree.SetExpanded(Fruits, true);
  }
  // Undoes SetUp in the opposite order, so the base class takes the widget down when nobody
  // records any more.
  void TearDown() override {
    SetAccessibilityActive(false);
    QAccessible::installUpdateHandler(FPrevious);
    HostTest::TearDown();
  }

  // The interface a client gets for the widget.
  THoloTreeAccessible* TreeInterface() {
    // Qt creates the interface when it is first asked for and hands out the same one later. The
    // cast gives null if the widget answered with another class.
    return dynamic_cast<THoloTreeAccessible*>(QAccessible::queryAccessibleInterface(Widget.get()));
  }
  // Needs a widget that has an interface, as it is used unchecked. NoColumn stands for the node's
  // own cell in a tree without columns.
  THoloAccessibleCell* Cell(PHoloNode Node, TColumnIndex Column = NoColumn) {
    return TreeInterface()->CellFor(Node, Column);
  }
  // Two columns with titles; the second shows "#" and the node's text.
  void AddColumns() {
    // Text arrives filled with the node's text and is changed in place: Apple reads "Apple" in
    // column 0 and "#Apple" in column 1, so a mix-up of the columns shows.
    Tree.OnGetText = [](TBaseHoloTree*, PHoloNode, TColumnIndex Column, THSTTextType, WideString& Text) {
      if (Column == 1) Text = u"#" + Text;
    };
    // The order of the calls gives the index: Name is column 0, Note is column 1.
    THTColumn* name = Tree.Header().Columns().Add();
    name->SetText("Name");
    name->SetWidth(160);
    THTColumn* note = Tree.Header().Columns().Add();
    note->SetText("Note");
    note->SetWidth(100);
    // With a visible header the column titles become children of the interface too, ahead of the
    // cells.
    Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible});
  }
  // Empties the list as it returns it, so each call gives only what came since the last one. Tests
  // also call it for that effect alone, to drop the events of their preparation.
  std::vector<TSeenEvent> TakeEvents() {
    Process();  // events that wait for the tree to be done
    return std::exchange(Seen(), {});
  }

 private:
  // The handler that was installed before, put back in TearDown so that other tests aren't
  // recorded.
  QAccessible::UpdateHandler FPrevious = nullptr;
};

// ---- the interface tree ---------------------------------------------------------

TEST_F(AccessibleTest, TheWidgetIsATreeWhoseRowsAreTheShownNodesWithTheirTexts) {
  THoloTreeAccessible* tree = TreeInterface();
  ASSERT_NE(tree, nullptr) << "the factory gives the widget no interface of ours";
  EXPECT_EQ(tree->role(), QAccessible::Tree);
  ASSERT_NE(tree->tableInterface(), nullptr);

  // Fruits is expanded, Vegetables not: its children are no rows
  const std::vector<PHoloNode> rows{Fruits, Apple, Banana, Cherry, Vegetables, Grains};
  // Fatal, because the loop below uses the row numbers as indexes.
  ASSERT_EQ(tree->tableInterface()->rowCount(), static_cast<int>(rows.size()));
  EXPECT_EQ(tree->tableInterface()->columnCount(), 1);
  ASSERT_EQ(tree->childCount(), static_cast<int>(rows.size())) << "no header: one cell per row";
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    SCOPED_TRACE(Tree.TextOf(rows[i]));
    // Each cell is reached by child index, by row and column, and back from the cell to its index.
    // All ways must lead to the same object, since a client may use any of them and compare the
    // results.
    QAccessibleInterface* child = tree->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->text(QAccessible::Name).toStdString(), Tree.TextOf(rows[i])) << "the painted text";
    EXPECT_EQ(child->role(), QAccessible::TreeItem);
    EXPECT_EQ(child->parent(), tree);
    EXPECT_EQ(tree->indexOfChild(child), i);
    EXPECT_EQ(tree->tableInterface()->cellAt(i, 0), child) << "one interface per cell";
    ASSERT_NE(child->tableCellInterface(), nullptr);
    // For a tree without header and columns, child index and row are the same number.
    EXPECT_EQ(child->tableCellInterface()->rowIndex(), i);
    EXPECT_EQ(child->tableCellInterface()->columnIndex(), 0);
    EXPECT_EQ(child->tableCellInterface()->table(), tree);
    EXPECT_TRUE(child->rect().isValid());
  }
  // One past the last row, and a negative row in the next check, must give null and not a
  // neighbouring cell.
  EXPECT_EQ(tree->child(static_cast<int>(rows.size())), nullptr);
  EXPECT_EQ(tree->tableInterface()->cellAt(-1, 0), nullptr);
}

TEST_F(AccessibleTest, CellsKnowTheirNodesLevelParentAndShownChildren) {
  struct TRow {
    PHoloNode Node;
    int Level;
    PHoloNode Parent;
    std::vector<PHoloNode> Children;
  };
  // Expanding once creates what a collapsed branch may hold, so the test can't pass merely because
  // Vegetables was never opened.
  Tree.SetExpanded(Vegetables, true);
  Tree.SetExpanded(Vegetables, false);  // children exist but are not shown
  const std::vector<TRow> table{
      {Fruits, 0, nullptr, {Apple, Banana, Cherry}},
      {Apple, 1, Fruits, {}},
      {Cherry, 1, Fruits, {}},
      {Vegetables, 0, nullptr, {}},
      {Grains, 0, nullptr, {}},
  };
  for (const TRow& row : table) {
    SCOPED_TRACE(Tree.TextOf(row.Node));
    THoloAccessibleCell* cell = Cell(row.Node);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Level(), row.Level);
    // A node at the top level has no parent item; the tree interface itself isn't reported as one.
    EXPECT_EQ(cell->ParentItem(), row.Parent ? Cell(row.Parent) : nullptr);
    QList<THoloAccessibleCell*> expected;
    // Expected cells are asked for in the order of the nodes, and the lists are compared in order,
    // pointer by pointer.
    for (PHoloNode c : row.Children) expected.push_back(Cell(c));
    EXPECT_EQ(cell->ChildItems(), expected);
  }
  // a second level below
  PHoloNode seed = Tree.Add(Apple, "Seed");
  Tree.SetExpanded(Apple, true);
  EXPECT_EQ(Cell(seed)->Level(), 2);
  EXPECT_EQ(Cell(seed)->ParentItem(), Cell(Apple));
  // Only direct children count: Seed belongs to Apple and isn't listed for Fruits.
  EXPECT_EQ(Cell(Apple)->ChildItems(), QList<THoloAccessibleCell*>{Cell(seed)});
}

TEST_F(AccessibleTest, HeaderTitlesComeFirstThenEveryColumnOfEveryRow) {
  AddColumns();
  THoloTreeAccessible* tree = TreeInterface();
  ASSERT_EQ(tree->tableInterface()->columnCount(), 2);
  EXPECT_EQ(tree->tableInterface()->columnDescription(0), QStringLiteral("Name"));
  EXPECT_EQ(tree->tableInterface()->columnDescription(1), QStringLiteral("Note"));
  const int rows = tree->tableInterface()->rowCount();
  ASSERT_EQ(rows, 6);
  // Two titles and six rows of two cells make 2 + 6 * 2 = 14 children.
  ASSERT_EQ(tree->childCount(), 2 + rows * 2);
  EXPECT_EQ(tree->child(0)->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(tree->child(0)->text(QAccessible::Name), QStringLiteral("Name"));
  EXPECT_EQ(tree->child(1)->text(QAccessible::Name), QStringLiteral("Note"));
  // row 1 (Apple): the main column is a tree item, the other a plain cell
  QAccessibleInterface* appleName = tree->child(2 + 2 * 1);
  // A cell's child index is titles + row * columns + column, so Apple's Note cell is 2 + 2 * 1 + 1
  // = 5. The formula uses the columns that are shown, so the numbers change when one is hidden.
  QAccessibleInterface* appleNote = tree->child(2 + 2 * 1 + 1);
  EXPECT_EQ(appleName->text(QAccessible::Name), QStringLiteral("Apple"));
  EXPECT_EQ(appleName->role(), QAccessible::TreeItem);
  EXPECT_EQ(appleNote->text(QAccessible::Name), QStringLiteral("#Apple"));
  EXPECT_EQ(appleNote->role(), QAccessible::Cell);
  EXPECT_EQ(appleNote->tableCellInterface()->columnIndex(), 1);
  EXPECT_EQ(appleNote->tableCellInterface()->rowIndex(), 1);
  // The title cell must be the very object that the tree gives as its second child, so that a
  // client can follow it.
  ASSERT_EQ(appleNote->tableCellInterface()->columnHeaderCells().size(), 1);
  EXPECT_EQ(appleNote->tableCellInterface()->columnHeaderCells().first(), tree->child(1));
  EXPECT_EQ(tree->indexOfChild(appleNote), 2 + 2 * 1 + 1);
  // the cell's place on screen is the painted cell's
  const TRect r = Tree.GetDisplayRect(Apple, 1, false);
  // Accessibility rectangles are in screen coordinates while the tree measures in its viewport,
  // hence the mapping.
  EXPECT_EQ(appleNote->rect().topLeft(), Widget->viewport()->mapToGlobal(QPoint(r.Left, r.Top)));
  // The way back: the point in the middle of a cell's rectangle must lead to that cell.
  EXPECT_EQ(tree->childAt(appleNote->rect().center().x(), appleNote->rect().center().y()), appleNote);
  // a hidden column is no table column; with none shown the table is empty
  for (int hidden : {1, 0}) {
    THTColumn* c = Tree.Header().Columns().Items(hidden);
    // Taking away coVisible hides a column without deleting it, so its index and its cells can be
    // used again afterwards.
    c->SetOptions(c->Options() - THTColumnOptions{coVisible});
  }
  EXPECT_EQ(tree->tableInterface()->columnCount(), 0);
  // The nodes are still there, but without a column neither titles nor cells are left to offer.
  EXPECT_EQ(tree->childCount(), 0);
  EXPECT_EQ(tree->child(0), nullptr);
  EXPECT_EQ(tree->tableInterface()->cellAt(0, 0), nullptr);
  THTColumn* name = Tree.Header().Columns().Items(0);
  name->SetOptions(name->Options() + THTColumnOptions{coVisible});
  EXPECT_EQ(tree->tableInterface()->columnCount(), 1);
  // One title and six rows of one cell make 7.
  EXPECT_EQ(tree->childCount(), 1 + rows);
  // The cell fetched earlier still answers. It keeps the column it was made for and reports -1
  // while that column has no place in the table.
  EXPECT_EQ(appleNote->tableCellInterface()->columnIndex(), -1) << "the hidden column's cell";
  // With one column the formula gives 1 + 1 * 1 + 0 = 2 for Apple in row 1.
  EXPECT_EQ(tree->child(1 + 1)->text(QAccessible::Name), QStringLiteral("Apple"));
}

TEST_F(AccessibleTest, StatesFollowTheTree) {
  Tree.SetCheckState(Banana, csChecked);
  Tree.SetCheckState(Cherry, csMixed);
  Tree.SetSelected(Apple, true);
  Tree.SetFocusedNode(Apple);
  // A cell counts as focused only while the widget has the keyboard focus, so the Focused column
  // of the table needs this to hold.
  ASSERT_TRUE(Widget->hasFocus());
  struct TCase {
    PHoloNode Node;
    // In the order of the columns in the table below. Expanded and Collapsed are both false for a
    // node without children, so neither can be derived from the other.
    bool Expandable, Expanded, Collapsed, Checkable, Checked, Mixed, Selected, Focused;
  };
  const std::vector<TCase> table{
      {Fruits, true, true, false, false, false, false, false, false},
      {Apple, false, false, false, true, false, false, true, true},
      {Banana, false, false, false, true, true, false, false, false},
      {Cherry, false, false, false, true, false, true, false, false},
      {Vegetables, true, false, true, false, false, false, false, false},
      {Grains, false, false, false, false, false, false, false, false},
  };
  for (const TCase& c : table) {
    SCOPED_TRACE(Tree.TextOf(c.Node));
    const QAccessible::State s = Cell(c.Node)->state();
    EXPECT_EQ(bool(s.expandable), c.Expandable);
    EXPECT_EQ(bool(s.expanded), c.Expanded);
    EXPECT_EQ(bool(s.collapsed), c.Collapsed);
    EXPECT_EQ(bool(s.checkable), c.Checkable);
    EXPECT_EQ(bool(s.checked), c.Checked);
    // Mixed is a state of its own: Cherry is mixed and not reported as checked.
    EXPECT_EQ(bool(s.checkStateMixed), c.Mixed);
    EXPECT_EQ(bool(s.selected), c.Selected);
    EXPECT_EQ(bool(s.focused), c.Focused);
    // Holds for each row of the table, so it has no column there.
    EXPECT_TRUE(s.selectable && s.focusable);
    EXPECT_FALSE(s.invalid);
  }
  EXPECT_EQ(TreeInterface()->focusChild(), Cell(Apple));
  // Apple is row 1, below Fruits in row 0.
  EXPECT_EQ(TreeInterface()->tableInterface()->selectedRows(), QList<int>{1});
  // the widget without the keyboard focus: the node keeps the tree's focus,
  // the item is no longer focused
  Widget->clearFocus();
  Process();
  EXPECT_FALSE(Cell(Apple)->state().focused);
}

TEST_F(AccessibleTest, ActionsPerformedThroughTheInterfaceChangeTheTree) {
  using Check = std::function<void(AccessibleTest&)>;
  // Gets the fixture as an argument because the table is built of lambdas without captures; the
  // fixture makes the members they need public.
  struct TAction {
    PHoloNode Node;
    QString Action;
    Check Then;
  };
  // The rows run in this order on the same tree and build on each other. Vegetables is opened
  // before its children Carrot and Leek are used, the second toggle undoes the first, and the edit
  // comes last because it stays open for the steps after the loop.
  const std::vector<TAction> table{
      {Vegetables, THoloAccessibleCell::ExpandAction(),
       [](AccessibleTest& t) { EXPECT_TRUE(t.Tree.Expanded(t.Vegetables)); }},
      {Fruits, THoloAccessibleCell::CollapseAction(),
       [](AccessibleTest& t) { EXPECT_FALSE(t.Tree.Expanded(t.Fruits)); }},
      {Carrot, QAccessibleActionInterface::toggleAction(),
       [](AccessibleTest& t) { EXPECT_EQ(t.Tree.CheckState(t.Carrot), csChecked); }},
      {Carrot, QAccessibleActionInterface::toggleAction(),
       [](AccessibleTest& t) { EXPECT_EQ(t.Tree.CheckState(t.Carrot), csUnchecked); }},
      {Leek, QAccessibleActionInterface::setFocusAction(),
       [](AccessibleTest& t) {
         EXPECT_EQ(t.Tree.FocusedNode(), t.Leek);
         // Setting the focus through the interface selects the node as well.
         EXPECT_TRUE(t.Tree.Selected(t.Leek));
       }},
      {Grains, THoloAccessibleCell::EditAction(),
       [](AccessibleTest& t) {
         EXPECT_EQ(t.Tree.EditedNode(), t.Grains);
         EXPECT_NE(t.Widget->ActiveEditor(), nullptr);
       }},
  };
  for (const TAction& a : table) {
    SCOPED_TRACE(Tree.TextOf(a.Node) + " " + a.Action.toStdString());
    QAccessibleActionInterface* actions = Cell(a.Node)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Checked when the row's turn comes, because what is offered depends on the state the earlier
    // rows left.
    ASSERT_TRUE(actions->actionNames().contains(a.Action)) << actions->actionNames().join(u',').toStdString();
    actions->doAction(a.Action);
    a.Then(*this);
  }
  // the edit started through the interface ends as typed edits do
  auto* editor = qobject_cast<QLineEdit*>(Widget->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Rye"));
  // Return goes to the editor, which has to accept the text and write it to the node. The cell
  // then reads the new text as its name.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(Tree.TextOf(Grains), "Rye");
  EXPECT_EQ(Cell(Grains)->text(QAccessible::Name), QStringLiteral("Rye"));
}

TEST_F(AccessibleTest, OnlyTheActionsThatApplyAreOffered) {
  // Without moEditable no node may offer the edit action, so it stands under NotOffered in each
  // row.
  Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() - THTMiscOptions{moEditable});
  struct TCase {
    PHoloNode Node;
    // NotOffered is listed as well, since a test of the offered actions alone would accept a cell
    // that offers everything. Actions in neither list aren't checked.
    QStringList Offered, NotOffered;
  };
  const QString expand = THoloAccessibleCell::ExpandAction(), collapse = THoloAccessibleCell::CollapseAction();
  const QString toggle = QAccessibleActionInterface::toggleAction(), edit = THoloAccessibleCell::EditAction();
  // Between them the rows cover an open branch, a closed one, a leaf with a check box and a leaf
  // without.
  const std::vector<TCase> table{
      {Fruits, {collapse}, {expand, toggle, edit}},
      {Vegetables, {expand}, {collapse, toggle, edit}},
      {Apple, {toggle}, {expand, collapse, edit}},
      {Grains, {QAccessibleActionInterface::setFocusAction()}, {expand, collapse, toggle, edit}},
  };
  for (const TCase& c : table) {
    SCOPED_TRACE(Tree.TextOf(c.Node));
    const QStringList names = Cell(c.Node)->actionNames();
    for (const QString& n : c.Offered) EXPECT_TRUE(names.contains(n)) << n.toStdString();
    for (const QString& n : c.NotOffered) EXPECT_FALSE(names.contains(n)) << n.toStdString();
  }
  // an action that is not offered does nothing
  Cell(Grains)->doAction(edit);
  // A client can send an action by name without having looked at the list, so doAction has to
  // check for itself.
  EXPECT_FALSE(Tree.IsEditing());
  Cell(Apple)->doAction(expand);
  EXPECT_FALSE(Tree.Expanded(Apple));
}

// ---- events ----------------------------------------------------------------------

struct TEventCase {
  const char* Name;
  // Brings the tree into the state the change starts from. It may be null, and its events are
  // thrown away.
  std::function<void(AccessibleTest&)> Before;  // not recorded
  std::function<void(AccessibleTest&)> Change;
  // An event about a cell that isn't listed here fails the test, while an extra one about the tree
  // itself is tolerated.
  std::vector<TSeenEvent> Expected;  // in any order
};

// Compares only what has a meaning for the type of event. For a focus or selection event, type and
// name are enough.
bool SameEvent(const TSeenEvent& A, const TSeenEvent& B) {
  if (A.Type != B.Type || A.Name != B.Name) return false;
  // Only the two bits used in the table are compared; a change of another state passes unnoticed
  // here.
  if (A.Type == QAccessible::StateChanged)
    return A.Changed.checked == B.Changed.checked && A.Changed.expanded == B.Changed.expanded;
  if (A.Type == QAccessible::TableModelChanged)
    return A.ModelChange == B.ModelChange && A.FirstRow == B.FirstRow && A.LastRow == B.LastRow;
  return true;
}

// Text for failure messages. Types appear as Qt's numbers, and events without rows show -1..-1.
std::string Describe(const std::vector<TSeenEvent>& Events) {
  std::string s;
  for (const TSeenEvent& e : Events)
    s += "[" + std::to_string(static_cast<int>(e.Type)) + " " + e.Name.toStdString() + " rows " +
         std::to_string(e.FirstRow) + ".." + std::to_string(e.LastRow) + "] ";
  return s;
}

// Marks the checked state as changed. The cases that use it check a node, but a node being
// unchecked would be described the same way.
QAccessible::State CheckedChange() {
  QAccessible::State s;
  s.checked = true;
  return s;
}
// Serves both the collapse and the expansion, because the bit says that the state changed and not
// which way.
QAccessible::State ExpandedChange() {
  QAccessible::State s;
  s.expanded = true;
  return s;
}
// Row events come from the tree and not from a cell. Their name is expected to be empty, and
// SameEvent compares it too.
TSeenEvent RowsEvent(QAccessibleTableModelChangeEvent::ModelChangeType Type, int First, int Last) {
  return TSeenEvent{QAccessible::TableModelChanged, QString(), {}, Type, First, Last};
}

class AccessibleEventTest : public AccessibleTest, public ::testing::WithParamInterface<TEventCase> {};

TEST_P(AccessibleEventTest, TheChangeSendsItsEvents) {
  const TEventCase& c = GetParam();
  ASSERT_NE(TreeInterface(), nullptr);  // a client has asked
  // Gives all cases the eight rows listed in the table, and a change to Carrot or Leek then
  // concerns a shown node.
  Tree.SetExpanded(Vegetables, true);
  if (c.Before) c.Before(*this);
  // Drops the events of the two preparing steps, including those still waiting, so that only the
  // change is judged.
  TakeEvents();
  c.Change(*this);
  const std::vector<TSeenEvent> seen = TakeEvents();
  // The first direction: each expected event must be there. The order isn't checked, nor is an
  // event that comes twice.
  for (const TSeenEvent& want : c.Expected)
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const TSeenEvent& e) { return SameEvent(e, want); }))
        << "missing " << Describe({want}) << " among " << Describe(seen);
  // nothing else about cells: no stray focus, selection or state events (Qt
  // itself reports the widget's own focus)
  for (const TSeenEvent& e : seen)
    if (e.AboutACell) {
      // The second direction: an event about a cell must be one of the expected ones.
      EXPECT_TRUE(
          std::any_of(c.Expected.begin(), c.Expected.end(), [&](const TSeenEvent& w) { return SameEvent(e, w); }))
          << "unexpected " << Describe({e});
    }
}

// Each case starts from a fresh fixture, so the cases don't depend on each other's order. The
// names become test names and follow the same rules as in other parameterised suites.
const TEventCase EventCases[] = {
    {"FocusMoves",
     nullptr,
     [](AccessibleTest& t) { t.Tree.SetFocusedNode(t.Carrot); },
     {{QAccessible::Focus, "Carrot", {}}}},
    {"ASingleSelection",
     nullptr,
     [](AccessibleTest& t) { t.Tree.SetSelected(t.Leek, true); },
     {{QAccessible::Selection, "Leek", {}}}},
    {"AnUnselectedNode",
     [](AccessibleTest& t) { t.Tree.SetSelected(t.Leek, true); },
     [](AccessibleTest& t) { t.Tree.SetSelected(t.Leek, false); },
     {{QAccessible::SelectionRemove, "Leek", {}}}},
    {"AClickFocusesAndSelects",
     nullptr,
     [](AccessibleTest& t) { QTest::mouseClick(t.Widget->viewport(), Qt::LeftButton, {}, t.LabelCenter(t.Grains)); },
     {{QAccessible::Focus, "Grains", {}}, {QAccessible::Selection, "Grains", {}}}},
    {"ACheckMark",
     nullptr,
     [](AccessibleTest& t) { t.Tree.SetCheckState(t.Apple, csChecked); },
     {{QAccessible::StateChanged, "Apple", CheckedChange()}}},
    {"SpaceOnTheFocusedNode",
     [](AccessibleTest& t) { t.Tree.SetFocusedNode(t.Banana); },
     [](AccessibleTest& t) { QTest::keyClick(t.Widget.get(), Qt::Key_Space); },
     {{QAccessible::StateChanged, "Banana", CheckedChange()}}},
    // rows: Fruits 0, Apple 1, Banana 2, Cherry 3, Vegetables 4, Carrot 5, Leek 6, Grains 7
    {"ACollapse",
     nullptr,
     [](AccessibleTest& t) { t.Tree.SetExpanded(t.Fruits, false); },
     {{QAccessible::StateChanged, "Fruits", ExpandedChange()},
      RowsEvent(QAccessibleTableModelChangeEvent::RowsRemoved, 1, 3)}},
    {"AnExpansion",
     [](AccessibleTest& t) { t.Tree.SetExpanded(t.Vegetables, false); },
     [](AccessibleTest& t) { t.Tree.SetExpanded(t.Vegetables, true); },
     {{QAccessible::StateChanged, "Vegetables", ExpandedChange()},
      RowsEvent(QAccessibleTableModelChangeEvent::RowsInserted, 5, 6)}},
    {"AnAddedSelection",
     [](AccessibleTest& t) {
       // With multiple selection on, a second node joins the first and is reported as
       // SelectionAdd. In the case of a single selection above, the event is Selection.
       t.Tree.Options().SetSelectionOptions(t.Tree.Options().SelectionOptions() + THTSelectionOptions{soMultiSelect});
       t.Tree.SetSelected(t.Leek, true);
     },
     [](AccessibleTest& t) { t.Tree.SetSelected(t.Carrot, true); },
     {{QAccessible::SelectionAdd, "Carrot", {}}}},
    {"TheWidgetTakesTheFocus",
     [](AccessibleTest& t) {
       // The focused node is set first and the widget then loses the keyboard focus. When the
       // widget gets it back, the tree's focused node hasn't changed, yet a reader has to hear
       // about it.
       t.Tree.SetFocusedNode(t.Leek);
       t.Widget->clearFocus();
     },
     [](AccessibleTest& t) { t.Widget->setFocus(); },
     {{QAccessible::Focus, "Leek", {}}}},
    {"ANewText",
     nullptr,
     [](AccessibleTest& t) { t.Tree.SetText(t.Grains, NoColumn, u"Oats"); },
     {{QAccessible::NameChanged, "Oats", {}}}},
};

INSTANTIATE_TEST_SUITE_P(Changes, AccessibleEventTest, ::testing::ValuesIn(EventCases),
                         [](const ::testing::TestParamInfo<TEventCase>& I) { return std::string(I.param.Name); });

TEST_F(AccessibleTest, ManyStructureChangesMakeOneResetOnceTheTreeIsDone) {
  THoloTreeAccessible* tree = TreeInterface();
  ASSERT_EQ(tree->tableInterface()->rowCount(), 6);
  // Events from setting up and from asking for the interface must not be counted below.
  TakeEvents();
  // Together with the deletion below these are 51 changes. Reporting them one by one would flood a
  // client, so they have to end in a single event.
  for (int i = 0; i < 50; ++i) Tree.Add(nullptr, "More");
  Tree.DeleteNode(Grains);
  // nothing yet: the tree is still at work
  EXPECT_TRUE(Seen().empty());
  // TakeEvents lets the event loop run, which is when the waiting reset is sent.
  const std::vector<TSeenEvent> seen = TakeEvents();
  ASSERT_EQ(seen.size(), 1u) << Describe(seen);
  EXPECT_EQ(seen[0].Type, QAccessible::TableModelChanged);
  // A reset tells the client to read the table again, so it names no rows.
  EXPECT_EQ(seen[0].ModelChange, QAccessibleTableModelChangeEvent::ModelReset);
  // Six rows less Grains plus the 50 new ones: 55.
  EXPECT_EQ(tree->tableInterface()->rowCount(), 6 - 1 + 50);
  // Row 5 was Grains; after its deletion the first of the new nodes has moved up to that place.
  EXPECT_EQ(tree->child(5)->text(QAccessible::Name), QStringLiteral("More"));
  // hiding a node takes its row away
  Tree.SetVisible(Apple, false);
  // Apple's row is gone as well, which leaves 54. The count is right at once, without the event
  // loop running first.
  EXPECT_EQ(tree->tableInterface()->rowCount(), 6 - 2 + 50);
  EXPECT_EQ(tree->child(1)->text(QAccessible::Name), QStringLiteral("Banana"));
}

TEST_F(AccessibleTest, NothingIsMadeWhileNoClientListens) {
  // no screen reader: accessibility is off and nobody listens
  SetAccessibilityActive(false);
  // Takes the recorder out as well and keeps it, so that it can be put back further down.
  const QAccessible::UpdateHandler client = QAccessible::installUpdateHandler(nullptr);
  ASSERT_FALSE(QAccessible::isActive());
  // A tree and a widget of its own, because the fixture's widget was there while accessibility was
  // on and may already have its interface.
  TTextTree other;
  PHoloNode a = other.Add(nullptr, "A");
  other.Add(a, "B");
  auto widget = std::make_unique<THoloTreeWidget>();
  widget->SetTree(&other);
  widget->show();
  Process();
  // The same kinds of change as in the event tests, where each of them is reported about a cell.
  other.SetFocusedNode(a);
  other.SetSelected(a, true);
  other.SetExpanded(a, true);
  other.SetText(a, NoColumn, u"C");
  Process();
  // Qt makes the widget's own interface when it is shown, whoever listens;
  // no cell is made for the changes
  const THoloTreeAccessible* made = widget->AccessibleInterface();
  // Either there is no interface yet or it is empty; both show that the changes cost nothing.
  EXPECT_TRUE(made == nullptr || made->CellCount() == 0) << "cells were made for nobody";
  // The recorder comes back before accessibility is switched on, in the same order as in SetUp.
  QAccessible::installUpdateHandler(client);
  SetAccessibilityActive(true);
  // once asked, it answers, and from then on it reports
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget.get());
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(widget->AccessibleInterface(), iface);
  // Both nodes are shown because the first was expanded while nobody listened. The interface must
  // read the tree as it is now, not as it was when last reported.
  EXPECT_EQ(iface->tableInterface()->rowCount(), 2);
  EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("B"));
  // The widget goes while the tree it shows still exists, and Process then handles what the
  // destruction left in the queue.
  widget.reset();
  Process();
}

TEST_F(AccessibleTest, AFreedNodesCellGoesWithItAndAnotherTreeDropsAllCells) {
  Tree.SetExpanded(Vegetables, true);
  // Keeps ids instead of pointers: Qt can be asked whether an id still has an interface, while a
  // pointer to a deleted cell must not be touched.
  const QAccessible::Id carrot = QAccessible::uniqueId(Cell(Carrot));
  const QAccessible::Id leek = QAccessible::uniqueId(Cell(Leek));
  ASSERT_NE(QAccessible::accessibleInterface(carrot), nullptr);
  Tree.DeleteNode(Carrot);
  EXPECT_EQ(QAccessible::accessibleInterface(carrot), nullptr) << "the cell outlived its node";
  ASSERT_NE(QAccessible::accessibleInterface(leek), nullptr);
  // Leek was row 6 below Carrot in row 5. Its cell survives the deletion and has to report the new
  // row.
  EXPECT_EQ(QAccessible::accessibleInterface(leek)->tableCellInterface()->rowIndex(), 5) << "the rows moved up";
  // Eight rows with both branches open, less Carrot.
  EXPECT_EQ(TreeInterface()->tableInterface()->rowCount(), 7);

  TTextTree other;
  other.Add(nullptr, "Only");
  Widget->SetTree(&other);
  // Cells belong to nodes, so none of the old tree's cells may remain once the widget shows
  // another tree.
  EXPECT_EQ(QAccessible::accessibleInterface(leek), nullptr);
  EXPECT_EQ(TreeInterface()->tableInterface()->rowCount(), 1);
  EXPECT_EQ(TreeInterface()->child(0)->text(QAccessible::Name), QStringLiteral("Only"));
  // Gives the fixture's tree back before the local one is destroyed at the end of the test; the
  // widget must not be left with a tree that is gone.
  Widget->SetTree(&Tree);
}

TEST_F(AccessibleTest, ABigTreeIsAskedOnlyForTheNodesAClientWants) {
  // 200,000 nodes, none initialised yet
  TTextTree big;
  big.Texts.push_back(u"row");
  int inits = 0;
  // Nodes are initialised on demand, and the counter shows how many were needed. It is a local
  // variable caught by reference, so the tree must not outlive it.
  big.OnInitNode = [&](TBaseHoloTree*, PHoloNode, PHoloNode, THTInitialStates&) { ++inits; };
  big.SetRootNodeCount(200000);
  Widget->SetTree(&big);
  // Lets the widget paint, which initialises the rows in view. They are counted apart, so that
  // below only the interface's share is judged.
  Process();
  const int paintedInits = inits;  // the rows on screen
  THoloTreeAccessible* tree = TreeInterface();
  // The number of rows has to come from the tree without visiting, and so initialising, its nodes.
  ASSERT_EQ(tree->tableInterface()->rowCount(), 200000);
  // Far from the painted rows, so this node can't have been initialised by the painting.
  QAccessibleInterface* far = tree->tableInterface()->cellAt(150000, 0);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->tableCellInterface()->rowIndex(), 150000);
  EXPECT_TRUE(far->state().offscreen);
  EXPECT_EQ(far->text(QAccessible::Name), QStringLiteral("row"));
  // The one node that was asked for may be initialised, but not those passed on the way to it.
  EXPECT_LE(inits - paintedInits, 1) << "nodes initialised that nobody asked for";
  // One cell for the one node asked for; counting the rows must not have made others.
  EXPECT_EQ(tree->CellCount(), 1u);
  // As above, the local tree has to leave the widget before it goes out of scope.
  Widget->SetTree(&Tree);
}

}  // namespace
}  // namespace holo::testing
