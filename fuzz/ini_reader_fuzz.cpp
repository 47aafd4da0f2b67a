// libFuzzer target: any bytes as an INI file, read through TIniFile the way
// the INI tree reads it. What the reader lists must agree with what it
// answers: every listed section exists, every listed key exists with the
// value the section's lines give, names and values carry no outer blanks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "contracts/framework/IniFile.h"
#include "fuzz/FuzzCheck.h"

namespace {

const std::string& ScratchFile() {
  static const std::string name = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/holo-ini-fuzz-" + std::to_string(::getpid()) + ".ini";
  }();
  return name;
}

bool HasOuterBlank(const std::string& s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !s.empty() && (blank(s.front()) || blank(s.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace holo;
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TIniFile ini(ScratchFile());
  TStringList sections, keys, values;
  ini.ReadSections(sections);
  Check(ini.ReadError().empty());
  for (int s = 0; s < sections.Count(); ++s) {
    const String section = sections[s];
    Check(ini.SectionExists(section));
    Check(!HasOuterBlank(section));
    ini.ReadSection(section, keys);
    ini.ReadSectionValues(section, values);
    Check(keys.Count() == values.Count());
    for (int k = 0; k < keys.Count(); ++k) {
      const String key = keys[k];
      Check(!key.empty() && !HasOuterBlank(key) && key.find('=') == String::npos);
      Check(ini.ValueExists(section, key));
      Check(values.Names(k) == key);
      const String value = ini.ReadString(section, key, "\x01 default");
      Check(value == values.ValueFromIndex(k));
      Check(!HasOuterBlank(value));
    }
  }
  Check(ini.ParseCount() == 1);  // an unchanged file is parsed once
  return 0;
}
