// The explorer's Save form / Open form: each page with a form, saved,
// changed, opened again, shows what it showed when it was saved; a bad form
// is refused with file, line and property and changes nothing.
#include <QFile>
#include <cstdlib>
#include <QTemporaryDir>

#include "apps/explorer/ExplorerOptions.h"
#include "apps/explorer/ExplorerWindow.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "tests/hosts/HostFixture.h"
#include "apps/explorer/DatabaseView.h"
#include "dbtree/HoloDBTree.h"
#include "apps/explorer/ItemsView.h"
#include "listdata/HoloStringTreeData.h"
#include "apps/explorer/XmlView.h"
#include "xmltree/XMLTree.h"

namespace holo::explorer {
namespace {

QString ReadAll(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  return QString::fromUtf8(f.readAll());
}

// Every row's first-column text, in tree order, all branches expanded.
std::vector<String> Rows(TCustomHoloStringTree& tree) {
  // Expanding changes the tree itself, so calling this also alters what the page shows. It makes
  // lists comparable whatever branches were open before.
  tree.FullExpand();
  std::vector<String> out;
  // A tree without header columns has no column 0 to ask for, so its text is read with NoColumn.
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    out.push_back(tree.TextUTF8(n, tree.Header().Columns().Count() > 0 ? 0 : NoColumn));
  return out;
}

// Every header column as "text@position:width", in index order.
std::vector<String> HeaderColumns(TCustomHoloStringTree& tree) {
  std::vector<String> out;
  const THTColumns& columns = tree.Header().Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const THTColumn* c = columns.Items(i);
    // The position is kept beside the text because columns can be displayed in another order than
    // their index. A column "Name" shown first and 200 wide gives "Name@0:200".
    out.push_back(WideToUTF8(c->Text()) + "@" + std::to_string(c->Position()) + ":" + std::to_string(c->Width()));
  }
  return out;
}

// The tree is reached through a function and fetched anew at each use, so the test keeps no
// pointer to it across the opening of a form.
struct TFormPage {
  const char* Name;
  // The page's control and a change that a form opened must undo.
  std::function<TCustomHoloStringTree*(TExplorerView*)> Tree;
  std::function<void(TExplorerView*)> Change;
};

class ExplorerFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FWindow = std::make_unique<TExplorerWindow>(FData.path());
    QStringList errors;
    FWindow->Load(TExplorerOptions{}, errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  }
  // The folders are declared before the window and so are removed after it is destroyed.
  QTemporaryDir FData, FForms;
  std::unique_ptr<TExplorerWindow> FWindow;
};

TEST_F(ExplorerFormsTest, ASavedFormOfEachPageOpensAgainIdentical) {
  std::vector<TFormPage> pages;
  // The casts are unchecked, so each page name must belong to the view type its functions cast to.
  pages.push_back({"database", [](TExplorerView* v) { return static_cast<TDatabaseView*>(v)->Tree(); },
                   [](TExplorerView* v) {
                     THoloDBTree* t = static_cast<TDatabaseView*>(v)->Tree();
                     t->SetDBOptions(t->GetDBOptions() + TDBHTOptions{dboListView});
                     // The indent does not appear in the row texts; the comparison of the two
                     // saved files is what can notice it, as with the grid mode of the XML page.
                     t->SetIndent(40);
                   }});
  pages.push_back({"items", [](TExplorerView* v) { return static_cast<TItemsView*>(v)->Tree(); },
                   [](TExplorerView* v) {
                     THoloStringTreeData* t = static_cast<TItemsView*>(v)->Tree();
                     // One item is added and the first is deleted, so the opened form has to bring
                     // back a lost item as well as drop an extra one.
                     t->Items()->Add()->SetCaption("an item added after saving");
                     t->Items()->Delete(0);
                   }});
  pages.push_back({"xml", [](TExplorerView* v) { return static_cast<TXmlView*>(v)->Tree(); },
                   [](TExplorerView* v) {
                     TXMLTree* t = static_cast<TXmlView*>(v)->Tree();
                     t->SetXml("<other><x/></other>");
                     t->SetGridMode(gmNoGrid);
                   }});
  int pagesWithColumns = 0;
  for (const TFormPage& page : pages) {
    SCOPED_TRACE(page.Name);
    TExplorerView* v = FWindow->View(QString::fromUtf8(page.Name));
    ASSERT_NE(v, nullptr);
    const QString first = FForms.filePath(QStringLiteral("%1-1.form").arg(page.Name));
    const QString second = FForms.filePath(QStringLiteral("%1-2.form").arg(page.Name));
    QString error;
    const std::vector<String> before = Rows(*page.Tree(v));
    ASSERT_FALSE(before.empty());
    const std::vector<String> columnsBefore = HeaderColumns(*page.Tree(v));
    ASSERT_TRUE(v->SaveForm(first, error)) << error.toStdString();
    page.Change(v);
    // If the change were invisible in the rows, finding the old rows after OpenForm would prove
    // nothing.
    EXPECT_NE(Rows(*page.Tree(v)), before) << "the change shows";
    THTColumns& columns = page.Tree(v)->Header().Columns();
    if (columns.Count() > 0) {
      ++pagesWithColumns;
      // One column is renamed and one added, so opening must restore existing columns and remove
      // surplus ones rather than append to them.
      columns.Items(0)->SetText(String("renamed after saving"));
      columns.Add()->SetText(String("added after saving"));
    }
    ASSERT_TRUE(v->OpenForm(first, error)) << error.toStdString();
    EXPECT_EQ(Rows(*page.Tree(v)), before);
    EXPECT_EQ(HeaderColumns(*page.Tree(v)), columnsBefore) << "the page keeps the columns of its form";
    if (const char* dir = std::getenv("HOLO_SCREENSHOT_DIR")) {
      // the page as it shows the form opened again, for a look
      FWindow->resize(900, 600);
      FWindow->ShowView(v->Name());
      FWindow->grab().save(QStringLiteral("%1/form-%2.png").arg(QString::fromUtf8(dir), v->Name()));
    }
    ASSERT_TRUE(v->SaveForm(second, error)) << error.toStdString();
    // Saving the reopened page must give the same text, which also covers stored properties that
    // neither the rows nor the columns show.
    EXPECT_EQ(ReadAll(second).toStdString(), ReadAll(first).toStdString());

    // A truncated form is refused and the page keeps what it shows.
    QString text = ReadAll(first);
    const QString truncated = FForms.filePath(QStringLiteral("%1-bad.form").arg(page.Name));
    {
      QFile f(truncated);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // Half of the form is followed by a line that gives Indent a word, so the text is both cut
      // short and wrong in a value.
      f.write(text.left(text.size() / 2).toUtf8() + "\n  Indent = \"wide\"\n");
    }
    // The page is changed again so that it differs from the saved form. A refused form that was
    // partly applied would then show in the rows.
    page.Change(v);
    const std::vector<String> changed = Rows(*page.Tree(v));
    EXPECT_FALSE(v->OpenForm(truncated, error));
    EXPECT_TRUE(error.startsWith(truncated + ":")) << error.toStdString();
    EXPECT_EQ(Rows(*page.Tree(v)), changed);
  }
  // Without this count the column checks could pass on empty lists alone.
  EXPECT_GE(pagesWithColumns, 2) << "the items and XML pages show columns";
}

TEST_F(ExplorerFormsTest, APageWithoutAFormSaysSo) {
  TExplorerView* v = FWindow->View(QStringLiteral("ini"));
  ASSERT_NE(v, nullptr);
  QString error;
  EXPECT_FALSE(v->SaveForm(FForms.filePath("ini.form"), error));
  EXPECT_TRUE(error.contains("has no form")) << error.toStdString();
  // The refusal must come before the file is created, so no empty form is left behind.
  EXPECT_FALSE(QFile::exists(FForms.filePath("ini.form")));
}

}  // namespace
}  // namespace holo::explorer
