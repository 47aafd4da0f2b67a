// The explorer: its command line, its demo database, and the database view's
// cursor following in both directions, on the real demo data in SQLite.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "apps/explorer/DemoData.h"
#include "apps/explorer/ExplorerOptions.h"
#include "apps/explorer/ExplorerWindow.h"
#include "contracts/data/DataSet.h"
#include "contracts/data/Field.h"
#include "contracts/framework/ScopeGuard.h"
#include "tests/hosts/HostFixture.h"
#include "apps/explorer/DatabaseView.h"

namespace holo::testing {

using namespace holo::explorer;
namespace {

// ---- command line ------------------------------------------------------------

struct TArgsCase {
  // Becomes the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  // "@FILE" anywhere in an argument stands for a file that exists. The test body fills it in,
  // since the real path depends on the source folder of the build.
  QStringList Args;
  bool Ok;
  // Stays empty in the cases that succeed, because the message is looked at only when Ok is false.
  const char* ErrorPart;  // a piece of the message on failure
};

class ExplorerArgsTest : public ::testing::TestWithParam<TArgsCase> {
 protected:
  // The macro is a string literal that the compiler joins to the rest of the path. The cases pass
  // this settings file as a database too and expect success, so parsing must not depend on what
  // the file contains.
  static QString ExistingFile() { return QStringLiteral(HOLO_SOURCE_DIR "/apps/explorer/data/demo_settings.ini"); }
};

TEST_P(ExplorerArgsTest, ParsesOrExplainsWhatIsWrong) {
  // A copy, because GetParam returns a const reference and the next line edits the arguments.
  TArgsCase c = GetParam();
  // Replaces inside the argument, not only a whole one, so "--db=@FILE" works as well as "--db"
  // followed by "@FILE".
  for (QString& a : c.Args) a.replace(QStringLiteral("@FILE"), ExistingFile());
  QString error;
  const auto o = ParseExplorerOptions(c.Args, error);
  EXPECT_EQ(o.has_value(), c.Ok) << error.toStdString();
  if (!c.Ok) {
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorPart))) << error.toStdString();
  }
}

// Each failing case breaks one thing and names the part of the message that tells the user what it
// is. When adding an option, add both spellings, "--x value" and "--x=value", and a case for the
// failure it introduces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplorerArgsTest,
    ::testing::Values(
        TArgsCase{"NoArguments", {}, true, ""},
        TArgsCase{"FullDatabase",
                  {"--db", "@FILE", "--table", "t", "--key", "id", "--parent", "pid", "--view", "name"}, true, ""},
        TArgsCase{"PathInsteadOfParent",
                  {"--db=@FILE", "--table=t", "--key=id", "--path=p", "--view=name"}, true, ""},
        TArgsCase{"MissingView", {"--db", "@FILE", "--table", "t", "--key", "id", "--parent", "p"}, false, "--view"},
        TArgsCase{"NoStructure", {"--db", "@FILE", "--table", "t", "--key", "id", "--view", "v"}, false, "--parent"},
        TArgsCase{"MissingDatabaseFile",
                  {"--db", "/nonexistent/x.db", "--table", "t", "--key", "id", "--parent", "p", "--view", "v"}, false,
                  "does not exist"},
        TArgsCase{"DatabaseFileIsAFolder",
                  {"--db", "/tmp", "--table", "t", "--key", "id", "--parent", "p", "--view", "v"}, false,
                  "\"/tmp\" is a folder"},
        TArgsCase{"DatabaseFileIsADevice",
                  {"--db", "/dev/null", "--table", "t", "--key", "id", "--parent", "p", "--view", "v"}, false,
                  "is a device, a pipe or a socket"},
        TArgsCase{"IniIsAFolder", {"--ini", "/tmp"}, false, "cannot be read: it is a folder"},
        TArgsCase{"ServerTable",
                  {"--pg", "host=127.0.0.1 dbname=x", "--table", "t", "--key", "id", "--parent", "p", "--view", "v"},
                  true, ""},
        TArgsCase{"ServerAndFile",
                  {"--pg", "dbname=x", "--db", "@FILE", "--table", "t", "--key", "id", "--parent", "p", "--view", "v"},
                  false, "give one of them"},
        TArgsCase{"ServerWithoutKey", {"--pg", "dbname=x", "--table", "t", "--parent", "p", "--view", "v"}, false,
                  "--key"},
        TArgsCase{"ValueMissing", {"--ini"}, false, "needs a value"},
        TArgsCase{"UnknownOption", {"--colour", "red"}, false, "unknown option"},
        TArgsCase{"MissingIni", {"--ini", "/nonexistent/a.ini"}, false, "cannot be read"},
        TArgsCase{"UnknownView", {"--show", "spreadsheet"}, false, "unknown view"},
        TArgsCase{"KnownView", {"--show", "ini", "--screenshot", "/tmp/x"}, true, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// A missing result has two meanings: with an error text the command line was wrong, with an empty
// one the usage was asked for. The error starts as "stale" to show that the parser clears text
// left by an earlier call.
TEST(ExplorerArgs, HelpAsksForTheUsageWithoutAnError) {
  QString error = QStringLiteral("stale");
  EXPECT_FALSE(ParseExplorerOptions({QStringLiteral("--help")}, error).has_value());
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(ExplorerUsage().contains(QStringLiteral("--screenshot DIR")));
}

// ---- demo database -----------------------------------------------------------

int QueryInt(const QString& File, const char* Sql) {
  sqlite3* db = nullptr;
  // The guard holds db by reference, so it closes the handle that the open call stores later, on
  // each way out. SQLite can hand out a handle even when opening fails, and closing a null one
  // does nothing.
  TScopeGuard close([&db] { sqlite3_close(db); });
  // Read-only, so that a check can neither create a missing file nor change the one it looks at.
  if (sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* st = nullptr;
  // Declared after the other guard and therefore run before it. The order matters: sqlite3_close
  // refuses to close a connection that still has an unfinalized statement.
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  // A statement that fails or yields no row gives -1, which cannot be mistaken for a count, not
  // even for the expected 0 of the consistency queries below.
  if (sqlite3_prepare_v2(db, Sql, -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) return -1;
  return sqlite3_column_int(st, 0);
}

// Takes the expected number of records from the script's text, so that the built database is
// compared with its source and not with a number kept by hand. It counts statements: an INSERT
// with several rows would count as one, and another spelling would not count.
int ScriptRecordCount() {
  QFile f(QStringLiteral(HOLO_SOURCE_DIR "/apps/explorer/data/demo_company.sql"));
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return static_cast<int>(f.readAll().count("INSERT INTO org VALUES"));
}

// Three calls on the same folder: the first has to build, the second finds a current database and
// keeps it, the third builds again because its second argument forces it.
TEST(ExplorerDemo, TheDatabaseIsBuiltOnceFromTheEmbeddedScript) {
  QTemporaryDir dir;
  const TDemoResult first = EnsureDemoDatabase(dir.path());
  ASSERT_TRUE(first.Error.isEmpty()) << first.Error.toStdString();
  EXPECT_TRUE(first.Built);
  EXPECT_EQ(QueryInt(first.Path, "SELECT count(*) FROM org"), ScriptRecordCount());
  // Without this lower bound a script with no matching statements could agree with an empty table,
  // 0 against 0.
  EXPECT_GT(ScriptRecordCount(), 2000);
  // The version of the script is kept in the database's user_version.
  EXPECT_EQ(QueryInt(first.Path, "PRAGMA user_version"), DemoScriptVersion());
  // No file with the ".building" suffix may remain beside the finished database.
  EXPECT_FALSE(QFile::exists(first.Path + ".building"));

  const TDemoResult again = EnsureDemoDatabase(dir.path());
  EXPECT_FALSE(again.Built) << "a current database is kept";
  EXPECT_TRUE(EnsureDemoDatabase(dir.path(), true).Built) << "unless a rebuild is asked for";
}

TEST(ExplorerDemo, ABrokenDatabaseFileIsReplaced) {
  QTemporaryDir dir;
  // The name has to be the one EnsureDemoDatabase uses in this folder. Under another name the
  // broken file would be passed over and the test would show nothing.
  QFile broken(dir.filePath("demo.db"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("this is not a database");
  // Closing flushes the text to disk, so the next call meets the broken content and not an empty
  // file.
  broken.close();
  const TDemoResult r = EnsureDemoDatabase(dir.path());
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_TRUE(r.Built);
  EXPECT_EQ(QueryInt(r.Path, "SELECT count(*) FROM org"), ScriptRecordCount());
}

// The first three queries count the records that break a rule, so 0 is the good answer. A query
// that can't run gives -1 and fails the test as well.
TEST(ExplorerDemo, ParentKeysPathsAndLevelsAgree) {
  QTemporaryDir dir;
  const TDemoResult r = EnsureDemoDatabase(dir.path());
  // For example, a top record with key 1 has the path '' and its children have the path '1'. A
  // child with key 5 then gives its own children '1.5'. The CASE leaves out the dot after an empty
  // path.
  ASSERT_TRUE(r.Error.isEmpty());
  // a child's path is its parent's path followed by the parent's key
  EXPECT_EQ(QueryInt(r.Path,
                     "SELECT count(*) FROM org c JOIN org p ON c.parent_id = p.id "
                     "WHERE c.path <> (CASE WHEN p.path = '' THEN '' ELSE p.path || '.' END) || p.id "
                     "OR c.level <> p.level + 1"),
            0);
  // Records at the top are marked by the parent key 0, not by NULL, and they start the levels at
  // 0.
  EXPECT_EQ(QueryInt(r.Path, "SELECT count(*) FROM org WHERE parent_id = 0 AND (path <> '' OR level <> 0)"), 0);
  // The LEFT JOIN keeps records without a matching parent and gives them a NULL p.id. The inner
  // join of the first query drops such records, so it can't notice them.
  EXPECT_EQ(QueryInt(r.Path, "SELECT count(*) FROM org c LEFT JOIN org p ON c.parent_id = p.id "
                             "WHERE c.parent_id <> 0 AND p.id IS NULL"),
            0)
      << "every parent exists";
  // Levels count from 0, so a maximum of 4 means a hierarchy five levels deep.
  EXPECT_GE(QueryInt(r.Path, "SELECT max(level) FROM org"), 4);
}

TEST(ExplorerDemo, TheTextsAreEmbedded) {
  EXPECT_GT(DemoTextLines(QStringLiteral("notes")).size(), 10);
  const QStringList pairs = DemoTextLines(QStringLiteral("pairs"));
  // Fatal, because first() must not be called on an empty list.
  ASSERT_FALSE(pairs.isEmpty());
  EXPECT_TRUE(pairs.first().contains(QLatin1Char('=')));
  QString error;
  // An empty list alone could also be an empty file; the error text is what tells a failure apart.
  EXPECT_TRUE(ReadTextLines(QStringLiteral("/nonexistent/file.txt"), error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

// ---- the database view -------------------------------------------------------

class ExplorerDatabaseTest : public ::testing::Test {
 protected:
  // Builds a fresh demo database for each test, opens the view on it and shows it. A fatal failure
  // here keeps the test body from running with a view that isn't open.
  void SetUp() override {
    const TDemoResult demo = EnsureDemoDatabase(Dir.path());
    ASSERT_TRUE(demo.Error.isEmpty()) << demo.Error.toStdString();
    Source = TDatabaseSource{demo.Path, "org", "id", "parent_id", "path", "name", true};
    View = std::make_unique<TDatabaseView>();
    View->resize(900, 600);
    QString error;
    ASSERT_TRUE(View->Open(Source, error)) << error.toStdString();
    View->show();
    // The tests click at places the tree reports, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  // The key as the tree sees it, from the data of the focused node, or -1 when no node has the
  // focus. Comparing it with CursorKey shows whether tree and data set agree.
  std::int32_t FocusedKey() {
    PHoloNode n = View->Tree()->FocusedNode();
    return n ? View->Tree()->GetDBData(n)->ID : -1;
  }
  // The key as the data set sees it, read from its current record.
  std::int32_t CursorKey() { return View->DataSet()->FieldByName("id")->AsInteger(); }
  void Click(const char* Button) {
    auto* b = View->findChild<QPushButton*>(QString::fromLatin1(Button));
    // This leaves only the helper, not the test that called it; the test goes on with the failure
    // recorded.
    ASSERT_NE(b, nullptr) << Button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Declared first and so destroyed last: the view is gone before the folder with its database is
  // removed.
  QTemporaryDir Dir;
  TDatabaseSource Source;
  std::unique_ptr<TDatabaseView> View;
};

TEST_F(ExplorerDatabaseTest, TheTreeShowsTheCompanyInParentStructure) {
  THoloDBTree* tree = View->Tree();
  EXPECT_TRUE(tree->DBOptions().Contains(dboParentStructure));
  ASSERT_EQ(tree->RootNodeCount(), 1u);
  // With a null parent, this gives the first node of the top level.
  PHoloNode company = tree->GetFirstChild(nullptr);
  EXPECT_EQ(WideToUTF8(tree->GetNodeText(company)), "Holo Industries");
  EXPECT_EQ(tree->ChildCount(company), 9u) << "the chief executive and eight divisions";
}

TEST_F(ExplorerDatabaseTest, MovingTheCursorMovesTheFocusAndThePanelShowsTheRecord) {
  Click("move_first");
  EXPECT_EQ(CursorKey(), 1);
  EXPECT_EQ(FocusedKey(), 1);
  // Single steps first, then the jump to the end below, which leads to a record whose branch may
  // still be closed.
  for (int i = 0; i < 5; ++i) Click("move_next");
  EXPECT_EQ(FocusedKey(), CursorKey());
  // The panel is compared with the cursor's record and not with fixed texts, so the demo data can
  // change without breaking this test.
  EXPECT_EQ(View->PanelValue("id"), QString::number(CursorKey()));
  EXPECT_EQ(View->PanelValue("name").toStdString(), View->DataSet()->FieldByName("name")->AsString());
  Click("move_last");
  EXPECT_EQ(FocusedKey(), CursorKey());
  EXPECT_TRUE(View->Tree()->FullyVisible(View->Tree()->FocusedNode())) << "the branch opens to show the record";
}

TEST_F(ExplorerDatabaseTest, ClickingANodeMovesTheCursorAndThePanelFollows) {
  THoloDBTree* tree = View->Tree();
  PHoloNode company = tree->GetFirstChild(nullptr);
  // The division needs a place on screen to be clicked, and it has none while its parent is
  // collapsed.
  tree->SetExpanded(company, true);
  // The second child, because the first one is the chief executive and not a division.
  PHoloNode division = tree->GetNextSibling(tree->GetFirstChild(company));
  ASSERT_NE(division, nullptr);
  const TRect r = tree->GetDisplayRect(division, NoColumn, true);
  // The rectangle is in the coordinates of the viewport, so the click goes to the viewport and not
  // to the tree widget around it.
  QTest::mouseClick(View->TreeWidget()->viewport(), Qt::LeftButton, {},
                    QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  EXPECT_EQ(tree->FocusedNode(), division);
  // The opposite direction of the test above: a click sets the focus, the focus moves the cursor,
  // and the panel shows the record the cursor arrives at.
  EXPECT_EQ(CursorKey(), tree->GetDBData(division)->ID);
  EXPECT_EQ(View->PanelValue("name").toStdString(), WideToUTF8(tree->GetNodeText(division)));
  EXPECT_EQ(View->PanelValue("kind"), QStringLiteral("Division"));
}

TEST_F(ExplorerDatabaseTest, TheSwitchesChangeTheTreesOptions) {
  auto* listView = View->findChild<QCheckBox*>("switch_list_view");
  auto* path = View->findChild<QCheckBox*>("switch_path_structure");
  ASSERT_TRUE(listView && path);
  // Taken from the data set, so that the list view's node count is checked against a source other
  // than the tree.
  const std::uint32_t records = static_cast<std::uint32_t>(View->DataSet()->RecordCount());
  listView->click();
  EXPECT_TRUE(View->Tree()->DBOptions().Contains(dboListView));
  EXPECT_EQ(View->Tree()->RootNodeCount(), records) << "every record at the top level";
  // The second click switches the list view off again, which must bring back the single root
  // before the path structure is tried.
  listView->click();
  EXPECT_EQ(View->Tree()->RootNodeCount(), 1u);
  // The path structure replaces the parent structure; the two options must not be set together.
  path->click();
  EXPECT_TRUE(View->Tree()->DBOptions().Contains(dboPathStructure));
  EXPECT_FALSE(View->Tree()->DBOptions().Contains(dboParentStructure));
  EXPECT_EQ(View->Tree()->RootNodeCount(), 1u) << "the paths give the same hierarchy";
  EXPECT_EQ(View->Tree()->ChildCount(View->Tree()->GetFirstChild(nullptr)), 9u);
}

TEST_F(ExplorerDatabaseTest, ABadSourceKeepsWhatIsShown) {
  // The state to be kept. All cases run on the same view, so damage done by one would also show in
  // those after it.
  const std::uint32_t before = View->Tree()->RootNodeCount();
  const struct {
    TDatabaseSource Source;
    const char* ErrorPart;
  } cases[] = {
      {{Source.File, "no_such_table", "id", "parent_id", "", "name", false}, "no_such_table"},
      {{Source.File, "org", "id", "parent_id", "", "no_such_field", false}, "no_such_field"},
      {{Dir.filePath("missing.db"), "org", "id", "parent_id", "", "name", false}, "missing.db"},
      // a name is a name: it reaches SQL quoted, never as SQL text
      {{Source.File, "org\"; DROP TABLE org; --", "id", "parent_id", "", "name", false}, "no such table"},
      {{Source.File, "org", "id", "parent_id", "", "name\" FROM org; DELETE FROM org; --", false}, "name\""},
  };
  // Open has to fail with a message naming the culprit, while the tree and the remembered source
  // stay as they were.
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(View->Open(c.Source, error));
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.ErrorPart))) << error.toStdString();
    EXPECT_EQ(View->Tree()->RootNodeCount(), before);
    EXPECT_EQ(View->Source().Table, QStringLiteral("org"));
  }
  EXPECT_FALSE(QFile::exists(Dir.filePath("missing.db"))) << "no empty database is created";
  // Asked over a connection of its own, so the answer comes from the file and not from what the
  // view holds.
  EXPECT_EQ(QueryInt(Source.File, "SELECT count(*) FROM org"), ScriptRecordCount()) << "nothing was dropped or deleted";
}

TEST(ExplorerWindow, ScreenshotsAreWrittenForEveryView) {
  QTemporaryDir data, shots;
  TExplorerWindow window(data.path());
  window.resize(900, 600);
  QStringList errors;
  // Default options, as for a start without arguments, must load each view without an error.
  window.Load(TExplorerOptions{}, errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  window.show();
  QString error;
  const QStringList files = window.SaveScreenshots(shots.path(), error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // One picture per view. Fatal, because first() below needs a list that isn't empty.
  ASSERT_EQ(files.size(), static_cast<int>(window.Views().size()));
  for (const QString& f : files) {
    QImage image(f);
    ASSERT_FALSE(image.isNull()) << f.toStdString();
    // Compares image pixels with the window's size, so it expects a display scale of 1.
    EXPECT_EQ(image.size(), window.size());
  }
  EXPECT_TRUE(files.first().endsWith("01-database.png"));
  QString badError;
  // Folders can't be created under /proc, not even by root, so saving fails whoever runs the test.
  // The result is then an empty list with an error text.
  EXPECT_TRUE(window.SaveScreenshots(QStringLiteral("/proc/forbidden/shots"), badError).isEmpty());
  EXPECT_FALSE(badError.isEmpty());
}

}  // namespace
}  // namespace holo::testing
