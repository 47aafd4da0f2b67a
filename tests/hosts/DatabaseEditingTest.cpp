// The explorer's database page as an editor, driven by real Qt events on the
// demo database: F2, typing and Enter rename a record; a mouse drag
// re-parents a branch; Add and Delete write through the input dialog and the
// confirmation; a refused write is reported and changes nothing; a switch
// the option rules correct shows the set the tree kept and says why. What is
// written is read back from the file through a connection of its own, also
// after the view is gone.
#include <sqlite3.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "apps/explorer/DatabaseView.h"
#include "apps/explorer/DemoData.h"
#include "contracts/data/DataSet.h"
#include "contracts/data/Field.h"
#include "contracts/framework/InputDialog.h"
#include "contracts/framework/ScopeGuard.h"
#include "hosts/qt/QtEditLink.h"
#include "tests/hosts/HostFixture.h"

namespace holo::explorer {
namespace {

// One row of the file as text ("parent|path|level|name|kind"), "" when there is none.
std::string RowInFile(const QString& file, int id) {
  sqlite3* db = nullptr;
  // The guard is set before the open because SQLite may hand back a handle even when opening
  // fails, and that handle must be closed too. It captures db by reference, so it sees the value
  // written later; closing a null handle does nothing.
  TScopeGuard close([&db] { sqlite3_close(db); });
  // "?" means the query could not run, which keeps a failure apart from the "" of a record that is
  // absent. A test that expects a deleted row therefore fails when the file cannot be read.
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "?";
  sqlite3_stmt* st = nullptr;
  // Guards run in reverse order of declaration, so the statement is finalized before the
  // connection is closed. sqlite3_close refuses to close a connection that still has an open
  // statement.
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  if (sqlite3_prepare_v2(db, "SELECT parent_id, path, level, name, kind FROM org WHERE id = ?1", -1, &st, nullptr) !=
      SQLITE_OK)
    return "?";
  sqlite3_bind_int(st, 1, id);
  if (sqlite3_step(st) != SQLITE_ROW) return "";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // A NULL column becomes "-", since building a string from a null pointer is undefined. A
    // record named Sales of kind Team under record 1 reads "1|1|1|Sales|Team".
    out += (i ? "|" : "") + std::string(t ? t : "-");
  }
  return out;
}

// The condition is pasted into the SQL as it stands, so callers pass a complete expression; "1" is
// true for each row and counts the whole table. A failure gives -1, which no real count can equal.
int CountInFile(const QString& file, const std::string& where) {
  sqlite3* db = nullptr;
  TScopeGuard close([&db] { sqlite3_close(db); });
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* st = nullptr;
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  const std::string sql = "SELECT count(*) FROM org WHERE " + where;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) return -1;
  return sqlite3_column_int(st, 0);
}

// Takes the button that changed and the buttons held down separately, because a drag needs both: a
// move changes no button but still reports the left one as held. sendEvent delivers at once, so
// the widget has handled the event on return.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class DatabaseEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    const TDemoResult demo = EnsureDemoDatabase(Dir.path());
    ASSERT_TRUE(demo.Error.isEmpty()) << demo.Error.toStdString();
    File = demo.Path;
    OpenView();
  }
  void OpenView() {
    // The new view is built before the assignment destroys an old one. Tests that reopen the file
    // call CloseView first, so two views never hold it together.
    View = std::make_unique<TDatabaseView>();
    View->resize(900, 700);
    QString error;
    ASSERT_TRUE(View->Open(TDatabaseSource{File, "org", "id", "parent_id", "path", "name", true}, error))
        << error.toStdString();
    // Connected after Open, so Status holds messages sent from here on, and just the latest one.
    // Tests clear it before an action whose message they check.
    QObject::connect(View.get(), &TExplorerView::status, [this](const QString& t) { Status = t; });
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  THoloDBTree& Tree() { return *View->Tree(); }
  PHoloNode Node(int id) { return Tree().FindNode(nullptr, id); }
  // A null node gives -1, so a failed lookup shows up as a wrong id instead of a crash.
  int Id(PHoloNode n) { return n ? Tree().GetDBData(n)->ID : -1; }
  // The middle of a node's label in the viewport, made visible first.
  QPoint LabelCenter(PHoloNode n) {
    Tree().SetFullyVisible(n, true);
    Tree().ScrollIntoView(n);
    View->TreeWidget()->viewport()->update();
    QApplication::processEvents();
    const TRect r = Tree().GetDisplayRect(n, NoColumn, true);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void ClickNode(PHoloNode n) {
    QTest::mouseClick(View->TreeWidget()->viewport(), Qt::LeftButton, {}, LabelCenter(n));
    ASSERT_EQ(Tree().FocusedNode(), n);
  }
  // Presses on Source's label, moves in steps past the drag threshold and releases over Target.
  void DragOnto(PHoloNode source, PHoloNode target) {
    QWidget* vp = View->TreeWidget()->viewport();
    const QPoint from = LabelCenter(source);
    // Both points are viewport coordinates, and finding the second may scroll the tree. Source and
    // target must therefore lie close enough to be visible together, as neighbouring siblings do.
    const QPoint to = LabelCenter(target);
    SendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The multiplication comes before the division, so step 8 lands exactly on the target. A
    // distance of 80 pixels is covered in moves of 10.
    for (int i = 1; i <= 8; ++i)
      SendMouse(vp, QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
    SendMouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }
  void CloseView() {
    View.reset();
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order, so the view goes before the temporary folder is
  // removed with the database in it.
  QTemporaryDir Dir;
  QString File;
  std::unique_ptr<TDatabaseView> View;
  QString Status;
};

TEST_F(DatabaseEditing, F2TypingAndEnterRenameTheRecordInTheFile) {
  PHoloNode company = Tree().GetFirstChild(nullptr);
  Tree().SetExpanded(company, true);
  PHoloNode division = Tree().GetNextSibling(Tree().GetFirstChild(company));
  const int id = Id(division);
  const std::string before = RowInFile(File, id);
  ClickNode(division);
  QTest::keyClick(View->TreeWidget(), Qt::Key_F2);
  ASSERT_TRUE(Tree().IsEditing());
  auto* link = dynamic_cast<TQtEditLink*>(Tree().EditLink());
  ASSERT_TRUE(link != nullptr && link->Editor() != nullptr);
  QLineEdit* editor = link->Editor();
  // With the old name selected, the first typed character replaces it; otherwise the new text
  // would be added to the old.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Forschung & Entwicklung"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(Tree().IsEditing());
  EXPECT_EQ(WideToUTF8(Tree().GetNodeText(division)), "Forschung & Entwicklung");
  const std::string after = RowInFile(File, id);
  EXPECT_NE(after, before);
  // The nested finds locate the third bar, after parent, path and level. In "1|1|1|Name|Kind" the
  // bars stand at 1, 3 and 5, so the text from 6 on, "Name|Kind", is compared.
  EXPECT_EQ(after.substr(after.find('|', after.find('|', after.find('|') + 1) + 1) + 1),
            "Forschung & Entwicklung|Division");
  CloseView();
  EXPECT_EQ(RowInFile(File, id), after) << "the rename is in the file after the view is gone";
}

TEST_F(DatabaseEditing, AMouseDragOfABranchReParentsItInTheFile) {
  PHoloNode company = Tree().GetFirstChild(nullptr);
  Tree().SetExpanded(company, true);
  // two divisions: the second one with everything below it goes under the third
  PHoloNode source = Tree().GetNextSibling(Tree().GetNextSibling(Tree().GetFirstChild(company)));
  // Source is the company's third child and target the fourth.
  PHoloNode target = Tree().GetNextSibling(source);
  ASSERT_TRUE(source && target);
  const int sourceId = Id(source), targetId = Id(target);
  // A path lists the ancestors of a record without the record itself. For a source with id 100,
  // its children have the path "1.100" and deeper records continue it, so the pattern finds the
  // branch but not the source.
  const int below = CountInFile(File, "path LIKE '1." + std::to_string(sourceId) + "%'");
  ASSERT_GT(below, 0) << "the division has records below it";
  ClickNode(source);
  DragOnto(source, target);

  EXPECT_EQ(Tree().NodeParent(source), target);
  const std::string newPath = "1." + std::to_string(targetId);
  // Cuts the row at the bar after the level. For target 100 the row starts "100|1.100|2|"; newPath
  // has 5 characters, so the search starts at 11, exactly that bar. The offset of 6 suits ids of
  // three or four digits.
  EXPECT_EQ(RowInFile(File, sourceId).substr(0, RowInFile(File, sourceId).find('|', newPath.size() + 6)),
            std::to_string(targetId) + "|" + newPath + "|2");
  // every record below the moved one has the longer path and a deeper level
  EXPECT_EQ(CountInFile(File, "path LIKE '" + newPath + "." + std::to_string(sourceId) + "%'"), below);
  EXPECT_EQ(CountInFile(File, "path LIKE '1." + std::to_string(sourceId) + "%'"), 0);
  // Counts rows whose level differs from the number of ids in their path: the dots plus one, or 0
  // for an empty path. "1.100" has one dot and so needs level 2.
  EXPECT_EQ(CountInFile(File, "level <> length(path) - length(replace(path, '.', '')) + (path <> '')"), 0)
      << "levels agree with the paths";
  CloseView();
  OpenView();
  // The nodes are looked up by id because source and target belonged to the tree that was
  // destroyed with the first view.
  EXPECT_EQ(Tree().NodeParent(Node(sourceId)), Node(targetId)) << "the new structure loads again";
}

TEST_F(DatabaseEditing, AddAsksTheNameAndDeleteAsksFirst) {
  PHoloNode company = Tree().GetFirstChild(nullptr);
  ClickNode(company);
  String asked;
  // Stands in for the dialog: it records what was asked, fills in the name and returns true as if
  // the user had accepted. The call returns the provider it replaces, which the guard puts back
  // because this one refers to locals of the test.
  auto previous = SetInputQueryProvider([&](const String& caption, const String& prompt, String& value) {
    asked = caption + ": " + prompt;
    value = "Neue Abteilung";
    return true;
  });
  TScopeGuard restore([&] { SetInputQueryProvider(previous); });
  const int records = CountInFile(File, "1");
  View->findChild<QPushButton*>("edit_add")->click();
  EXPECT_EQ(asked, "Add record: Name of the new record:");
  ASSERT_EQ(CountInFile(File, "1"), records + 1);
  // The new id is not known beforehand; it is read from the focused node, since adding a record
  // moves the focus to it.
  const int newId = Id(Tree().FocusedNode());
  EXPECT_EQ(RowInFile(File, newId), "1|1|1|Neue Abteilung|Team");
  EXPECT_EQ(Tree().NodeParent(Tree().FocusedNode()), company);

  // Delete: a "no" keeps everything, a "yes" deletes the record
  QString question;
  bool answer = false;
  // answer is captured by reference, so setting it to true later changes the reply without
  // installing another callback.
  View->ConfirmDeletion = [&](const QString& q) {
    question = q;
    return answer;
  };
  View->findChild<QPushButton*>("edit_delete")->click();
  EXPECT_TRUE(question.contains(QStringLiteral("Neue Abteilung"))) << question.toStdString();
  EXPECT_EQ(RowInFile(File, newId), "1|1|1|Neue Abteilung|Team");
  answer = true;
  // Taken before the deletion, while the focused node still exists to ask for its sibling.
  PHoloNode neighbour = Tree().GetPreviousSibling(Tree().FocusedNode());
  View->TreeWidget()->setFocus();
  QTest::keyClick(View->TreeWidget(), Qt::Key_Delete);  // the key does what the button does
  EXPECT_EQ(RowInFile(File, newId), "");
  EXPECT_EQ(CountInFile(File, "1"), records);
  EXPECT_EQ(Tree().FindNode(nullptr, newId), nullptr);
  EXPECT_EQ(Tree().FocusedNode(), neighbour) << "the last child goes: the focus moves to the one before it";
  // The dataset must stand on the same record as the focus, or a following edit would reach
  // another record.
  EXPECT_EQ(View->DataSet()->FieldByName("id")->AsInteger(), Id(neighbour));
}

TEST_F(DatabaseEditing, ARefusedWriteIsReportedAndChangesNothing) {
  CloseView();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File.toUtf8().constData(), &db), SQLITE_OK);
    // RAISE(ABORT) fails the statement with the given text and undoes that statement alone;
    // earlier ones in the same transaction stay until a rollback. UPDATE OF parent_id fires when
    // the column is assigned, even with an unchanged value, so it also catches teams moved along
    // with their division.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER no_secrets BEFORE UPDATE OF name ON org WHEN new.name LIKE '%secret%' "
                           "BEGIN SELECT RAISE(ABORT, 'names must not hold secrets'); END;"
                           "CREATE TRIGGER fixed_places BEFORE UPDATE OF parent_id ON org WHEN old.level = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'teams stay where they are'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  OpenView();
  PHoloNode company = Tree().GetFirstChild(nullptr);
  const std::string before = RowInFile(File, Id(company));
  ClickNode(company);
  QTest::keyClick(View->TreeWidget(), Qt::Key_F2);
  auto* link = dynamic_cast<TQtEditLink*>(Tree().EditLink());
  ASSERT_TRUE(link != nullptr && link->Editor() != nullptr);
  link->Editor()->selectAll();
  QTest::keyClicks(link->Editor(), QStringLiteral("top secret"));
  QTest::keyClick(link->Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(Status.contains(QStringLiteral("names must not hold secrets"))) << Status.toStdString();
  EXPECT_EQ(RowInFile(File, Id(company)), before);
  EXPECT_EQ(WideToUTF8(Tree().GetNodeText(company)), "Holo Industries") << "the tree shows what the file holds";
  // A dataset left in edit state would still carry the refused name.
  EXPECT_EQ(View->DataSet()->State(), dsBrowse);
  EXPECT_FALSE(Tree().IsEditing());

  // a drag of a division: its teams (level 3) refuse to be moved along
  Tree().SetExpanded(company, true);
  PHoloNode source = Tree().GetNextSibling(Tree().GetFirstChild(company));
  PHoloNode target = Tree().GetNextSibling(source);
  const int sourceId = Id(source), targetId = Id(target);
  const std::string sourceRow = RowInFile(File, sourceId);
  // Teams have level 3 and so three ids in their path, the division's being the second. That is
  // why a dot follows the id in this pattern.
  const int teamsBelow = CountInFile(File, "level = 3 AND path LIKE '1." + std::to_string(sourceId) + ".%'");
  ASSERT_GT(teamsBelow, 0);
  ClickNode(source);
  // Cleared so that the message of the refused rename cannot be taken for that of the drag.
  Status.clear();
  DragOnto(source, target);
  EXPECT_TRUE(Status.contains(QStringLiteral("teams stay where they are"))) << Status.toStdString();
  EXPECT_EQ(RowInFile(File, sourceId), sourceRow) << "nothing is half-moved";
  EXPECT_EQ(CountInFile(File, "level = 3 AND path LIKE '1." + std::to_string(sourceId) + ".%'"), teamsBelow);
  // the nodes were built again from the file: the division is still the company's
  EXPECT_EQ(Id(Tree().NodeParent(Node(sourceId))), 1) << "the tree shows what the file holds";
  EXPECT_FALSE(Tree().GetDBStatus().Contains(dbtsDragDrop));
  // The drag must end its transaction on failure as well; an open one would keep the partial move
  // pending.
  EXPECT_FALSE(View->DataSet()->InTransaction());
  EXPECT_NE(Node(targetId), nullptr);
}

TEST_F(DatabaseEditing, ACorrectedSwitchShowsWhatTheTreeKeptAndSaysWhy) {
  auto* checks = View->findChild<QCheckBox*>("switch_check_boxes");
  auto* active = View->findChild<QCheckBox*>("switch_track_active");
  auto* cursor = View->findChild<QCheckBox*>("switch_track_cursor");
  auto* readOnly = View->findChild<QCheckBox*>("switch_read-only");
  ASSERT_TRUE(checks && active && cursor && readOnly);
  struct {
    QCheckBox* box;
    const char* because;
    QCheckBox* stays;  // the switch that shows the tree's correction
    bool staysOn;
  } cases[] = {
      {checks, "refused while the cursor is tracked", checks, false},
      {active, "also switched", readOnly, true},
      {readOnly, "tracks the dataset completely", readOnly, true},
  };
  // The cases run in this order on one view, and each builds on the options the previous one left.
  // Switching on active tracking also sets read-only, which the last case then tries in vain to
  // switch off.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.because);
    Status.clear();
    c.box->click();
    EXPECT_TRUE(Status.contains(QString::fromLatin1(c.because))) << Status.toStdString();
    EXPECT_EQ(c.stays->isChecked(), c.staysOn);
    // The box must agree with the tree's real option. The stays column holds just the read-only
    // and check-box switches, so the choice between two options is enough.
    EXPECT_EQ(c.stays->isChecked(), Tree().DBOptions().Contains(c.stays == readOnly ? dboReadOnly : dboShowChecks));
  }
  EXPECT_FALSE(cursor->isChecked());
  EXPECT_FALSE(Tree().DBOptions().Contains(dboTrackCursor));
}

}  // namespace
}  // namespace holo::explorer
