/*
 * Packs colours into 32-bit integers whose high bit separates system colours from literal ones,
 * and supplies integer rectangles and a font that reports its changes. A new TFont holds
 * clWindowText, so its colour stays symbolic until DefaultSystemColor or a host resolves it.
 * Points, rectangles and fonts all compare by value.
 */
#pragma once
// Colours, points, rectangles and fonts.
#include <cstdint>
#include <functional>

#include "contracts/framework/Component.h"

namespace holo {

// 32-bit colour, lowest byte red. A value with the high bit set names a
// system colour (its low byte is the system colour index) that the canvas
// resolves through its host.
using TColor = std::uint32_t;

// RGB(0x33, 0x99, 0xFF) gives 0x00FF9933. The top byte stays zero, so the result can't be mistaken
// for a system colour.
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
// The three channel getters just cut out bytes, so a system colour has to be resolved first:
// GetRValue(clWindow) is 5, its index, not a red level.
constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
constexpr bool IsSystemColor(TColor c) { return (c & 0x80000000u) != 0; }

// Literal colours read as blue, green, red from left to right in hex, which is why clRed ends in
// FF and clBlue begins with it after the zero byte.
constexpr TColor clBlack = 0x00000000;
constexpr TColor clMaroon = 0x00000080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clOlive = 0x00008080;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clPurple = 0x00800080;
constexpr TColor clTeal = 0x00808000;
constexpr TColor clGray = 0x00808080;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clLime = 0x0000FF00;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clFuchsia = 0x00FF00FF;
constexpr TColor clAqua = 0x00FFFF00;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clMoneyGreen = 0x00C0DCC0;
constexpr TColor clSkyBlue = 0x00F0CAA6;
constexpr TColor clCream = 0x00F0FBFF;
constexpr TColor clMedGray = 0x00A4A0A0;

// DefaultSystemColor uses many of these as case labels, so the ones listed there must keep
// distinct values.
constexpr TColor clScrollBar = 0x80000000;
constexpr TColor clBackground = 0x80000001;
constexpr TColor clActiveCaption = 0x80000002;
constexpr TColor clInactiveCaption = 0x80000003;
constexpr TColor clMenu = 0x80000004;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowFrame = 0x80000006;
constexpr TColor clMenuText = 0x80000007;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clCaptionText = 0x80000009;
constexpr TColor clActiveBorder = 0x8000000A;
constexpr TColor clInactiveBorder = 0x8000000B;
constexpr TColor clAppWorkSpace = 0x8000000C;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clHighlightText = 0x8000000E;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnShadow = 0x80000010;
constexpr TColor clGrayText = 0x80000011;
constexpr TColor clBtnText = 0x80000012;
constexpr TColor clInactiveCaptionText = 0x80000013;
constexpr TColor clBtnHighlight = 0x80000014;
constexpr TColor cl3DDkShadow = 0x80000015;
constexpr TColor cl3DLight = 0x80000016;
constexpr TColor clInfoText = 0x80000017;
constexpr TColor clInfoBk = 0x80000018;
// The high bit is clear in clNone and clDefault, so IsSystemColor is false for both and
// DefaultSystemColor passes them through. Compare against them before splitting a colour into
// channels.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The stock resolution of a system colour (a light desktop theme); hosts
// resolve from their own palette instead.
TColor DefaultSystemColor(TColor c);

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Left and Top are inside the rectangle, Right and Bottom just outside, so Rect(0, 0, 10, 10) is
// 10 wide and contains (9, 9) but not (10, 10).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  // Negative when the edges are inverted; IsEmpty catches that case as well as zero width.
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool operator==(const TRect&) const = default;
};

constexpr TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
constexpr TPoint Point(int x, int y) { return TPoint{x, y}; }
TRect IntersectRect(const TRect& a, const TRect& b);

// The size given to TFontStyles equals the number of styles here, so the two have to change
// together.
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 4>;

class TFont : public TPersistent {
 public:
  String ClassName() const override { return "TFont"; }
  const String& Name() const { return FName; }
  void SetName(const String& Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  void Assign(const TPersistent* Source) override;
  // Leaves OnChange out, so fonts with different listeners can be equal. Assign relies on this to
  // skip a copy that would change nothing.
  bool operator==(const TFont& o) const {
    return FName == o.FName && FSize == o.FSize && FColor == o.FColor && FStyle == o.FStyle;
  }

  // Holds a single handler; setting another replaces it. It runs synchronously inside the setter
  // or Assign, after the new values are stored, and may be left unset.
  std::function<void(TFont* Sender)> OnChange;

 private:
  // Call it after the fields are written, since the handler may read them back.
  void Changed();
  String FName = "DejaVu Sans";
  int FSize = 9;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
};

}  // namespace holo
