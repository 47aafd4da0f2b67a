// Integer reads of stored values in SQLite, whose columns may hold any type:
// a whole number reads as itself, anything else raises the conversion error
// naming the field and the value, never a rounded number.
#include <gtest/gtest.h>

#include "contracts/data/Field.h"
#include "contracts/framework/Exceptions.h"
#include "tests/data/DataTestSupport.h"

using namespace holo;
using namespace holo::testing;

namespace {

struct TStoredCase {
  const char* Name;
  const char* Literal;  // the SQL literal stored in the INTEGER column
  bool Converts;
  long long Value;      // when it converts
  const char* Message;  // a piece of the error otherwise
};

const TStoredCase kStored[] = {
    {"WholeInteger", "7", true, 7, ""},
    {"NegativeInteger", "-12", true, -12, ""},
    {"WholeReal", "8.0", true, 8, ""},  // stored as the integer 8 by the column's affinity
    {"HalfReal", "1.5", false, 0, "'1.5' is not a valid integer value for field 'id'"},
    {"NegativeHalf", "-2.5", false, 0, "'-2.5'"},
    {"JustAboveWhole", "3.0000001", false, 0, "field 'id'"},
    {"TooLargeForThirtyTwoBits", "4294967296", false, 0, "does not fit a 32-bit integer"},
    {"Text", "'abc'", false, 0, "'abc' is not a valid integer value for field 'id'"},
    {"Infinite", "9e999", false, 0, "field 'id'"},
};

class StoredIntegerValue : public ::testing::TestWithParam<TStoredCase> {};

TEST_P(StoredIntegerValue, ReadsExactlyOrRaisesNamingFieldAndValue) {
  const TStoredCase& c = GetParam();
  TTempDir dir;
  TSqliteConnection conn;
  conn.SetDatabaseName(dir.File("keys.db"));
  conn.Open();
  conn.ExecSQL(String("CREATE TABLE t (id INTEGER, name TEXT); INSERT INTO t VALUES (") + c.Literal + ", 'x')");
  TSqliteDataSet ds;
  ds.SetConnection(&conn);
  ds.SetTableName("t");
  ds.SetKeyFieldName("id");
  ds.Open();
  TField* id = ds.FieldByName("id");
  if (c.Converts) {
    EXPECT_EQ(id->AsInteger(), c.Value);
    EXPECT_EQ(id->AsLargeInt(), c.Value);
  } else {
    try {
      const int v = id->AsInteger();
      ADD_FAILURE() << "read as " << v;
    } catch (const EConvertError& e) {
      EXPECT_NE(e.Message().find(c.Message), String::npos) << e.Message();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, StoredIntegerValue, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StoredIntegerValue, EditingAnotherFieldKeepsTheValueAsStored) {
  TTempDir dir;
  const std::string file = dir.File("keep.db");
  TSqliteConnection conn;
  conn.SetDatabaseName(file);
  conn.Open();
  conn.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT); INSERT INTO t VALUES (1, 2.5, 'x')");
  TSqliteDataSet ds;
  ds.SetConnection(&conn);
  ds.SetTableName("t");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("n")->AsString(), "2.5");
  std::string_view peeked;
  EXPECT_TRUE(ds.FieldByName("n")->PeekText(peeked)) << "a value kept as stored reads as its text";
  EXPECT_EQ(peeked, "2.5");
  EXPECT_FALSE(ds.FieldByName("id")->PeekText(peeked)) << "an exact integer has no stored text";
  EXPECT_DOUBLE_EQ(ds.FieldByName("n")->AsFloat(), 2.5);
  EXPECT_FALSE(ds.FieldByName("n")->IsNull());
  ds.Edit();
  ds.FieldByName("name")->SetAsString("y");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("n")->AsString(), "2.5");
  const auto rows = ReadFile(file, "SELECT typeof(n), n, name FROM t");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].ToString(), "real");
  EXPECT_EQ(rows[0][1].ToString(), "2.5");
  EXPECT_EQ(rows[0][2].ToString(), "y");
  // a whole number assigned replaces it, and reads as one
  ds.Edit();
  ds.FieldByName("n")->SetAsInteger(3);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("n")->AsInteger(), 3);
  EXPECT_EQ(ReadFile(file, "SELECT n FROM t")[0][0].ToString(), "3");
}

}  // namespace
