#include "contracts/holotrees/HoloStringTree.h"

#include <algorithm>

namespace holo {

namespace {
char16_t FoldAscii(char16_t C) { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }
int CompareNoCase(const WideString& A, const WideString& B) {
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldAscii(A[i]), y = FoldAscii(B[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}
}  // namespace

TCustomHoloStringTree::TCustomHoloStringTree(TComponent* AOwner) : TBaseHoloTree(AOwner) {}

THTTreeOptionsClass TCustomHoloStringTree::GetOptionsClass() { return TCustomStringTreeOptions::Class(); }

THTStringOptions TCustomHoloStringTree::StringOptionsOf() {
  if (auto* o = dynamic_cast<TCustomStringTreeOptions*>(&TreeOptions())) return o->StringOptions();
  return THTStringOptions{};
}

void TCustomHoloStringTree::SetDefaultText(const WideString& Value) {
  if (FDefaultText == Value) return;
  FDefaultText = Value;
  Invalidate();
}

WideString TCustomHoloStringTree::Text(PHoloNode Node, TColumnIndex Column) {
  WideString s = FDefaultText;
  if (Node == nullptr || Node == RootNode()) return WideString();
  ValidateNode(Node, false);
  DoGetText(Node, Column, ttNormal, s);
  return s;
}

void TCustomHoloStringTree::SetText(PHoloNode Node, TColumnIndex Column, const WideString& Value) {
  if (Node == nullptr || Node == RootNode()) return;
  DoNewText(Node, Column, Value);
  InvalidateNode(Node);
  if (Host() != nullptr) Host()->NodeTextChanged(Node, Column);
}

WideString TCustomHoloStringTree::StaticText(PHoloNode Node, TColumnIndex Column) {
  WideString s;
  if (Node == nullptr || Node == RootNode()) return s;
  ValidateNode(Node, false);
  DoGetText(Node, Column, ttStatic, s);
  return s;
}

PHoloNode TCustomHoloStringTree::FindText(const WideString& Value, TColumnIndex Column) {
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (Text(n, Column) == Value) return n;
  return nullptr;
}

void TCustomHoloStringTree::DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) {
  if (OnGetText) OnGetText(this, Node, Column, TextType, Text);
}

void TCustomHoloStringTree::DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  if (OnNewText) OnNewText(this, Node, Column, Text);
}

void TCustomHoloStringTree::DoPaintText(PHoloNode Node, TCanvas& Canvas, TColumnIndex Column, THSTTextType TextType) {
  if (OnPaintText) OnPaintText(this, Canvas, Node, Column, TextType);
}

WideString TCustomHoloStringTree::DoShortenString(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column,
                                                  const WideString& S, int Width) {
  if (OnShortenString) {
    WideString result;
    bool done = false;
    OnShortenString(this, Canvas, Node, Column, S, Width, result, done);
    if (done) return result;
  }
  if (Width <= 0) return WideString();
  if (Canvas.TextWidth(S) <= Width) return S;
  const WideString ellipsis = u"...";
  const int ellipsisWidth = Canvas.TextWidth(ellipsis);
  if (ellipsisWidth > Width) return WideString();
  // Binary search for the longest prefix that fits with the ellipsis.
  std::size_t lo = 0, hi = S.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (Canvas.TextWidth(S.substr(0, mid)) + ellipsisWidth <= Width) lo = mid;
    else hi = mid - 1;
  }
  return S.substr(0, lo) + ellipsis;
}

WideString TCustomHoloStringTree::GetEditText(PHoloNode Node, TColumnIndex Column) { return Text(Node, Column); }

int TCustomHoloStringTree::GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) {
  const WideString s = Text(Node, Column);
  if (Canvas != nullptr) return Canvas->TextWidth(s);
  if (Host() != nullptr) return Host()->TextWidth(Font(), s);
  return TTreeHost::DefaultCharWidth * static_cast<int>(s.size());
}

void TCustomHoloStringTree::DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  DoNewText(Node, Column, Text);
  if (Host() != nullptr) Host()->NodeTextChanged(Node, Column);
}

void TCustomHoloStringTree::DoPaintNode(THTPaintInfo& PaintInfo) {
  TCanvas& canvas = *PaintInfo.Canvas;
  PHoloNode node = PaintInfo.Node;
  const TColumnIndex column = PaintInfo.Column;
  auto draw = [&](const WideString& S, THSTTextType TextType, int X) -> int {
    canvas.Font.Assign(&Font());
    if (PaintInfo.Selected && Focused()) canvas.Font.SetColor(Colors().SelectionTextColor());
    else if (IsDisabled(node)) canvas.Font.SetColor(Colors().DisabledColor());
    DoPaintText(node, canvas, column, TextType);
    const TRect& r = PaintInfo.ContentRect;
    const int room = r.Width() - 2 * TextMargin();
    const WideString shown = DoShortenString(canvas, node, column, S, room);
    const int w = canvas.TextWidth(shown);
    const int y = PaintInfo.CellRect.Top + (node->NodeHeight - canvas.TextHeight(shown)) / 2;
    if (X < 0) {
      const bool right =
          PaintInfo.RightToLeft ? PaintInfo.Alignment == taLeftJustify : PaintInfo.Alignment == taRightJustify;
      if (PaintInfo.Alignment == taCenter) X = r.Left + (r.Width() - w) / 2;
      else X = right ? r.Right - TextMargin() - w : r.Left + TextMargin();
    }
    canvas.TextRect(r, X, y, shown);
    return X + w;
  };
  const WideString normal = Text(node, column);
  const int end = draw(normal, ttNormal, -1);
  if (StringOptionsOf().Contains(stoShowStaticText)) {
    const WideString staticText = StaticText(node, column);
    if (!staticText.empty() && !PaintInfo.RightToLeft) draw(staticText, ttStatic, end + 2 * TextMargin());
  }
}

int TCustomHoloStringTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  if (OnCompareNodes) return TBaseHoloTree::DoCompare(Node1, Node2, Column);
  return CompareNoCase(Text(Node1, Column), Text(Node2, Column));
}

int TCustomHoloStringTree::DoIncrementalSearch(PHoloNode Node, const WideString& SearchText) {
  if (OnIncrementalSearch) return TBaseHoloTree::DoIncrementalSearch(Node, SearchText);
  const TColumnIndex column = Header().MainColumn();
  const WideString s = Text(Node, column);
  if (s.size() < SearchText.size()) return 1;
  return CompareNoCase(s.substr(0, SearchText.size()), SearchText);
}

WideString TCustomHoloStringTree::DoGetNodeHint(PHoloNode Node, TColumnIndex Column) {
  return TBaseHoloTree::DoGetNodeHint(Node, Column);
}

}  // namespace holo
