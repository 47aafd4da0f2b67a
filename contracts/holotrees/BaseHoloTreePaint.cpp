// Painting, cell layout and hit testing of the base tree.
#include <algorithm>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

namespace {
constexpr int CheckSlotWidth = 16;  // the check box column of the main cell
constexpr int CheckBoxSize = 13;
constexpr int ButtonSize = 9;

// Mirrors a rectangle inside the cell [L, R).
TRect Mirror(const TRect& X, int L, int R) { return TRect{L + R - X.Right, X.Top, L + R - X.Left, X.Bottom}; }
int MirrorX(int X, int L, int R) { return L + R - 1 - X; }
}  // namespace

TColumnIndex TBaseHoloTree::EffectiveMainColumn() const { return FHeader.MainColumn(); }

// The cells of a row in display order: (column, client rectangle).
std::vector<std::pair<TColumnIndex, TRect>> TBaseHoloTree::RowCells(int RowTop, int RowHeight) const {
  std::vector<std::pair<TColumnIndex, TRect>> Cells;
  if (FHeader.Columns().Count() == 0) {
    Cells.emplace_back(NoColumn, TRect{-FOffsetX, RowTop, GetTotalWidth() - FOffsetX, RowTop + RowHeight});
    return Cells;
  }
  int X = -FOffsetX;
  for (THTColumn* C : FHeader.Columns().VisibleColumns()) {
    Cells.emplace_back(C->Index(), TRect{X, RowTop, X + C->Width(), RowTop + RowHeight});
    X += C->Width();
  }
  return Cells;
}

TBaseHoloTree::TCellLayout TBaseHoloTree::LayoutCell(PHoloNode Node, TColumnIndex Column, int RowTop,
                                                     TCanvas* Canvas) {
  TCellLayout L;
  const int H = Node->NodeHeight;
  // The cell rectangle of this column.
  for (auto& [Col, R] : RowCells(RowTop, H))
    if (Col == Column) L.Cell = R;
  if (Column >= 0 && Column < FHeader.Columns().Count())
    L.RightToLeft = FHeader.Columns().Items(Column)->BiDiMode() == bdRightToLeft;
  else
    L.RightToLeft = FBiDiMode == bdRightToLeft;
  TCustomHoloTreeOptions& Options = TreeOptions();
  const bool IsMain = Column == EffectiveMainColumn();
  int X = L.Cell.Left;
  if (IsMain) {
    X += FMargin;
    const int Level = GetNodeLevel(Node);
    const int Positions = Level + (Options.PaintOptions().Contains(poShowRoot) ? 1 : 0);
    L.Indent = TRect{X, RowTop, X + Positions * FIndent, RowTop + H};
    if (Positions > 0 && HasChildren(Node) && Options.PaintOptions().Contains(poShowButtons)) {
      L.HasButton = true;
      const int CX = X + (Positions - 1) * FIndent + FIndent / 2;
      const int CY = RowTop + H / 2;
      L.Button = TRect{CX - ButtonSize / 2, CY - ButtonSize / 2, CX - ButtonSize / 2 + ButtonSize,
                       CY - ButtonSize / 2 + ButtonSize};
    }
    X = L.Indent.Right;
    if (MiscOptionsOf().Contains(moCheckSupport) && Node->CheckType != ctNone) {
      L.HasCheck = true;
      const int Top = RowTop + (H - CheckBoxSize) / 2;
      L.Check = TRect{X + (CheckSlotWidth - CheckBoxSize) / 2, Top, X + (CheckSlotWidth - CheckBoxSize) / 2 + CheckBoxSize,
                      Top + CheckBoxSize};
      X += CheckSlotWidth;
    }
  }
  if (FImages != nullptr) {
    bool Ghosted = false;
    const int Index = GetImageIndex(Node, Selected(Node) ? ikSelected : ikNormal, Column, Ghosted);
    if (Index >= 0) {
      L.HasImage = true;
      const int Top = RowTop + (H - FImages->Height()) / 2;
      L.Image = TRect{X, Top, X + FImages->Width(), Top + FImages->Height()};
      X += FImages->Width() + 2;
    }
  }
  const int LabelWidth = GetNodeLabelWidth(Node, Column, Canvas) + 2 * FTextMargin;
  L.Label = TRect{X, RowTop, std::min(X + LabelWidth, std::max(X, L.Cell.Right)), RowTop + H};
  if (!IsMain) L.Label.Right = std::max(L.Label.Right, L.Cell.Right);
  if (L.RightToLeft) {
    const int CL = L.Cell.Left, CR = L.Cell.Right;
    L.Indent = Mirror(L.Indent, CL, CR);
    if (L.HasButton) L.Button = Mirror(L.Button, CL, CR);
    if (L.HasCheck) L.Check = Mirror(L.Check, CL, CR);
    if (L.HasImage) L.Image = Mirror(L.Image, CL, CR);
    L.Label = Mirror(L.Label, CL, CR);
  }
  return L;
}

TRect TBaseHoloTree::GetDisplayRect(PHoloNode Node, TColumnIndex Column, bool TextOnly) {
  if (!FullyVisible(Node)) return TRect{};
  const int Top = FHeader.VisibleHeight() + GetNodeTop(Node) - FOffsetY;
  if (FHeader.Columns().Count() == 0) Column = NoColumn;
  if (!TextOnly && Column == NoColumn)
    return TRect{-FOffsetX, Top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, Top + Node->NodeHeight};
  if (Column == NoColumn && FHeader.Columns().Count() > 0) Column = EffectiveMainColumn();
  TCellLayout L = LayoutCell(Node, Column, Top, nullptr);
  return TextOnly ? L.Label : L.Cell;
}

THTHitInfo TBaseHoloTree::GetHitTestInfoAt(int X, int Y) {
  THTHitInfo Info;
  const int HeaderHeight = FHeader.VisibleHeight();
  if (Y < HeaderHeight) {
    Info.HitPositions.Include(hiOnHeader);
    Info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
    return Info;
  }
  if (Y >= FClientHeight) Info.HitPositions.Include(hiBelow);
  if (X < 0) Info.HitPositions.Include(hiToLeft);
  if (X >= FClientWidth) Info.HitPositions.Include(hiToRight);
  int Top = 0;
  PHoloNode Node = GetNodeAtContentY(Y - HeaderHeight + FOffsetY, &Top);
  if (Node == nullptr) {
    Info.HitPositions.Include(hiNowhere);
    return Info;
  }
  InitNode(Node);
  Info.HitNode = Node;
  Info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
  if (FHeader.Columns().Count() > 0 && Info.HitColumn == InvalidColumn) {
    Info.HitPositions.Include(hiOnItemRight);
    return Info;
  }
  const int RowTop = HeaderHeight + Top - FOffsetY;
  TCellLayout L = LayoutCell(Node, Info.HitColumn, RowTop, nullptr);
  const TPoint P{X, Y};
  Info.HitPositions.Include(hiOnItem);
  if (L.HasButton) {
    // The whole indent slot of the button answers, not just its 9 pixels.
    TRect Slot{L.Button.Left - (FIndent - ButtonSize) / 2, RowTop, L.Button.Left - (FIndent - ButtonSize) / 2 + FIndent,
               RowTop + Node->NodeHeight};
    if (Slot.Contains(P)) {
      Info.HitPositions.Include(hiOnItemButton);
      return Info;
    }
  }
  if (L.HasCheck) {
    TRect Slot{L.Check.Left - 1, RowTop, L.Check.Right + 1, RowTop + Node->NodeHeight};
    if (Slot.Contains(P)) {
      Info.HitPositions.Include(hiOnItemCheckbox);
      return Info;
    }
  }
  if (L.HasImage && X >= L.Image.Left && X < L.Image.Right) {
    Info.HitPositions.Include(hiOnNormalIcon);
    return Info;
  }
  if (X >= L.Label.Left && X < L.Label.Right) {
    Info.HitPositions.Include(hiOnItemLabel);
    return Info;
  }
  const bool BeforeLabel = L.RightToLeft ? X >= L.Label.Right : X < L.Label.Left;
  if (BeforeLabel) {
    Info.HitPositions.Include(L.Indent.Contains(P) ? hiOnItemIndent : hiOnItemLeft);
  } else {
    Info.HitPositions.Include(hiOnItemRight);
  }
  return Info;
}

// ---- painting ---------------------------------------------------------------------

void TBaseHoloTree::Paint(TCanvas& Canvas) {
  const bool WasPainting = FStates.Contains(tsPainting);
  FStates.Include(tsPainting);
  auto Leave = TScopeGuard([&] {
    if (!WasPainting) FStates.Exclude(tsPainting);
    Canvas.SetClipRect(TRect{});
  });
  ClampOffsets();
  DoBeforePaint(Canvas);
  const TRect Client = ClientRect();
  if (!DoPaintBackground(Canvas, Client)) {
    Canvas.Brush.Color = FColor;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(Client);
  }
  if (FHeader.Visible()) PaintHeader(Canvas);
  const int HeaderHeight = FHeader.VisibleHeight();
  const TRect RowArea{0, HeaderHeight, FClientWidth, FClientHeight};
  Canvas.SetClipRect(RowArea);
  int Top = 0;
  PHoloNode Node = GetNodeAtContentY(FOffsetY, &Top);
  int Y = HeaderHeight + Top - FOffsetY;
  while (Node != nullptr && Y < FClientHeight) {
    InitNode(Node);  // may change the row (height, children)
    PaintRow(Canvas, Node, Y);
    Y += Node->NodeHeight;
    Node = GetNextVisible(Node);
  }
  // Vertical grid lines below the last row.
  TCustomHoloTreeOptions& Options = TreeOptions();
  if (Options.PaintOptions().Contains(poShowVertGridLines) && Options.PaintOptions().Contains(poFullVertGridLines) &&
      FHeader.Columns().Count() > 0 && Y < FClientHeight) {
    Canvas.Pen.Color = FColors.GridLineColor();
    Canvas.Pen.Style = psSolid;
    for (auto& [Col, R] : RowCells(Y, FClientHeight - Y)) Canvas.Line(R.Right - 1, Y, R.Right - 1, FClientHeight);
  }
  PaintDropMark(Canvas);
  Canvas.SetClipRect(TRect{});
  DoAfterPaint(Canvas);
}

void TBaseHoloTree::PaintHeader(TCanvas& Canvas) {
  const int H = FHeader.Height();
  Canvas.SetClipRect(TRect{0, 0, FClientWidth, H});
  Canvas.Brush.Color = FHeader.Background();
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(TRect{0, 0, FClientWidth, H});
  Canvas.Pen.Color = clBtnShadow;
  Canvas.Pen.Style = psSolid;
  Canvas.Font.Assign(&FHeader.Font());
  for (auto& [Col, R0] : RowCells(0, H)) {
    if (Col < 0) continue;
    THTColumn* C = FHeader.Columns().Items(Col);
    TRect R = R0;
    Canvas.Line(R.Right - 1, R.Top, R.Right - 1, R.Bottom);
    WideString Caption = C->Text();
    if (FHeader.Options().Contains(hoShowSortGlyphs) && FHeader.SortColumn() == Col)
      Caption += FHeader.SortDirection() == sdAscending ? u" \u25B2" : u" \u25BC";
    const int W = Canvas.TextWidth(Caption);
    int X = R.Left + FTextMargin;
    const bool RTL = C->BiDiMode() == bdRightToLeft;
    if (C->Alignment() == taRightJustify || (RTL && C->Alignment() == taLeftJustify)) X = R.Right - FTextMargin - W;
    else if (C->Alignment() == taCenter) X = R.Left + (R.Width() - W) / 2;
    Canvas.TextRect(R, X, R.Top + (H - Canvas.TextHeight(Caption)) / 2, Caption);
  }
  Canvas.Line(0, H - 1, FClientWidth, H - 1);
}

void TBaseHoloTree::PaintRow(TCanvas& Canvas, PHoloNode Node, int Top) {
  TCustomHoloTreeOptions& Options = TreeOptions();
  const THTPaintOptions Paint = Options.PaintOptions();
  const int H = Node->NodeHeight;
  const TRect ItemRect{-FOffsetX, Top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, Top + H};

  TColor EraseColor = FColor;
  TItemEraseAction Action = eaDefault;
  DoBeforeItemErase(Canvas, Node, ItemRect, EraseColor, Action);
  if (Action == eaColor) {
    Canvas.Brush.Color = EraseColor;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(ItemRect);
  }
  DoAfterItemErase(Canvas, Node, ItemRect);
  if (!DoBeforeItemPaint(Canvas, Node, ItemRect)) {
    const bool IsSelected = Node->States.Contains(nsSelected);
    const bool ShowSelection = IsSelected && !Paint.Contains(poAlwaysHideSelection) &&
                               !(Paint.Contains(poHideSelection) && !FFocused) &&
                               !Options.SelectionOptions().Contains(soDisableDrawSelection);
    const bool FullRow = Options.SelectionOptions().Contains(soFullRowSelect);
    const TColor SelectionColor = FFocused ? FColors.FocusedSelectionColor() : FColors.UnfocusedSelectionColor();
    const TColumnIndex Main = EffectiveMainColumn();
    for (auto& [Column, CellRect] : RowCells(Top, H)) {
      if (CellRect.Right <= 0 || CellRect.Left >= FClientWidth) continue;
      Canvas.SetClipRect(IntersectRect(CellRect, TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight}));
      DoBeforeCellPaint(Canvas, Node, Column, CellRect);
      TCellLayout L = LayoutCell(Node, Column, Top, &Canvas);
      const bool IsMain = Column == Main;
      if (IsMain) {
        const int Level = GetNodeLevel(Node);
        PaintTreeLines(Canvas, Node, CellRect, Level, L.RightToLeft);
        if (L.HasButton) PaintButton(Canvas, Node, L.Button.Left, L.Button.Top);
        if (L.HasCheck) PaintCheckBox(Canvas, Node, L.Check);
      }
      const bool CellSelected = ShowSelection && (FullRow || IsMain);
      TRect SelectionRect = FullRow ? CellRect : L.Label;
      if (FullRow && IsMain) {
        // Full-row selection starts after the indentation of the main cell.
        if (L.RightToLeft) SelectionRect.Right = L.Indent.Left;
        else SelectionRect.Left = L.Indent.Right;
      }
      if (CellSelected) {
        Canvas.Brush.Color = SelectionColor;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(SelectionRect);
      }
      if (L.HasImage) {
        bool Ghosted = false;
        const int Index = GetImageIndex(Node, IsSelected ? ikSelected : ikNormal, Column, Ghosted);
        Canvas.Draw(*FImages, Index, L.Image.Left, L.Image.Top, !Ghosted && !IsDisabled(Node));
      }
      THTPaintInfo Info;
      Info.Canvas = &Canvas;
      Info.Node = Node;
      Info.Column = Column;
      Info.CellRect = CellRect;
      Info.ContentRect = L.Label;
      if (L.RightToLeft) Info.ContentRect.Left = CellRect.Left;
      else Info.ContentRect.Right = CellRect.Right;
      Info.Level = GetNodeLevel(Node);
      Info.RightToLeft = L.RightToLeft;
      Info.Selected = CellSelected;
      Info.Focused = Node == FFocusedNode;
      Info.Alignment = (Column >= 0 && Column < FHeader.Columns().Count())
                           ? FHeader.Columns().Items(Column)->Alignment()
                           : taLeftJustify;
      DoPaintNode(Info);
      const bool FocusCell = IsMain || (Options.SelectionOptions().Contains(soExtendedFocus) && Column == FFocusedColumn);
      if (Node == FFocusedNode && FFocused && FocusCell && !Paint.Contains(poHideFocusRect) && !IsEditing())
        Canvas.DrawFocusRect(FullRow ? SelectionRect : L.Label);
      DoAfterCellPaint(Canvas, Node, Column, CellRect);
      if (Paint.Contains(poShowVertGridLines) && Column != NoColumn) {
        Canvas.Pen.Color = FColors.GridLineColor();
        Canvas.Pen.Style = psSolid;
        Canvas.Line(CellRect.Right - 1, Top, CellRect.Right - 1, Top + H);
      }
    }
    Canvas.SetClipRect(TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight});
  }
  if (Paint.Contains(poShowHorzGridLines)) {
    Canvas.Pen.Color = FColors.GridLineColor();
    Canvas.Pen.Style = psSolid;
    Canvas.Line(ItemRect.Left, Top + H - 1, ItemRect.Right, Top + H - 1);
  }
  DoAfterItemPaint(Canvas, Node, ItemRect);
}

void TBaseHoloTree::PaintTreeLines(TCanvas& Canvas, PHoloNode Node, const TRect& CellRect, int Level,
                                   bool RightToLeft) {
  TCustomHoloTreeOptions& Options = TreeOptions();
  const bool ShowRoot = Options.PaintOptions().Contains(poShowRoot);
  const int Positions = Level + (ShowRoot ? 1 : 0);
  if (Positions == 0) return;
  const int Top = CellRect.Top, H = Node->NodeHeight, Bottom = Top + H, Mid = Top + H / 2;
  const int Left0 = CellRect.Left + FMargin;
  auto X = [&](int V) { return RightToLeft ? MirrorX(V, CellRect.Left, CellRect.Right) : V; };
  Canvas.Pen.Color = FColors.TreeLineColor();
  if (FLineMode == lmBands) {
    // Bands: one strip per level, outlined by a line at each strip's outer
    // edge, and the node's own band closed under its row.
    Canvas.Pen.Style = psSolid;
    for (int i = 0; i < Positions; ++i) {
      const int Edge = Left0 + (i + 1) * FIndent - 1;
      Canvas.Line(X(Edge), Top, X(Edge), Bottom);
    }
    const int Own = Left0 + (Positions - 1) * FIndent;
    const int From = X(Own), To = RightToLeft ? CellRect.Left : CellRect.Right;
    Canvas.Line(std::min(From, To), Bottom - 1, std::max(From, To), Bottom - 1);
    return;
  }
  if (!Options.PaintOptions().Contains(poShowTreeLines)) return;
  Canvas.Pen.Style = FLineStyle == lsSolid ? psSolid : psDot;
  // Ancestors' verticals: a line where the ancestor has a later visible sibling.
  PHoloNode A = Node->Parent;
  for (int p = Positions - 2; p >= 0 && A != nullptr && A != FRoot; --p, A = A->Parent) {
    if (A->NextSibling != nullptr) {
      bool LaterVisible = false;
      for (PHoloNode S = A->NextSibling; S != nullptr; S = S->NextSibling)
        if (S->States.Contains(nsVisible)) {
          LaterVisible = true;
          break;
        }
      if (LaterVisible) {
        const int CX = Left0 + p * FIndent + FIndent / 2;
        Canvas.Line(X(CX), Top, X(CX), Bottom);
      }
    }
  }
  // The node's own connector.
  const int CX = Left0 + (Positions - 1) * FIndent + FIndent / 2;
  bool HasLater = false;
  for (PHoloNode S = Node->NextSibling; S != nullptr; S = S->NextSibling)
    if (S->States.Contains(nsVisible)) {
      HasLater = true;
      break;
    }
  const bool HasEarlier = Node->PrevSibling != nullptr || Node->Parent != FRoot;
  Canvas.Line(X(CX), HasEarlier ? Top : Mid, X(CX), HasLater ? Bottom : Mid + 1);
  const int HEnd = Left0 + Positions * FIndent;
  Canvas.Line(std::min(X(CX), X(HEnd - 1)), Mid, std::max(X(CX), X(HEnd - 1)) + 1, Mid);
}

void TBaseHoloTree::PaintButton(TCanvas& Canvas, PHoloNode Node, int X, int Y) {
  const TRect R{X, Y, X + ButtonSize, Y + ButtonSize};
  Canvas.Brush.Color = FColor;
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(R);
  Canvas.Pen.Color = FColors.TreeLineColor();
  Canvas.Pen.Style = psSolid;
  Canvas.FrameRect(R);
  Canvas.Pen.Color = FFont.Color();
  const int MidX = X + ButtonSize / 2, MidY = Y + ButtonSize / 2;
  Canvas.Line(X + 2, MidY, X + ButtonSize - 2, MidY);
  if (!Node->States.Contains(nsExpanded)) Canvas.Line(MidX, Y + 2, MidX, Y + ButtonSize - 2);
}

void TBaseHoloTree::PaintCheckBox(TCanvas& Canvas, PHoloNode Node, const TRect& R) {
  const TCheckState S = Node->CheckState;
  const bool Pressed = S == csUncheckedPressed || S == csCheckedPressed || S == csMixedPressed;
  Canvas.Brush.Color = Pressed ? clBtnFace : (IsDisabled(Node) ? clBtnFace : clWindow);
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(R);
  Canvas.Pen.Color = clBtnShadow;
  Canvas.Pen.Style = psSolid;
  Canvas.FrameRect(R);
  Canvas.Pen.Color = IsDisabled(Node) ? clGrayText : clWindowText;
  if (S == csChecked || S == csCheckedPressed) {
    // A tick: two strokes.
    Canvas.Line(R.Left + 3, R.Top + 6, R.Left + 5, R.Top + 9);
    Canvas.Line(R.Left + 5, R.Top + 9, R.Left + 10, R.Top + 3);
  } else if (S == csMixed || S == csMixedPressed) {
    Canvas.Brush.Color = clGrayText;
    Canvas.FillRect(TRect{R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3});
  }
}

void TBaseHoloTree::PaintDropMark(TCanvas& Canvas) {
  if (FDropTargetNode == nullptr || !TreeOptions().PaintOptions().Contains(poShowDropmark)) return;
  if (!FullyVisible(FDropTargetNode)) return;
  const TRect Row = GetDisplayRect(FDropTargetNode, NoColumn, false);
  Canvas.Pen.Color = FColors.DropMarkColor();
  Canvas.Pen.Style = psSolid;
  switch (FLastDropMode) {
    case dmAbove:
      Canvas.Line(Row.Left, Row.Top, Row.Right, Row.Top);
      break;
    case dmBelow:
      Canvas.Line(Row.Left, Row.Bottom - 1, Row.Right, Row.Bottom - 1);
      break;
    case dmOnNode:
      Canvas.FrameRect(GetDisplayRect(FDropTargetNode, FHeader.MainColumn(), true));
      break;
    default:
      break;
  }
}

// ---- paint hooks ------------------------------------------------------------------

void TBaseHoloTree::DoBeforePaint(TCanvas& Canvas) {
  if (OnBeforePaint) OnBeforePaint(this, Canvas);
}

void TBaseHoloTree::DoAfterPaint(TCanvas& Canvas) {
  if (OnAfterPaint) OnAfterPaint(this, Canvas);
}

bool TBaseHoloTree::DoPaintBackground(TCanvas& Canvas, const TRect& R) {
  bool Handled = false;
  if (OnPaintBackground) OnPaintBackground(this, Canvas, R, Handled);
  return Handled;
}

void TBaseHoloTree::DoBeforeItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect, TColor& Color,
                                      TItemEraseAction& EraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(this, Canvas, Node, ItemRect, Color, EraseAction);
}

void TBaseHoloTree::DoAfterItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, Canvas, Node, ItemRect);
}

bool TBaseHoloTree::DoBeforeItemPaint(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect) {
  bool CustomDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, Canvas, Node, ItemRect, CustomDraw);
  return CustomDraw;
}

void TBaseHoloTree::DoAfterItemPaint(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, Canvas, Node, ItemRect);
}

void TBaseHoloTree::DoBeforeCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect) {
  if (OnBeforeCellPaint) OnBeforeCellPaint(this, Canvas, Node, Column, CellRect);
}

void TBaseHoloTree::DoAfterCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, Canvas, Node, Column, CellRect);
}

void TBaseHoloTree::DoPaintNode(THTPaintInfo& PaintInfo) {}

}  // namespace holo
