/*
 * Implements string lists in two layers. TStrings builds whole-list operations, name=value lookup,
 * text conversion and file access from a few element operations, and TStringList supplies these
 * over FList, with optional sorting and a rule for duplicates. Edits of FList sit between
 * Changing() and Changed(), which notify at once or, inside BeginUpdate/EndUpdate, leave it to the
 * outermost bracket. While FSorted is set, Find() searches by halves, so FList must stay in the
 * order CompareStrings() defines.
 */
#include "contracts/framework/StringList.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/FileIO.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- TStrings ----

void TStrings::Put(int Index, const String& S) {
  // The object has to be read before Delete() removes the entry that carries it. The update
  // bracket makes the three steps count as one change.
  TObject* obj = GetObject(Index);
  BeginUpdate();
  auto update = TScopeGuard([this] { EndUpdate(); });
  Delete(Index);
  Insert(Index, S);
  PutObject(Index, obj);
}

int TStrings::Add(const String& S) {
  const int i = Count();
  Insert(i, S);
  return i;
}

int TStrings::AddObject(const String& S, TObject* AObject) {
  const int i = Add(S);
  // The index comes from Add() because a sorted list may place the string anywhere. If Add()
  // returned an existing entry for an ignored duplicate, that entry's object is replaced.
  PutObject(i, AObject);
  return i;
}

int TStrings::IndexOf(const String& S) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

void TStrings::AddStrings(const TStrings& Strings) {
  BeginUpdate();
  auto update = TScopeGuard([this] { EndUpdate(); });
  // The count is read once, so lines appended during the loop do not extend it.
  for (int i = 0, n = Strings.Count(); i < n; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

String TStrings::Names(int Index) const {
  const String s = Get(Index);
  const auto p = s.find('=');
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::ValueFromIndex(int Index) const {
  const String s = Get(Index);
  const auto p = s.find('=');
  // Only the first '=' separates: "a=b=c" has the name "a" and the value "b=c".
  return p == String::npos ? String() : s.substr(p + 1);
}

int TStrings::IndexOfName(const String& Name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    const String s = Get(i);
    const auto p = s.find('=');
    // Lines without '=' have no name and are passed over, even when Name is empty.
    if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

// A missing name and a name with an empty value both give an empty string; IndexOfName() tells
// them apart.
String TStrings::Values(const String& Name) const {
  const int i = IndexOfName(Name);
  return i < 0 ? String() : ValueFromIndex(i);
}

String TStrings::Text() const {
  String out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Get(i);
    out += '\n';
  }
  return out;
}

// Accepts LF, CR and CRLF as line ends. "a\r\nb" gives "a" and "b": at the CR the line is added,
// the LF is skipped, and start moves to 3. A final line end adds no empty line, which matches
// Text() ending each line with one, while "a\n\nb" keeps its empty middle line.
void TStrings::SetText(const String& Value) {
  BeginUpdate();
  auto update = TScopeGuard([this] { EndUpdate(); });
  Clear();
  size_t start = 0;
  const size_t n = Value.size();
  size_t i = 0;
  while (i < n) {
    if (Value[i] == '\n' || Value[i] == '\r') {
      Add(Value.substr(start, i - start));
      if (Value[i] == '\r' && i + 1 < n && Value[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) Add(Value.substr(start));
}

void TStrings::LoadFromFile(const String& FileName) {
  // the list changes only once the whole file is in memory
  String text, reason;
  if (!TryReadWholeFile(FileName, text, reason)) throw Exception("Cannot read file \"" + FileName + "\": " + reason);
  // A leading UTF-8 byte order mark would otherwise become part of the first string.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  SetText(text);
}

void TStrings::SaveToFile(const String& FileName) const {
  String reason;
  if (!TryWriteWholeFile(FileName, Text(), reason))
    throw Exception("Cannot write file \"" + FileName + "\": " + reason);
}

void TStrings::BeginUpdate() {
  // Only the outermost of nested brackets reports its start, and EndUpdate() likewise its end.
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // A surplus call leaves the count at zero and reports nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* Source) {
  if (const auto* src = dynamic_cast<const TStrings*>(Source)) {
    // Clearing the list first would empty the source as well.
    if (src == this) return;
    BeginUpdate();
    auto update = TScopeGuard([this] { EndUpdate(); });
    Clear();
    AddStrings(*src);
    return;
  }
  TPersistent::Assign(Source);
}

int TStrings::CompareStrings(const String& S1, const String& S2) const { return CompareText(S1, S2); }

// ---- TStringList ----

void TStringList::CheckIndex(int Index, bool allowEnd) const {
  const int limit = allowEnd ? Count() : Count() - 1;
  if (Index < 0 || Index > limit) throw EListError::IndexOutOfBounds(Index);
}

String TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, const String& S) {
  // A string replaced in place could break the order that Find() depends on.
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].S = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].Object = AObject;
  Changed();
}

// Does not check Index or the order; callers pass a checked index, the count, or the position from
// Find().
void TStringList::InsertItem(int Index, const String& S) {
  Changing();
  FList.insert(FList.begin() + Index, Item{S, nullptr});
  Changed();
}

void TStringList::Insert(int Index, const String& S) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  CheckIndex(Index, true);
  InsertItem(Index, S);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FList.erase(FList.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  FList.clear();
  Changed();
}

int TStringList::Add(const String& S) {
  if (!FSorted) {
    const int i = Count();
    InsertItem(i, S);
    return i;
  }
  int index = 0;
  // Even when nothing is found, index is where S belongs. For an accepted duplicate it is the
  // first equal entry, so the new string goes in front of its equals.
  if (Find(S, index)) {
    switch (FDuplicates) {
      case dupIgnore: return index;
      case dupError: throw EListError("String list does not allow duplicates");
      case dupAccept: break;
    }
  }
  InsertItem(index, S);
  return index;
}

int TStringList::IndexOf(const String& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int index = 0;
  return Find(S, index) ? index : -1;
}

// In a sorted list Index receives the first position whose string is not less than S: for "a",
// "c", "e", searching "d" gives false and 2. With dupAccept the search goes on to the left after a
// match to reach the first of several equals; otherwise setting lo above hi ends it at once.
bool TStringList::Find(const String& S, int& Index) const {
  if (!FSorted) {
    Index = TStrings::IndexOf(S);
    return Index >= 0;
  }
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FList[static_cast<size_t>(mid)].S, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;  // the first equal one
      }
    }
  }
  Index = lo;
  return found;
}

void TStringList::Sort() {
  Changing();
  std::stable_sort(FList.begin(), FList.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) < 0; });
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) {
    // FDuplicates has to be set before this call to have its effect on the strings already
    // present.
    FSorted = true;
    BeginUpdate();
    auto update = TScopeGuard([this] { EndUpdate(); });
    Sort();
    if (FDuplicates == dupIgnore) {
      // a list that becomes sorted keeps each string once
      Changing();
      // Sorting has put equal strings side by side, as std::unique needs. The sort is stable, so
      // the entry that stood first before it survives, with its object.
      FList.erase(std::unique(FList.begin(), FList.end(),
                              [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) == 0; }),
                  FList.end());
      Changed();
    }
  } else {
    FSorted = false;
  }
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The stored order was made under the other comparison, and Find() would miss entries in it.
  if (FSorted) Sort();
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
  if (FCaseSensitive) return S1.compare(S2) < 0 ? -1 : (S1 == S2 ? 0 : 1);
  return CompareText(S1, S2);
}

// OnChanging fires when the outermost bracket opens, before it is known whether anything will
// change; OnChange fires at its end only if Changed() was called in between.
void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    if (OnChanging) OnChanging(this);
    FChangedWhileUpdating = false;
  } else if (FChangedWhileUpdating) {
    FChangedWhileUpdating = false;
    if (OnChange) OnChange(this);
  }
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0) {
    if (OnChange) OnChange(this);
  } else {
    FChangedWhileUpdating = true;
  }
}

}  // namespace holo
