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
TRect Mirror(const TRect& x, int l, int r) { return TRect{l + r - x.Right, x.Top, l + r - x.Left, x.Bottom}; }
int MirrorX(int x, int l, int r) { return l + r - 1 - x; }
}  // namespace

TColumnIndex TBaseHoloTree::EffectiveMainColumn() const { return FHeader.MainColumn(); }

// The cells of a row in display order: (column, client rectangle).
std::vector<std::pair<TColumnIndex, TRect>> TBaseHoloTree::RowCells(int rowTop, int rowHeight) const {
  std::vector<std::pair<TColumnIndex, TRect>> cells;
  if (FHeader.Columns().Count() == 0) {
    cells.emplace_back(NoColumn, TRect{-FOffsetX, rowTop, GetTotalWidth() - FOffsetX, rowTop + rowHeight});
    return cells;
  }
  int x = -FOffsetX;
  for (THTColumn* c : FHeader.Columns().VisibleColumns()) {
    cells.emplace_back(c->Index(), TRect{x, rowTop, x + c->Width(), rowTop + rowHeight});
    x += c->Width();
  }
  return cells;
}

TBaseHoloTree::TCellLayout TBaseHoloTree::LayoutCell(PHoloNode node, TColumnIndex column, int rowTop,
                                                     TCanvas* canvas) {
  TCellLayout l;
  const int h = node->NodeHeight;
  // The cell rectangle of this column.
  for (auto& [Col, R] : RowCells(rowTop, h))
    if (Col == column) l.Cell = R;
  if (column >= 0 && column < FHeader.Columns().Count())
    l.RightToLeft = FHeader.Columns().Items(column)->BiDiMode() == bdRightToLeft;
  else
    l.RightToLeft = FBiDiMode == bdRightToLeft;
  TCustomHoloTreeOptions& options = TreeOptions();
  const bool isMain = column == EffectiveMainColumn();
  int x = l.Cell.Left;
  if (isMain) {
    x += FMargin;
    const int level = GetNodeLevel(node);
    const int positions = level + (options.PaintOptions().Contains(poShowRoot) ? 1 : 0);
    l.Indent = TRect{x, rowTop, x + positions * FIndent, rowTop + h};
    if (positions > 0 && HasChildren(node) && options.PaintOptions().Contains(poShowButtons)) {
      l.HasButton = true;
      const int cx = x + (positions - 1) * FIndent + FIndent / 2;
      const int cy = rowTop + h / 2;
      l.Button = TRect{cx - ButtonSize / 2, cy - ButtonSize / 2, cx - ButtonSize / 2 + ButtonSize,
                       cy - ButtonSize / 2 + ButtonSize};
    }
    x = l.Indent.Right;
    if (MiscOptionsOf().Contains(moCheckSupport) && node->CheckType != ctNone) {
      l.HasCheck = true;
      const int top = rowTop + (h - CheckBoxSize) / 2;
      l.Check = TRect{x + (CheckSlotWidth - CheckBoxSize) / 2, top, x + (CheckSlotWidth - CheckBoxSize) / 2 + CheckBoxSize,
                      top + CheckBoxSize};
      x += CheckSlotWidth;
    }
  }
  if (FImages != nullptr) {
    bool ghosted = false;
    const int index = GetImageIndex(node, Selected(node) ? ikSelected : ikNormal, column, ghosted);
    if (index >= 0) {
      l.HasImage = true;
      const int top = rowTop + (h - FImages->Height()) / 2;
      l.Image = TRect{x, top, x + FImages->Width(), top + FImages->Height()};
      x += FImages->Width() + 2;
    }
  }
  const int labelWidth = GetNodeLabelWidth(node, column, canvas) + 2 * FTextMargin;
  l.Label = TRect{x, rowTop, std::min(x + labelWidth, std::max(x, l.Cell.Right)), rowTop + h};
  if (!isMain) l.Label.Right = std::max(l.Label.Right, l.Cell.Right);
  if (l.RightToLeft) {
    const int cl = l.Cell.Left, cr = l.Cell.Right;
    l.Indent = Mirror(l.Indent, cl, cr);
    if (l.HasButton) l.Button = Mirror(l.Button, cl, cr);
    if (l.HasCheck) l.Check = Mirror(l.Check, cl, cr);
    if (l.HasImage) l.Image = Mirror(l.Image, cl, cr);
    l.Label = Mirror(l.Label, cl, cr);
  }
  return l;
}

TRect TBaseHoloTree::GetDisplayRect(PHoloNode node, TColumnIndex column, bool textOnly) {
  if (!FullyVisible(node)) return TRect{};
  const int top = FHeader.VisibleHeight() + GetNodeTop(node) - FOffsetY;
  if (FHeader.Columns().Count() == 0) column = NoColumn;
  if (!textOnly && column == NoColumn)
    return TRect{-FOffsetX, top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, top + node->NodeHeight};
  if (column == NoColumn && FHeader.Columns().Count() > 0) column = EffectiveMainColumn();
  TCellLayout l = LayoutCell(node, column, top, nullptr);
  return textOnly ? l.Label : l.Cell;
}

THTHitInfo TBaseHoloTree::GetHitTestInfoAt(int x, int y) {
  THTHitInfo info;
  const int headerHeight = FHeader.VisibleHeight();
  if (y < headerHeight) {
    info.HitPositions.Include(hiOnHeader);
    info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(x + FOffsetX) : NoColumn;
    return info;
  }
  if (y >= FClientHeight) info.HitPositions.Include(hiBelow);
  if (x < 0) info.HitPositions.Include(hiToLeft);
  if (x >= FClientWidth) info.HitPositions.Include(hiToRight);
  int top = 0;
  PHoloNode node = GetNodeAtContentY(y - headerHeight + FOffsetY, &top);
  if (node == nullptr) {
    info.HitPositions.Include(hiNowhere);
    return info;
  }
  InitNode(node);
  info.HitNode = node;
  info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(x + FOffsetX) : NoColumn;
  if (FHeader.Columns().Count() > 0 && info.HitColumn == InvalidColumn) {
    info.HitPositions.Include(hiOnItemRight);
    return info;
  }
  const int rowTop = headerHeight + top - FOffsetY;
  TCellLayout l = LayoutCell(node, info.HitColumn, rowTop, nullptr);
  const TPoint p{x, y};
  info.HitPositions.Include(hiOnItem);
  if (l.HasButton) {
    // The whole indent slot of the button answers, not just its 9 pixels.
    TRect slot{l.Button.Left - (FIndent - ButtonSize) / 2, rowTop, l.Button.Left - (FIndent - ButtonSize) / 2 + FIndent,
               rowTop + node->NodeHeight};
    if (slot.Contains(p)) {
      info.HitPositions.Include(hiOnItemButton);
      return info;
    }
  }
  if (l.HasCheck) {
    TRect slot{l.Check.Left - 1, rowTop, l.Check.Right + 1, rowTop + node->NodeHeight};
    if (slot.Contains(p)) {
      info.HitPositions.Include(hiOnItemCheckbox);
      return info;
    }
  }
  if (l.HasImage && x >= l.Image.Left && x < l.Image.Right) {
    info.HitPositions.Include(hiOnNormalIcon);
    return info;
  }
  if (x >= l.Label.Left && x < l.Label.Right) {
    info.HitPositions.Include(hiOnItemLabel);
    return info;
  }
  const bool beforeLabel = l.RightToLeft ? x >= l.Label.Right : x < l.Label.Left;
  if (beforeLabel) {
    info.HitPositions.Include(l.Indent.Contains(p) ? hiOnItemIndent : hiOnItemLeft);
  } else {
    info.HitPositions.Include(hiOnItemRight);
  }
  return info;
}

// ---- painting ---------------------------------------------------------------------

void TBaseHoloTree::Paint(TCanvas& canvas) {
  const bool wasPainting = FStates.Contains(tsPainting);
  FStates.Include(tsPainting);
  auto leave = TScopeGuard([&] {
    if (!wasPainting) FStates.Exclude(tsPainting);
    canvas.SetClipRect(TRect{});
  });
  ClampOffsets();
  DoBeforePaint(canvas);
  const TRect client = ClientRect();
  if (!DoPaintBackground(canvas, client)) {
    canvas.Brush.Color = FColor;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(client);
  }
  if (FHeader.Visible()) PaintHeader(canvas);
  const int headerHeight = FHeader.VisibleHeight();
  const TRect rowArea{0, headerHeight, FClientWidth, FClientHeight};
  canvas.SetClipRect(rowArea);
  int top = 0;
  PHoloNode node = GetNodeAtContentY(FOffsetY, &top);
  int y = headerHeight + top - FOffsetY;
  while (node != nullptr && y < FClientHeight) {
    InitNode(node);  // may change the row (height, children)
    PaintRow(canvas, node, y);
    y += node->NodeHeight;
    node = GetNextVisible(node);
  }
  // Vertical grid lines below the last row.
  TCustomHoloTreeOptions& options = TreeOptions();
  if (options.PaintOptions().Contains(poShowVertGridLines) && options.PaintOptions().Contains(poFullVertGridLines) &&
      FHeader.Columns().Count() > 0 && y < FClientHeight) {
    canvas.Pen.Color = FColors.GridLineColor();
    canvas.Pen.Style = psSolid;
    for (auto& [Col, R] : RowCells(y, FClientHeight - y)) canvas.Line(R.Right - 1, y, R.Right - 1, FClientHeight);
  }
  PaintDropMark(canvas);
  canvas.SetClipRect(TRect{});
  DoAfterPaint(canvas);
}

void TBaseHoloTree::PaintHeader(TCanvas& canvas) {
  const int h = FHeader.Height();
  canvas.SetClipRect(TRect{0, 0, FClientWidth, h});
  canvas.Brush.Color = FHeader.Background();
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(TRect{0, 0, FClientWidth, h});
  canvas.Pen.Color = clBtnShadow;
  canvas.Pen.Style = psSolid;
  canvas.Font.Assign(&FHeader.Font());
  for (auto& [Col, R0] : RowCells(0, h)) {
    if (Col < 0) continue;
    THTColumn* c = FHeader.Columns().Items(Col);
    TRect r = R0;
    canvas.Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom);
    WideString caption = c->Text();
    if (FHeader.Options().Contains(hoShowSortGlyphs) && FHeader.SortColumn() == Col)
      caption += FHeader.SortDirection() == sdAscending ? u" \u25B2" : u" \u25BC";
    const int w = canvas.TextWidth(caption);
    int x = r.Left + FTextMargin;
    const bool rtl = c->BiDiMode() == bdRightToLeft;
    if (c->Alignment() == taRightJustify || (rtl && c->Alignment() == taLeftJustify)) x = r.Right - FTextMargin - w;
    else if (c->Alignment() == taCenter) x = r.Left + (r.Width() - w) / 2;
    canvas.TextRect(r, x, r.Top + (h - canvas.TextHeight(caption)) / 2, caption);
  }
  canvas.Line(0, h - 1, FClientWidth, h - 1);
}

void TBaseHoloTree::PaintRow(TCanvas& canvas, PHoloNode node, int top) {
  TCustomHoloTreeOptions& options = TreeOptions();
  const THTPaintOptions paint = options.PaintOptions();
  const int h = node->NodeHeight;
  const TRect itemRect{-FOffsetX, top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, top + h};

  TColor eraseColor = FColor;
  TItemEraseAction action = eaDefault;
  DoBeforeItemErase(canvas, node, itemRect, eraseColor, action);
  if (action == eaColor) {
    canvas.Brush.Color = eraseColor;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(itemRect);
  }
  DoAfterItemErase(canvas, node, itemRect);
  if (!DoBeforeItemPaint(canvas, node, itemRect)) {
    const bool isSelected = node->States.Contains(nsSelected);
    const bool showSelection = isSelected && !paint.Contains(poAlwaysHideSelection) &&
                               !(paint.Contains(poHideSelection) && !FFocused) &&
                               !options.SelectionOptions().Contains(soDisableDrawSelection);
    const bool fullRow = options.SelectionOptions().Contains(soFullRowSelect);
    const TColor selectionColor = FFocused ? FColors.FocusedSelectionColor() : FColors.UnfocusedSelectionColor();
    const TColumnIndex main = EffectiveMainColumn();
    for (auto& [Column, CellRect] : RowCells(top, h)) {
      if (CellRect.Right <= 0 || CellRect.Left >= FClientWidth) continue;
      canvas.SetClipRect(IntersectRect(CellRect, TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight}));
      DoBeforeCellPaint(canvas, node, Column, CellRect);
      TCellLayout l = LayoutCell(node, Column, top, &canvas);
      const bool isMain = Column == main;
      if (isMain) {
        const int level = GetNodeLevel(node);
        PaintTreeLines(canvas, node, CellRect, level, l.RightToLeft);
        if (l.HasButton) PaintButton(canvas, node, l.Button.Left, l.Button.Top);
        if (l.HasCheck) PaintCheckBox(canvas, node, l.Check);
      }
      const bool cellSelected = showSelection && (fullRow || isMain);
      TRect selectionRect = fullRow ? CellRect : l.Label;
      if (fullRow && isMain) {
        // Full-row selection starts after the indentation of the main cell.
        if (l.RightToLeft) selectionRect.Right = l.Indent.Left;
        else selectionRect.Left = l.Indent.Right;
      }
      if (cellSelected) {
        canvas.Brush.Color = selectionColor;
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(selectionRect);
      }
      if (l.HasImage) {
        bool ghosted = false;
        const int index = GetImageIndex(node, isSelected ? ikSelected : ikNormal, Column, ghosted);
        canvas.Draw(*FImages, index, l.Image.Left, l.Image.Top, !ghosted && !IsDisabled(node));
      }
      THTPaintInfo info;
      info.Canvas = &canvas;
      info.Node = node;
      info.Column = Column;
      info.CellRect = CellRect;
      info.ContentRect = l.Label;
      if (l.RightToLeft) info.ContentRect.Left = CellRect.Left;
      else info.ContentRect.Right = CellRect.Right;
      info.Level = GetNodeLevel(node);
      info.RightToLeft = l.RightToLeft;
      info.Selected = cellSelected;
      info.Focused = node == FFocusedNode;
      info.Alignment = (Column >= 0 && Column < FHeader.Columns().Count())
                           ? FHeader.Columns().Items(Column)->Alignment()
                           : taLeftJustify;
      DoPaintNode(info);
      const bool focusCell = isMain || (options.SelectionOptions().Contains(soExtendedFocus) && Column == FFocusedColumn);
      if (node == FFocusedNode && FFocused && focusCell && !paint.Contains(poHideFocusRect) && !IsEditing())
        canvas.DrawFocusRect(fullRow ? selectionRect : l.Label);
      DoAfterCellPaint(canvas, node, Column, CellRect);
      if (paint.Contains(poShowVertGridLines) && Column != NoColumn) {
        canvas.Pen.Color = FColors.GridLineColor();
        canvas.Pen.Style = psSolid;
        canvas.Line(CellRect.Right - 1, top, CellRect.Right - 1, top + h);
      }
    }
    canvas.SetClipRect(TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight});
  }
  if (paint.Contains(poShowHorzGridLines)) {
    canvas.Pen.Color = FColors.GridLineColor();
    canvas.Pen.Style = psSolid;
    canvas.Line(itemRect.Left, top + h - 1, itemRect.Right, top + h - 1);
  }
  DoAfterItemPaint(canvas, node, itemRect);
}

void TBaseHoloTree::PaintTreeLines(TCanvas& canvas, PHoloNode node, const TRect& cellRect, int level,
                                   bool RightToLeft) {
  TCustomHoloTreeOptions& options = TreeOptions();
  const bool showRoot = options.PaintOptions().Contains(poShowRoot);
  const int positions = level + (showRoot ? 1 : 0);
  if (positions == 0) return;
  const int top = cellRect.Top, h = node->NodeHeight, bottom = top + h, mid = top + h / 2;
  const int left0 = cellRect.Left + FMargin;
  auto x = [&](int v) { return RightToLeft ? MirrorX(v, cellRect.Left, cellRect.Right) : v; };
  canvas.Pen.Color = FColors.TreeLineColor();
  if (FLineMode == lmBands) {
    // Bands: one strip per level, outlined by a line at each strip's outer
    // edge, and the node's own band closed under its row.
    canvas.Pen.Style = psSolid;
    for (int i = 0; i < positions; ++i) {
      const int edge = left0 + (i + 1) * FIndent - 1;
      canvas.Line(x(edge), top, x(edge), bottom);
    }
    const int own = left0 + (positions - 1) * FIndent;
    const int from = x(own), to = RightToLeft ? cellRect.Left : cellRect.Right;
    canvas.Line(std::min(from, to), bottom - 1, std::max(from, to), bottom - 1);
    return;
  }
  if (!options.PaintOptions().Contains(poShowTreeLines)) return;
  canvas.Pen.Style = FLineStyle == lsSolid ? psSolid : psDot;
  // Ancestors' verticals: a line where the ancestor has a later visible sibling.
  PHoloNode a = node->Parent;
  for (int p = positions - 2; p >= 0 && a != nullptr && a != FRoot; --p, a = a->Parent) {
    if (a->NextSibling != nullptr) {
      bool laterVisible = false;
      for (PHoloNode s = a->NextSibling; s != nullptr; s = s->NextSibling)
        if (s->States.Contains(nsVisible)) {
          laterVisible = true;
          break;
        }
      if (laterVisible) {
        const int cx = left0 + p * FIndent + FIndent / 2;
        canvas.Line(x(cx), top, x(cx), bottom);
      }
    }
  }
  // The node's own connector.
  const int cx = left0 + (positions - 1) * FIndent + FIndent / 2;
  bool hasLater = false;
  for (PHoloNode s = node->NextSibling; s != nullptr; s = s->NextSibling)
    if (s->States.Contains(nsVisible)) {
      hasLater = true;
      break;
    }
  const bool hasEarlier = node->PrevSibling != nullptr || node->Parent != FRoot;
  canvas.Line(x(cx), hasEarlier ? top : mid, x(cx), hasLater ? bottom : mid + 1);
  const int hEnd = left0 + positions * FIndent;
  canvas.Line(std::min(x(cx), x(hEnd - 1)), mid, std::max(x(cx), x(hEnd - 1)) + 1, mid);
}

void TBaseHoloTree::PaintButton(TCanvas& canvas, PHoloNode node, int x, int y) {
  const TRect r{x, y, x + ButtonSize, y + ButtonSize};
  canvas.Brush.Color = FColor;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(r);
  canvas.Pen.Color = FColors.TreeLineColor();
  canvas.Pen.Style = psSolid;
  canvas.FrameRect(r);
  canvas.Pen.Color = FFont.Color();
  const int midX = x + ButtonSize / 2, midY = y + ButtonSize / 2;
  canvas.Line(x + 2, midY, x + ButtonSize - 2, midY);
  if (!node->States.Contains(nsExpanded)) canvas.Line(midX, y + 2, midX, y + ButtonSize - 2);
}

void TBaseHoloTree::PaintCheckBox(TCanvas& canvas, PHoloNode node, const TRect& r) {
  const TCheckState s = node->CheckState;
  const bool pressed = s == csUncheckedPressed || s == csCheckedPressed || s == csMixedPressed;
  canvas.Brush.Color = pressed ? clBtnFace : (IsDisabled(node) ? clBtnFace : clWindow);
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(r);
  canvas.Pen.Color = clBtnShadow;
  canvas.Pen.Style = psSolid;
  canvas.FrameRect(r);
  canvas.Pen.Color = IsDisabled(node) ? clGrayText : clWindowText;
  if (s == csChecked || s == csCheckedPressed) {
    // A tick: two strokes.
    canvas.Line(r.Left + 3, r.Top + 6, r.Left + 5, r.Top + 9);
    canvas.Line(r.Left + 5, r.Top + 9, r.Left + 10, r.Top + 3);
  } else if (s == csMixed || s == csMixedPressed) {
    canvas.Brush.Color = clGrayText;
    canvas.FillRect(TRect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3});
  }
}

void TBaseHoloTree::PaintDropMark(TCanvas& canvas) {
  if (FDropTargetNode == nullptr || !TreeOptions().PaintOptions().Contains(poShowDropmark)) return;
  if (!FullyVisible(FDropTargetNode)) return;
  const TRect row = GetDisplayRect(FDropTargetNode, NoColumn, false);
  canvas.Pen.Color = FColors.DropMarkColor();
  canvas.Pen.Style = psSolid;
  switch (FLastDropMode) {
    case dmAbove:
      canvas.Line(row.Left, row.Top, row.Right, row.Top);
      break;
    case dmBelow:
      canvas.Line(row.Left, row.Bottom - 1, row.Right, row.Bottom - 1);
      break;
    case dmOnNode:
      canvas.FrameRect(GetDisplayRect(FDropTargetNode, FHeader.MainColumn(), true));
      break;
    default:
      break;
  }
}

// ---- paint hooks ------------------------------------------------------------------

void TBaseHoloTree::DoBeforePaint(TCanvas& canvas) {
  if (OnBeforePaint) OnBeforePaint(this, canvas);
}

void TBaseHoloTree::DoAfterPaint(TCanvas& canvas) {
  if (OnAfterPaint) OnAfterPaint(this, canvas);
}

bool TBaseHoloTree::DoPaintBackground(TCanvas& canvas, const TRect& r) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, canvas, r, handled);
  return handled;
}

void TBaseHoloTree::DoBeforeItemErase(TCanvas& canvas, PHoloNode node, const TRect& itemRect, TColor& color,
                                      TItemEraseAction& eraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(this, canvas, node, itemRect, color, eraseAction);
}

void TBaseHoloTree::DoAfterItemErase(TCanvas& canvas, PHoloNode node, const TRect& itemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, canvas, node, itemRect);
}

bool TBaseHoloTree::DoBeforeItemPaint(TCanvas& canvas, PHoloNode node, const TRect& itemRect) {
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, canvas, node, itemRect, customDraw);
  return customDraw;
}

void TBaseHoloTree::DoAfterItemPaint(TCanvas& canvas, PHoloNode node, const TRect& itemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, canvas, node, itemRect);
}

void TBaseHoloTree::DoBeforeCellPaint(TCanvas& canvas, PHoloNode node, TColumnIndex column, const TRect& cellRect) {
  if (OnBeforeCellPaint) OnBeforeCellPaint(this, canvas, node, column, cellRect);
}

void TBaseHoloTree::DoAfterCellPaint(TCanvas& canvas, PHoloNode node, TColumnIndex column, const TRect& cellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, canvas, node, column, cellRect);
}

void TBaseHoloTree::DoPaintNode(THTPaintInfo& paintInfo) {}

}  // namespace holo
