#pragma once
// TIniFile: a reader of INI files.
//
// Reading policy (one policy, applied to every file):
// - A UTF-8 byte-order mark at the start is skipped; lines end at LF, CR or CRLF.
// - Blank lines and lines whose first non-blank character is ';' or '#' are comments.
// - "[name]" starts a section; white space around the name is dropped and
//   text after the closing bracket is ignored. A '[' line without ']' is ignored.
// - "key=value" inside a section is a key; white space around the key and the
//   value is dropped, everything after the first '=' (more '=' included) is the
//   value. Lines without '=' and lines with an empty key are ignored.
// - Lines before the first section are ignored.
// - Section and key names compare case-insensitively (ASCII). A section that
//   appears twice is merged into the first; a key that appears twice in a
//   section is listed once, with its first value.
// - Lines of any length are read whole; nothing is truncated.
// - A missing or unreadable file has no sections; ReadError() says why the
//   last read failed. A read that fails midway counts as unreadable, never
//   as a shorter file, and is retried on the next question.
// - Sections and keys are listed in file order.
//
// The parsed file is cached and read again only when the file's size,
// modification time or identity changed, so asking on every paint is cheap.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "contracts/framework/StringList.h"

namespace holo {

class TIniFile : public TObject {
 public:
  explicit TIniFile(const String& FileName);
  ~TIniFile() override;
  String ClassName() const override { return "TIniFile"; }

  const String& FileName() const { return FFileName; }

  void ReadSections(TStrings& Strings);
  void ReadSection(const String& Section, TStrings& Strings);
  // "key=value" lines of a section.
  void ReadSectionValues(const String& Section, TStrings& Strings);
  String ReadString(const String& Section, const String& Ident, const String& Default);
  int ReadInteger(const String& Section, const String& Ident, int Default);
  bool ReadBool(const String& Section, const String& Ident, bool Default);
  bool SectionExists(const String& Section);
  bool ValueExists(const String& Section, const String& Ident);

  // Why the file could not be read on the last question ("Permission
  // denied", ...); empty when it was read or does not exist.
  const String& ReadError() const { return FReadError; }

  // Number of times the file was parsed; lets tests see the cache work.
  int ParseCount() const { return FParseCount; }
  // Number of times the file was looked at (its size, time and identity).
  int FileChecks() const { return FFileChecks; }

  // While held (the holds nest), the file is looked at on the first
  // question only and the others answer from what was read then: a control
  // that asks for many values in one go (one paint) checks the file once.
  void HoldFileCheck() { ++FHoldCount; }
  void ReleaseFileCheck() {
    if (FHoldCount > 0 && --FHoldCount == 0) FCheckedInHold = false;
  }

 private:
  struct Key {
    String Name;
    String Value;
  };
  struct Section {
    String Name;
    std::vector<Key> Keys;
    std::unordered_map<String, size_t> KeyIndex;  // lower-case name -> index in Keys
  };
  struct Stamp {
    bool Exists = false;
    std::int64_t Size = 0;
    std::int64_t MTimeNs = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Device = 0;
    bool operator==(const Stamp&) const = default;
  };

  void Refresh();
  void Parse(const String& Text);
  const Section* FindSection(const String& Name) const;

  String FFileName;
  Stamp FStamp;
  bool FLoaded = false;
  String FReadError;
  int FParseCount = 0;
  int FFileChecks = 0;
  int FHoldCount = 0;
  bool FCheckedInHold = false;
  std::vector<Section> FSections;
  std::unordered_map<String, size_t> FSectionIndex;  // lower-case name -> index
};

}  // namespace holo
