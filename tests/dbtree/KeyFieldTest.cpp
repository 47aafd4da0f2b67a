// Keys that are not whole numbers: a REAL 1.5 beside a 2 in an SQLite key
// column would round to a key that another record has, and one of the two
// would vanish from the tree. The load raises the conversion error naming
// the field and the value instead, and the tree stays sound.
#include "tests/dbtree/DBTreeTestKit.h"

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "tests/support/FileFaults.h"

namespace holo::testing {
namespace {

struct TKeyCase {
  const char* Name;
  const char* Rows;     // VALUES of (id, parent_id, name)
  const char* Message;  // a piece of the error, empty when the load works
  const char* Shape;    // the tree when it works
};

const TKeyCase kKeys[] = {
    {"WholeKeys", "(1, 0, 'a'), (2, 1, 'b'), (3, 1, 'c')", "", "1(2,3)"},
    {"HalfKeyBesideItsRoundedValue", "(1, 0, 'a'), (1.5, 0, 'b'), (2, 0, 'c')", "'1.5' is not a valid integer value for field 'id'", ""},
    {"HalfParentKey", "(1, 0, 'a'), (2, 1.5, 'b')", "'1.5' is not a valid integer value for field 'parent_id'", ""},
    {"TextKey", "(1, 0, 'a'), ('x7', 0, 'b')", "'x7' is not a valid integer value for field 'id'", ""},
    {"KeyBeyondThirtyTwoBits", "(1, 0, 'a'), (4294967297, 0, 'b')", "does not fit a 32-bit integer", ""},
};

class NotExactKeys : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(NotExactKeys, LoadRaisesNamingFieldAndValueOrShowsEveryRecord) {
  const TKeyCase& c = GetParam();
  holo::testing::TScratchDir dir;
  TSqliteConnection conn;
  conn.SetDatabaseName(dir / "keys.db");
  conn.Open();
  conn.ExecSQL(String("CREATE TABLE t (id INTEGER, parent_id INTEGER, name TEXT); INSERT INTO t VALUES ") + c.Rows);
  TSqliteDataSet data;
  data.SetConnection(&conn);
  data.SetTableName("t");
  data.SetKeyFieldName("id");
  TDataSource source;
  source.SetDataSet(&data);
  TTestDBTree tree;
  tree.SetKeyFieldName("id");
  tree.SetParentFieldName("parent_id");
  tree.SetViewFieldName("name");
  tree.SetDataSource(&source);
  if (*c.Message == '\0') {
    data.Open();
    EXPECT_EQ(Shape(tree), c.Shape);
  } else {
    try {
      data.Open();
      ADD_FAILURE() << "loaded as " << Shape(tree);
    } catch (const EConvertError& e) {
      EXPECT_NE(e.Message().find(c.Message), String::npos) << e.Message();
    }
  }
  ExpectConsistent(tree);
}

INSTANTIATE_TEST_SUITE_P(Keys, NotExactKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace holo::testing
