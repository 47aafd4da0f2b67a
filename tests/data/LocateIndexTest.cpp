// Locate on an integer field answers from a hash index once the column is
// looked up repeatedly. Whatever the rows went through (edits, inserts,
// appends, deletes, a pending edit, refresh, close and open), it must find
// what a scan in record order finds: the first match, the same cursor moves
// and notifications, and nothing for values no record holds.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "contracts/framework/KeyHash.h"
#include "tests/data/DataTestSupport.h"

namespace holo::testing {

namespace {

// Many records share a parent, some have none: first matches matter.
TTableRows StartRows() {
  TTableRows rows;
  for (int i = 1; i <= 40; ++i) {
    if (i % 7 == 0) rows.push_back({i, Null, "n" + std::to_string(i)});
    else rows.push_back({i, (i * 5) % 9, "n" + std::to_string(i)});
  }
  return rows;
}

class LocateIndex : public ::testing::TestWithParam<TBackEndKind> {
 protected:
  void SetUp() override {
    back = GetParam().Make(StartRows());
    ds = &back->DataSet();
    source.SetDataSet(ds);
    link.SetDataSource(&source);
  }
  void TearDown() override { link.SetDataSource(nullptr); }

  // The values of a column in record order, read by walking the cursor.
  std::vector<std::optional<std::int64_t>> Walk(const char* field) {
    std::vector<std::optional<std::int64_t>> values;
    const int recNo = ds->IsEmpty() ? 0 : ds->RecNo();
    for (ds->First(); !ds->Eof(); ds->Next()) {
      TField* f = ds->FieldByName(field);
      values.push_back(f->IsNull() ? std::nullopt : std::optional<std::int64_t>(f->AsLargeInt()));
    }
    if (recNo > 0) ds->SetRecNo(recNo);
    return values;
  }

  // Locates every value of interest twice (a scan, then the index) from a
  // fixed record and compares with the model.
  void CheckAgainst(const std::vector<std::optional<std::int64_t>>& model, const char* field, std::int64_t lo,
                    std::int64_t hi, std::int64_t spread = 1) {
    for (int round = 0; round < 2; ++round)
      for (std::int64_t v = lo * spread; v <= hi * spread; v += spread) {
        SCOPED_TRACE(::testing::Message() << field << "=" << v << " round " << round);
        int expected = 0;
        for (std::size_t r = 0; r < model.size() && expected == 0; ++r)
          if (model[r] == v) expected = static_cast<int>(r) + 1;
        // from a record that depends on the value (a pending edit stays where it is)
        const int n = ds->RecordCount();
        if (n > 0 && ds->State() == dsBrowse) ds->SetRecNo(static_cast<int>(((v % n) + n) % n) + 1);
        const int before = ds->IsEmpty() ? 0 : ds->RecNo();
        link.Log.clear();
        const bool found = ds->Locate(field, TFieldValue(v));
        ASSERT_EQ(found, expected != 0);
        ASSERT_EQ(ds->State(), dsBrowse);
        if (found) {
          ASSERT_EQ(ds->RecNo(), expected);
          ASSERT_EQ(ds->FieldByName(field)->AsLargeInt(), v);
        } else {
          ASSERT_EQ(ds->IsEmpty() ? 0 : ds->RecNo(), before);
        }
        // a pending edit's own notifications come first; the move is reported last, once
        if (found && expected != before) {
          ASSERT_FALSE(link.Log.empty());
          ASSERT_EQ(link.Log.back(), "DataSetScrolled(" + std::to_string(expected - before) + ")");
        } else {
          for (const std::string& n : link.Log) ASSERT_EQ(n.rfind("DataSetScrolled", 0), std::string::npos) << n;
        }
      }
  }

  std::unique_ptr<TBackEnd> back;
  TDataSet* ds = nullptr;
  TDataSource source;
  TRecordingLink link;
};

std::string BackEndName(const ::testing::TestParamInfo<TBackEndKind>& info) { return info.param.Name; }

// Values close together are indexed directly, values far apart by hashing:
// the second run spreads its values, so the column turns from one to the other.
TEST_P(LocateIndex, FindsTheFirstMatchInRecordOrderThroughEveryKindOfChange) {
  std::mt19937 rng(20261222);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::optional<std::int64_t>> parents = Walk("parent_id");
  for (const std::int64_t spread : {std::int64_t{1}, std::int64_t{1'000'003}})
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(::testing::Message() << "spread " << spread << ", step " << step);
      const int op = pick(8);
      const int count = ds->RecordCount();
      if (count > 0) ds->SetRecNo(pick(count) + 1);
      const int row = count > 0 ? ds->RecNo() - 1 : 0;
      const int picked = pick(11) - 1;  // -1 .. 9, so some values are found nowhere
      const std::int64_t value = picked * spread;
      switch (op) {
        case 0:  // an edit that is posted
        case 1:  // an edit left pending: the first Locate posts it
          if (count == 0) break;
          ds->Edit();
          if (picked == 9) {
            ds->FieldByName("parent_id")->Clear();
            parents[static_cast<std::size_t>(row)] = std::nullopt;
          } else {
            ds->FieldByName("parent_id")->SetAsLargeInt(value);
            parents[static_cast<std::size_t>(row)] = value;
          }
          if (op == 0) ds->Post();
          break;
        case 2:  // inserted before the current record
        case 3:  // appended
          if (op == 2) ds->Insert();
          else ds->Append();
          ds->FieldByName("parent_id")->SetAsLargeInt(value);
          ds->FieldByName("name")->SetAsString("new");
          ds->Post();
          parents.insert(parents.begin() + (op == 2 ? row : static_cast<int>(parents.size())), value);
          break;
        case 4:
          if (count == 0) break;
          ds->Delete();
          parents.erase(parents.begin() + row);
          break;
        case 5:
          ds->Refresh();
          parents = Walk("parent_id");
          break;
        case 6:
          ds->Close();
          ds->Open();
          parents = Walk("parent_id");
          break;
        default: break;  // only look
      }
      CheckAgainst(parents, "parent_id", -1, 9, spread);
      ASSERT_EQ(Walk("parent_id"), parents);
    }
  // the key column too, where every value is unique
  const std::vector<std::optional<std::int64_t>> ids = Walk("id");
  CheckAgainst(ids, "id", 0, 60);
}

TEST_P(LocateIndex, ValuesGivenAsTextOrFloatAndLayoutChangesFindTheSameRecord) {
  // warm the index, then change the layout: the column moves on
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ds->Locate("parent_id", 4));
  const int first4 = ds->RecNo();
  back->AddColumn("extra");
  EXPECT_TRUE(ds->Locate("parent_id", "4"));
  EXPECT_EQ(ds->RecNo(), first4);
  EXPECT_TRUE(ds->Locate("parent_id", 4.0));
  EXPECT_EQ(ds->RecNo(), first4);
  EXPECT_FALSE(ds->Locate("parent_id", 4.5));
  EXPECT_FALSE(ds->Locate("parent_id", "four"));
  EXPECT_EQ(ds->RecNo(), first4);
  // a record whose parent becomes 4 ahead of the first one is found instead
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("parent_id")->SetAsInteger(4);
  ds->Post();
  ds->SetRecNo(5);
  EXPECT_TRUE(ds->Locate("parent_id", 4));
  EXPECT_EQ(ds->RecNo(), 1);
  // null is found by the scan of the null marks
  EXPECT_TRUE(ds->Locate("parent_id", Null));
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 7);
}

// The index compares the low 32 bits of a value first, and only those where
// every value of the column fits 32 bits: values alike in their low half
// must still be told apart, before and after wide values join the column.
TEST_P(LocateIndex, ValuesThatShareTheirLow32BitsAreToldApart) {
  constexpr std::int64_t Big = std::int64_t{1} << 32;
  // A value beyond 32 bits whose low half is 4 and whose probing starts
  // where 4's does, so that it meets 4's slot: only the full value tells
  // them apart.
  auto alikeToFour = [&] {
    const std::size_t mask = HalfFullCapacity(static_cast<std::size_t>(ds->RecordCount())) - 1;
    for (std::int64_t k = 1;; ++k)
      if ((KeyRunHash(static_cast<std::uint64_t>(4 + k * Big)) & mask) == (KeyRunHash(4) & mask)) return 4 + k * Big;
  };
  // a value far from the others: the column is hashed, every value within 32 bits
  ds->Append();
  ds->FieldByName("parent_id")->SetAsInteger(2'000'000'000);
  ds->FieldByName("name")->SetAsString("far");
  ds->Post();
  const std::int64_t alike = alikeToFour();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(ds->Locate("parent_id", TFieldValue(Big + 4)));
    EXPECT_FALSE(ds->Locate("parent_id", TFieldValue(-Big + 4)));
    EXPECT_FALSE(ds->Locate("parent_id", TFieldValue(alike)));
    EXPECT_TRUE(ds->Locate("parent_id", TFieldValue(4)));
  }
  for (std::int64_t v : {Big + 4, -Big + 4, 2 * Big + 4, Big, Big + 4}) {
    ds->Append();
    ds->FieldByName("parent_id")->SetAsLargeInt(v);
    ds->FieldByName("name")->SetAsString("wide");
    ds->Post();
  }
  const std::vector<std::optional<std::int64_t>> model = Walk("parent_id");
  const std::int64_t wideAlike = alikeToFour();
  for (int round = 0; round < 2; ++round)
    for (std::int64_t v :
         {std::int64_t{4}, Big + 4, -Big + 4, 2 * Big + 4, Big, std::int64_t{0}, 3 * Big + 4, wideAlike}) {
      SCOPED_TRACE(::testing::Message() << v << " round " << round);
      int expected = 0;
      for (std::size_t r = 0; r < model.size() && expected == 0; ++r)
        if (model[r] == v) expected = static_cast<int>(r) + 1;
      ds->SetRecNo(1);
      ASSERT_EQ(ds->Locate("parent_id", TFieldValue(v)), expected != 0);
      if (expected != 0) {
        EXPECT_EQ(ds->RecNo(), expected);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LocateIndex, ::testing::ValuesIn(BackEnds()), BackEndName);

}  // namespace

}  // namespace holo::testing
