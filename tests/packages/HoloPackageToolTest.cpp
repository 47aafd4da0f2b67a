// holo-package and holo_rescomp as programs: what info, palette and bitmaps
// print and write for the real packages, and the errors (with the file's
// name, and the line for a picture) for files that are missing or broken.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/packages/PackageTestKit.h"

namespace holo::testing {
namespace {

// Status is the program's exit code, or -1 when it could not be started or did not end by exiting.
struct TRun {
  int Status;
  std::string Output;  // standard output and error together
};

// Runs the command through the shell, which joins standard error to standard output, so a test can
// search messages and normal output in one string.
TRun RunProgram(const std::string& Command) {
  TRun r{-1, {}};
  FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  // Leaves Status at -1, which equals none of the exit codes the tests expect (0, 1 and 2).
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code. The code is valid only after a normal exit; a
  // program ended by a signal gives -1.
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string Tool = HOLO_PACKAGE_TOOL;
const std::string Rescomp = HOLO_RESCOMP_TOOL;

// Creates the directory but not the file, so the path also serves for files that must be absent.
std::string Scratch(const std::string& Name) {
  const auto dir = std::filesystem::path(HOLO_BUILD_DIR) / "tool-scratch";
  std::filesystem::create_directories(dir);
  return (dir / Name).string();
}

TEST(HoloPackageToolTest, InfoPrintsWhatEachPackageHolds) {
  struct TCase {
    const std::string& File;
    std::vector<std::string> Lines;  // in this order in the output
  };
  const TCase cases[] = {
      {TreeDescFile,
       {"Package HoloTreeDesc", "Description: Holo TreeView Descendants Components", "Requires:", "holo_framework",
        "holo_holotrees", "Units (in unit-table order):", "1 PackageStart", "2 XMLTree", "3 HoloIniTree",
        "4 HoloStringList", "5 HoloStringTreeData", "6 HoloTreeDesc", "Registered classes:", "TXMLTree",
        "THoloIniTree", "THoloMemo", "THoloNumberedMemo", "THoloList", "THoloStringTreeData",
        "Version: file 1.0.0.0, product 1.0.0.0", "Resources:", "DESCRIPTION", "PACKAGEINFO",
        "BITMAP   TXMLTREE                392 bytes  (24x24, 4 bits, 16 colours)", "MAINICON                744 bytes",
        "VERSION"}},
      {DBTreeFile,
       {"Package HoloDBTree", "Description: Holo DB Tree Component", "holo_data", "1 PackageStart", "2 HoloDBTree",
        "3 HoloDBTree", "THoloDBTree", "TDBCheckHoloDBTree", "TCheckHoloDBTree",
        "BITMAP   THOLODBTREE            1640 bytes  (24x24, 8 bits, 256 colours)",
        "BITMAP   TCHECKHOLODBTREE       1640 bytes", "MAINICON"}},
  };
  for (const TCase& c : cases) {
    const TRun r = RunProgram(Tool + " info " + c.File);
    EXPECT_EQ(r.Status, 0) << r.Output;
    // Moves past each match, so the lines must appear in the listed order; other output may stand
    // between them.
    size_t at = 0;
    for (const std::string& line : c.Lines) {
      const size_t found = r.Output.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.Output;
      at = found + line.size();
    }
  }
}

TEST(HoloPackageToolTest, PalettePrintsTheNineInOrderWithTheirPackages) {
  const TRun r = RunProgram(Tool + " palette " + TreeDescFile + " " + DBTreeFile);
  EXPECT_EQ(r.Status, 0) << r.Output;
  size_t at = r.Output.find("Page \"Holo Controls\" (9 components)");
  ASSERT_NE(at, std::string::npos) << r.Output;
  for (const auto& c : NineComponents) {
    const size_t found = r.Output.find(c.ClassName, at);
    ASSERT_NE(found, std::string::npos) << c.ClassName << "\n" << r.Output;
    // The package has to stand on the same line as the class. The next search starts at the end of
    // this line, which enforces the order of the nine.
    const size_t eol = r.Output.find('\n', found);
    EXPECT_NE(r.Output.substr(found, eol - found).find(c.Package), std::string::npos) << c.ClassName;
    at = eol;
  }
}

TEST(HoloPackageToolTest, BitmapsWritesViewableFiles) {
  // The process ID keeps runs that go on at the same time out of each other's directory.
  const std::string dir = Scratch("bitmaps-" + std::to_string(::getpid()));
  const TRun r = RunProgram(Tool + " bitmaps " + DBTreeFile + " " + dir);
  ASSERT_EQ(r.Status, 0) << r.Output;
  for (const char* name : {"THOLODBTREE", "TDBCHECKHOLODBTREE", "TCHECKHOLODBTREE"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir + "/" + name + ".bmp", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 14-byte file header in front of the 1640-byte resource: 40 bytes of info header, 256
    // colours of 4 bytes (1024) and 24 x 24 pixels of one byte (576).
    ASSERT_EQ(b.size(), 14 + 1640u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Reads a little-endian number. The top byte is made unsigned before the shift, since 128 or
    // more shifted by 24 does not fit a signed int.
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24); };
    // Offset 2 holds the size of the whole file, offset 10 the start of the pixels, here 14 + 40 +
    // 1024 = 1078.
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(10), 14 + 40 + 256 * 4u);  // the pixels follow the colour table
  }
  std::ifstream icon(dir + "/MAINICON.ico", std::ios::binary);
  std::vector<uint8_t> ico((std::istreambuf_iterator<char>(icon)), std::istreambuf_iterator<char>());
  // A 6-byte icon header and one 16-byte directory entry stand in front of the 744-byte image.
  ASSERT_EQ(ico.size(), 6 + 16 + 744u);
  EXPECT_EQ(ico[2], 1);   // an icon
  EXPECT_EQ(ico[6], 32);  // 32 wide
  EXPECT_EQ(ico[8], 16);  // 16 colours
  std::filesystem::remove_all(dir);
}

TEST(HoloPackageToolTest, BadFilesAndCommandLinesAreReported) {
  const std::string missing = Scratch("no-such-package.so");
  struct TCase {
    std::string Args;
    int Status;
    std::string Says;
  };
  // Exit code 1 is for a file that cannot be used, 2 for a wrong command line. In the palette case
  // one good package does not make up for the missing one.
  const TCase cases[] = {
      {"info " + missing, 1, "holo-package: Package file " + missing + ": does not exist"},
      {"info " + std::string(HOLO_FRAMEWORK_FILE), 1, "carries no package resources"},
      {"palette " + TreeDescFile + " " + missing, 1, missing},
      {"bitmaps " + missing + " " + Scratch("x"), 1, missing},
      {"frobnicate " + TreeDescFile, 2, "usage:"},
      {"info", 2, "usage:"},
  };
  for (const TCase& c : cases) {
    const TRun r = RunProgram(Tool + " " + c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args << "\n" << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Args << "\n" << r.Output;
  }
}

TEST(HoloPackageToolTest, TheResourceCompilerNamesTheFileAndLineOfABrokenPicture) {
  const std::string palette = std::string(HOLO_SOURCE_DIR) + "/packages/bitmaps/palette.txt";
  const std::string icon = std::string(HOLO_SOURCE_DIR) + "/packages/bitmaps/MAINICON.pix";
  // Writes one row per line and returns the path. The stream is closed when the lambda returns, so
  // the file is complete before the compiler reads it.
  auto picture = [&](const std::string& name, const std::vector<std::string>& rows) {
    const std::string path = Scratch(name);
    std::ofstream out(path);
    for (const auto& row : rows) out << row << "\n";
    return path;
  };
  const std::string row(24, '.');
  std::vector<std::string> good(24, row);
  std::vector<std::string> narrow = good;
  narrow[4] = std::string(23, '.');
  std::vector<std::string> alien = good;
  alien[6][3] = '@';
  // Too few rows concern the picture as a whole, so its message names the file without a line.
  std::vector<std::string> shortPicture(good.begin(), good.begin() + 20);
  struct TCase {
    std::string File;
    std::string Says;
  };
  const TCase cases[] = {
      {picture("narrow.pix", narrow), "narrow.pix:5: a row has 24 pixels, this one 23"},
      {picture("alien.pix", alien), "alien.pix:7: '@' is not a palette colour"},
      {picture("short.pix", shortPicture), "short.pix: a picture has 24 rows, this one 20"},
      {Scratch("absent.pix"), "absent.pix: cannot be opened"},
  };
  for (const TCase& c : cases) {
    const TRun r = RunProgram(Rescomp + " " + Scratch("out.cpp") + " --description x --depth 4 --palette " + palette +
                       " --icon " + icon + " --version 1.0.0.0 --unit A:0 --bitmap TA=" + c.File);
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
  }
  // The counter-check: the same command line with an intact picture succeeds, so the failures
  // above come from the pictures and not from the other arguments.
  const TRun ok = RunProgram(Rescomp + " " + Scratch("out.cpp") + " --description x --depth 4 --palette " + palette +
                      " --icon " + icon + " --version 1.0.0.0 --unit A:0 --bitmap TA=" + picture("good.pix", good));
  EXPECT_EQ(ok.Status, 0) << ok.Output;
}

}  // namespace
}  // namespace holo::testing
