// Forms of the data components that have no file of their own: the server
// connection and dataset (no server needed: neither is opened) and the
// in-memory dataset.
#include <gtest/gtest.h>

#include "contracts/data/DataProperties.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/MemDataSet.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "contracts/framework/Forms.h"
#include "tests/framework/FormTestKit.h"

namespace holo::testing {
namespace {

struct TSecretCase {
  const char* Name;
  String ConnectionString;
  std::vector<std::pair<String, String>> Params;
  // What the connection string read back must still say.
  std::vector<String> Kept;
};

TEST(PgFormTest, APasswordIsNeverWrittenAndEverythingElseReadsBack) {
  RegisterDataClasses();
  const std::vector<TSecretCase> rows = {
      {"password as a parameter",
       "host=db.example dbname=shop",
       {{"user", "ann"}, {"password", "s3cr3t"}},
       {"host=db.example dbname=shop"}},
      {"password inside the keyword string",
       "host=db.example password=s3cr3t dbname=shop",
       {{"user", "ann"}},
       {"db.example", "shop"}},
      {"password inside a URI",
       "postgresql://ann:s3cr3t@db.example:6543/shop",
       {},
       {"ann", "db.example", "6543", "shop"}},
      {"quoted password among quoted values",
       "host='db example' password='s3 cr3t' application_name='it\\'s'",
       {{"Password", "s3cr3t"}},
       {"db example", "it\\'s"}},
  };
  for (const TSecretCase& row : rows) {
    SCOPED_TRACE(row.Name);
    TComponent root;
    auto* conn = new TPgConnection(&root);
    conn->SetName("Server");
    conn->SetConnectionString(row.ConnectionString);
    for (const auto& [name, value] : row.Params) conn->SetParam(name, value);
    const String text = WriteFormText(root);
    EXPECT_EQ(text.find("s3cr3t"), String::npos) << text;
    EXPECT_EQ(text.find("s3 cr3t"), String::npos) << text;

    TComponent loaded;
    ReadFormText(text, loaded, nullptr, "server.form");
    auto* again = dynamic_cast<TPgConnection*>(loaded.FindComponent("Server"));
    ASSERT_NE(again, nullptr);
    for (const String& part : row.Kept) EXPECT_NE(again->ConnectionString().find(part), String::npos) << part;
    std::vector<String> expected;
    for (const auto& [name, value] : row.Params)
      if (!SameText(name, "password")) expected.push_back(name + "=" + value);
    EXPECT_EQ(again->StoredParams(), expected);
    // Written again, the form is the same text.
    EXPECT_EQ(formtest::FirstDifference(WriteFormText(loaded), text), "");
  }
}

TEST(PgFormTest, ParametersFromAFormKeepAPasswordSetInCode) {
  TPgConnection conn;
  conn.SetParam("password", "s3cr3t");
  conn.SetParam("user", "ann");
  conn.SetStoredParams({"user=bob", "sslmode=require"});
  EXPECT_EQ(conn.StoredParams(), (std::vector<String>{"sslmode=require", "user=bob"}));
  // The password is still there: it is the one parameter not listed.
  conn.SetStoredParams({});
  EXPECT_TRUE(conn.StoredParams().empty());
  EXPECT_THROW(conn.SetStoredParams({"sslmode"}), EDatabaseError);
  EXPECT_TRUE(conn.StoredParams().empty()) << "a refused list changes nothing";
}

TEST(PgFormTest, AServerPageReadsBackWithEveryProperty) {
  RegisterDataClasses();
  TComponent page;
  auto* conn = new TPgConnection(&page);
  conn->SetName("Connection");
  conn->SetConnectionString("host=db.example dbname=shop");
  conn->SetParam("sslmode", "require");
  conn->SetConnectTimeout(3);
  conn->SetStatementTimeout(1234);
  auto* table = new TPgDataSet(&page);
  table->SetName("Items");
  table->SetConnection(conn);
  table->SetTableName("items");
  table->SetKeyFieldName("item_id");
  table->SetFetchSize(250);
  table->SetFollowChanges(true);
  table->SetReadOnly(true);
  auto* query = new TPgDataSet(&page);
  query->SetName("Query");
  query->SetConnection(conn);
  query->SetSQL("SELECT id, name FROM items WHERE name <> 'x'");
  auto* source = new TDataSource(&page);
  source->SetName("ItemsSource");
  source->SetDataSet(table);
  const String text = WriteFormText(page);

  TComponent loaded;
  ReadFormText(text, loaded, nullptr, "server.form");
  for (const char* name : {"Connection", "Items", "Query", "ItemsSource"}) {
    SCOPED_TRACE(name);
    TComponent* a = page.FindComponent(name);
    TComponent* b = loaded.FindComponent(name);
    ASSERT_NE(b, nullptr);
    formtest::ExpectSamePublished(*a, *b, a->ClassName());
  }
  auto* table2 = dynamic_cast<TPgDataSet*>(loaded.FindComponent("Items"));
  ASSERT_NE(table2, nullptr);
  EXPECT_EQ(table2->Connection(), loaded.FindComponent("Connection"));
  EXPECT_FALSE(table2->Active());
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(loaded), text), "");
  // Defaults are not written.
  TComponent fresh;
  (new TPgConnection(&fresh))->SetName("C");
  (new TPgDataSet(&fresh))->SetName("D");
  EXPECT_TRUE(formtest::WrittenPaths(WriteFormText(fresh)).empty()) << WriteFormText(fresh);
}

TEST(PgFormTest, BadServerFormsNameLineAndProperty) {
  RegisterDataClasses();
  struct TRow {
    const char* Name;
    String Text;
    int Line;
    String Property;
  };
  const std::vector<TRow> rows = {
      {"parameter without a value", "component C: TPgConnection\n  Params = (\n    \"sslmode\"\n  )\nend\n", 2,
       "Params"},
      {"timeout of zero", "component C: TPgConnection\n  StatementTimeout = 0\nend\n", 2, "StatementTimeout"},
      {"sqlite connection for a server dataset",
       "component C: TSqliteConnection\nend\ncomponent D: TPgDataSet\n  Connection = C\nend\n", 4, "Connection"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TComponent root;
    try {
      ReadFormText(row.Text, root, nullptr, "server.form");
      ADD_FAILURE() << "no error";
    } catch (const EFormError& e) {
      EXPECT_EQ(e.FileName(), "server.form");
      EXPECT_EQ(e.Line(), row.Line) << e.what();
      EXPECT_EQ(e.Property(), row.Property) << e.what();
    }
    EXPECT_EQ(root.ComponentCount(), 0);
  }
}

TEST(MemDataSetFormTest, AnInMemoryDatasetIsStoredWithItsSettings) {
  RegisterDataClasses();
  TComponent page;
  auto* mem = new TMemDataSet(&page);
  mem->SetName("Rows");
  mem->SetReadOnly(true);
  const String text = WriteFormText(page);
  TComponent loaded;
  ReadFormText(text, loaded, nullptr, "mem.form");
  ASSERT_NE(loaded.FindComponent("Rows"), nullptr);
  formtest::ExpectSamePublished(*mem, *loaded.FindComponent("Rows"), "TMemDataSet");
  EXPECT_EQ(formtest::WrittenPaths(text), (std::vector<String>{"ReadOnly"}));
}

}  // namespace
}  // namespace holo::testing
