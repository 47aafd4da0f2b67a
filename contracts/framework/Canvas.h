#pragma once
// TCanvas: the drawing surface the controls paint on. The controls know
// nothing of any toolkit; the Qt host implements this on QPainter and the
// tests use TRecordingCanvas.
#include "contracts/framework/Graphics.h"
#include "contracts/framework/ImageList.h"

namespace holo {

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  virtual ~TCanvas() = default;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Fills the rectangle with the brush colour (nothing for bsClear).
  virtual void FillRect(const TRect& R) = 0;
  // Draws a one-pixel frame inside the rectangle in the pen colour.
  virtual void FrameRect(const TRect& R) = 0;
  // A straight line in the pen colour and style; the end point is not drawn.
  virtual void Line(int X1, int Y1, int X2, int Y2) = 0;
  // Draws the text with its left top corner at (X, Y) in the font, clipped to R.
  virtual void TextRect(const TRect& R, int X, int Y, const WideString& Text) = 0;
  virtual int TextWidth(const WideString& Text) = 0;
  virtual int TextHeight(const WideString& Text) = 0;
  // The dotted focus rectangle.
  virtual void DrawFocusRect(const TRect& R) = 0;
  // Draws image Index of the list with its left top corner at (X, Y).
  virtual void Draw(const TCustomImageList& Images, int Index, int X, int Y, bool Enabled) = 0;
  // Later drawing is clipped to R (an empty rectangle lifts the clip).
  virtual void SetClipRect(const TRect& R) = 0;
  // Resolves a system colour (high bit set) to RGB; other colours pass through.
  virtual TColor ResolveColor(TColor C) { return DefaultSystemColor(C); }

  void MoveTo(int X, int Y) { FPenPos = TPoint{X, Y}; }
  void LineTo(int X, int Y) {
    Line(FPenPos.X, FPenPos.Y, X, Y);
    FPenPos = TPoint{X, Y};
  }
  void TextOut(int X, int Y, const WideString& Text) {
    TextRect(TRect{X, Y, X + TextWidth(Text), Y + TextHeight(Text)}, X, Y, Text);
  }
  int TextWidth(const String& Text) { return TextWidth(UTF8ToWide(Text)); }

 private:
  TPoint FPenPos;
};

}  // namespace holo
