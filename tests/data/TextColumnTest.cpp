// The text column of the record store against a vector of strings: texts on
// both sides of the inline size, with zero bytes, written, inserted, erased
// and copied in random order, and texts taken from the column itself.
#include "contracts/data/TextColumn.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace holo::testing {

namespace {

void ExpectSame(const TTextColumn& column, const std::vector<std::string>& model) {
  ASSERT_EQ(column.Size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(column[i], model[i]) << "row " << i;
}

// A text of Size bytes that tells rows and writes apart, zero bytes included.
std::string MakeText(std::size_t Size, unsigned Seed) {
  std::string text(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) text[i] = static_cast<char>((Seed * 31 + i * 7) % 251);
  return text;
}

TEST(TextColumn, TextsAroundTheInlineSizeReadBackExactly) {
  TTextColumn column;
  std::vector<std::string> model;
  for (std::size_t size : {0u, 1u, 11u, 12u, 13u, 14u, 100u, 70000u}) {
    model.push_back(MakeText(size, static_cast<unsigned>(size)));
    column.PushBack(model.back());
  }
  column.AppendEmpty(2);
  model.resize(model.size() + 2);
  ExpectSame(column, model);
  // an inline cell takes a long text, a long one a short text, an empty one a text
  model[0] = model[6];
  model[6] = model[2];
  model[8] = MakeText(13, 8);
  column.Set(0, model[0]);
  column.Set(6, model[6]);
  column.Set(8, model[8]);
  ExpectSame(column, model);
}

TEST(TextColumn, RandomEditsMatchAVectorOfStrings) {
  std::mt19937 random(15);
  TTextColumn column;
  std::vector<std::string> model;
  auto size = [&] {
    // mostly near the inline size, sometimes long
    const unsigned pick = random() % 10;
    return pick == 0 ? std::size_t{300} + random() % 3000 : static_cast<std::size_t>(random() % 27);
  };
  for (unsigned step = 0; step < 4000; ++step) {
    const unsigned op = random() % 8;
    const std::size_t n = model.size();
    if (op <= 2 || n == 0) {
      model.push_back(MakeText(size(), step));
      column.PushBack(model.back());
    } else if (op == 3) {
      const std::size_t row = random() % n;
      model[row] = MakeText(size(), step);
      column.Set(row, model[row]);
    } else if (op == 4) {
      // a text of the column itself written over another row
      const std::size_t from = random() % n, to = random() % n;
      model[to] = model[from];
      column.Set(to, column[from]);
    } else if (op == 5) {
      const std::size_t at = random() % (n + 1);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), MakeText(size(), step));
      column.Insert(at, model[at]);
    } else if (op == 6) {
      const std::size_t row = random() % n;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(row));
      column.Erase(row);
    } else {
      std::vector<int> rows;
      for (std::size_t r = 0; r < n; ++r)
        if (random() % 4 == 0) rows.push_back(static_cast<int>(r));
      for (auto r = rows.rbegin(); r != rows.rend(); ++r) model.erase(model.begin() + *r);
      column.EraseRows(rows);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSame(column, model)) << "after step " << step << ", operation " << op;
  }
  // a copy keeps its texts when the original changes or goes
  auto copy = std::make_unique<TTextColumn>(column);
  column.Clear();
  column.PushBack(MakeText(40, 1));
  ExpectSame(*copy, model);
  copy->ShrinkToFit();
  ExpectSame(*copy, model);
}

}  // namespace

}  // namespace holo::testing
