// The database tree on a server table that another session edits: with
// change tracking, the tree shows the other user's insert, rename,
// re-parenting and delete once the connection's notifications are
// processed, without any action of its own.
#include <chrono>

#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "dbtree/RemoteChanges.h"
#include "tests/dbtree/DBTreeTestKit.h"
#include "tests/support/PgCluster.h"

namespace holo::testing {
namespace {

class PgTree : public ::testing::Test {
 protected:
  void SetUp() override {
    conn.SetConnectionString(cluster.ConnInfo());
    conn.Open();
    conn.ExecSQL(
        "CREATE TABLE \"tree nodes\" (id serial PRIMARY KEY, parent_id int, name text);"
        "INSERT INTO \"tree nodes\" (parent_id, name) VALUES (0, 'root'), (1, 'a'), (1, 'b'), (2, 'c');");
    conn.InstallChangeTrigger("tree nodes");
    data.SetConnection(&conn);
    data.SetTableName("tree nodes");
    data.SetFollowChanges(true);
    data.OnRecordsChanged = [this](TPgDataSet*, const std::vector<TFieldValue>& keys) { MarkRecordsChanged(tree, keys); };
    source.SetDataSet(&data);
    tree.SetKeyFieldName("id");
    tree.SetParentFieldName("parent_id");
    tree.SetViewFieldName("name");
    tree.SetDataSource(&source);
    data.Open();
    other.SetConnectionString(cluster.ConnInfo());
    other.Open();
  }
  void TearDown() override { ExpectConsistent(tree); }

  // Processes notifications until the dataset has read its rows again (at
  // most five seconds).
  void Follow() {
    const int reads = data.ReadCount();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.ReadCount() == reads && std::chrono::steady_clock::now() < until) conn.WaitForNotifications(100);
    ASSERT_GT(data.ReadCount(), reads) << "no change arrived";
  }

  TPgCluster cluster;
  TPgConnection conn, other;
  TPgDataSet data;
  TDataSource source;
  TTestDBTree tree;
};

TEST_F(PgTree, ShowsAnotherUsersChangesAsTheyHappen) {
  ASSERT_EQ(Shape(tree), "1(2(4),3)");
  struct Step {
    const char* name;
    const char* sql;
    const char* shape;
    const char* texts;
  };
  const Step steps[] = {
      {"insert", "INSERT INTO \"tree nodes\" (parent_id, name) VALUES (3, 'd')", "1(2(4),3(5))", "root|a|c|b|d"},
      {"rename", "UPDATE \"tree nodes\" SET name = 'renamed' WHERE id = 4", "1(2(4),3(5))", "root|a|renamed|b|d"},
      {"re-parent", "UPDATE \"tree nodes\" SET parent_id = 5 WHERE id = 2", "1(3(5(2(4))))", "root|b|d|a|renamed"},
      {"delete", "DELETE FROM \"tree nodes\" WHERE id = 4", "1(3(5(2)))", "root|b|d|a"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    other.ExecSQL(s.sql);
    Follow();
    tree.FullExpand();
    EXPECT_EQ(Shape(tree), s.shape);
    EXPECT_EQ(Texts(tree), s.texts);
    ExpectConsistent(tree);
  }
}

}  // namespace
}  // namespace holo::testing
