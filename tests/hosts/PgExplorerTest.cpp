// Two explorers on one server table: what one writes, the other shows
// within a second, through its own event loop only.
#include <QTest>

#include "apps/explorer/DatabaseView.h"
#include "contracts/data/DataSet.h"
#include "contracts/data/Field.h"
#include "contracts/data/PgConnection.h"
#include "hosts/qtpg/PgNotifier.h"
#include "tests/hosts/HostFixture.h"
#include "tests/support/PgCluster.h"

namespace holo::explorer {
namespace {

std::string NodeText(const TDatabaseView& view, int key) {
  PHoloNode n = view.Tree()->FindNode(nullptr, key);
  return n ? WideToUTF8(view.Tree()->GetNodeText(n)) : std::string("(none)");
}

TEST(PgExplorer, TwoExplorersOnOneTableShowEachOthersEdits) {
  holo::testing::TPgCluster cluster;
  {
    TPgConnection setup;
    setup.SetConnectionString(cluster.ConnInfo());
    setup.Open();
    setup.ExecSQL(
        "CREATE TABLE org (id serial PRIMARY KEY, parent_id int, name text);"
        "INSERT INTO org (parent_id, name) VALUES (0, 'Company'), (1, 'Sales'), (1, 'Research')");
  }
  TDatabaseSource source;
  source.PgConnInfo = QString::fromStdString(cluster.ConnInfo());
  source.Table = "org";
  source.KeyField = "id";
  source.ParentField = "parent_id";
  source.ViewField = "name";
  TDatabaseView first, second;
  QString error;
  ASSERT_TRUE(first.Open(source, error)) << error.toStdString();
  ASSERT_TRUE(second.Open(source, error)) << error.toStdString();
  ASSERT_NE(second.Notifier(), nullptr);

  // the first explorer renames a record; the second shows it
  TDataSet* a = first.DataSet();
  ASSERT_TRUE(a->Locate("id", 2));
  a->Edit();
  a->FieldByName("name")->SetAsString("Sales and Marketing");
  a->Post();
  EXPECT_TRUE(QTest::qWaitFor([&] { return NodeText(second, 2) == "Sales and Marketing"; }, 1000));
  // the second adds one under Research; the first shows it
  TDataSet* b = second.DataSet();
  b->Append();
  b->FieldByName("parent_id")->SetAsInteger(3);
  b->FieldByName("name")->SetAsString("Lab");
  b->Post();
  const int lab = b->FieldByName("id")->AsInteger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return NodeText(first, lab) == "Lab"; }, 1000));
  PHoloNode node = first.Tree()->FindNode(nullptr, lab);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Parent, first.Tree()->FindNode(nullptr, 3));
  // and a bad source on the server is refused with the server's reason
  TDatabaseSource missing = source;
  missing.Table = "no_such_table";
  EXPECT_FALSE(first.Open(missing, error));
  EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
  EXPECT_EQ(first.DataSet(), a) << "the view keeps what it showed";
}

}  // namespace
}  // namespace holo::explorer
