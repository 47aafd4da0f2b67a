// What the host paints, read back as pixels in chosen regions, and the
// services around painting: palette colours, metrics, images, tooltips, the
// input dialog and the widget's hold on its tree.
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "contracts/framework/InputDialog.h"
#include "hosts/qt/QtCanvas.h"
#include "hosts/qt/QtImageList.h"
#include "hosts/qt/QtInputQuery.h"
#include "tests/hosts/HostFixture.h"

namespace holo::testing {
namespace {

// Passes width and height instead of corners, because QRect's own right() and bottom() name the
// last pixel inside, one less than left plus width.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// Clips Area to the picture first, so a region reaching over the edge reads no pixel outside it,
// and one wholly outside counts 0. The loops run to <= because QRect's bottom() and right() are
// themselves part of the rectangle.
int CountPixels(const QImage& Image, const QRect& Area, const std::function<bool(QRgb)>& Test) {
  int n = 0;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Test(Image.pixel(x, y)) ? 1 : 0;
  return n;
}

TEST_F(HostTest, TheSelectedRowIsPaintedInThePalettesHighlight) {
  QPalette pal = Widget->palette();
  const QColor highlight(20, 160, 60), base(250, 250, 245);
  // Both colour groups get the same values, and both selection colours below are clHighlight, so
  // the result does not hang on whether the test window is active or the tree has the focus.
  pal.setColor(QPalette::Active, QPalette::Highlight, highlight);
  pal.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
  pal.setColor(QPalette::Active, QPalette::Base, base);
  pal.setColor(QPalette::Inactive, QPalette::Base, base);
  Widget->setPalette(pal);
  Tree.Colors().SetFocusedSelectionColor(clHighlight);
  Tree.Colors().SetUnfocusedSelectionColor(clHighlight);
  Tree.Options().SetSelectionOptions(Tree.Options().SelectionOptions() + THTSelectionOptions{soFullRowSelect});
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Vegetables));
  ASSERT_TRUE(Tree.Selected(Vegetables));

  const QImage image = Grab();
  const QRect selected = ToQRect(Tree.GetDisplayRect(Vegetables, NoColumn, false));
  // An unselected row read at the same x is the control: it shows that the highlight is not simply
  // painted everywhere.
  const QRect other = ToQRect(Tree.GetDisplayRect(Grains, NoColumn, false));
  const int x = Widget->viewport()->width() - 6;  // far right: only the full-row selection reaches it
  EXPECT_EQ(QColor(image.pixel(x, selected.center().y())), highlight);
  EXPECT_EQ(QColor(image.pixel(x, other.center().y())), base);
}

TEST_F(HostTest, RepaintPaintsBeforeItReturnsAndInvalidateOnTheNextFrame) {
  int paints = 0;
  Tree.OnAfterPaint = [&](TBaseHoloTree*, TCanvas&) { ++paints; };
  QCoreApplication::processEvents();  // nothing pending
  // Paints left over from the fixture's set-up may have run in processEvents and been counted, so
  // the count starts again here.
  paints = 0;
  Tree.Invalidate();
  // No event loop runs between Invalidate and this check, so any paint counted here would have
  // happened inside Invalidate itself.
  EXPECT_EQ(paints, 0);  // only asked for
  Tree.Repaint();
  EXPECT_GE(paints, 1);  // painted inside the call
  // The hook holds a reference to the local counter, which dies with this body while the fixture's
  // tree lives on.
  Tree.OnAfterPaint = nullptr;
}

TEST_F(HostTest, ACheckedBoxShowsItsTickAndAnUncheckedOneOnlyItsFrame) {
  Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() + THTMiscOptions{moCheckSupport});
  Tree.SetCheckType(Fruits, ctCheckBox);
  Tree.SetCheckType(Grains, ctCheckBox);
  Tree.SetCheckState(Fruits, csChecked);
  const QImage image = Grab();

  auto boxOf = [&](PHoloNode n) {
    const QPoint c = PointOn(n, hiOnItemCheckbox);
    // A square of 17 pixels centred on the hit point: for a centre of (20, 30) it covers x 12 to
    // 28 and y 22 to 38.
    return QRect(c.x() - 8, c.y() - 8, 17, 17);
  };
  const QRgb frame = Widget->palette().color(QPalette::Active, QPalette::Dark).rgb();
  auto isFrame = [&](QRgb p) { return p == frame; };
  // The zero expected for the unchecked box also needs the frame colour to have a luminance of at
  // least 90; a darker frame would itself be counted as ink.
  auto isInk = [&](QRgb p) { return Luminance(p) < 90; };
  const int checkedInk = CountPixels(image, boxOf(Fruits), isInk);
  const int uncheckedInk = CountPixels(image, boxOf(Grains), isInk);
  EXPECT_GE(checkedInk, 6) << "the tick is drawn";
  EXPECT_EQ(uncheckedInk, 0);
  // both boxes have their frame in the palette's shadow colour
  EXPECT_GE(CountPixels(image, boxOf(Fruits), isFrame), 30);
  EXPECT_GE(CountPixels(image, boxOf(Grains), isFrame), 30);
}

// How far the ink of the label's upper half lies right of its lower half.
double Slant(const QImage& Image, const QRect& Label) {
  // Index 0 gathers the upper half and index 1 the lower: the sum of the x positions of dark
  // pixels and their number, from which the mean x of each half follows. Label is not clipped
  // here, unlike in CountPixels, so it has to lie within the picture.
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  const int mid = Label.center().y();
  for (int y = Label.top(); y <= Label.bottom(); ++y)
    for (int x = Label.left(); x <= Label.right(); ++x)
      if (Luminance(Image.pixel(x, y)) < 110) {
        const int half = y < mid ? 0 : 1;
        sum[half] += x;
        ++count[half];
      }
  // Without ink in one of the halves there is no mean to compare, and the division would be by
  // zero. The 0 reads as upright, so a label that was not painted still fails the italic check.
  if (count[0] == 0 || count[1] == 0) return 0;
  // With a mean x of 52 above and 49.5 below the result is 2.5, a lean to the right; upright
  // strokes give about 0.
  return sum[0] / count[0] - sum[1] / count[1];
}

TEST_F(HostTest, TextThePaintHookMakesItalicIsSlanted) {
  // The node data is an index into Texts. Both rows get the same row of vertical strokes, so a
  // difference in slant comes from the style and not from the letters.
  Tree.Texts[*Tree.GetNodeData<std::int32_t>(Vegetables)] = u"IIIIIIII";
  Tree.Texts[*Tree.GetNodeData<std::int32_t>(Grains)] = u"IIIIIIII";
  Tree.OnPaintText = [&](TBaseHoloTree*, TCanvas& Canvas, PHoloNode Node, TColumnIndex, THSTTextType) {
    if (Node == Grains) Canvas.Font.SetStyle(Canvas.Font.Style() + TFontStyles{fsItalic});
  };
  const QImage image = Grab();
  // the label only: tree lines and buttons stay out of the measure
  auto labelOf = [&](PHoloNode n) { return ToQRect(Tree.GetDisplayRect(n, NoColumn, true)).adjusted(-2, 0, 8, 0); };
  // labelOf widens the label by 2 pixels on the left and 8 on the right, so that ink leaning over
  // its edge is still measured.
  const double upright = Slant(image, labelOf(Vegetables));
  const double italic = Slant(image, labelOf(Grains));
  EXPECT_LT(std::abs(upright), 0.8);
  EXPECT_GT(italic, upright + 1.0);
}

TEST_F(HostTest, ImagesComeFromThePixmapList) {
  TQtImageList images(nullptr, 16, 16);
  QPixmap magenta(16, 16);
  magenta.fill(QColor(255, 0, 255));
  QPixmap big(32, 32);  // scaled to the list's size
  big.fill(QColor(0, 200, 255));
  // Add returns the index of the new picture, which is the number the image hook below hands out.
  EXPECT_EQ(images.Add(magenta), 0);
  EXPECT_EQ(images.Add(big), 1);
  EXPECT_EQ(images.Count(), 2);
  EXPECT_EQ(images.Picture(1).size(), QSize(16, 16));
  Tree.SetImages(&images);
  Tree.OnGetImageIndex = [&](TBaseHoloTree*, PHoloNode Node, THTImageKind, TColumnIndex, bool&, int& Index) {
    // Fruits falls through to -1, no image, and serves as the control row for the last count.
    Index = Node == Vegetables ? 0 : Node == Grains ? 1 : -1;
  };
  const QImage image = Grab();
  auto rowOf = [&](PHoloNode n) { return ToQRect(Tree.GetDisplayRect(n, NoColumn, false)); };
  auto is = [](QColor c) { return [c](QRgb p) { return QColor(p) == c; }; };
  // 256 is 16 * 16: the whole picture arrives unclipped, and since the colour must match exactly,
  // no pixel of it is blended.
  EXPECT_EQ(CountPixels(image, rowOf(Vegetables), is(QColor(255, 0, 255))), 256);
  EXPECT_EQ(CountPixels(image, rowOf(Grains), is(QColor(0, 200, 255))), 256);
  EXPECT_EQ(CountPixels(image, rowOf(Fruits), is(QColor(255, 0, 255))), 0);
  // The list is a local of this test and the tree outlives it, so the tree has to let go of it
  // first.
  Tree.SetImages(nullptr);
}

TEST_F(HostTest, TheTooltipShowsTheHintHooksText) {
  Tree.SetShowHint(true);
  Tree.OnGetHint = [&](TBaseHoloTree*, PHoloNode Node, TColumnIndex, THSTTextType, WideString& Hint) {
    Hint = u"About " + Tree.Text(Node, NoColumn);
  };
  const QPoint p = LabelCenter(Vegetables);
  // The event is built by hand and delivered synchronously, so the test need not wait for Qt's
  // hover delay. It carries the position twice, in viewport and in screen coordinates.
  QHelpEvent help(QEvent::ToolTip, p, Widget->viewport()->mapToGlobal(p));
  QApplication::sendEvent(Widget->viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("About Vegetables"));

  // below the last row there is no node and no tooltip
  const QPoint empty(20, Widget->viewport()->height() - 3);
  QHelpEvent none(QEvent::ToolTip, empty, Widget->viewport()->mapToGlobal(empty));
  QApplication::sendEvent(Widget->viewport(), &none);
  // the tooltip fades out on its own timer
  for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) QTest::qWait(20);
  // The loop above gives the tip up to 100 * 20 ms, about two seconds, and stops as soon as it is
  // gone.
  EXPECT_FALSE(QToolTip::isVisible());
  // The tooltip is shared by the whole application; one still showing after a failed check would
  // reach into later tests.
  QToolTip::hideText();
}

TEST(HostCanvas, SystemColoursResolveThroughThePalette) {
  QPalette pal;
  // Each role gets a colour of its own, so a system colour resolved through the wrong role cannot
  // match by chance.
  pal.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
  pal.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
  pal.setColor(QPalette::Active, QPalette::HighlightedText, QColor(10, 11, 12));
  pal.setColor(QPalette::Active, QPalette::Button, QColor(13, 14, 15));
  pal.setColor(QPalette::Active, QPalette::Dark, QColor(16, 17, 18));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(19, 20, 21));
  pal.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(22, 23, 24));
  TQtCanvas canvas(pal);
  // The last two cases are not system colours: a plain colour value has to come back unchanged.
  const struct {
    TColor System;
    TColor Expected;
  } cases[] = {{clWindow, RGB(1, 2, 3)},       {clWindowText, RGB(4, 5, 6)}, {clHighlight, RGB(7, 8, 9)},
               {clHighlightText, RGB(10, 11, 12)}, {clBtnFace, RGB(13, 14, 15)}, {clBtnShadow, RGB(16, 17, 18)},
               {clGrayText, RGB(19, 20, 21)},  {clInfoBk, RGB(22, 23, 24)},  {clRed, clRed},
               {RGB(9, 99, 199), RGB(9, 99, 199)}};
  for (const auto& c : cases) EXPECT_EQ(canvas.ResolveColor(c.System), c.Expected) << std::hex << c.System;
}

TEST(HostCanvas, TextIsMeasuredWithTheFontThatDrawsIt) {
  TQtCanvas canvas;
  canvas.Font.SetName("DejaVu Sans");
  canvas.Font.SetSize(10);
  // The expected metrics come from the same QFont the canvas builds, so the equalities hold even
  // if Qt substitutes another family.
  const QFontMetrics plain(canvas.ToQFont(canvas.Font));
  EXPECT_EQ(canvas.TextWidth(WideString(u"Holo trees")), plain.horizontalAdvance(QStringLiteral("Holo trees")));
  EXPECT_EQ(canvas.TextHeight(WideString(u"x")), plain.height());
  const int narrow = canvas.TextWidth(WideString(u"WWWW"));
  // Changed after the canvas has already measured, so metrics kept from the earlier font would
  // show up as an unchanged width.
  canvas.Font.SetStyle(TFontStyles{fsBold});
  EXPECT_GT(canvas.TextWidth(WideString(u"WWWW")), narrow) << "a font change reaches the metrics";
  EXPECT_EQ(canvas.TextWidth(WideString()), 0);
}

TEST(HostCanvas, LinesLeaveOutTheirEndPointAndFramesStayInside) {
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TQtCanvas canvas(QPalette(), &painter);
  canvas.Pen.Color = clBlack;
  // Covers x 2 to 9, eight pixels; x = 10 stays white.
  canvas.Line(2, 5, 10, 5);
  canvas.Pen.Color = clRed;
  // Right and bottom are exclusive: the corners painted are (12, 12) and (17, 17), and the inside
  // is not filled.
  canvas.FrameRect(TRect{12, 12, 18, 18});
  // Painting has to be finished before the image is read, and the canvas must not draw after this.
  painter.end();
  EXPECT_EQ(QColor(image.pixel(2, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(9, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(10, 5)), QColor(Qt::white)) << "the end point is not drawn";
  EXPECT_EQ(QColor(image.pixel(12, 12)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(17, 17)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(18, 18)), QColor(Qt::white)) << "the frame stays inside the rectangle";
  EXPECT_EQ(QColor(image.pixel(14, 14)), QColor(Qt::white));
}

// Answers the next input dialog: types Typed and presses Enter, or Escape
// when Typed is null. Records what the dialog showed.
struct TDialogScript {
  const char* Typed = nullptr;
  QString Title, Label, Initial;
  bool Seen = false;
  // To be called before the dialog is opened: InputQuery blocks until it is answered, so the timer
  // does its work from inside the dialog's own event loop. The handler keeps this pointer, so the
  // script must outlive the dialog.
  void Arm() {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this, timer] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // Not open yet, or another modal widget is in front: the timer tries again 10 ms later.
      if (!dialog) return;
      // Stopped before any key is sent, so the handler cannot run a second time on the same
      // dialog. Deletion is deferred because the timer is still emitting its signal.
      timer->stop();
      timer->deleteLater();
      Seen = true;
      Title = dialog->windowTitle();
      Label = dialog->labelText();
      Initial = dialog->textValue();
      EXPECT_EQ(dialog->objectName(), QStringLiteral("holoInputQuery"));
      auto* edit = dialog->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      if (Typed) {
        // With the initial text selected, the first typed character replaces it instead of adding
        // to it.
        edit->selectAll();
        // characters beyond ASCII arrive as key events that carry their text
        for (QChar c : QString::fromUtf8(Typed)) {
          // For example G, code 71, gets its real key code, while ü, code 252, goes out as
          // Key_unknown; the line edit inserts the text carried by the event either way.
          QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QTest::asciiToKey(c.toLatin1()) : Qt::Key_unknown,
                          Qt::NoModifier, QString(c));
          QApplication::sendEvent(edit, &press);
        }
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        QTest::keyClick(edit, Qt::Key_Escape);
      }
    });
    timer->start();
  }
};

TEST(HostInputQuery, TheProviderAsksThroughQInputDialog) {
  // The provider is global state, so the previous one is kept and put back at the end for the
  // tests that follow.
  const TInputQueryProvider previous = InstallQtInputQuery();
  TDialogScript script;
  script.Typed = "Grüne Äpfel";
  script.Arm();
  String value = "old name";
  EXPECT_TRUE(InputQuery("Rename node", "New caption:", value));
  EXPECT_TRUE(script.Seen);
  EXPECT_EQ(script.Title, QStringLiteral("Rename node"));
  EXPECT_EQ(script.Label, QStringLiteral("New caption:"));
  EXPECT_EQ(script.Initial, QStringLiteral("old name"));
  EXPECT_EQ(value, "Grüne Äpfel");
  SetInputQueryProvider(previous);
}

TEST(HostInputQuery, CancellingLeavesTheValueAlone) {
  const TInputQueryProvider previous = InstallQtInputQuery();
  TDialogScript script;
  // Typed is left null, so the script presses Escape.
  script.Arm();
  String value = "keep me";
  EXPECT_FALSE(InputQuery("Rename node", "New caption:", value));
  EXPECT_TRUE(script.Seen);
  EXPECT_EQ(value, "keep me");
  SetInputQueryProvider(previous);
}

TEST(HostLifetime, ATreeDestroyedFirstLeavesTheWidgetEmpty) {
  auto tree = std::make_unique<TTextTree>();
  tree->Add(nullptr, "only");
  THoloTreeWidget widget;
  widget.resize(100, 100);
  int changes = 0;
  // Connected before SetTree so that attaching is counted too: one change for the tree arriving
  // and one for its destruction make the 2 expected below.
  QObject::connect(&widget, &THoloTreeWidget::treeChanged, [&] { ++changes; });
  widget.SetTree(tree.get());
  EXPECT_EQ(tree->Host(), &widget);
  EXPECT_EQ(tree->ClientWidth(), widget.viewport()->width());
  tree.reset();
  EXPECT_EQ(widget.Tree(), nullptr);
  EXPECT_EQ(changes, 2);
  const QImage image = widget.viewport()->grab().toImage();  // paints without a tree
  EXPECT_FALSE(image.isNull());
}

TEST(HostLifetime, AWidgetDestroyedFirstDetachesFromTheTree) {
  TTextTree tree;
  tree.Add(nullptr, "only");
  {
    THoloTreeWidget widget;
    widget.SetTree(&tree);
    EXPECT_EQ(tree.Host(), &widget);
  }
  EXPECT_EQ(tree.Host(), nullptr);
  tree.Invalidate();  // reaches no host
  THoloTreeWidget owner;
  auto owned = std::make_unique<TTextTree>();
  // Kept for the comparisons after the move; it dangles once SetTree below has replaced the owned
  // tree.
  TTextTree* raw = owned.get();
  owner.SetOwnedTree(std::move(owned));
  EXPECT_EQ(owner.Tree(), raw);
  EXPECT_EQ(raw->Host(), &owner);
  owner.SetTree(&tree);  // the owned tree goes
  EXPECT_EQ(tree.Host(), &owner);
}

}  // namespace
}  // namespace holo::testing
