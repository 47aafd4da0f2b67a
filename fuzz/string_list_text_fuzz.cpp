// libFuzzer target: any bytes as the text of a string list. The lines never
// hold a line break, the text written back reads as the same lines, and a
// sorted copy holds the same strings in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/framework/StringList.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace holo;
  const String text(reinterpret_cast<const char*>(data), size);
  TStringList list;
  list.SetText(text);
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) ++breaks;
  const bool openLast = !text.empty() && text.back() != '\n' && text.back() != '\r';
  Check(static_cast<std::size_t>(list.Count()) == breaks + (openLast ? 1 : 0));
  for (int i = 0; i < list.Count(); ++i) Check(list[i].find_first_of("\r\n") == String::npos);

  TStringList again;
  again.SetText(list.Text());
  Check(again.Count() == list.Count());
  for (int i = 0; i < list.Count(); ++i) Check(again[i] == list[i]);

  TStringList sorted;
  sorted.SetDuplicates(dupAccept);
  sorted.SetSorted(true);
  sorted.AddStrings(list);
  Check(sorted.Count() == list.Count());
  for (int i = 1; i < sorted.Count(); ++i) Check(CompareText(sorted[i - 1], sorted[i]) <= 0);
  for (int i = 0; i < list.Count(); ++i) Check(sorted.IndexOf(list[i]) >= 0);
  return 0;
}
