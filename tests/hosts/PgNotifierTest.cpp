// Two explorers' worth of sessions on one server table: the tree in a Qt
// widget follows the other session's edits through the event loop alone
// (the socket notifier), and a screenshot shows the result.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include "contracts/data/DataSource.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "dbtree/HoloDBTree.h"
#include "dbtree/RemoteChanges.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "hosts/qtpg/PgNotifier.h"
#include "tests/hosts/HostFixture.h"
#include "tests/support/PgCluster.h"

namespace holo::testing {
namespace {

// Gives the waits below a string to compare even while the node is missing: "(none)" matches no
// name in the table, so a poll that comes too early reads false and goes on polling.
std::string NodeText(THoloDBTree& tree, int key) {
  PHoloNode n = tree.FindNode(nullptr, key);
  return n ? WideToUTF8(tree.GetNodeText(n)) : std::string("(none)");
}

TEST(PgNotifier, TheTreeFollowsAnotherSessionThroughTheEventLoop) {
  TPgCluster cluster;
  TPgConnection conn, other;
  conn.SetConnectionString(cluster.ConnInfo());
  conn.Open();
  // The serial column numbers the rows 1 to 4 in insert order: Board 1, Sales 2, Research 3, Ann
  // 4. The edits below rely on these ids.
  conn.ExecSQL(
      "CREATE TABLE staff (id serial PRIMARY KEY, boss int, name text);"
      "INSERT INTO staff (boss, name) VALUES (0, 'Board'), (1, 'Sales'), (1, 'Research'), (2, 'Ann')");
  conn.InstallChangeTrigger("staff");
  TPgDataSet data;
  data.SetConnection(&conn);
  data.SetTableName("staff");
  data.SetFollowChanges(true);
  TDataSource source;
  source.SetDataSet(&data);
  THoloDBTree tree;
  tree.SetKeyFieldName("id");
  tree.SetParentFieldName("boss");
  tree.SetViewFieldName("name");
  tree.SetDataSource(&source);
  // Set before Open, so the handler is in place before the first change can arrive. It captures
  // the tree by reference; the tree is declared after the data set and detached at the end of the
  // test.
  data.OnRecordsChanged = [&tree](TPgDataSet*, const std::vector<TFieldValue>& keys) { MarkRecordsChanged(tree, keys); };
  data.Open();
  THoloTreeWidget widget;
  widget.resize(320, 200);
  widget.SetTree(&tree);
  widget.show();
  // Watches conn, while the edits run on the second connection. Declared last, it is destroyed
  // before the connection it points to.
  TPgNotifier notifier(&conn);
  other.SetConnectionString(cluster.ConnInfo());
  other.Open();

  other.ExecSQL("UPDATE staff SET name = 'Sales and Marketing' WHERE id = 2");
  // qWaitFor runs the event loop between polls, up to 5000 ms; the test itself calls no refresh.
  EXPECT_TRUE(QTest::qWaitFor([&] { return NodeText(tree, 2) == "Sales and Marketing"; }, 5000));
  other.ExecSQL("INSERT INTO staff (id, boss, name) VALUES (5, 3, 'Bob')");
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree.FindNode(nullptr, 5) != nullptr; }, 5000));
  other.ExecSQL("UPDATE staff SET boss = 3 WHERE id = 4");
  // Both nodes are looked up afresh in each poll, so no node pointer is held while the tree may be
  // changing.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    PHoloNode n = tree.FindNode(nullptr, 4);
    return n && n->Parent == tree.FindNode(nullptr, 3);
  }, 5000));
  other.ExecSQL("DELETE FROM staff WHERE id = 5");
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree.FindNode(nullptr, 5) == nullptr; }, 5000));
  // One notification at least for each of the four statements above.
  EXPECT_GE(notifier.Received(), 4);

  tree.FullExpand();
  widget.UpdateScrollBars();
  widget.viewport()->update();
  QApplication::processEvents();
  const QImage shot = widget.viewport()->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // The picture is saved only when the variable is set; the test does not depend on it.
  if (const char* dir = std::getenv("HOLO_SCREENSHOT_DIR")) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    shot.save(QString::fromLocal8Bit(dir) + "/pg_follow.png");
  }

  // the server going away: the notifier lets go of the dead socket and
  // reports nothing into the event loop
  cluster.Stop();
  QTest::qWait(600);
  EXPECT_NO_THROW(QApplication::processEvents());
  // Detaches from the outside in: the widget lets go of the tree, then the tree of its source.
  widget.SetTree(nullptr);
  tree.SetDataSource(nullptr);
}

}  // namespace
}  // namespace holo::testing
