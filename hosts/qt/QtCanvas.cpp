/*
 * Turns the control's drawing calls into QPainter operations and answers its text measurements.
 * Drawing calls return at once while no painter is set, whereas measuring needs only the canvas
 * font. Colours pass through ToQColor, which resolves system colours against the palette, and
 * fonts through a cache of one QFont and its metrics, used for both measuring and drawing. Fills,
 * frames, dots and thin straight lines take whole-pixel rectangles at ratio 1 and snapped
 * fractional ones at other ratios. The private fill helpers and ApplyFont use the painter
 * unchecked, so their callers test it first.
 */
#include "hosts/qt/QtCanvas.h"

#include <QFontDatabase>
#include <QPainter>
#include <cmath>

#include "hosts/qt/QtImageList.h"

namespace holo {

TQtCanvas::TQtCanvas(const QPalette& Palette, QPainter* Painter) : FPalette(Palette), FPainter(Painter) {}

// Ordinary colours come back unchanged. System colours are read from the palette's Active group
// even when the window is inactive, and those without a palette role fall back to
// DefaultSystemColor.
TColor TQtCanvas::ResolveColor(TColor C) {
  if (!IsSystemColor(C)) return C;
  QPalette::ColorRole role;
  QPalette::ColorGroup group = QPalette::Active;
  switch (C) {
    case clWindow: role = QPalette::Base; break;
    case clWindowText: role = QPalette::Text; break;
    case clHighlight: role = QPalette::Highlight; break;
    case clHighlightText: role = QPalette::HighlightedText; break;
    case clBtnFace:
    case clMenu: role = QPalette::Button; break;
    case clBtnText:
    case clMenuText: role = QPalette::ButtonText; break;
    case clBtnShadow: role = QPalette::Dark; break;
    case clBtnHighlight: role = QPalette::Light; break;
    case cl3DDkShadow: role = QPalette::Shadow; break;
    case cl3DLight: role = QPalette::Midlight; break;
    case clInfoBk: role = QPalette::ToolTipBase; break;
    case clInfoText: role = QPalette::ToolTipText; break;
    case clGrayText:
      // Grey text has no role of its own: it is the normal text role taken from the Disabled
      // group.
      role = QPalette::Text;
      group = QPalette::Disabled;
      break;
    case clWindowFrame: role = QPalette::Shadow; break;
    case clAppWorkSpace:
    case clBackground: role = QPalette::Window; break;
    default: return DefaultSystemColor(C);
  }
  // Only red, green and blue are carried over, so a translucent palette colour ends up opaque.
  const QColor q = FPalette.color(group, role);
  return RGB(static_cast<std::uint8_t>(q.red()), static_cast<std::uint8_t>(q.green()),
             static_cast<std::uint8_t>(q.blue()));
}

QColor TQtCanvas::ToQColor(TColor C) {
  const TColor rgb = ResolveColor(C);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont TQtCanvas::ToQFont(const TFont& F) const {
  QFont f(F.Name().empty() ? FDefaultFamily : QString::fromStdString(F.Name()));
  // The fallback replaces a missing family only when one has been set; otherwise the name stays
  // and Qt picks a substitute.
  if (!FDefaultFamily.isEmpty() && !F.Name().empty() && !QFontDatabase::hasFamily(QString::fromStdString(F.Name())))
    f.setFamily(FDefaultFamily);
  // Qt accepts only point sizes above zero, so a zero or negative size becomes 9.
  f.setPointSize(F.Size() > 0 ? F.Size() : 9);
  const TFontStyles s = F.Style();
  f.setBold(s.Contains(fsBold));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  return f;
}

// Fills FQFont and FMetrics together, so both hold a value after any call; ApplyFont and TextRect
// rely on that when they dereference them.
const QFontMetrics& TQtCanvas::Metrics() {
  if (!FMetrics || !(FCachedFont == Font)) {
    FCachedFont.Assign(&Font);
    FQFont = ToQFont(Font);
    FMetrics.emplace(*FQFont);
  }
  return *FMetrics;
}

void TQtCanvas::ApplyFont() {
  Metrics();
  if (FPainter->font() != *FQFont) FPainter->setFont(*FQFont);
}

// ---- device pixels ------------------------------------------------------------
// The control draws in logical pixels. Where a logical pixel is not a whole
// number of device pixels (ratio 1.5), edges are put on device pixel borders
// and one-pixel lines get floor(ratio) device pixels, so that lines stay
// sharp and equally thick wherever they fall; at whole ratios this is what
// Qt's scaling gives anyway.

qreal TQtCanvas::Ratio() const {
  return FPainter && FPainter->device() ? FPainter->device()->devicePixelRatioF() : 1.0;
}

// Rounds to the nearest device pixel and converts back. At ratio 1.5, V = 1 is device position
// 1.5, rounds to 2 and returns 1.33; V = 2 is exactly 3 and stays 2.
qreal TQtCanvas::Snap(int V) const {
  const qreal r = Ratio();
  return std::round(V * r) / r;
}

// At ratio 1.5 this is 1 / 1.5 = 0.67 logical pixels, at ratio 2 it is 2 / 2 = 1. The lower bound
// keeps a line one device pixel thick at ratios below 1.
qreal TQtCanvas::Hairline() const {
  const qreal r = Ratio();
  return std::max<qreal>(1, std::floor(r)) / r;
}

void TQtCanvas::FillSnapped(int Left, int Top, int Right, int Bottom, const QColor& C) {
  if (Ratio() == 1) {
    FPainter->fillRect(QRect(Left, Top, Right - Left, Bottom - Top), C);
    return;
  }
  // Both edges are snapped, not the width, so rectangles that share a coordinate meet without a
  // gap or overlap.
  FPainter->fillRect(QRectF(QPointF(Snap(Left), Snap(Top)), QPointF(Snap(Right), Snap(Bottom))), C);
}

void TQtCanvas::FillHorizontalLine(int Left, int Right, int Y, const QColor& C) {
  if (Ratio() == 1) {
    FPainter->fillRect(QRect(Left, Y, Right - Left, 1), C);
    return;
  }
  // The thickness is added after snapping. Snapping Y + 1 instead would, at ratio 1.5, give two
  // device pixels for Y = 0 and one for Y = 1.
  FPainter->fillRect(QRectF(QPointF(Snap(Left), Snap(Y)), QPointF(Snap(Right), Snap(Y) + Hairline())), C);
}

void TQtCanvas::FillVerticalLine(int X, int Top, int Bottom, const QColor& C) {
  if (Ratio() == 1) {
    FPainter->fillRect(QRect(X, Top, 1, Bottom - Top), C);
    return;
  }
  FPainter->fillRect(QRectF(QPointF(Snap(X), Snap(Top)), QPointF(Snap(X) + Hairline(), Snap(Bottom))), C);
}

void TQtCanvas::FillDot(int X, int Y, const QColor& C) {
  if (Ratio() == 1) {
    FPainter->fillRect(QRect(X, Y, 1, 1), C);
    return;
  }
  FPainter->fillRect(QRectF(Snap(X), Snap(Y), Hairline(), Hairline()), C);
}

void TQtCanvas::FillRect(const TRect& R) {
  if (!FPainter || Brush.Style == bsClear || R.IsEmpty()) return;
  FillSnapped(R.Left, R.Top, R.Right, R.Bottom, ToQColor(Brush.Color));
}

void TQtCanvas::FrameRect(const TRect& R) {
  if (!FPainter || R.IsEmpty()) return;
  const QColor c = ToQColor(Pen.Color);
  // four one-pixel strips inside the rectangle, as the control expects
  if (Ratio() == 1) {
    FPainter->fillRect(QRect(R.Left, R.Top, R.Width(), 1), c);
    FPainter->fillRect(QRect(R.Left, R.Bottom - 1, R.Width(), 1), c);
    FPainter->fillRect(QRect(R.Left, R.Top, 1, R.Height()), c);
    FPainter->fillRect(QRect(R.Right - 1, R.Top, 1, R.Height()), c);
    return;
  }
  // Right and bottom are exclusive, so those two strips are measured inwards from the snapped
  // edges.
  const qreal l = Snap(R.Left), t = Snap(R.Top), r = Snap(R.Right), b = Snap(R.Bottom), h = Hairline();
  FPainter->fillRect(QRectF(QPointF(l, t), QPointF(r, t + h)), c);
  FPainter->fillRect(QRectF(QPointF(l, b - h), QPointF(r, b)), c);
  FPainter->fillRect(QRectF(QPointF(l, t), QPointF(l + h, b)), c);
  FPainter->fillRect(QRectF(QPointF(r - h, t), QPointF(r, b)), c);
}

void TQtCanvas::Line(int X1, int Y1, int X2, int Y2) {
  if (!FPainter || Pen.Style == psClear || (X1 == X2 && Y1 == Y2)) return;
  const QColor c = ToQColor(Pen.Color);
  if (Pen.Style == psSolid && Pen.Width <= 1 && (X1 == X2 || Y1 == Y2)) {
    // axis-parallel solid lines as pixel rectangles: exact and fast; the end
    // point is left out
    if (Y1 == Y2) {
      // Drawing backwards from 10 to 5 gives min(10, 6) = 6 and width 5, pixels 6 to 10; forwards
      // from 5 to 10 covers 5 to 9. The start is drawn either way.
      const int left = std::min(X1, X2 + 1);
      FillHorizontalLine(left, left + std::abs(X2 - X1), Y1, c);
    } else {
      const int top = std::min(Y1, Y2 + 1);
      FillVerticalLine(X1, top, top + std::abs(Y2 - Y1), c);
    }
    return;
  }
  if (Pen.Style == psDot && (X1 == X2 || Y1 == Y2)) {
    // every second pixel, as dotted tree lines are drawn
    const int dx = X2 > X1 ? 1 : (X2 < X1 ? -1 : 0);
    const int dy = Y2 > Y1 ? 1 : (Y2 < Y1 ? -1 : 0);
    const int n = std::max(std::abs(X2 - X1), std::abs(Y2 - Y1));
    // Dots count from the first point, so the pattern's phase follows X1, Y1: a length of 5 puts
    // dots at offsets 0, 2 and 4.
    for (int i = 0; i < n; i += 2) FillDot(X1 + i * dx, Y1 + i * dy, c);
    return;
  }
  QPen pen(c);
  pen.setWidth(std::max(1, Pen.Width));
  // slanted strokes (a check mark's tick) are smoothed where a logical pixel
  // has several device pixels; at ratio 1 they stay as the control draws them
  const bool smooth = X1 != X2 && Y1 != Y2 && FPainter->device() && FPainter->device()->devicePixelRatioF() > 1;
  switch (Pen.Style) {
    case psDash: pen.setStyle(Qt::DashLine); break;
    // Only slanted dotted lines get here, as the straight ones have returned above.
    case psDot: pen.setStyle(Qt::DotLine); break;
    case psDashDot: pen.setStyle(Qt::DashDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  FPainter->save();
  FPainter->setPen(pen);
  if (smooth) FPainter->setRenderHint(QPainter::Antialiasing);
  FPainter->drawLine(X1, Y1, X2, Y2);
  FPainter->restore();
}

void TQtCanvas::TextRect(const TRect& R, int X, int Y, const WideString& Text) {
  if (!FPainter || R.IsEmpty() || Text.empty()) return;
  ApplyFont();
  FPainter->save();
  // Intersecting keeps the text inside a clip set earlier through SetClipRect, and the restore
  // below brings that clip back.
  FPainter->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
  FPainter->setPen(ToQColor(Font.Color()));
  // Y is the top of the text but drawText expects the baseline: with Y = 20 and an ascent of 12 it
  // draws at 32.
  FPainter->drawText(QPoint(X, Y + FMetrics->ascent()), ToQString(Text));
  FPainter->restore();
}

int TQtCanvas::TextWidth(const WideString& Text) {
  if (Text.empty()) return 0;
  return Metrics().horizontalAdvance(ToQString(Text));
}

// The height depends on the font alone, so an empty text still measures a full line.
int TQtCanvas::TextHeight(const WideString& Text) { return Metrics().height(); }

void TQtCanvas::DrawFocusRect(const TRect& R) {
  if (!FPainter || R.IsEmpty()) return;
  // a dotted frame in the text colour, every second pixel
  const QColor c = ToQColor(clWindowText);
  for (int x = R.Left; x < R.Right; x += 2) {
    FillDot(x, R.Top, c);
    FillDot(x, R.Bottom - 1, c);
  }
  for (int y = R.Top; y < R.Bottom; y += 2) {
    FillDot(R.Left, y, c);
    FillDot(R.Right - 1, y, c);
  }
}

void TQtCanvas::Draw(const TCustomImageList& Images, int Index, int X, int Y, bool Enabled) {
  if (!FPainter) return;
  // Pictures can only be fetched from a TQtImageList; any other kind of list draws nothing.
  const auto* list = dynamic_cast<const TQtImageList*>(&Images);
  if (!list) return;
  const QPixmap& p = list->Picture(Index);
  if (p.isNull()) return;
  // the list's logical size: a dense picture gives its pixels to a dense screen
  const QRect target(X, Y, Images.Width(), Images.Height());
  FPainter->save();
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform);
  if (!Enabled) FPainter->setOpacity(0.4);
  FPainter->drawPixmap(target, p);
  FPainter->restore();
}

void TQtCanvas::SetClipRect(const TRect& R) {
  if (!FPainter) return;
  // An empty rectangle means no clipping at all. Any other replaces the previous clip instead of
  // narrowing it.
  if (R.IsEmpty()) FPainter->setClipping(false);
  else FPainter->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

}  // namespace holo
