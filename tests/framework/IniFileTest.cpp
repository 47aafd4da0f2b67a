/*
 * Runs TIniFile against real files on disk. The fixture gives a test its own temporary directory,
 * Write puts exact bytes there and returns the path, and Items turns the string lists that the
 * reader fills into vectors that can be compared whole. The cases cover lenient parsing, merged
 * sections, defaults for absent or malformed values, and when the file is parsed again. The last
 * test stands outside the fixture and needs a file that the system installs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "contracts/framework/IniFile.h"

namespace holo::testing {

namespace {

std::vector<String> Items(const TStrings& s) {
  std::vector<String> v;
  for (int i = 0; i < s.Count(); ++i) v.push_back(s[i]);
  return v;
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run in parallel from sharing a directory, where
    // one TearDown would delete the other's files.
    dir = std::filesystem::temp_directory_path() /
          ("holo_ini_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  String Write(const String& name, const String& content) {
    const String path = (dir / name).string();
    // Binary mode keeps line ends and the byte order mark as given, and trunc lets a second Write
    // to the same name replace the content. The stream closes on return, so the caller can open
    // the path at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
  }
  std::filesystem::path dir;
};

}  // namespace

TEST_F(IniFileTest, ByteOrderMarkCrLfCommentsAndBlankLines) {
  TIniFile ini(Write("a.ini",
                     "\xEF\xBB\xBF; leading comment\r\n"
                     "orphan=before any section\r\n"
                     "[ General ]\r\n"
                     "  name  =  Holo  \r\n"
                     "# another comment\r\n"
                     "\r\n"
                     "path=/usr/share=x\r\n"
                     "[Empty]\r\n"
                     "[broken\r\n"
                     "no equals sign here\r\n"
                     "=no key\r\n"));
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(Items(sections), (std::vector<String>{"General", "Empty"}));
  TStringList keys;
  ini.ReadSection("general", keys);
  EXPECT_EQ(Items(keys), (std::vector<String>{"name", "path"}));
  EXPECT_EQ(ini.ReadString("General", "NAME", "?"), "Holo");
  EXPECT_EQ(ini.ReadString("General", "path", "?"), "/usr/share=x");
  EXPECT_EQ(ini.ReadString("General", "orphan", "default"), "default");
  // A header without its closing bracket, a line without an equals sign and an empty key follow
  // [Empty]; none may add a key or open a section. Reusing keys also shows that the old entries
  // are dropped.
  ini.ReadSection("Empty", keys);
  EXPECT_EQ(keys.Count(), 0);
  EXPECT_EQ(ini.ReadString("Nope", "x", "dflt"), "dflt");
}

TEST_F(IniFileTest, DuplicateSectionsMergeAndTheFirstValueWins) {
  TIniFile ini(Write("dup.ini",
                     "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=overridden\nw=4\n[B]\n"));
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(Items(list), (std::vector<String>{"A", "B"}));
  ini.ReadSection("A", list);
  EXPECT_EQ(Items(list), (std::vector<String>{"x", "y", "w"}));
  // [a] continues section A, so x=overridden loses to x=1, while the new key w joins at the end.
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  ini.ReadSectionValues("A", list);
  EXPECT_EQ(Items(list), (std::vector<String>{"x=1", "y=2", "w=4"}));
}

TEST_F(IniFileTest, LongLinesAreNeverTruncated) {
  const String value(100000, 'v');
  const String key(5000, 'k');
  TIniFile ini(Write("long.ini", "[S]\n" + key + "=" + value + "\nafter=1\n"));
  EXPECT_EQ(ini.ReadString("S", key, ""), value);
  // The line before this key is 105,001 characters long; finding the key shows that parsing
  // resumed at the right place.
  EXPECT_EQ(ini.ReadString("S", "after", ""), "1");
}

TEST_F(IniFileTest, MissingFileHasNoSections) {
  TIniFile ini((dir / "missing.ini").string());
  TStringList list;
  // The old entry shows that ReadSections empties the list even when there is no file to read.
  list.Add("stale");
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(ini.SectionExists("x"));
  EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
}

TEST_F(IniFileTest, ReadsAgainOnlyWhenTheFileChanged) {
  const String path = Write("c.ini", "[S]\nk=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  for (int i = 0; i < 100; ++i) ini.ReadString("S", "k", "");
  EXPECT_EQ(ini.ParseCount(), 1);
  // The file grows from 8 to 13 bytes, so the change shows even if both writes get the same
  // timestamp.
  Write("c.ini", "[S]\nk=22\n[T]\n");  // a different size
  EXPECT_EQ(ini.ReadString("S", "k", ""), "22");
  EXPECT_EQ(ini.ParseCount(), 2);
  // same size, replaced by a new file (new inode and mtime)
  const String other = Write("other.ini", "[S]\nk=33\n[U]\n");
  std::filesystem::rename(other, path);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "33");
  std::filesystem::remove(path);
  EXPECT_FALSE(ini.SectionExists("S"));
}

TEST_F(IniFileTest, TypedReads) {
  TIniFile ini(Write("t.ini", "[S]\nn=42\nbad=4x\nyes=true\nzero=0\n"));
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 42);
  // Trailing text makes the whole value invalid: "4x" gives the default -1, not 4.
  EXPECT_EQ(ini.ReadInteger("S", "bad", -1), -1);
  // Both defaults are the opposite of the expected result, so falling back to the default would
  // fail the test.
  EXPECT_TRUE(ini.ReadBool("S", "yes", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_TRUE(ini.ValueExists("s", "N"));
}

TEST(IniFileReal, ReadsADesktopEntryInstalledByTheSystem) {
  // xdg-user-dirs installs this; scripts/install-deps makes sure it is here
  const String path = "/etc/xdg/autostart/xdg-user-dirs.desktop";
  ASSERT_TRUE(FileExists(path)) << path;
  TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(sections);
  ASSERT_GE(sections.Count(), 1);
  EXPECT_EQ(sections[0], "Desktop Entry");
  EXPECT_EQ(ini.ReadString("Desktop Entry", "Type", ""), "Application");
  EXPECT_FALSE(ini.ReadString("Desktop Entry", "Exec", "").empty());
}

}  // namespace holo::testing
