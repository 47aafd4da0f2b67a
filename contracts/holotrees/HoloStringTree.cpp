/*
 * Supplies a tree's cell texts on demand: painting, measuring, searching and comparing fetch them
 * through Text or StaticText, which validate the node and let DoGetText fill a string that starts
 * as the default text or empty. New text travels the other way, from SetText or an accepted edit
 * to DoNewText and then to the host; apart from the default text, no text is stored here. When a
 * cell is painted, DoPaintText settles the font before DoShortenString measures, so the fit is
 * worked out in the font that is drawn.
 */
#include "contracts/holotrees/HoloStringTree.h"

#include <algorithm>

namespace holo {

namespace {
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
// Orders by the first code unit that differs after folding a to z; other letters compare by raw
// value. If one text is a prefix of the other, the shorter sorts first: "ab" against "ABC" gives
// -1.
int CompareNoCase(const WideString& a, const WideString& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

TCustomHoloStringTree::TCustomHoloStringTree(TComponent* aOwner) : TBaseHoloTree(aOwner) {}

THTTreeOptionsClass TCustomHoloStringTree::GetOptionsClass() { return TCustomStringTreeOptions::Class(); }

THTStringOptions TCustomHoloStringTree::StringOptionsOf() {
  if (auto* o = dynamic_cast<TCustomStringTreeOptions*>(&TreeOptions())) return o->StringOptions();
  return THTStringOptions{};
}

void TCustomHoloStringTree::SetDefaultText(const WideString& value) {
  if (FDefaultText == value) return;
  FDefaultText = value;
  Invalidate();
}

WideString TCustomHoloStringTree::Text(PHoloNode node, TColumnIndex column) {
  WideString s = FDefaultText;
  if (node == nullptr || node == RootNode()) return WideString();
  ValidateNode(node, false);
  DoGetText(node, column, ttNormal, s);
  return s;
}

void TCustomHoloStringTree::SetText(PHoloNode node, TColumnIndex column, const WideString& value) {
  if (node == nullptr || node == RootNode()) return;
  DoNewText(node, column, value);
  InvalidateNode(node);
  if (Host() != nullptr) Host()->NodeTextChanged(node, column);
}

WideString TCustomHoloStringTree::StaticText(PHoloNode node, TColumnIndex column) {
  WideString s;
  if (node == nullptr || node == RootNode()) return s;
  ValidateNode(node, false);
  DoGetText(node, column, ttStatic, s);
  return s;
}

PHoloNode TCustomHoloStringTree::FindText(const WideString& value, TColumnIndex column) {
  // Matching is exact, case included. Each node visited is validated and asked for its text, so a
  // miss costs one DoGetText call per node walked.
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (Text(n, column) == value) return n;
  return nullptr;
}

void TCustomHoloStringTree::DoGetText(PHoloNode node, TColumnIndex column, THSTTextType textType, WideString& text) {
  if (OnGetText) OnGetText(this, node, column, textType, text);
}

void TCustomHoloStringTree::DoNewText(PHoloNode node, TColumnIndex column, const WideString& text) {
  if (OnNewText) OnNewText(this, node, column, text);
}

void TCustomHoloStringTree::DoPaintText(PHoloNode node, TCanvas& canvas, TColumnIndex column, THSTTextType textType) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, textType);
}

WideString TCustomHoloStringTree::DoShortenString(TCanvas& canvas, PHoloNode node, TColumnIndex column,
                                                  const WideString& s, int width) {
  // A handler that sets done has the last word: its result is returned without being measured
  // against width.
  if (OnShortenString) {
    WideString result;
    bool done = false;
    OnShortenString(this, canvas, node, column, s, width, result, done);
    if (done) return result;
  }
  if (width <= 0) return WideString();
  if (canvas.TextWidth(s) <= width) return s;
  const WideString ellipsis = u"...";
  const int ellipsisWidth = canvas.TextWidth(ellipsis);
  if (ellipsisWidth > width) return WideString();
  // Binary search for the longest prefix that fits with the ellipsis.
  std::size_t lo = 0, hi = s.size();
  // A prefix of lo units is known to fit, and one longer than hi is known not to. Rounding mid up
  // keeps lo = mid from looping forever when hi is lo + 1. With ten 7-pixel characters, a 21-pixel
  // ellipsis and width 50, mid goes 5 (56, too wide), 2, 3, 4 (49, fits), so four characters stay.
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (canvas.TextWidth(s.substr(0, mid)) + ellipsisWidth <= width) lo = mid;
    else hi = mid - 1;
  }
  return s.substr(0, lo) + ellipsis;
}

WideString TCustomHoloStringTree::GetEditText(PHoloNode node, TColumnIndex column) { return Text(node, column); }

int TCustomHoloStringTree::GetNodeLabelWidth(PHoloNode node, TColumnIndex column, TCanvas* canvas) {
  const WideString s = Text(node, column);
  if (canvas != nullptr) return canvas->TextWidth(s);
  if (Host() != nullptr) return Host()->TextWidth(Font(), s);
  return TTreeHost::DefaultCharWidth * static_cast<int>(s.size());
}

void TCustomHoloStringTree::DoEditTextAccepted(PHoloNode node, TColumnIndex column, const WideString& text) {
  DoNewText(node, column, text);
  if (Host() != nullptr) Host()->NodeTextChanged(node, column);
}

void TCustomHoloStringTree::DoPaintNode(THTPaintInfo& paintInfo) {
  TCanvas& canvas = *paintInfo.Canvas;
  PHoloNode node = paintInfo.Node;
  const TColumnIndex column = paintInfo.Column;
  // Draws one text and returns its right edge. A negative x asks for placement by the cell's
  // alignment; otherwise x is the left edge to use.
  auto draw = [&](const WideString& s, THSTTextType textType, int x) -> int {
    // The font is reset for each text, so changes DoPaintText made for the normal text do not
    // carry over to the static one.
    canvas.Font.Assign(&Font());
    if (paintInfo.Selected && Focused()) canvas.Font.SetColor(Colors().SelectionTextColor());
    else if (IsDisabled(node)) canvas.Font.SetColor(Colors().DisabledColor());
    DoPaintText(node, canvas, column, textType);
    const TRect& r = paintInfo.ContentRect;
    const int room = r.Width() - 2 * TextMargin();
    const WideString shown = DoShortenString(canvas, node, column, s, room);
    const int w = canvas.TextWidth(shown);
    const int y = paintInfo.CellRect.Top + (node->NodeHeight - canvas.TextHeight(shown)) / 2;
    if (x < 0) {
      // Right-to-left mirrors the sides: taLeftJustify then means the right edge. Centred text is
      // unaffected.
      const bool right = paintInfo.RightToLeft ? paintInfo.Alignment == taLeftJustify
                                               : paintInfo.Alignment == taRightJustify;
      if (paintInfo.Alignment == taCenter) x = r.Left + (r.Width() - w) / 2;
      else x = right ? r.Right - TextMargin() - w : r.Left + TextMargin();
    }
    canvas.TextRect(r, x, y, shown);
    return x + w;
  };
  const WideString normal = Text(node, column);
  const int end = draw(normal, ttNormal, -1);
  if (StringOptionsOf().Contains(stoShowStaticText)) {
    const WideString staticText = StaticText(node, column);
    if (!staticText.empty() && !paintInfo.RightToLeft) draw(staticText, ttStatic, end + 2 * TextMargin());
  }
}

int TCustomHoloStringTree::DoCompare(PHoloNode node1, PHoloNode node2, TColumnIndex column) {
  if (OnCompareNodes) return TBaseHoloTree::DoCompare(node1, node2, column);
  return CompareNoCase(Text(node1, column), Text(node2, column));
}

int TCustomHoloStringTree::DoIncrementalSearch(PHoloNode node, const WideString& searchText) {
  if (OnIncrementalSearch) return TBaseHoloTree::DoIncrementalSearch(node, searchText);
  const TColumnIndex column = Header().MainColumn();
  const WideString s = Text(node, column);
  // Zero means the node matches. The search text is compared with an equally long prefix, so "ro"
  // matches "Root", while a shorter text can never match.
  if (s.size() < searchText.size()) return 1;
  return CompareNoCase(s.substr(0, searchText.size()), searchText);
}

WideString TCustomHoloStringTree::DoGetNodeHint(PHoloNode node, TColumnIndex column) {
  return TBaseHoloTree::DoGetNodeHint(node, column);
}

}  // namespace holo
