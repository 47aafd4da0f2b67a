#include "contracts/holotrees/HoloStringTree.h"

#include <algorithm>

namespace holo {

namespace {
char16_t FoldAscii(char16_t C) { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }
int CompareNoCase(const WideString& A, const WideString& B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < N; ++i) {
    const char16_t X = FoldAscii(A[i]), Y = FoldAscii(B[i]);
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}
}  // namespace

TCustomHoloStringTree::TCustomHoloStringTree(TComponent* AOwner) : TBaseHoloTree(AOwner) {}

THTTreeOptionsClass TCustomHoloStringTree::GetOptionsClass() { return TCustomStringTreeOptions::Class(); }

THTStringOptions TCustomHoloStringTree::StringOptionsOf() {
  if (auto* O = dynamic_cast<TCustomStringTreeOptions*>(&TreeOptions())) return O->StringOptions();
  return THTStringOptions{};
}

void TCustomHoloStringTree::SetDefaultText(const WideString& Value) {
  if (FDefaultText == Value) return;
  FDefaultText = Value;
  Invalidate();
}

WideString TCustomHoloStringTree::Text(PHoloNode Node, TColumnIndex Column) {
  WideString S = FDefaultText;
  if (Node == nullptr || Node == RootNode()) return WideString();
  ValidateNode(Node, false);
  DoGetText(Node, Column, ttNormal, S);
  return S;
}

void TCustomHoloStringTree::SetText(PHoloNode Node, TColumnIndex Column, const WideString& Value) {
  if (Node == nullptr || Node == RootNode()) return;
  DoNewText(Node, Column, Value);
  InvalidateNode(Node);
  if (Host() != nullptr) Host()->NodeTextChanged(Node, Column);
}

WideString TCustomHoloStringTree::StaticText(PHoloNode Node, TColumnIndex Column) {
  WideString S;
  if (Node == nullptr || Node == RootNode()) return S;
  ValidateNode(Node, false);
  DoGetText(Node, Column, ttStatic, S);
  return S;
}

PHoloNode TCustomHoloStringTree::FindText(const WideString& Value, TColumnIndex Column) {
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (Text(N, Column) == Value) return N;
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
    WideString Result;
    bool Done = false;
    OnShortenString(this, Canvas, Node, Column, S, Width, Result, Done);
    if (Done) return Result;
  }
  if (Width <= 0) return WideString();
  if (Canvas.TextWidth(S) <= Width) return S;
  const WideString Ellipsis = u"...";
  const int EllipsisWidth = Canvas.TextWidth(Ellipsis);
  if (EllipsisWidth > Width) return WideString();
  // Binary search for the longest prefix that fits with the ellipsis.
  std::size_t Lo = 0, Hi = S.size();
  while (Lo < Hi) {
    const std::size_t Mid = (Lo + Hi + 1) / 2;
    if (Canvas.TextWidth(S.substr(0, Mid)) + EllipsisWidth <= Width) Lo = Mid;
    else Hi = Mid - 1;
  }
  return S.substr(0, Lo) + Ellipsis;
}

WideString TCustomHoloStringTree::GetEditText(PHoloNode Node, TColumnIndex Column) { return Text(Node, Column); }

int TCustomHoloStringTree::GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) {
  const WideString S = Text(Node, Column);
  if (Canvas != nullptr) return Canvas->TextWidth(S);
  if (Host() != nullptr) return Host()->TextWidth(Font(), S);
  return TTreeHost::DefaultCharWidth * static_cast<int>(S.size());
}

void TCustomHoloStringTree::DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  DoNewText(Node, Column, Text);
  if (Host() != nullptr) Host()->NodeTextChanged(Node, Column);
}

void TCustomHoloStringTree::DoPaintNode(THTPaintInfo& PaintInfo) {
  TCanvas& Canvas = *PaintInfo.Canvas;
  PHoloNode Node = PaintInfo.Node;
  const TColumnIndex Column = PaintInfo.Column;
  auto Draw = [&](const WideString& S, THSTTextType TextType, int X) -> int {
    Canvas.Font.Assign(&Font());
    if (PaintInfo.Selected && Focused()) Canvas.Font.SetColor(Colors().SelectionTextColor());
    else if (IsDisabled(Node)) Canvas.Font.SetColor(Colors().DisabledColor());
    DoPaintText(Node, Canvas, Column, TextType);
    const TRect& R = PaintInfo.ContentRect;
    const int Room = R.Width() - 2 * TextMargin();
    const WideString Shown = DoShortenString(Canvas, Node, Column, S, Room);
    const int W = Canvas.TextWidth(Shown);
    const int Y = PaintInfo.CellRect.Top + (Node->NodeHeight - Canvas.TextHeight(Shown)) / 2;
    if (X < 0) {
      const bool Right = PaintInfo.RightToLeft ? PaintInfo.Alignment == taLeftJustify
                                               : PaintInfo.Alignment == taRightJustify;
      if (PaintInfo.Alignment == taCenter) X = R.Left + (R.Width() - W) / 2;
      else X = Right ? R.Right - TextMargin() - W : R.Left + TextMargin();
    }
    Canvas.TextRect(R, X, Y, Shown);
    return X + W;
  };
  const WideString Normal = Text(Node, Column);
  const int End = Draw(Normal, ttNormal, -1);
  if (StringOptionsOf().Contains(stoShowStaticText)) {
    const WideString Static = StaticText(Node, Column);
    if (!Static.empty() && !PaintInfo.RightToLeft) Draw(Static, ttStatic, End + 2 * TextMargin());
  }
}

int TCustomHoloStringTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  if (OnCompareNodes) return TBaseHoloTree::DoCompare(Node1, Node2, Column);
  return CompareNoCase(Text(Node1, Column), Text(Node2, Column));
}

int TCustomHoloStringTree::DoIncrementalSearch(PHoloNode Node, const WideString& SearchText) {
  if (OnIncrementalSearch) return TBaseHoloTree::DoIncrementalSearch(Node, SearchText);
  const TColumnIndex Column = Header().MainColumn();
  const WideString S = Text(Node, Column);
  if (S.size() < SearchText.size()) return 1;
  return CompareNoCase(S.substr(0, SearchText.size()), SearchText);
}

WideString TCustomHoloStringTree::DoGetNodeHint(PHoloNode Node, TColumnIndex Column) {
  return TBaseHoloTree::DoGetNodeHint(Node, Column);
}

}  // namespace holo
