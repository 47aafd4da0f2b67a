#pragma once
// TQtCanvas: the control's drawing surface on a QPainter. System colours come
// from a QPalette (the widget's), fonts from the canvas font, and text is
// measured with the same font metrics that draw it, so the control lays its
// rows out with the widths the screen shows. Without a painter the canvas
// still measures text (the control's layout asks outside painting).
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <optional>

#include "contracts/framework/Canvas.h"

class QPainter;

namespace holo {

class TQtCanvas : public TCanvas {
 public:
  explicit TQtCanvas(const QPalette& Palette = QPalette(), QPainter* Painter = nullptr);

  void SetPainter(QPainter* Painter) { FPainter = Painter; }
  QPainter* Painter() const { return FPainter; }
  void SetPalette(const QPalette& Palette) { FPalette = Palette; }
  const QPalette& Palette() const { return FPalette; }
  // Fonts that name no family installed here fall back to this one.
  void SetDefaultFamily(const QString& Family) { FDefaultFamily = Family; }

  void FillRect(const TRect& R) override;
  void FrameRect(const TRect& R) override;
  void Line(int X1, int Y1, int X2, int Y2) override;
  void TextRect(const TRect& R, int X, int Y, const WideString& Text) override;
  int TextWidth(const WideString& Text) override;
  int TextHeight(const WideString& Text) override;
  void DrawFocusRect(const TRect& R) override;
  void Draw(const TCustomImageList& Images, int Index, int X, int Y, bool Enabled) override;
  void SetClipRect(const TRect& R) override;
  TColor ResolveColor(TColor C) override;
  using TCanvas::TextWidth;

  // The QColor of a control colour, system colours resolved through the palette.
  QColor ToQColor(TColor C);
  // The QFont of a control font (family, point size, styles).
  QFont ToQFont(const TFont& F) const;
  static QString ToQString(const WideString& Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
  }

 private:
  // Device pixel placement (see QtCanvas.cpp): the painter's device pixel
  // ratio, a logical coordinate moved onto a device pixel border, and the
  // logical width of a one-pixel line.
  qreal Ratio() const;
  qreal Snap(int V) const;
  qreal Hairline() const;
  void FillSnapped(int Left, int Top, int Right, int Bottom, const QColor& C);
  void FillHorizontalLine(int Left, int Right, int Y, const QColor& C);
  void FillVerticalLine(int X, int Top, int Bottom, const QColor& C);
  void FillDot(int X, int Y, const QColor& C);
  // The metrics of the current canvas font, rebuilt only when the font changed.
  const QFontMetrics& Metrics();
  void ApplyFont();

  QPalette FPalette;
  QPainter* FPainter;
  QString FDefaultFamily;
  TFont FCachedFont;
  std::optional<QFont> FQFont;
  std::optional<QFontMetrics> FMetrics;
};

}  // namespace holo
