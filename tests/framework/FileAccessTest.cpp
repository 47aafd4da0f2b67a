// Files that cannot be read or written, through every reader and writer of
// the framework: the string lists and the INI reader. Each failure is
// reported with the file and the reason, and loses nothing: a failed load
// leaves the list as it was, a failed save leaves the old file and no
// temporary file beside it.
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/IniFile.h"
#include "contracts/framework/StringList.h"
#include "tests/support/FileFaults.h"

using namespace holo;
using holo::testing::TScratchDir;

namespace {

std::vector<String> Items(const TStrings& s) {
  std::vector<String> v;
  for (int i = 0; i < s.Count(); ++i) v.push_back(s[i]);
  return v;
}

struct TUnreadableCase {
  const char* Name;
  // the path, made inside the scratch folder when it needs a file there
  std::string (*Make)(const TScratchDir& dir);
  const char* Reason;  // a piece of the reason the error gives
};

const TUnreadableCase kUnreadable[] = {
    {"Missing", [](const TScratchDir& d) { return d / "missing.txt"; }, "No such file"},
    {"Folder", [](const TScratchDir& d) { return d.Path(); }, "directory"},
    {"ReadFailsAfterOpen", [](const TScratchDir&) { return std::string(holo::testing::kOpensButFailsToRead); },
     "Input/output error"},
    {"Device", [](const TScratchDir&) { return std::string("/dev/zero"); }, "not a regular file"},
};

class UnreadableFile : public ::testing::TestWithParam<TUnreadableCase> {};

TEST_P(UnreadableFile, LoadFromFileRaisesNamingFileAndReasonAndKeepsTheList) {
  TScratchDir dir;
  const std::string path = GetParam().Make(dir);
  TStringList list;
  list.SetText("kept\nas it was\n");
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  try {
    list.LoadFromFile(path);
    ADD_FAILURE() << "no error for " << path;
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(path), String::npos) << e.Message();
    EXPECT_NE(e.Message().find(GetParam().Reason), String::npos) << e.Message();
  }
  EXPECT_EQ(Items(list), (std::vector<String>{"kept", "as it was"}));
  EXPECT_EQ(changes, 0);
}

TEST_P(UnreadableFile, IniReaderHasNoSectionsAndSaysWhy) {
  TScratchDir dir;
  const std::string path = GetParam().Make(dir);
  TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  if (std::string(GetParam().Name) == "Missing") {
    EXPECT_EQ(ini.ReadError(), "");  // a missing file is simply empty
  } else {
    EXPECT_NE(ini.ReadError().find(GetParam().Reason), String::npos) << ini.ReadError();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableFile, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FileAccess, FileWithoutReadPermission) {
  TScratchDir dir;
  const std::string path = dir / "secret.ini";
  holo::testing::WriteFile(path, "[s]\nk=v\n");
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_TRUE(holo::testing::RunUnprivileged([&] {
    TStringList list;
    list.Add("kept");
    bool raised = false;
    try {
      list.LoadFromFile(path);
    } catch (const Exception& e) {
      raised = e.Message().find("Permission denied") != String::npos && e.Message().find(path) != String::npos;
    }
    TIniFile ini(path);
    return raised && list.Count() == 1 && list[0] == "kept" && !ini.SectionExists("s") &&
           ini.ReadError().find("Permission denied") != String::npos;
  }));
}

TEST(FileAccess, IniFileUnreadableAtFirstIsReadOnceItCanBe) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to a child without rights";
  TScratchDir dir;
  const std::string path = dir / "later.ini";
  holo::testing::WriteFile(path, "[s]\nk=v\n");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);  // root's: the child may not read it yet
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    TIniFile ini(path);  // one reader, asked before and after the file becomes readable
    const bool before = !ini.SectionExists("s") && ini.ReadError().find("Permission denied") != String::npos;
    char c = 0;
    if (::write(toParent[1], "x", 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(3);
    const bool after = ini.ReadString("s", "k", "") == "v" && ini.ReadError().empty();
    ::_exit(before ? (after ? 0 : 5) : 4);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // same size, time and inode: only the rights changed
  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the first read did not fail as expected; 5: the failure was kept";
}

TEST(FileAccess, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TScratchDir dir;
  const std::string path = dir / "lines.txt";
  holo::testing::WriteFile(path, "old first\nold second\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  TStringList list;
  for (int i = 0; i < 200; ++i) list.Add("a new line that makes the file long " + std::to_string(i));
  {
    holo::testing::TFileSizeLimit limit(64);  // the write fails past 64 bytes
    try {
      list.SaveToFile(path);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(path), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("too large"), String::npos) << e.Message();
    }
  }
  EXPECT_EQ(holo::testing::ReadFile(path), "old first\nold second\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"lines.txt"}));
  // a save that works replaces the content and keeps the permissions
  list.SaveToFile(path);
  TStringList again;
  again.LoadFromFile(path);
  EXPECT_EQ(Items(again), Items(list));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"lines.txt"}));
}

TEST(FileAccess, SaveThroughASymbolicLinkKeepsTheLink) {
  TScratchDir dir;
  const std::string target = dir / "real.txt", link = dir / "link.txt";
  holo::testing::WriteFile(target, "old\n");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  TStringList list;
  list.Add("new");
  list.SaveToFile(link);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(holo::testing::ReadFile(target), "new\n");
}

TEST(FileAccess, SaveOntoAFolderRaisesAndKeepsIt) {
  TScratchDir dir;
  const std::string folder = dir / "sub";
  std::filesystem::create_directory(folder);
  TStringList list;
  list.Add("x");
  EXPECT_THROW(list.SaveToFile(folder), Exception);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"sub"}));
}

}  // namespace
