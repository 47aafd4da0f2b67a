/*
 * Answers questions about an INI file from a parsed copy in memory. Each query runs Refresh first,
 * directly or through ReadString, which stats the file and parses it again only when needed.
 * Lookups then go through lower-case indexes into vectors that keep file order and the original
 * spelling. Because any query may rebuild those vectors, a pointer from FindSection is good only
 * until the next Refresh.
 */
#include "contracts/framework/IniFile.h"

#include <sys/stat.h>

#include "contracts/framework/FileIO.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// Only stores the name; the file isn't touched before the first query.
TIniFile::TIniFile(const String& FileName) : FFileName(FileName) {}

TIniFile::~TIniFile() = default;

void TIniFile::Refresh() {
  if (FHoldCount > 0) {
    if (FCheckedInHold) return;
    // Set before the file is looked at, so within a hold even a failed read isn't repeated; the
    // retry waits until the hold is released.
    FCheckedInHold = true;
  }
  ++FFileChecks;
  // Taken before the contents are read, so if a write in between alters the stamp, the next check
  // notices it. For a missing or non-regular file it keeps its defaults.
  Stamp now;
  struct stat st {};
  const bool found = ::stat(FFileName.c_str(), &st) == 0;
  if (found && S_ISREG(st.st_mode)) {
    now.Exists = true;
    now.Size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005.
    now.MTimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    now.Inode = static_cast<std::uint64_t>(st.st_ino);
    now.Device = static_cast<std::uint64_t>(st.st_dev);
  }
  // FLoaded matters because a missing file yields the same stamp as a fresh FStamp, and because
  // after a failed read an unchanged stamp must not stop the retry.
  if (FLoaded && now == FStamp) return;
  String text, reason;
  if (now.Exists && !TryReadWholeFile(FFileName, text, reason)) {
    // never a part of the file as if it were all of it: an unreadable file
    // has no sections, and is tried again on the next question
    FReadError = reason;
    FLoaded = false;
    Parse(String());
    return;
  }
  FReadError.clear();
  if (found && !now.Exists) FReadError = S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file";
  FStamp = now;
  FLoaded = true;
  Parse(text);
}

// Rebuilds everything from scratch; empty text simply leaves no sections, which Refresh uses for
// missing and unreadable files.
void TIniFile::Parse(const String& Text) {
  ++FParseCount;
  FSections.clear();
  FSectionIndex.clear();
  size_t pos = 0;
  if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  Section* current = nullptr;
  const size_t n = Text.size();
  while (pos < n) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == String::npos) end = n;
    const std::string_view raw(Text.data() + pos, end - pos);
    // Steps over CRLF as one line end: in "a\r\nb" end is 1 and pos becomes 3. After a last line
    // without a line end pos is n + 1, which still ends the loop.
    pos = end + ((end + 1 < n && Text[end] == '\r' && Text[end + 1] == '\n') ? 2 : 1);

    const String line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      if (close == String::npos) continue;
      // For "[ Main ]" close is 7, so the six characters between the brackets are taken and
      // trimmed to "Main".
      const String name = Trim(std::string_view(line).substr(1, close - 1));
      const String lname = LowerCase(name);
      auto it = FSectionIndex.find(lname);
      if (it == FSectionIndex.end()) {
        it = FSectionIndex.emplace(lname, FSections.size()).first;
        FSections.push_back(Section{name, {}, {}});
      }
      // Taken after the push_back, which may move the sections in memory. The pointer then stays
      // valid, as sections are added only at a header, where it is set anew.
      current = &FSections[it->second];
      continue;
    }
    if (!current) continue;
    const auto eq = line.find('=');
    if (eq == String::npos) continue;
    const String key = Trim(std::string_view(line).substr(0, eq));
    if (key.empty()) continue;
    const String lkey = LowerCase(key);
    // Skipping a known key keeps its first value and its place in the list, also when a repeated
    // section header led back here.
    if (current->KeyIndex.count(lkey)) continue;
    current->KeyIndex.emplace(lkey, current->Keys.size());
    current->Keys.push_back(Key{key, Trim(std::string_view(line).substr(eq + 1))});
  }
}

// Folds the name just as Parse does, with Trim and LowerCase, so the two must stay in step or
// lookups would miss.
const TIniFile::Section* TIniFile::FindSection(const String& Name) const {
  auto it = FSectionIndex.find(LowerCase(Trim(Name)));
  return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

void TIniFile::ReadSections(TStrings& Strings) {
  Refresh();
  Strings.BeginUpdate();
  // Pairs EndUpdate with BeginUpdate on leaving the scope, even if filling the list throws.
  auto update = TScopeGuard([&Strings] { Strings.EndUpdate(); });
  Strings.Clear();
  for (const Section& s : FSections) Strings.Add(s.Name);
}

void TIniFile::ReadSection(const String& SectionName, TStrings& Strings) {
  Refresh();
  Strings.BeginUpdate();
  auto update = TScopeGuard([&Strings] { Strings.EndUpdate(); });
  // Clearing comes before the lookup, so an unknown section gives an empty list, not the old
  // contents.
  Strings.Clear();
  if (const Section* s = FindSection(SectionName))
    for (const Key& k : s->Keys) Strings.Add(k.Name);
}

void TIniFile::ReadSectionValues(const String& SectionName, TStrings& Strings) {
  Refresh();
  Strings.BeginUpdate();
  auto update = TScopeGuard([&Strings] { Strings.EndUpdate(); });
  Strings.Clear();
  if (const Section* s = FindSection(SectionName))
    for (const Key& k : s->Keys) Strings.Add(k.Name + "=" + k.Value);
}

String TIniFile::ReadString(const String& SectionName, const String& Ident, const String& Default) {
  Refresh();
  const Section* s = FindSection(SectionName);
  if (!s) return Default;
  auto it = s->KeyIndex.find(LowerCase(Trim(Ident)));
  // Default stands in only for a missing section or key; "key=" returns its empty value.
  return it == s->KeyIndex.end() ? Default : s->Keys[it->second].Value;
}

int TIniFile::ReadInteger(const String& SectionName, const String& Ident, int Default) {
  return StrToIntDef(ReadString(SectionName, Ident, ""), Default);
}

bool TIniFile::ReadBool(const String& SectionName, const String& Ident, bool Default) {
  const String v = ReadString(SectionName, Ident, "");
  if (v.empty()) return Default;
  int i = 0;
  // Numbers are tried before words, so "2" and "-1" are true and "0" is false. Text that is
  // neither a number nor a known word falls through to Default.
  if (TryStrToInt(v, i)) return i != 0;
  if (SameText(v, "true") || SameText(v, "yes") || SameText(v, "on")) return true;
  if (SameText(v, "false") || SameText(v, "no") || SameText(v, "off")) return false;
  return Default;
}

bool TIniFile::SectionExists(const String& SectionName) {
  Refresh();
  return FindSection(SectionName) != nullptr;
}

// True for a key with an empty value too, which ReadBool treats like a missing one.
bool TIniFile::ValueExists(const String& SectionName, const String& Ident) {
  Refresh();
  const Section* s = FindSection(SectionName);
  return s && s->KeyIndex.count(LowerCase(Trim(Ident))) != 0;
}

}  // namespace holo
