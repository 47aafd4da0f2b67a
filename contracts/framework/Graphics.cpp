/*
 * Resolves symbolic colours to fixed RGB values, clips rectangles against each other, and
 * implements the change tracking of TFont. The font setters store a value only when it differs and
 * then call Changed, so an OnChange handler sees the new state and isn't run for a repeated value.
 */
#include "contracts/framework/Graphics.h"

#include <algorithm>

namespace holo {

// A colour without the system bit comes back as it is. System colours that have no case, such as
// clScrollBar, fall to the grey 0xC0C0C0.
TColor DefaultSystemColor(TColor c) {
  if (!IsSystemColor(c)) return c;
  switch (c) {
    case clWindow: return clWhite;
    case clWindowText: return clBlack;
    case clHighlight: return RGB(0x33, 0x99, 0xFF);
    case clHighlightText: return clWhite;
    case clBtnFace: return RGB(0xF0, 0xF0, 0xF0);
    case clBtnShadow: return RGB(0xA0, 0xA0, 0xA0);
    case clBtnHighlight: return clWhite;
    case clBtnText: return clBlack;
    case clGrayText: return RGB(0x6D, 0x6D, 0x6D);
    case cl3DDkShadow: return RGB(0x69, 0x69, 0x69);
    case cl3DLight: return RGB(0xE3, 0xE3, 0xE3);
    case clInfoBk: return RGB(0xFF, 0xFF, 0xE1);
    case clInfoText: return clBlack;
    case clMenu: return RGB(0xF0, 0xF0, 0xF0);
    case clMenuText: return clBlack;
    case clWindowFrame: return RGB(0x64, 0x64, 0x64);
    default: return RGB(0xC0, 0xC0, 0xC0);
  }
}

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that only touch count as disjoint: spans 0..10 and 10..20 give Left 10 and Right
  // 10. The zero rectangle replaces such empty or inverted results.
  if (r.IsEmpty()) return TRect{};
  return r;
}

void TFont::SetName(const String& Value) {
  if (FName == Value) return;
  FName = Value;
  Changed();
}

void TFont::SetSize(int Value) {
  if (FSize == Value) return;
  FSize = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

// Copies the four values directly instead of through the setters, so listeners get one
// notification rather than up to four. OnChange stays with its own font.
void TFont::Assign(const TPersistent* Source) {
  if (const auto* f = dynamic_cast<const TFont*>(Source)) {
    if (*this == *f) return;
    FName = f->FName;
    FSize = f->FSize;
    FColor = f->FColor;
    FStyle = f->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace holo
