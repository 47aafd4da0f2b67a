#pragma once
// TRecordingCanvas: a canvas that records every call, for tests. Text is
// measured with fixed metrics: CharWidth pixels per code point, LineHeight
// pixels high.
#include <vector>

#include "contracts/framework/Canvas.h"

namespace holo {

enum TCanvasCallKind { ccFillRect, ccFrameRect, ccLine, ccTextRect, ccFocusRect, ccDraw, ccClip };

struct TCanvasCall {
  TCanvasCallKind Kind = ccFillRect;
  TRect R;        // the rectangle (the clip rectangle for ccTextRect)
  TPoint P1, P2;  // line ends; text or image origin in P1
  WideString Text;
  TColor BrushColor = 0;
  TColor PenColor = 0;
  TPenStyle PenStyle = psSolid;
  TColor FontColor = 0;
  TFontStyles FontStyle;
  int ImageIndex = -1;
  const TCustomImageList* Images = nullptr;
  String TextUTF8() const { return WideToUTF8(Text); }
};

class TRecordingCanvas : public TCanvas {
 public:
  static constexpr int CharWidth = 7;
  static constexpr int LineHeight = 13;

  void FillRect(const TRect& R) override;
  void FrameRect(const TRect& R) override;
  void Line(int X1, int Y1, int X2, int Y2) override;
  void TextRect(const TRect& R, int X, int Y, const WideString& Text) override;
  int TextWidth(const WideString& Text) override;
  int TextHeight(const WideString& Text) override { return LineHeight; }
  void DrawFocusRect(const TRect& R) override;
  void Draw(const TCustomImageList& Images, int Index, int X, int Y, bool Enabled) override;
  void SetClipRect(const TRect& R) override;
  using TCanvas::TextWidth;

  const std::vector<TCanvasCall>& Calls() const { return FCalls; }
  void ClearCalls() { FCalls.clear(); }
  // The calls of one kind, in order.
  std::vector<TCanvasCall> CallsOf(TCanvasCallKind Kind) const;
  // Texts drawn, in order, as UTF-8.
  std::vector<String> Texts() const;

 private:
  TCanvasCall Make(TCanvasCallKind Kind) const;
  std::vector<TCanvasCall> FCalls;
};

}  // namespace holo
