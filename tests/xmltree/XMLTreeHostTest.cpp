// The XML tree in the Qt host under the offscreen platform, driven by real
// Qt events: a value edited with F2 in the in-place editor, the grid's
// colours read from the rendered pixels; and the explorer's XML view on
// real files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "apps/explorer/ExplorerOptions.h"
#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/XmlView.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// The QApplication comes from tests/hosts/HostFixture.cpp, linked in.
class XMLTreeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    TTestXMLTree::AddColumns(Tree);
    Tree.GetOptions().SetSelectionOptions(Tree.GetOptions().SelectionOptions() + THTSelectionOptions{soExtendedFocus});
    Tree.SetXml("<r a=\"1\"><leaf>old</leaf><inner><x/></inner><!--note--></r>");
    Widget = std::make_unique<THoloTreeWidget>();
    Widget->resize(400, 300);
    Widget->SetTree(&Tree);
    Widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget.get()));
    Widget->activateWindow();
    Widget->setFocus();
    Tree.FullExpand();
    QApplication::processEvents();
  }
  void TearDown() override {
    Widget.reset();
    QApplication::processEvents();
  }
  QPoint CellCenter(PHoloNode Node, TColumnIndex Column) {
    const TRect r = Tree.GetDisplayRect(Node, Column, false);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // A pixel of Node's row in Column away from its text: near the cell's right end.
  QRgb Background(const QImage& Image, PHoloNode Node, TColumnIndex Column) {
    const TRect r = Tree.GetDisplayRect(Node, Column, false);
    return Image.pixel(r.Right - 4, (r.Top + r.Bottom) / 2);
  }
  static QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

  TTestXMLTree Tree;
  std::unique_ptr<THoloTreeWidget> Widget;
};

TEST_F(XMLTreeHost, F2EditsTheValueInPlace) {
  PHoloNode leaf = NodeByPath(Tree, "r/leaf");
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, CellCenter(leaf, 1));
  ASSERT_EQ(Tree.FocusedNode(), leaf);
  ASSERT_EQ(Tree.FocusedColumn(), 1);
  QTest::keyClick(Widget.get(), Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(Widget->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("old"));
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("new value"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.GetXmlDoc()->documentElement()->xmlUTF8(),
            "<r a=\"1\"><leaf>new value</leaf><inner><x/></inner><!--note--></r>");
  // the name of an element is not editable: F2 opens nothing there
  PHoloNode inner = NodeByPath(Tree, "r/inner");
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, CellCenter(inner, 0));
  QTest::keyClick(Widget.get(), Qt::Key_F2);
  EXPECT_EQ(Widget->ActiveEditor(), nullptr);
  EXPECT_TREE_OK(Tree);
}

TEST_F(XMLTreeHost, GridColoursInThePixels) {
  Tree.SetGridMode(gmNoGrid);
  QImage image = Widget->RenderImage();
  struct TCase {
    const char* Path;
    int Kind;
  };
  for (const TCase c : {TCase{"r/@a", 4}, TCase{"r/leaf", 5}, TCase{"r/!", 2}, TCase{"r/inner", 6}})
    for (TColumnIndex col : {0, 1})
      EXPECT_EQ(Background(image, NodeByPath(Tree, c.Path), col), Rgb(TXMLTree::BackColors[c.Kind]))
          << c.Path << " column " << col;
  // bands: the strip of level 1 of x (under inner) shows inner's white, its own level its light green
  Tree.SetGridMode(gmBands);
  Tree.OnGetBackColor = [](TXMLTree*, PHoloNode, const IXMLDOMNodePtr& x, int, TColor& color) {
    if (x->nodeName() == u"inner") color = 0x000000FF;  // red, to tell the strip apart
  };
  image = Widget->RenderImage();
  PHoloNode x = NodeByPath(Tree, "r/inner/x");
  const TRect cell = Tree.GetDisplayRect(x, 0, false);
  const int y = (cell.Top + cell.Bottom) / 2;
  const int indent = Tree.Indent();
  EXPECT_EQ(image.pixel(cell.Left + indent + indent / 2, y), qRgb(0xFF, 0, 0));  // parent's strip
  EXPECT_EQ(image.pixel(cell.Right - 4, y), Rgb(TXMLTree::BackColors[5]));       // its own colour
  EXPECT_EQ(Background(image, x, 1), Rgb(TXMLTree::BackColors[5]));
}

// ---- the explorer's XML view -------------------------------------------------------

TEST(XmlView, OpensRealFilesReportsErrorsAndWritesBack) {
  explorer::TXmlView view;
  view.resize(900, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // the demo document is compiled in
  EXPECT_GT(view.Tree()->RootNodeCount(), 0u);
  QString error;
  ASSERT_TRUE(view.Open(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"), error)) << error.toStdString();
  const String shown = view.Tree()->GetXml();
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.xml"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<a>\n  <b></c>\n</a>");
  }
  EXPECT_FALSE(view.Open(broken, error));
  EXPECT_TRUE(view.ErrorLabel()->text().contains(QStringLiteral("line 2, column 8")))
      << view.ErrorLabel()->text().toStdString();
  EXPECT_EQ(view.Tree()->GetXml(), shown);  // the document shown before stays
  EXPECT_FALSE(view.Open(dir.filePath(QStringLiteral("missing.xml")), error));

  // the focused element's XML in the pane, edited and written back
  ASSERT_TRUE(view.ShowText("<r><e k=\"1\">t</e></r>", QStringLiteral("small"), error));
  PHoloNode e = view.Tree()->FindNode(String("r/e"), true, true);
  ASSERT_TRUE(e);
  view.Tree()->SetFocusedNode(e);
  EXPECT_EQ(view.XmlPane()->toPlainText(), QStringLiteral("<e k=\"1\">t</e>"));
  view.XmlPane()->setPlainText(QStringLiteral("<e k=\"2\"><f/></e>"));
  ASSERT_TRUE(view.WriteBackXml(error)) << error.toStdString();
  EXPECT_EQ(view.Tree()->GetXml(), "<r><e k=\"2\"><f/></e></r>\n");
  view.XmlPane()->setPlainText(QStringLiteral("<e><f></e>"));
  EXPECT_FALSE(view.WriteBackXml(error));
  EXPECT_TRUE(error.contains(QStringLiteral("Parse Error"))) << error.toStdString();
  EXPECT_EQ(view.Tree()->GetXml(), "<r><e k=\"2\"><f/></e></r>\n");

  // a new node at the focus, the prefixes field, Save As
  ASSERT_TRUE(view.NewNodeAtFocus(2, QString(), QStringLiteral("made here"), false, error)) << error.toStdString();
  EXPECT_NE(view.Tree()->GetXml().find("<!--made here-->"), String::npos);
  view.ApplyPrefixes(QStringLiteral(" x "));
  ASSERT_TRUE(view.ShowText("<x:a/>", QStringLiteral("prefixed"), error)) << error.toStdString();
  const QString saved = dir.filePath(QStringLiteral("saved.xml"));
  ASSERT_TRUE(view.SaveAs(saved, error));
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("<x:a/>\n"));
  EXPECT_FALSE(view.SaveAs(dir.filePath(QStringLiteral("no/such/dir/x.xml")), error));
  view.SetGridView(false);
  EXPECT_FALSE(view.Tree()->Header().Options().Contains(hoVisible));
  view.SetGridView(true);
  EXPECT_EQ(view.Tree()->ValueColumn(), 1);
}

TEST(XmlView, CommandLineOpensTheFileInTheWindow) {
  QString error;
  const QString file = QStringLiteral("/usr/share/vulkan/registry/vk.xml");
  auto options = explorer::ParseExplorerOptions(
      {QStringLiteral("--xml"), file, QStringLiteral("--show"), QStringLiteral("xml")}, error);
  ASSERT_TRUE(options) << error.toStdString();
  EXPECT_EQ(options->XmlFile, file);
  EXPECT_FALSE(explorer::ParseExplorerOptions({QStringLiteral("--xml"), QStringLiteral("/no/such.xml")}, error));
  EXPECT_TRUE(error.contains(QStringLiteral("/no/such.xml")));
  QTemporaryDir data;
  explorer::TExplorerWindow window(data.path());
  QStringList errors;
  window.Load(*options, errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
  auto* view = qobject_cast<explorer::TXmlView*>(window.View(QStringLiteral("xml")));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->ShowsControl());
  EXPECT_NE(view->Tree()->GetXml().find("<registry>"), String::npos);
}

}  // namespace
}  // namespace holo::testing
