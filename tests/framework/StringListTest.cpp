/*
 * Exercises TStringList from index checks and sorted order to change events, name=value access and
 * file round trips. Sorting, case sensitivity and update brackets are states of the list that
 * alter what later calls do, so the order of the setup lines matters. Items copies a list into a
 * vector for whole comparisons, and OnChange handlers count notifications.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/StringList.h"

namespace holo::testing {

namespace {
std::vector<String> Items(const TStrings& s) {
  std::vector<String> v;
  for (int i = 0; i < s.Count(); ++i) v.push_back(s[i]);
  return v;
}
}  // namespace

TEST(StringList, IndexErrorsNameTheIndex) {
  TStringList list;
  list.Add("a");
  // With one item only index 0 is valid, so these are the nearest misses on either side.
  const std::pair<int, const char*> cases[] = {{1, "List index out of bounds (1)"}, {-1, "List index out of bounds (-1)"}};
  for (auto [index, message] : cases) {
    try {
      list.Get(index);
      // Reached only if Get returns without throwing.
      FAIL() << index;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_THROW(list.Delete(index), EListError);
  }
  EXPECT_THROW(list.Insert(2, "x"), EListError);
  EXPECT_NO_THROW(list.Insert(1, "end"));  // inserting at Count appends
  EXPECT_EQ(Items(list), (std::vector<String>{"a", "end"}));
}

TEST(StringList, SortedListKeepsOrderAndIgnoresStringsItHolds) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "plum", "apple", "PEAR", "cherry"}) list.Add(s);
  // case-insensitive by default: "apple" and "PEAR" are already there
  EXPECT_EQ(Items(list), (std::vector<String>{"Apple", "cherry", "pear", "plum"}));
  EXPECT_EQ(list.Add("PLUM"), 3);  // the index of the string it already holds
  int index = -1;
  EXPECT_TRUE(list.Find("CHERRY", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("date", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(list.IndexOf("Pear"), 2);
  // Sorting decides the position, so an explicit one is refused even though index 0 is in range.
  EXPECT_THROW(list.Insert(0, "x"), EListError);

  // From here "apple" and "Apple" are different strings, so the next Add takes the count from 4 to
  // 5.
  list.SetCaseSensitive(true);
  list.Add("apple");
  EXPECT_EQ(list.Count(), 5);
}

TEST(StringList, AssignIntoASortedListSortsAndKeepsEachOnce) {
  TStringList source;
  for (const char* s : {"b", "a", "B", "c", "a"}) source.Add(s);
  TStringList target;
  target.SetSorted(true);
  // Assign must replace this entry, not merge with it. It is added before OnChange is set and so
  // is not counted.
  target.Add("zzz");
  int changes = 0;
  target.OnChange = [&](TObject*) { ++changes; };
  target.Assign(&source);
  EXPECT_EQ(Items(target), (std::vector<String>{"a", "b", "c"}));
  EXPECT_EQ(changes, 1);  // one change for the whole assignment
  // the source is untouched and later changes to it do not reach the copy
  source.Add("d");
  EXPECT_EQ(target.Count(), 3);
}

TEST(StringList, BecomingSortedSortsAndDropsDuplicates) {
  TStringList list;
  for (const char* s : {"b", "A", "a", "c"}) list.Add(s);
  list.SetSorted(true);
  EXPECT_EQ(list.Count(), 3);
  // "A" and "a" match without case, and the one added first stays.
  EXPECT_EQ(list[0], "A");
}

TEST(StringList, OnChangeAfterEveryChangeAndOnceForAnUpdateBracket) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  // The list goes a; b, a; b, c; c, with one event for each of the four calls.
  list.Add("a");
  list.Insert(0, "b");
  list.Put(1, "c");
  list.Delete(0);
  EXPECT_EQ(changes, 4);
  list.Clear();
  EXPECT_EQ(changes, 5);
  list.Clear();  // nothing to clear, nothing changed
  EXPECT_EQ(changes, 5);

  changes = 0;
  list.BeginUpdate();
  // Brackets nest: the inner EndUpdate stays silent and the outer one reports all ten additions as
  // one change.
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.Add("x");
  list.EndUpdate();
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.SetText("one\r\ntwo\nthree\rfour");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Items(list), (std::vector<String>{"one", "two", "three", "four"}));
  // CR LF, LF and CR each ended a line on input; Text writes LF after each line, the last
  // included.
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n");
}

TEST(StringList, NameValueAccessSplitsAtTheFirstEqualsSign) {
  TStringList list;
  list.SetText("a=1\nb=x=y\nnovalue\n=empty");
  EXPECT_EQ(list.Names(1), "b");
  EXPECT_EQ(list.ValueFromIndex(1), "x=y");
  // A line without an equals sign has an empty name, which is why IndexOfName below does not find
  // "novalue".
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("B"), "x=y");
  EXPECT_EQ(list.IndexOfName("a"), 0);
  EXPECT_EQ(list.IndexOfName("novalue"), -1);
}

TEST(StringList, LoadAndSaveFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("holo_sl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const String path = (dir / "lines.txt").string();
  {
    // The inner block closes the stream, so the content is on disk before LoadFromFile opens it.
    std::ofstream out(path, std::ios::binary);
    // The literal is split because the f of "first" is a hex digit and would otherwise be read as
    // part of the \xBF escape.
    out << "\xEF\xBB\xBF" "first\r\nsecond\r\n\r\nlast";
  }
  TStringList list;
  list.LoadFromFile(path);
  EXPECT_EQ(Items(list), (std::vector<String>{"first", "second", "", "last"}));
  const String copy = (dir / "copy.txt").string();
  list.SaveToFile(copy);
  TStringList again;
  again.LoadFromFile(copy);
  // The blank third line must survive the round trip too.
  EXPECT_EQ(Items(again), Items(list));
  EXPECT_THROW(again.LoadFromFile((dir / "missing.txt").string()), Exception);
  EXPECT_EQ(again.Count(), 4);  // a failed load loses nothing
  // Missing parent directories are not created, so saving there throws.
  EXPECT_THROW(list.SaveToFile((dir / "no" / "such" / "dir.txt").string()), Exception);
  std::filesystem::remove_all(dir);
}

}  // namespace holo::testing
