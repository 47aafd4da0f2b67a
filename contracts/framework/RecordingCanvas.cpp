/*
 * Turns drawing calls into a list of records instead of pixels. Each recorded call starts from
 * Make(), which copies the current brush, pen and font values, so later changes to them leave
 * earlier records as they were. The drawing method then adds its own coordinates, text or image
 * and appends the record to FCalls, whose order is the order of drawing.
 */
#include "contracts/framework/RecordingCanvas.h"

namespace holo {

TCanvasCall TRecordingCanvas::Make(TCanvasCallKind Kind) const {
  TCanvasCall c;
  c.Kind = Kind;
  c.BrushColor = Brush.Color;
  c.PenColor = Pen.Color;
  c.PenStyle = Pen.Style;
  c.FontColor = Font.Color();
  c.FontStyle = Font.Style();
  return c;
}

void TRecordingCanvas::FillRect(const TRect& R) {
  // A clear brush paints nothing, so no record is made; a test sees only fills that would show.
  if (Brush.Style == bsClear) return;
  TCanvasCall c = Make(ccFillRect);
  c.R = R;
  FCalls.push_back(std::move(c));
}

void TRecordingCanvas::FrameRect(const TRect& R) {
  TCanvasCall c = Make(ccFrameRect);
  c.R = R;
  FCalls.push_back(std::move(c));
}

void TRecordingCanvas::Line(int X1, int Y1, int X2, int Y2) {
  TCanvasCall c = Make(ccLine);
  c.P1 = TPoint{X1, Y1};
  c.P2 = TPoint{X2, Y2};
  FCalls.push_back(std::move(c));
}

void TRecordingCanvas::TextRect(const TRect& R, int X, int Y, const WideString& Text) {
  TCanvasCall c = Make(ccTextRect);
  c.R = R;
  c.P1 = TPoint{X, Y};
  c.Text = Text;
  FCalls.push_back(std::move(c));
}

// An "A" followed by one surrogate pair is three units but two code points, so it measures 14
// pixels. A surrogate without its partner counts as one.
int TRecordingCanvas::TextWidth(const WideString& Text) {
  int n = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    // a surrogate pair is one code point
    if (Text[i] >= 0xD800 && Text[i] <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF)
      ++i;
    ++n;
  }
  return n * CharWidth;
}

void TRecordingCanvas::DrawFocusRect(const TRect& R) {
  TCanvasCall c = Make(ccFocusRect);
  c.R = R;
  FCalls.push_back(std::move(c));
}

void TRecordingCanvas::Draw(const TCustomImageList& Images, int Index, int X, int Y, bool Enabled) {
  TCanvasCall c = Make(ccDraw);
  c.P1 = TPoint{X, Y};
  c.ImageIndex = Index;
  // Only the address is kept, so the image list must still exist when a test looks through this
  // pointer.
  c.Images = &Images;
  FCalls.push_back(std::move(c));
}

// The clip is only noted in the sequence; calls recorded after it keep their full rectangles.
void TRecordingCanvas::SetClipRect(const TRect& R) {
  TCanvasCall c = Make(ccClip);
  c.R = R;
  FCalls.push_back(std::move(c));
}

std::vector<TCanvasCall> TRecordingCanvas::CallsOf(TCanvasCallKind Kind) const {
  std::vector<TCanvasCall> out;
  for (const auto& c : FCalls)
    if (c.Kind == Kind) out.push_back(c);
  return out;
}

std::vector<String> TRecordingCanvas::Texts() const {
  std::vector<String> out;
  for (const auto& c : FCalls)
    if (c.Kind == ccTextRect) out.push_back(c.TextUTF8());
  return out;
}

}  // namespace holo
