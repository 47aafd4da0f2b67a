// The explorer's check-list trees page on the demo database, driven by real
// Qt events: a click on a check box writes a record of the marks table that
// is in the file and comes back after a restart; the key list's marks are
// shown as text; the checked-only switch filters both trees.
#include <sqlite3.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "apps/explorer/DemoData.h"
#include "contracts/framework/ScopeGuard.h"
#include "tests/hosts/HostFixture.h"
#include "apps/explorer/CheckTreesView.h"

namespace holo::explorer {
namespace {

// The node keys stored in org_marks, read from the file itself.
std::vector<int> StoredMarks(const QString& file) {
  std::vector<int> keys;
  sqlite3* db = nullptr;
  TScopeGuard close([&db] { sqlite3_close(db); });
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return keys;
  sqlite3_stmt* st = nullptr;
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  if (sqlite3_prepare_v2(db, "SELECT node_id FROM org_marks ORDER BY node_id", -1, &st, nullptr) != SQLITE_OK)
    return keys;
  while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int(st, 0));
  return keys;
}

class CheckTreesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TDemoResult demo = EnsureDemoDatabase(Dir.path());
    ASSERT_TRUE(demo.Error.isEmpty()) << demo.Error.toStdString();
    File = demo.Path;
    OpenView();
  }
  void OpenView() {
    View.reset();
    View = std::make_unique<TCheckTreesView>();
    View->resize(1000, 700);
    QString error;
    ASSERT_TRUE(View->Open(File, error)) << error.toStdString();
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  // A real mouse click on the check box of Node.
  static void ClickCheckBox(THoloTreeWidget* widget, TBaseHoloTree& tree, PHoloNode node) {
    const TRect row = tree.GetDisplayRect(node, NoColumn, false);
    const int y = (row.Top + row.Bottom) / 2;
    for (int x = row.Left; x < row.Right; ++x) {
      const THTHitInfo hit = tree.GetHitTestInfoAt(x, y);
      if (hit.HitNode == node && hit.HitPositions.Contains(hiOnItemCheckbox)) {
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(x + 3, y));
        return;
      }
    }
    ADD_FAILURE() << "no check box on the row";
  }
  static PHoloNode Child(TBaseHoloDBTree& tree, int index) {
    PHoloNode n = tree.GetFirstChild(tree.GetFirst());
    for (int i = 0; i < index && n != nullptr; ++i) n = tree.GetNextSibling(n);
    return n;
  }

  QTemporaryDir Dir;
  QString File;
  std::unique_ptr<TCheckTreesView> View;
};

TEST_F(CheckTreesViewTest, AClickedMarkIsInTheFileAndComesBackAfterARestart) {
  TDBCheckHoloDBTree& tree = *View->MarksTree();
  PHoloNode division = Child(tree, 1);
  ASSERT_NE(division, nullptr);
  const int key = tree.GetDBData(division)->ID;
  ClickCheckBox(View->MarksWidget(), tree, division);
  EXPECT_EQ(division->CheckState, csChecked);
  EXPECT_EQ(StoredMarks(File), std::vector<int>{key});
  // a restart: a new page on the same file
  OpenView();
  PHoloNode again = View->MarksTree()->FindNode(nullptr, key);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CheckState, csChecked);
  // a second click takes the mark off, also in the file
  View->MarksTree()->SetExpanded(View->MarksTree()->GetFirst(), true);
  ClickCheckBox(View->MarksWidget(), *View->MarksTree(), again);
  EXPECT_EQ(StoredMarks(File), std::vector<int>{});
}

TEST_F(CheckTreesViewTest, TheKeyListIsShownAsText) {
  TCheckHoloDBTree& tree = *View->ListTree();
  PHoloNode first = Child(tree, 0), third = Child(tree, 2);
  ASSERT_TRUE(first && third);
  ClickCheckBox(View->ListWidget(), tree, third);
  ClickCheckBox(View->ListWidget(), tree, first);
  // the list's text order: each key once, "10" before "9"
  QStringList keys = {QString::number(tree.GetDBData(first)->ID), QString::number(tree.GetDBData(third)->ID)};
  keys.sort();
  const QString expected = keys.join(QStringLiteral("\n")) + QStringLiteral("\n");
  auto* text = View->findChild<QPlainTextEdit*>("checkListText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(View->ListText(), expected);
  EXPECT_EQ(text->toPlainText(), View->ListText());
  EXPECT_EQ(tree.CheckListKeys().Count(), 2);
  EXPECT_TRUE(StoredMarks(File).empty()) << "the key list writes nothing to the database";
}

TEST_F(CheckTreesViewTest, TheCheckedOnlySwitchFiltersBothTrees) {
  for (TBaseHoloDBTree* tree :
       {static_cast<TBaseHoloDBTree*>(View->MarksTree()), static_cast<TBaseHoloDBTree*>(View->ListTree())})
    tree->SetCheckState(Child(*tree, 3), csChecked);
  auto* all = View->findChild<QCheckBox*>("switch_all_nodes");
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(all->isChecked());
  all->click();
  for (TBaseHoloDBTree* tree :
       {static_cast<TBaseHoloDBTree*>(View->MarksTree()), static_cast<TBaseHoloDBTree*>(View->ListTree())}) {
    EXPECT_FALSE(tree->DBOptions().Contains(dboViewAll));
    EXPECT_EQ(tree->TotalCount(), 2u) << "the company and the one checked division";
  }
  all->click();
  EXPECT_GT(View->MarksTree()->TotalCount(), 1000u);
}

}  // namespace
}  // namespace holo::explorer
