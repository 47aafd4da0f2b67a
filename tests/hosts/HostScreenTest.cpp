// What the host paints on dense screens and in a dark palette, read back as
// pixels in chosen regions: a check box's frame and tick at device pixel
// ratios 1, 1.5 and 2, text drawn at the screen's resolution, rows that grow
// with the font, and a dark palette that leaves text, selection, header and
// grid lines readable. The screenshots are saved (HOLO_SCREENSHOT_DIR, else
// the test's temporary folder) for a person to look at.
//
// The same tests run a second time with QT_SCALE_FACTOR=2, where the widget
// itself has a device pixel ratio of 2.
#include <QDir>
#include <QPainter>

#include <cmath>
#include <set>

#include "hosts/qt/QtCanvas.h"
#include "hosts/qt/QtImageList.h"
#include "tests/hosts/HostFixture.h"

namespace holo::testing {
namespace {

// WCAG's relative luminance and contrast ratio (1 to 21).
double Linear(int C) {
  const double v = C / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double RelativeLuminance(QRgb C) {
  return 0.2126 * Linear(qRed(C)) + 0.7152 * Linear(qGreen(C)) + 0.0722 * Linear(qBlue(C));
}
double Contrast(QRgb A, QRgb B) {
  const double a = RelativeLuminance(A), b = RelativeLuminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The pixel of Area (device pixels) that differs most from Background, and
// its contrast against it.
double BestContrast(const QImage& Image, const QRect& Area, QRgb Background) {
  double best = 1;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, Contrast(Image.pixel(x, y), Background));
  return best;
}

// The bounding box of the pixels of Area for which Test holds (null when none).
QRect InkBox(const QImage& Image, const QRect& Area, const std::function<bool(QRgb)>& Test, int* Count = nullptr) {
  QRect box;
  int n = 0;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Test(Image.pixel(x, y))) {
        box = box.united(QRect(x, y, 1, 1));
        ++n;
      }
  if (Count) *Count = n;
  return box;
}

// A logical rectangle in the device pixels of a picture at Scale.
QRect Device(const TRect& R, qreal Scale) {
  return QRect(qRound(R.Left * Scale), qRound(R.Top * Scale), qRound(R.Width() * Scale), qRound(R.Height() * Scale));
}

QString ScreenshotPath(const QString& Name) {
  QString dir = qEnvironmentVariable("HOLO_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = QString::fromStdString(::testing::TempDir());
  QDir().mkpath(dir);
  return QDir(dir).filePath(Name);
}

bool SameColour(QRgb A, QRgb B) { return (A & 0xFFFFFF) == (B & 0xFFFFFF); }

class ScreenTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() + THTMiscOptions{moCheckSupport});
    for (PHoloNode n : {Apple, Banana, Cherry}) Tree.SetCheckType(n, ctCheckBox);
    Tree.SetCheckState(Apple, csChecked);
    Tree.SetExpanded(Fruits, true);
    Process();
  }
  QRgb Role(QPalette::ColorRole R) { return Widget->palette().color(QPalette::Active, R).rgb(); }
  // The logical rectangle of the check box slot on Node's row, from the
  // tree's own hit test.
  TRect CheckSlot(PHoloNode Node) {
    const QPoint mid = PointOn(Node, hiOnItemCheckbox);
    const TRect row = Tree.GetDisplayRect(Node, NoColumn, false);
    int left = mid.x(), right = mid.x();
    while (Tree.GetHitTestInfoAt(left - 1, mid.y()).HitPositions.Contains(hiOnItemCheckbox)) --left;
    while (Tree.GetHitTestInfoAt(right + 1, mid.y()).HitPositions.Contains(hiOnItemCheckbox)) ++right;
    return TRect{left, row.Top, right + 1, row.Bottom};
  }
};

TEST_F(ScreenTest, ACheckBoxIsCrispAndItsInkScalesWithTheDevicePixelRatio) {
  const QRgb frame = Role(QPalette::Dark), base = Role(QPalette::Base), text = Role(QPalette::Text);
  int tickAtOne = 0;
  for (const qreal scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const QImage image = Widget->RenderImage(scale);
    ASSERT_EQ(image.devicePixelRatio(), scale);
    ASSERT_EQ(image.width(), qCeil(Widget->viewport()->width() * scale));
    if (scale == 2.0) image.save(ScreenshotPath(QStringLiteral("tree-scale2.png")));
    if (scale == 1.5) image.save(ScreenshotPath(QStringLiteral("tree-scale1.5.png")));
    const QRect slot = Device(CheckSlot(Apple), scale);
    // the frame: exactly the palette's colour (no blending), 13 logical pixels wide
    const QRect box = InkBox(image, slot, [&](QRgb c) { return SameColour(c, frame); });
    ASSERT_FALSE(box.isNull()) << "no frame in the check box slot";
    EXPECT_NEAR(box.width(), 13 * scale, 1.0);
    EXPECT_NEAR(box.height(), 13 * scale, 1.0);
    for (int x = box.left(); x <= box.right(); ++x)
      EXPECT_TRUE(SameColour(image.pixel(x, box.top()), frame)) << "a gap or a blend in the frame at " << x;
    // the frame line is as thick as a logical pixel: 1, 1 or 2, 2
    int thickness = 0;
    while (SameColour(image.pixel(box.center().x(), box.top() + thickness), frame)) ++thickness;
    EXPECT_EQ(thickness, std::max(1, static_cast<int>(std::floor(scale)))) << "frame line thickness";
    // the tick: dark-on-light ink inside the frame, its area growing with the square of the scale
    int ink = 0;
    const QRect inside = box.adjusted(thickness, thickness, -thickness, -thickness);
    InkBox(
        image, inside, [&](QRgb c) { return Contrast(c, base) > 2.0 && !SameColour(c, frame); }, &ink);
    EXPECT_GT(Contrast(text, base), 2.0);
    if (scale == 1.0) {
      tickAtOne = ink;
      ASSERT_GT(tickAtOne, 5) << "no tick in the checked box";
    } else {
      EXPECT_GT(ink, tickAtOne * scale * scale * 0.6);
      EXPECT_LT(ink, tickAtOne * scale * scale * 1.8);
    }
    // an unchecked box is empty inside
    const QRect empty = InkBox(image, Device(CheckSlot(Banana), scale), [&](QRgb c) { return SameColour(c, frame); });
    int stray = 0;
    InkBox(
        image, empty.adjusted(thickness, thickness, -thickness, -thickness),
        [&](QRgb c) { return !SameColour(c, base); }, &stray);
    EXPECT_EQ(stray, 0) << "ink inside the unchecked box";
  }
}

TEST_F(ScreenTest, TextIsDrawnAtTheScreensResolution) {
  const QRgb base = Role(QPalette::Base);
  QRect boxes[2];
  int levels[2] = {0, 0};
  const qreal scales[2] = {1.0, 2.0};
  for (int i = 0; i < 2; ++i) {
    const QImage image = Widget->RenderImage(scales[i]);
    const QRect label = Device(Tree.GetDisplayRect(Vegetables, NoColumn, true), scales[i]);
    boxes[i] = InkBox(image, label, [&](QRgb c) { return !SameColour(c, base); });
    ASSERT_FALSE(boxes[i].isNull());
    // distinct grey levels of the glyph edges
    std::set<int> grey;
    for (int y = boxes[i].top(); y <= boxes[i].bottom(); ++y)
      for (int x = boxes[i].left(); x <= boxes[i].right(); ++x) grey.insert(qGray(image.pixel(x, y)));
    levels[i] = static_cast<int>(grey.size());
  }
  // twice the pixels in each direction, not a blown-up picture of the first
  EXPECT_NEAR(boxes[1].height(), 2 * boxes[0].height(), 3);
  EXPECT_NEAR(boxes[1].width(), 2 * boxes[0].width(), 4);
  EXPECT_GE(levels[1], levels[0]);
}

TEST_F(ScreenTest, APictureMadeForADenseScreenKeepsItsPixels) {
  // 32 x 32 pixels for a 16 x 16 slot on a screen of ratio 2: stripes one
  // device pixel wide, which a picture of 16 x 16 could not show
  QImage stripes(32, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  QPixmap dense = QPixmap::fromImage(stripes);
  dense.setDevicePixelRatio(2);
  TQtImageList images(nullptr, 16, 16);
  ASSERT_EQ(images.Add(dense), 0);
  EXPECT_EQ(images.Picture(0).size(), QSize(32, 32));
  EXPECT_EQ(images.Picture(0).devicePixelRatio(), 2);
  Tree.SetImages(&images);
  Tree.OnGetImageIndex = [&](TBaseHoloTree*, PHoloNode Node, THTImageKind, TColumnIndex, bool&, int& Index) {
    Index = Node == Grains ? 0 : -1;
  };
  const QImage image = Widget->RenderImage(2);
  const QPoint icon = PointOn(Grains, hiOnNormalIcon);
  ASSERT_GE(icon.x(), 0) << "no image on the row";
  // along the middle row of the picture: black and white alternate pixel by pixel
  const int y = icon.y() * 2;
  int x = icon.x() * 2 - 12;
  while (qGray(image.pixel(x, y)) > 16 && x < icon.x() * 2 + 12) ++x;  // the first black stripe
  int alternations = 0;
  for (int i = 0; i + 1 < 20; ++i) {
    const int a = qGray(image.pixel(x + i, y)), b = qGray(image.pixel(x + i + 1, y));
    alternations += std::abs(a - b) > 200 ? 1 : 0;
  }
  EXPECT_GE(alternations, 19) << "the stripes were blurred or halved";
  Tree.SetImages(nullptr);
}

TEST_F(ScreenTest, TheWidgetPaintsAtItsOwnDevicePixelRatio) {
  const qreal ratio = Widget->viewport()->devicePixelRatioF();
  const QImage grabbed = Widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(grabbed.devicePixelRatio(), ratio);
  EXPECT_EQ(grabbed.size(), Widget->viewport()->size() * ratio);
  const QImage rendered = Widget->RenderImage();
  ASSERT_EQ(rendered.size(), grabbed.size());
  // the rows the widget painted are those RenderImage paints at that ratio
  const QRect rows = Device(Tree.GetDisplayRect(Apple, NoColumn, false), ratio)
                         .united(Device(Tree.GetDisplayRect(Cherry, NoColumn, false), ratio))
                         .intersected(grabbed.rect());
  int differing = 0;
  for (int y = rows.top(); y <= rows.bottom(); ++y)
    for (int x = rows.left(); x <= rows.right(); ++x) differing += grabbed.pixel(x, y) != rendered.pixel(x, y);
  EXPECT_EQ(differing, 0);
  if (ratio == 2) grabbed.save(ScreenshotPath(QStringLiteral("widget-grab-scale2.png")));
}

TEST_F(ScreenTest, RowHeightAndIndentFollowTheFont) {
  ASSERT_TRUE(Widget->FitMetricsToFont());
  const int ownHeight = Tree.DefaultNodeHeight(), ownIndent = Tree.Indent();
  TQtCanvas measure;
  measure.SetDefaultFamily(Widget->font().family());
  for (const int size : {9, 14, 20, 28, 9}) {
    SCOPED_TRACE("point size " + std::to_string(size));
    Tree.Font().SetSize(size);
    const QImage image = Widget->RenderImage(1);
    const int line = QFontMetrics(measure.ToQFont(Tree.Font())).height();
    const int height = std::max(ownHeight, line + THoloTreeWidget::RowPadding);
    EXPECT_EQ(Tree.DefaultNodeHeight(), height);
    EXPECT_EQ(Tree.NodeHeight(Apple), height);
    EXPECT_EQ(Tree.Indent(), std::max(ownIndent, ownIndent * height / ownHeight));
    // the text's ink lies inside its row
    const TRect row = Tree.GetDisplayRect(Banana, NoColumn, false);
    const TRect label = Tree.GetDisplayRect(Banana, NoColumn, true);
    const QRgb base = Role(QPalette::Base);
    const QRect column(label.Left, 0, label.Width(), image.height());
    const QRect ink = InkBox(image, column, [&](QRgb c) { return Contrast(c, base) > 1.5; });
    ASSERT_FALSE(ink.isNull());
    // the column holds Apple's and Cherry's labels too: Banana's ink is the run around its row
    int top = row.Top, bottom = row.Bottom - 1;
    auto rowHasInk = [&](int y) {
      for (int x = column.left(); x <= column.right(); ++x)
        if (Contrast(image.pixel(x, y), base) > 1.5) return true;
      return false;
    };
    EXPECT_FALSE(rowHasInk(top)) << "text touches the row above";
    EXPECT_FALSE(rowHasInk(bottom)) << "text touches the row below";
    EXPECT_TRUE(rowHasInk((top + bottom) / 2));
    if (size == 28) image.save(ScreenshotPath(QStringLiteral("tree-font28.png")));
  }
  // a row height the application sets is the floor from then on
  Tree.SetDefaultNodeHeight(40);
  Widget->RenderImage(1);
  EXPECT_EQ(Tree.DefaultNodeHeight(), 40);
  Widget->SetFitMetricsToFont(false);
  Tree.Font().SetSize(40);
  Widget->RenderImage(1);
  EXPECT_EQ(Tree.DefaultNodeHeight(), 40) << "fitting is off";
}

TEST_F(ScreenTest, ADarkPaletteGivesAReadableTree) {
  QPalette dark;
  const struct {
    QPalette::ColorRole Role;
    QColor Colour;
  } roles[] = {
      {QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
      {QPalette::WindowText, QColor(0xdc, 0xdc, 0xdc)},
      {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
      {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
      {QPalette::Text, QColor(0xdc, 0xdc, 0xdc)},
      {QPalette::Button, QColor(0x3a, 0x3a, 0x3a)},
      {QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc)},
      {QPalette::Highlight, QColor(0x1d, 0x5f, 0xa8)},
      {QPalette::HighlightedText, QColor(0xf0, 0xf0, 0xf0)},
      {QPalette::Dark, QColor(0x80, 0x80, 0x80)},
      {QPalette::Light, QColor(0x50, 0x50, 0x50)},
      {QPalette::Midlight, QColor(0x45, 0x45, 0x45)},
      {QPalette::Mid, QColor(0x40, 0x40, 0x40)},
      {QPalette::Shadow, QColor(0x10, 0x10, 0x10)},
  };
  for (const auto& r : roles) dark.setColor(r.Role, r.Colour);
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  Widget->setPalette(dark);
  // a header with two titles, grid lines, a focused selection
  Tree.OnGetText = [](TBaseHoloTree*, PHoloNode, TColumnIndex Column, THSTTextType, WideString& Text) {
    if (Column == 1) Text = u"#" + Text;
  };
  for (const char* title : {"Name", "Note"}) {
    THTColumn* c = Tree.Header().Columns().Add();
    c->SetText(title);
    c->SetWidth(140);
  }
  Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible});
  Tree.Options().SetPaintOptions(Tree.Options().PaintOptions() +
                                 THTPaintOptions{poShowHorzGridLines, poShowVertGridLines});
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Banana));
  ASSERT_TRUE(Tree.Selected(Banana) && Tree.Focused());
  const QImage image = Widget->RenderImage(1);
  image.save(ScreenshotPath(QStringLiteral("tree-dark.png")));
  Widget->RenderImage(2).save(ScreenshotPath(QStringLiteral("tree-dark-scale2.png")));

  const QRgb base = Role(QPalette::Base), button = Role(QPalette::Button), highlight = Role(QPalette::Highlight);
  // the empty area below the rows is the base colour
  const TRect last = Tree.GetDisplayRect(Grains, NoColumn, false);
  EXPECT_TRUE(SameColour(image.pixel(20, last.Bottom + 20), base));
  // every row's text stands out from what it is drawn on, in both columns
  for (PHoloNode n : {Fruits, Apple, Banana, Cherry, Vegetables, Grains})
    for (TColumnIndex c : {0, 1}) {
      SCOPED_TRACE(Tree.TextOf(n) + " column " + std::to_string(c));
      const QRect label = Device(Tree.GetDisplayRect(n, c, true), 1).adjusted(1, 1, -1, -2);
      const QRgb under = n == Banana && c == 0 ? highlight : base;
      EXPECT_TRUE(SameColour(image.pixel(label.left(), label.top()), under)) << "background";
      EXPECT_GE(BestContrast(image, label, under), 4.5) << "text contrast below the WCAG AA minimum";
    }
  // the header: the button colour with readable titles
  const int headerHeight = Tree.Header().VisibleHeight();
  EXPECT_TRUE(SameColour(image.pixel(200, 2), button));
  EXPECT_GE(BestContrast(image, QRect(0, 0, 140, headerHeight - 1), button), 4.5);
  // grid lines: visible against the base, drawn in the palette's button colour
  const TRect apple = Tree.GetDisplayRect(Apple, NoColumn, false);
  const QRgb grid = image.pixel(250, apple.Bottom - 1);
  EXPECT_TRUE(SameColour(grid, button));
  EXPECT_FALSE(SameColour(grid, base));
  // nothing of a light theme left: no pixel lighter than the palette's lightest colour
  int light = 0;
  InkBox(
      image, image.rect(), [](QRgb c) { return qGray(c) > 0xf0; }, &light);
  EXPECT_EQ(light, 0);
  // the unchecked box is dark inside, its frame visible
  const TRect slot = CheckSlot(Cherry);
  const QRect box = InkBox(image, Device(slot, 1), [&](QRgb c) { return SameColour(c, Role(QPalette::Dark)); });
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(SameColour(image.pixel(box.center().x(), box.center().y()), base));
  EXPECT_GE(Contrast(Role(QPalette::Dark), base), 3.0);
}

}  // namespace
}  // namespace holo::testing
