// The INI file tree: sections and keys by position, texts read through the
// INI reader on every request, files that change or vanish on disk, and the
// INI-format files that installed packages ship.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "contracts/framework/RecordingCanvas.h"
#include "tests/support/PublishedSet.h"
#include "views/HoloIniTree.h"
#include "tests/support/TreeInvariants.h"

namespace holo::testing {
namespace {

namespace fs = std::filesystem;

static_assert(HasDisplayViewSet<THoloIniTree>);

// A private folder for the test's files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    FPath = fs::temp_directory_path() /
            ("holo-initree-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(FPath);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  // Writes the file in one step (a new file renamed over the old one), as
  // editors do, so a reader sees either the old or the new contents.
  String Write(const String& name, const String& text) const {
    const fs::path target = FPath / name;
    const fs::path temp = FPath / (name + ".new");
    {
      std::ofstream out(temp, std::ios::binary);
      out << text;
    }
    fs::rename(temp, target);
    return target.string();
  }
  String PathOf(const String& name) const { return (FPath / name).string(); }

 private:
  fs::path FPath;
};

class IniTreeTest : public ::testing::Test {
 protected:
  IniTreeTest() {
    tree.SetClientSize(400, 400);
    for (const char* text : {"Name", "Value"}) {
      THTColumn* column = tree.Header().Columns().Add();
      column->SetText(String(text));
      column->SetWidth(150);
    }
  }
  PHoloNode Section(int i) {
    PHoloNode n = tree.GetFirstChild(nullptr);
    while (n && i-- > 0) n = tree.GetNextSibling(n);
    return n;
  }
  PHoloNode Key(int section, int i) {
    PHoloNode n = tree.GetFirstChild(Section(section));
    while (n && i-- > 0) n = tree.GetNextSibling(n);
    return n;
  }
  String Text(PHoloNode n, TColumnIndex c) { return tree.TextUTF8(n, c); }

  TempDir dir;
  THoloIniTree tree;
};

const char* const Sample = "[A]\nx=1\ny=2\n\n[B]\n";

TEST(IniTreeSettings, ConstructorSettings) {
  THoloIniTree tree;
  TCustomHoloStringTree plain;
  EXPECT_EQ(tree.DefaultNodeHeight(), 13);
  EXPECT_EQ(tree.Header().Height(), 17);
  const THTPaintOptions paint = tree.TreeOptions().PaintOptions();
  for (THTPaintOption o : {poHideFocusRect, poShowButtons, poShowRoot, poShowTreeLines})
    EXPECT_TRUE(paint.Contains(o)) << o;
  const THTPaintOptions added{poHideFocusRect, poShowButtons, poShowRoot, poShowTreeLines};
  EXPECT_EQ(paint - added, plain.TreeOptions().PaintOptions() - added);
  EXPECT_TRUE(tree.TreeOptions().SelectionOptions().Contains(soFullRowSelect));
  EXPECT_TRUE(tree.ParentColor());
  EXPECT_EQ(tree.TextMargin(), 0);
  EXPECT_EQ(tree.Header().Columns().Count(), 0);
  EXPECT_EQ(tree.Header().Options(), plain.Header().Options());
  EXPECT_NE(dynamic_cast<TStringTreeOptions*>(&tree.TreeOptions()), nullptr);
  EXPECT_EQ(tree.IniFile(), "");
  EXPECT_EQ(tree.Ini(), nullptr);
  EXPECT_EQ(tree.RootNodeCount(), 0u);
}

TEST_F(IniTreeTest, SectionsAndKeys) {
  tree.SetIniFile(dir.Write("sample.ini", Sample));
  EXPECT_EQ(tree.IniFile(), dir.PathOf("sample.ini"));
  ASSERT_EQ(tree.RootNodeCount(), 2u);
  // A section's keys exist only once its first-column text was asked for.
  EXPECT_EQ(tree.ChildCount(Section(0)), 0u);
  EXPECT_EQ(Text(Section(0), 1), "");
  EXPECT_EQ(tree.ChildCount(Section(0)), 0u);
  EXPECT_EQ(Text(Section(0), 0), "[A]");
  EXPECT_EQ(Text(Section(1), 0), "[B]");
  ASSERT_EQ(tree.ChildCount(Section(0)), 2u);
  EXPECT_EQ(tree.ChildCount(Section(1)), 0u);
  EXPECT_EQ(Text(Key(0, 0), 0), "x");
  EXPECT_EQ(Text(Key(0, 0), 1), "1");
  EXPECT_EQ(Text(Key(0, 1), 0), "y");
  EXPECT_EQ(Text(Key(0, 1), 1), "2");
  EXPECT_EQ(Text(Section(1), 1), "");
  EXPECT_TREE_OK(tree);
}

TEST_F(IniTreeTest, PaintingTheRowsShowsSectionsThenKeysAndValues) {
  tree.Header().SetOptions(tree.Header().Options() + THTHeaderOptions{hoVisible});
  tree.SetIniFile(dir.Write("sample.ini", Sample));
  TRecordingCanvas canvas;
  tree.Paint(canvas);
  EXPECT_THAT(canvas.Texts(), ::testing::IsSupersetOf({"[A]", "[B]"}));
  EXPECT_EQ(tree.ChildCount(Section(0)), 2u);  // painting the row asked for its text
  tree.SetExpanded(Section(0), true);
  canvas.ClearCalls();
  tree.Paint(canvas);
  EXPECT_THAT(canvas.Texts(), ::testing::IsSupersetOf({"[A]", "x", "1", "y", "2", "[B]"}));
  EXPECT_TREE_OK(tree);
}

TEST_F(IniTreeTest, WithoutColumnsNodesKeepTheirTextAndGetNoChildren) {
  tree.Header().Columns().Clear();
  tree.SetIniFile(dir.Write("sample.ini", Sample));
  EXPECT_EQ(tree.Text(Section(0), NoColumn), tree.DefaultText());
  EXPECT_EQ(tree.ChildCount(Section(0)), 0u);
  TRecordingCanvas canvas;
  tree.Paint(canvas);
  EXPECT_EQ(tree.ChildCount(Section(0)), 0u);
  EXPECT_THAT(canvas.Texts(), ::testing::Each(WideToUTF8(tree.DefaultText())));
  // Columns other than the first two are left alone too.
  tree.Header().Columns().Add();
  tree.Header().Columns().Add();
  tree.Header().Columns().Add();
  EXPECT_EQ(tree.Text(Section(0), 2), tree.DefaultText());
}

TEST_F(IniTreeTest, AMissingFileEmptiesTheViewAndClearsTheName) {
  tree.SetIniFile(dir.Write("sample.ini", Sample));
  ASSERT_EQ(tree.RootNodeCount(), 2u);
  tree.SetIniFile(dir.PathOf("missing.ini"));
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(tree.IniFile(), "");
  EXPECT_EQ(tree.Ini(), nullptr);
  // Nodes made by other means while no file is open keep the text they got.
  tree.SetRootNodeCount(1);
  EXPECT_EQ(tree.Text(Section(0), 0), tree.DefaultText());
  tree.SetIniFile("");
  EXPECT_EQ(tree.RootNodeCount(), 0u);
}

// A paint shows many cells and looks at the file once; the next paint, and
// any question outside a paint, looks again and shows what changed.
TEST_F(IniTreeTest, APaintLooksAtTheFileOnceAndTheNextPaintSeesAChange) {
  tree.Header().SetOptions(tree.Header().Options() + THTHeaderOptions{hoVisible});
  const String file = dir.Write("paint.ini", "[A]\nx=1\ny=2\nz=3\n[B]\nk=v\n");
  tree.SetIniFile(file);
  ASSERT_EQ(Text(Section(0), 0), "[A]");
  tree.SetExpanded(Section(0), true);
  TRecordingCanvas canvas;
  for (int paint = 0; paint < 2; ++paint) {
    const int checks = tree.Ini()->FileChecks();
    canvas.ClearCalls();
    tree.Paint(canvas);
    EXPECT_THAT(canvas.Texts(), ::testing::IsSupersetOf({"[A]", "x", "1", "y", "2", "z", "3", "[B]"}));
    EXPECT_EQ(tree.Ini()->FileChecks(), checks + 1) << "paint " << paint;
  }
  dir.Write("paint.ini", "[A]\nx=changed\ny=2\nz=3\n[B]\nk=v\n");
  canvas.ClearCalls();
  tree.Paint(canvas);
  EXPECT_THAT(canvas.Texts(), ::testing::Contains("changed"));
  // outside a paint every question looks at the file
  const int checks = tree.Ini()->FileChecks();
  EXPECT_EQ(Text(Key(0, 1), 1), "2");
  EXPECT_GT(tree.Ini()->FileChecks(), checks);
  EXPECT_TREE_OK(tree);
}

TEST_F(IniTreeTest, ValuesFollowTheFileBetweenPaints) {
  const String file = dir.Write("live.ini", "[A]\nx=1\ny=2\nz=3\n[B]\nk=v\n");
  tree.SetIniFile(file);
  ASSERT_EQ(Text(Section(0), 0), "[A]");
  ASSERT_EQ(Text(Key(0, 2), 1), "3");
  const int parses = tree.Ini()->ParseCount();
  TRecordingCanvas canvas;
  tree.SetExpanded(Section(0), true);
  tree.Paint(canvas);
  tree.Paint(canvas);
  EXPECT_EQ(tree.Ini()->ParseCount(), parses);  // an unchanged file is not read again

  dir.Write("live.ini", "[A]\nx=one\ny=2\nz=3\n[B]\nk=v\n");
  EXPECT_EQ(Text(Key(0, 0), 1), "one");
  EXPECT_EQ(tree.Ini()->ParseCount(), parses + 1);

  // The file loses a key and a section: the rows that name nothing show
  // empty text instead of failing, and the section's row count follows on
  // its next text request.
  dir.Write("live.ini", "[A]\nx=1\n");
  EXPECT_NO_THROW(tree.Paint(canvas));
  EXPECT_EQ(Text(Key(0, 2), 0), "");
  EXPECT_EQ(Text(Key(0, 2), 1), "");
  EXPECT_EQ(Text(Section(1), 0), "");
  EXPECT_EQ(Text(Section(0), 0), "[A]");
  EXPECT_EQ(tree.ChildCount(Section(0)), 1u);
  EXPECT_EQ(Text(Key(0, 0), 1), "1");
  EXPECT_TREE_OK(tree);

  // The file goes away while open.
  fs::remove(file);
  EXPECT_NO_THROW(tree.Paint(canvas));
  EXPECT_EQ(Text(Section(0), 0), "");
  EXPECT_EQ(tree.IniFile(), file);  // the view does not reopen by itself

  // Choosing the name again reads the sections again.
  dir.Write("live.ini", "[A]\n[B]\n[C]\n");
  tree.SetIniFile(file);
  EXPECT_EQ(tree.RootNodeCount(), 3u);
  EXPECT_EQ(Text(Section(2), 0), "[C]");
  EXPECT_EQ(tree.ChildCount(Section(0)), 1u);  // the old key row stays until the section is asked
  EXPECT_EQ(Text(Section(0), 0), "[A]");
  EXPECT_EQ(tree.ChildCount(Section(0)), 0u);
  EXPECT_TREE_OK(tree);
}

TEST_F(IniTreeTest, KeysAndValuesAsTheReaderListsThem) {
  // Keys are listed by the reader; their values come from the same reading.
  tree.SetIniFile(dir.Write("odd.ini", "[S]\n a = spaced value \nnovalue=\n; note=no\n"));
  ASSERT_EQ(Text(Section(0), 0), "[S]");
  ASSERT_EQ(tree.ChildCount(Section(0)), 2u);
  EXPECT_EQ(Text(Key(0, 0), 0), "a");
  EXPECT_EQ(Text(Key(0, 0), 1), "spaced value");
  EXPECT_EQ(Text(Key(0, 1), 1), "");
}

// ---- INI-format files installed on the machine --------------------------------

// Sections and keys read straight from the text, the way desktop entry files
// are written: "[group]" lines and "key=value" lines, "#" comments.
struct Expected {
  std::vector<std::pair<String, std::vector<std::pair<String, String>>>> Sections;
};

Expected ReadPlainly(const String& file) {
  Expected e;
  std::ifstream in(file);
  String line;
  auto known = [](const auto& list, const String& name) {
    for (const auto& entry : list)
      if (SameText(entry.first, name)) return true;
    return false;
  };
  std::vector<std::pair<String, String>>* keys = nullptr;
  while (std::getline(in, line)) {
    const String t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t[0] == '[' && t.find(']') != String::npos) {
      const String name = Trim(t.substr(1, t.find(']') - 1));
      keys = nullptr;
      for (auto& s : e.Sections)
        if (SameText(s.first, name)) keys = &s.second;
      if (!keys) {
        e.Sections.push_back({name, {}});
        keys = &e.Sections.back().second;
      }
      continue;
    }
    const auto eq = t.find('=');
    if (!keys || eq == String::npos || Trim(t.substr(0, eq)).empty()) continue;
    const String key = Trim(t.substr(0, eq));
    if (!known(*keys, key)) keys->push_back({key, Trim(t.substr(eq + 1))});
  }
  return e;
}

std::vector<String> InstalledIniFiles() {
  // xdg-user-dirs (installed by scripts/install-deps) ships the first one.
  std::vector<String> files{"/etc/xdg/autostart/xdg-user-dirs.desktop"};
  for (const char* folder : {"/usr/share/applications", "/etc/xdg/autostart"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".desktop" && entry.path() != files.front()) files.push_back(entry.path());
  }
  return files;
}

class InstalledFileTest : public ::testing::TestWithParam<String> {};

TEST_P(InstalledFileTest, ShowsEverySectionAndKeyInFileOrder) {
  const String file = GetParam();
  ASSERT_TRUE(FileExists(file)) << file << " (see scripts/install-deps)";
  const Expected expected = ReadPlainly(file);
  ASSERT_FALSE(expected.Sections.empty());
  THoloIniTree tree;
  tree.Header().Columns().Add();
  tree.Header().Columns().Add();
  tree.SetIniFile(file);
  ASSERT_EQ(tree.RootNodeCount(), expected.Sections.size());
  PHoloNode section = tree.GetFirstChild(nullptr);
  for (const auto& [name, keys] : expected.Sections) {
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(tree.TextUTF8(section, 0), "[" + name + "]");
    ASSERT_EQ(tree.ChildCount(section), keys.size()) << name;
    PHoloNode key = tree.GetFirstChild(section);
    for (const auto& [k, v] : keys) {
      EXPECT_EQ(tree.TextUTF8(key, 0), k);
      EXPECT_EQ(tree.TextUTF8(key, 1), v) << k;
      key = tree.GetNextSibling(key);
    }
    section = tree.GetNextSibling(section);
  }
  EXPECT_TREE_OK(tree);
}

INSTANTIATE_TEST_SUITE_P(DesktopEntries, InstalledFileTest, ::testing::ValuesIn(InstalledIniFiles()),
                         [](const auto& info) {
                           String name = fs::path(info.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + "_" + std::to_string(info.index);
                         });

TEST(InstalledFile, DesktopEntryOfXdgUserDirs) {
  THoloIniTree tree;
  tree.Header().Columns().Add();
  tree.Header().Columns().Add();
  tree.SetIniFile("/etc/xdg/autostart/xdg-user-dirs.desktop");
  ASSERT_GE(tree.RootNodeCount(), 1u) << "install xdg-user-dirs (scripts/install-deps)";
  PHoloNode entry = tree.GetFirstChild(nullptr);
  EXPECT_EQ(tree.TextUTF8(entry, 0), "[Desktop Entry]");
  PHoloNode exec = nullptr;
  for (PHoloNode k = tree.GetFirstChild(entry); k; k = tree.GetNextSibling(k))
    if (tree.TextUTF8(k, 0) == "Exec") exec = k;
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(tree.TextUTF8(exec, 1), "xdg-user-dirs-update");
}

}  // namespace
}  // namespace holo::testing
