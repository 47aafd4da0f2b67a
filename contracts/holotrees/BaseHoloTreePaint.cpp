// Painting, cell layout and hit testing of the base tree.
#include <algorithm>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

namespace {
// Draws the tree and answers which part of it lies at a point. RowCells splits a row into cells
// and LayoutCell places indent, button, check box, image and label in one cell; painting and hit
// testing both use these, so a click lands on what was drawn. Paint goes from background and
// header to the visible rows and ends with the drop mark. Layout is worked out left to right and
// mirrored at the end for right-to-left cells. Rows are initialised before they are measured,
// because that can change their height.
constexpr int CheckSlotWidth = 16;  // the check box column of the main cell
constexpr int CheckBoxSize = 13;
constexpr int ButtonSize = 9;

// Mirrors a rectangle inside the cell [L, R).
TRect Mirror(const TRect& X, int L, int R) { return TRect{L + R - X.Right, X.Top, L + R - X.Left, X.Bottom}; }
// Mirrors one pixel, hence the - 1 that the rectangle version lacks. In [0, 100) pixel 0 becomes
// 99, while the rectangle 0 to 10 becomes 90 to 100.
int MirrorX(int X, int L, int R) { return L + R - 1 - X; }
}  // namespace

TColumnIndex TBaseHoloTree::EffectiveMainColumn() const { return FHeader.MainColumn(); }

// The cells of a row in display order: (column, client rectangle).
std::vector<std::pair<TColumnIndex, TRect>> TBaseHoloTree::RowCells(int RowTop, int RowHeight) const {
  std::vector<std::pair<TColumnIndex, TRect>> cells;
  // Without columns the row is one cell under NoColumn, as wide as the tree's content.
  if (FHeader.Columns().Count() == 0) {
    cells.emplace_back(NoColumn, TRect{-FOffsetX, RowTop, GetTotalWidth() - FOffsetX, RowTop + RowHeight});
    return cells;
  }
  // Starting at the negative scroll offset gives client coordinates. Widths 100 and 50 with an
  // offset of 30 give cells from -30 to 70 and from 70 to 120.
  int x = -FOffsetX;
  for (THTColumn* c : FHeader.Columns().VisibleColumns()) {
    cells.emplace_back(c->Index(), TRect{x, RowTop, x + c->Width(), RowTop + RowHeight});
    x += c->Width();
  }
  return cells;
}

// Places the parts of one cell from left to right, each one moving x past itself. Parts that are
// absent take no room, and their Has flag stays unset.
TBaseHoloTree::TCellLayout TBaseHoloTree::LayoutCell(PHoloNode Node, TColumnIndex Column, int RowTop, TCanvas* Canvas) {
  TCellLayout l;
  const int h = Node->NodeHeight;
  // The cell rectangle of this column.
  for (auto& [Col, R] : RowCells(RowTop, h))
    if (Col == Column) l.Cell = R;
  if (Column >= 0 && Column < FHeader.Columns().Count())
    l.RightToLeft = FHeader.Columns().Items(Column)->BiDiMode() == bdRightToLeft;
  else l.RightToLeft = FBiDiMode == bdRightToLeft;
  TCustomHoloTreeOptions& options = TreeOptions();
  const bool isMain = Column == EffectiveMainColumn();
  int x = l.Cell.Left;
  if (isMain) {
    x += FMargin;
    const int level = GetNodeLevel(Node);
    // poShowRoot adds one position so that top-level nodes also get room for a button and lines.
    // Without it they have no positions and therefore no button.
    const int positions = level + (options.PaintOptions().Contains(poShowRoot) ? 1 : 0);
    l.Indent = TRect{x, RowTop, x + positions * FIndent, RowTop + h};
    if (positions > 0 && HasChildren(Node) && options.PaintOptions().Contains(poShowButtons)) {
      l.HasButton = true;
      // The button sits in the middle of the node's own position. With x 4, indent 18 and two
      // positions the centre is 4 + 18 + 9 = 31, so the 9-pixel button spans 27 to 36.
      const int cx = x + (positions - 1) * FIndent + FIndent / 2;
      const int cy = RowTop + h / 2;
      l.Button = TRect{cx - ButtonSize / 2, cy - ButtonSize / 2, cx - ButtonSize / 2 + ButtonSize,
                       cy - ButtonSize / 2 + ButtonSize};
    }
    x = l.Indent.Right;
    if (MiscOptionsOf().Contains(moCheckSupport) && Node->CheckType != ctNone) {
      l.HasCheck = true;
      const int top = RowTop + (h - CheckBoxSize) / 2;
      // The 13-pixel box starts 1 pixel into its 16-pixel slot, and what follows starts after the
      // whole slot.
      l.Check = TRect{x + (CheckSlotWidth - CheckBoxSize) / 2, top,
                      x + (CheckSlotWidth - CheckBoxSize) / 2 + CheckBoxSize, top + CheckBoxSize};
      x += CheckSlotWidth;
    }
  }
  if (FImages != nullptr) {
    bool ghosted = false;
    const int index = GetImageIndex(Node, Selected(Node) ? ikSelected : ikNormal, Column, ghosted);
    // A negative index means no image, and the label moves up to take its place.
    if (index >= 0) {
      l.HasImage = true;
      const int top = RowTop + (h - FImages->Height()) / 2;
      l.Image = TRect{x, top, x + FImages->Width(), top + FImages->Height()};
      x += FImages->Width() + 2;
    }
  }
  const int labelWidth = GetNodeLabelWidth(Node, Column, Canvas) + 2 * FTextMargin;
  // The label is cut at the cell's right edge. If the indentation already passes that edge, the
  // inner max makes it empty instead of negative in width.
  l.Label = TRect{x, RowTop, std::min(x + labelWidth, std::max(x, l.Cell.Right)), RowTop + h};
  // Outside the main column the label reaches the cell's end, so a click anywhere to the right of
  // the text still hits it.
  if (!isMain) l.Label.Right = std::max(l.Label.Right, l.Cell.Right);
  if (l.RightToLeft) {
    const int cl = l.Cell.Left, cr = l.Cell.Right;
    // Mirroring once at the end lets everything above ignore the reading direction. Afterwards the
    // indent lies at the right, and Indent.Left is its inner edge.
    l.Indent = Mirror(l.Indent, cl, cr);
    if (l.HasButton) l.Button = Mirror(l.Button, cl, cr);
    if (l.HasCheck) l.Check = Mirror(l.Check, cl, cr);
    if (l.HasImage) l.Image = Mirror(l.Image, cl, cr);
    l.Label = Mirror(l.Label, cl, cr);
  }
  return l;
}

// Gives the client rectangle of a row, a cell or just its label. It follows the scroll offset, so
// it may lie outside the window; a node that is not fully visible gives an empty one.
TRect TBaseHoloTree::GetDisplayRect(PHoloNode Node, TColumnIndex Column, bool TextOnly) {
  if (!FullyVisible(Node)) return TRect{};
  const int top = FHeader.VisibleHeight() + GetNodeTop(Node) - FOffsetY;
  if (FHeader.Columns().Count() == 0) Column = NoColumn;
  // NoColumn asks for the entire row, which is at least as wide as the client area.
  if (!TextOnly && Column == NoColumn)
    return TRect{-FOffsetX, top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, top + Node->NodeHeight};
  // Text only exists within a cell, so without a column the main one is used.
  if (Column == NoColumn && FHeader.Columns().Count() > 0) Column = EffectiveMainColumn();
  TCellLayout l = LayoutCell(Node, Column, top, nullptr);
  return TextOnly ? l.Label : l.Cell;
}

// The header is tested first, then the row, then the parts of the cell in a fixed order: button,
// check box, image, label and finally the space around them. The first match wins.
THTHitInfo TBaseHoloTree::GetHitTestInfoAt(int X, int Y) {
  THTHitInfo info;
  const int headerHeight = FHeader.VisibleHeight();
  if (Y < headerHeight) {
    info.HitPositions.Include(hiOnHeader);
    info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
    return info;
  }
  // These outside flags do not end the test; a point beside the window can still yield a node.
  if (Y >= FClientHeight) info.HitPositions.Include(hiBelow);
  if (X < 0) info.HitPositions.Include(hiToLeft);
  if (X >= FClientWidth) info.HitPositions.Include(hiToRight);
  int top = 0;
  PHoloNode node = GetNodeAtContentY(Y - headerHeight + FOffsetY, &top);
  if (node == nullptr) {
    info.HitPositions.Include(hiNowhere);
    return info;
  }
  // Layout depends on the node's children, height and check type, so it is initialised before
  // being measured.
  InitNode(node);
  info.HitNode = node;
  info.HitColumn = FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
  // Right of the last column the node is still reported, but with InvalidColumn and no part of a
  // cell.
  if (FHeader.Columns().Count() > 0 && info.HitColumn == InvalidColumn) {
    info.HitPositions.Include(hiOnItemRight);
    return info;
  }
  const int rowTop = headerHeight + top - FOffsetY;
  TCellLayout l = LayoutCell(node, info.HitColumn, rowTop, nullptr);
  const TPoint p{X, Y};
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
    // The box gets one more pixel on each side and the full row height, which makes it 15 pixels
    // wide to hit.
    TRect slot{l.Check.Left - 1, rowTop, l.Check.Right + 1, rowTop + node->NodeHeight};
    if (slot.Contains(p)) {
      info.HitPositions.Include(hiOnItemCheckbox);
      return info;
    }
  }
  if (l.HasImage && X >= l.Image.Left && X < l.Image.Right) {
    info.HitPositions.Include(hiOnNormalIcon);
    return info;
  }
  if (X >= l.Label.Left && X < l.Label.Right) {
    info.HitPositions.Include(hiOnItemLabel);
    return info;
  }
  // Before means towards the start of reading, so the comparison turns round in a right-to-left
  // cell.
  const bool beforeLabel = l.RightToLeft ? X >= l.Label.Right : X < l.Label.Left;
  if (beforeLabel) {
    info.HitPositions.Include(l.Indent.Contains(p) ? hiOnItemIndent : hiOnItemLeft);
  } else {
    info.HitPositions.Include(hiOnItemRight);
  }
  return info;
}

// ---- painting ---------------------------------------------------------------------

void TBaseHoloTree::Paint(TCanvas& Canvas) {
  // Only the outermost call may clear tsPainting, so the old value is remembered.
  const bool wasPainting = FStates.Contains(tsPainting);
  FStates.Include(tsPainting);
  auto leave = TScopeGuard([&] {
    if (!wasPainting) FStates.Exclude(tsPainting);
    Canvas.SetClipRect(TRect{});
  });
  // Offsets are brought into range before the first row is looked up from them.
  ClampOffsets();
  DoBeforePaint(Canvas);
  const TRect client = ClientRect();
  if (!DoPaintBackground(Canvas, client)) {
    Canvas.Brush.Color = FColor;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(client);
  }
  if (FHeader.Visible()) PaintHeader(Canvas);
  const int headerHeight = FHeader.VisibleHeight();
  const TRect rowArea{0, headerHeight, FClientWidth, FClientHeight};
  Canvas.SetClipRect(rowArea);
  int top = 0;
  PHoloNode node = GetNodeAtContentY(FOffsetY, &top);
  // The first row may begin above the row area. Offset 50 with 18-pixel rows finds the row at 36,
  // which is drawn 14 pixels too high; the clip rectangle keeps it off the header.
  int y = headerHeight + top - FOffsetY;
  while (node != nullptr && y < FClientHeight) {
    InitNode(node);  // may change the row (height, children)
    PaintRow(Canvas, node, y);
    y += node->NodeHeight;
    // Asked for only after InitNode, which may have given this row children that now come next.
    node = GetNextVisible(node);
  }
  // Vertical grid lines below the last row.
  TCustomHoloTreeOptions& options = TreeOptions();
  if (options.PaintOptions().Contains(poShowVertGridLines) && options.PaintOptions().Contains(poFullVertGridLines) &&
      FHeader.Columns().Count() > 0 && y < FClientHeight) {
    Canvas.Pen.Color = FColors.GridLineColor();
    Canvas.Pen.Style = psSolid;
    // Continues the column lines from the last row down to the window's edge; only the right edges
    // of the cells matter here.
    for (auto& [Col, R] : RowCells(y, FClientHeight - y)) Canvas.Line(R.Right - 1, y, R.Right - 1, FClientHeight);
  }
  // Drawn after the rows, otherwise they would cover it.
  PaintDropMark(Canvas);
  Canvas.SetClipRect(TRect{});
  DoAfterPaint(Canvas);
}

void TBaseHoloTree::PaintHeader(TCanvas& Canvas) {
  const int h = FHeader.Height();
  Canvas.SetClipRect(TRect{0, 0, FClientWidth, h});
  Canvas.Brush.Color = FHeader.Background();
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(TRect{0, 0, FClientWidth, h});
  Canvas.Pen.Color = clBtnShadow;
  Canvas.Pen.Style = psSolid;
  Canvas.Font.Assign(&FHeader.Font());
  for (auto& [Col, R0] : RowCells(0, h)) {
    // A tree without columns gives one cell under NoColumn, which has no caption to draw.
    if (Col < 0) continue;
    THTColumn* c = FHeader.Columns().Items(Col);
    TRect r = R0;
    Canvas.Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom);
    WideString caption = c->Text();
    // The arrow becomes part of the caption before it is measured, so right-aligned and centred
    // captions leave room for it.
    if (FHeader.Options().Contains(hoShowSortGlyphs) && FHeader.SortColumn() == Col)
      caption += FHeader.SortDirection() == sdAscending ? u" \u25B2" : u" \u25BC";
    const int w = Canvas.TextWidth(caption);
    int x = r.Left + FTextMargin;
    const bool rtl = c->BiDiMode() == bdRightToLeft;
    // Right-to-left columns turn left alignment into right alignment; right-aligned ones stay as
    // they are.
    if (c->Alignment() == taRightJustify || (rtl && c->Alignment() == taLeftJustify)) x = r.Right - FTextMargin - w;
    else if (c->Alignment() == taCenter) x = r.Left + (r.Width() - w) / 2;
    Canvas.TextRect(r, x, r.Top + (h - Canvas.TextHeight(caption)) / 2, caption);
  }
  Canvas.Line(0, h - 1, FClientWidth, h - 1);
}

// Paints one row in fixed steps: erase, then the cells, then the horizontal line, with hooks
// between them. Within a cell the order is lines, button, box, selection, image, text and focus,
// so later parts lie on top.
void TBaseHoloTree::PaintRow(TCanvas& Canvas, PHoloNode Node, int Top) {
  TCustomHoloTreeOptions& options = TreeOptions();
  const THTPaintOptions paint = options.PaintOptions();
  const int h = Node->NodeHeight;
  const TRect itemRect{-FOffsetX, Top, std::max(GetTotalWidth(), FClientWidth) - FOffsetX, Top + h};

  TColor eraseColor = FColor;
  TItemEraseAction action = eaDefault;
  DoBeforeItemErase(Canvas, Node, itemRect, eraseColor, action);
  // The row's background is filled only when the hook asks for eaColor; otherwise the fill made by
  // Paint shows through.
  if (action == eaColor) {
    Canvas.Brush.Color = eraseColor;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(itemRect);
  }
  DoAfterItemErase(Canvas, Node, itemRect);
  // A hook that draws the row itself replaces all the cells, but the grid line and the after-paint
  // hook still follow.
  if (!DoBeforeItemPaint(Canvas, Node, itemRect)) {
    const bool isSelected = Node->States.Contains(nsSelected);
    // Three options can hide the selection; poHideSelection does so only while the tree lacks the
    // focus. The nodes stay selected all the same.
    const bool showSelection = isSelected && !paint.Contains(poAlwaysHideSelection) &&
                               !(paint.Contains(poHideSelection) && !FFocused) &&
                               !options.SelectionOptions().Contains(soDisableDrawSelection);
    const bool fullRow = options.SelectionOptions().Contains(soFullRowSelect);
    const TColor selectionColor = FFocused ? FColors.FocusedSelectionColor() : FColors.UnfocusedSelectionColor();
    const TColumnIndex main = EffectiveMainColumn();
    for (auto& [Column, CellRect] : RowCells(Top, h)) {
      // Cells scrolled out of sight sideways are skipped, which also saves measuring their text.
      if (CellRect.Right <= 0 || CellRect.Left >= FClientWidth) continue;
      // Cut to the cell and to the area below the header, so long text cannot run into the next
      // column or over the header.
      Canvas.SetClipRect(IntersectRect(CellRect, TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight}));
      DoBeforeCellPaint(Canvas, Node, Column, CellRect);
      TCellLayout l = LayoutCell(Node, Column, Top, &Canvas);
      const bool isMain = Column == main;
      if (isMain) {
        const int level = GetNodeLevel(Node);
        PaintTreeLines(Canvas, Node, CellRect, level, l.RightToLeft);
        if (l.HasButton) PaintButton(Canvas, Node, l.Button.Left, l.Button.Top);
        if (l.HasCheck) PaintCheckBox(Canvas, Node, l.Check);
      }
      // Without full-row selection only the main cell shows it, and only behind its label.
      const bool cellSelected = showSelection && (fullRow || isMain);
      TRect selectionRect = fullRow ? CellRect : l.Label;
      if (fullRow && isMain) {
        // Full-row selection starts after the indentation of the main cell.
        if (l.RightToLeft) selectionRect.Right = l.Indent.Left;
        else selectionRect.Left = l.Indent.Right;
      }
      if (cellSelected) {
        Canvas.Brush.Color = selectionColor;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(selectionRect);
      }
      if (l.HasImage) {
        bool ghosted = false;
        // LayoutCell already asked for the index but does not pass on the ghosted flag, so both
        // are fetched again.
        const int index = GetImageIndex(Node, isSelected ? ikSelected : ikNormal, Column, ghosted);
        Canvas.Draw(*FImages, index, l.Image.Left, l.Image.Top, !ghosted && !IsDisabled(Node));
      }
      THTPaintInfo info;
      info.Canvas = &Canvas;
      info.Node = Node;
      info.Column = Column;
      info.CellRect = CellRect;
      info.ContentRect = l.Label;
      // The content area runs from the start of the label to the cell's end, giving aligned text
      // the whole remaining width.
      if (l.RightToLeft) info.ContentRect.Left = CellRect.Left;
      else info.ContentRect.Right = CellRect.Right;
      info.Level = GetNodeLevel(Node);
      info.RightToLeft = l.RightToLeft;
      info.Selected = cellSelected;
      info.Focused = Node == FFocusedNode;
      info.Alignment = (Column >= 0 && Column < FHeader.Columns().Count())
                           ? FHeader.Columns().Items(Column)->Alignment()
                           : taLeftJustify;
      DoPaintNode(info);
      const bool focusCell =
          isMain || (options.SelectionOptions().Contains(soExtendedFocus) && Column == FFocusedColumn);
      // The frame needs both a focused node and a focused tree, and disappears while an editor is
      // open.
      if (Node == FFocusedNode && FFocused && focusCell && !paint.Contains(poHideFocusRect) && !IsEditing())
        Canvas.DrawFocusRect(fullRow ? selectionRect : l.Label);
      DoAfterCellPaint(Canvas, Node, Column, CellRect);
      if (paint.Contains(poShowVertGridLines) && Column != NoColumn) {
        Canvas.Pen.Color = FColors.GridLineColor();
        Canvas.Pen.Style = psSolid;
        Canvas.Line(CellRect.Right - 1, Top, CellRect.Right - 1, Top + h);
      }
    }
    // The last cell's clip would cut off the horizontal line, so the whole row area is opened
    // again.
    Canvas.SetClipRect(TRect{0, FHeader.VisibleHeight(), FClientWidth, FClientHeight});
  }
  if (paint.Contains(poShowHorzGridLines)) {
    Canvas.Pen.Color = FColors.GridLineColor();
    Canvas.Pen.Style = psSolid;
    Canvas.Line(itemRect.Left, Top + h - 1, itemRect.Right, Top + h - 1);
  }
  DoAfterItemPaint(Canvas, Node, itemRect);
}

// Draws the lines in the indentation of the main cell, either as bands or as connectors. Positions
// are computed left to right and mirrored by x() as each line is drawn.
void TBaseHoloTree::PaintTreeLines(TCanvas& Canvas, PHoloNode Node, const TRect& CellRect, int Level,
                                   bool RightToLeft) {
  TCustomHoloTreeOptions& options = TreeOptions();
  const bool showRoot = options.PaintOptions().Contains(poShowRoot);
  const int positions = Level + (showRoot ? 1 : 0);
  if (positions == 0) return;
  const int top = CellRect.Top, h = Node->NodeHeight, bottom = top + h, mid = top + h / 2;
  const int left0 = CellRect.Left + FMargin;
  auto x = [&](int V) { return RightToLeft ? MirrorX(V, CellRect.Left, CellRect.Right) : V; };
  Canvas.Pen.Color = FColors.TreeLineColor();
  if (FLineMode == lmBands) {
    // Bands: one strip per level, outlined by a line at each strip's outer
    // edge, and the node's own band closed under its row.
    Canvas.Pen.Style = psSolid;
    for (int i = 0; i < positions; ++i) {
      // The last pixel column of each position. With a margin of 4 and an indent of 18 the first
      // edge lies at 21.
      const int edge = left0 + (i + 1) * FIndent - 1;
      Canvas.Line(x(edge), top, x(edge), bottom);
    }
    const int own = left0 + (positions - 1) * FIndent;
    const int from = x(own), to = RightToLeft ? CellRect.Left : CellRect.Right;
    Canvas.Line(std::min(from, to), bottom - 1, std::max(from, to), bottom - 1);
    return;
  }
  if (!options.PaintOptions().Contains(poShowTreeLines)) return;
  Canvas.Pen.Style = FLineStyle == lsSolid ? psSolid : psDot;
  // Ancestors' verticals: a line where the ancestor has a later visible sibling.
  PHoloNode a = Node->Parent;
  // Position positions - 2 belongs to the parent, and each step left goes one ancestor up. At
  // level 2 with poShowRoot there are 3 positions: p = 1 is the parent and p = 0 the grandparent.
  for (int p = positions - 2; p >= 0 && a != nullptr && a != FRoot; --p, a = a->Parent) {
    if (a->NextSibling != nullptr) {
      // A sibling that is hidden has no row, so a line towards it would lead nowhere.
      bool laterVisible = false;
      for (PHoloNode s = a->NextSibling; s != nullptr; s = s->NextSibling)
        if (s->States.Contains(nsVisible)) {
          laterVisible = true;
          break;
        }
      if (laterVisible) {
        const int cx = left0 + p * FIndent + FIndent / 2;
        Canvas.Line(x(cx), top, x(cx), bottom);
      }
    }
  }
  // The node's own connector.
  const int cx = left0 + (positions - 1) * FIndent + FIndent / 2;
  bool hasLater = false;
  for (PHoloNode s = Node->NextSibling; s != nullptr; s = s->NextSibling)
    if (s->States.Contains(nsVisible)) {
      hasLater = true;
      break;
    }
  const bool hasEarlier = Node->PrevSibling != nullptr || Node->Parent != FRoot;
  // The first top-level node has nothing above it, so its line starts in the middle; the last
  // visible sibling's line ends there.
  Canvas.Line(x(cx), hasEarlier ? top : mid, x(cx), hasLater ? bottom : mid + 1);
  const int hEnd = left0 + positions * FIndent;
  // Mirroring swaps the two ends, so min and max put them back in order.
  Canvas.Line(std::min(x(cx), x(hEnd - 1)), mid, std::max(x(cx), x(hEnd - 1)) + 1, mid);
}

void TBaseHoloTree::PaintButton(TCanvas& Canvas, PHoloNode Node, int X, int Y) {
  const TRect r{X, Y, X + ButtonSize, Y + ButtonSize};
  Canvas.Brush.Color = FColor;
  Canvas.Brush.Style = bsSolid;
  // The fill covers the tree lines drawn underneath, which would otherwise run through the sign.
  Canvas.FillRect(r);
  Canvas.Pen.Color = FColors.TreeLineColor();
  Canvas.Pen.Style = psSolid;
  Canvas.FrameRect(r);
  Canvas.Pen.Color = FFont.Color();
  const int midX = X + ButtonSize / 2, midY = Y + ButtonSize / 2;
  Canvas.Line(X + 2, midY, X + ButtonSize - 2, midY);
  // The second stroke turns the minus into a plus for a collapsed node.
  if (!Node->States.Contains(nsExpanded)) Canvas.Line(midX, Y + 2, midX, Y + ButtonSize - 2);
}

void TBaseHoloTree::PaintCheckBox(TCanvas& Canvas, PHoloNode Node, const TRect& R) {
  const TCheckState s = Node->CheckState;
  const bool pressed = s == csUncheckedPressed || s == csCheckedPressed || s == csMixedPressed;
  Canvas.Brush.Color = pressed ? clBtnFace : (IsDisabled(Node) ? clBtnFace : clWindow);
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(R);
  Canvas.Pen.Color = clBtnShadow;
  Canvas.Pen.Style = psSolid;
  Canvas.FrameRect(R);
  Canvas.Pen.Color = IsDisabled(Node) ? clGrayText : clWindowText;
  if (s == csChecked || s == csCheckedPressed) {
    // A tick: two strokes.
    Canvas.Line(R.Left + 3, R.Top + 6, R.Left + 5, R.Top + 9);
    Canvas.Line(R.Left + 5, R.Top + 9, R.Left + 10, R.Top + 3);
  } else if (s == csMixed || s == csMixedPressed) {
    Canvas.Brush.Color = clGrayText;
    // The mixed mark is a square inset by 3 pixels, 7 by 7 in a 13-pixel box.
    Canvas.FillRect(TRect{R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3});
  }
}

void TBaseHoloTree::PaintDropMark(TCanvas& Canvas) {
  if (FDropTargetNode == nullptr || !TreeOptions().PaintOptions().Contains(poShowDropmark)) return;
  // The target may lie in a branch that is collapsed now, in which case there is no row to mark.
  if (!FullyVisible(FDropTargetNode)) return;
  const TRect row = GetDisplayRect(FDropTargetNode, NoColumn, false);
  Canvas.Pen.Color = FColors.DropMarkColor();
  Canvas.Pen.Style = psSolid;
  switch (FLastDropMode) {
    case dmAbove: Canvas.Line(row.Left, row.Top, row.Right, row.Top); break;
    case dmBelow: Canvas.Line(row.Left, row.Bottom - 1, row.Right, row.Bottom - 1); break;
    // Dropping on a node frames only its label in the main column, while above and below draw a
    // line across the whole row.
    case dmOnNode: Canvas.FrameRect(GetDisplayRect(FDropTargetNode, FHeader.MainColumn(), true)); break;
    default: break;
  }
}

// ---- paint hooks ------------------------------------------------------------------

void TBaseHoloTree::DoBeforePaint(TCanvas& Canvas) {
  if (OnBeforePaint) OnBeforePaint(this, Canvas);
}

void TBaseHoloTree::DoAfterPaint(TCanvas& Canvas) {
  if (OnAfterPaint) OnAfterPaint(this, Canvas);
}

// A result of true means the handler painted the background and the plain fill is left out.
bool TBaseHoloTree::DoPaintBackground(TCanvas& Canvas, const TRect& R) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, Canvas, R, handled);
  return handled;
}

void TBaseHoloTree::DoBeforeItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect, TColor& Color,
                                      TItemEraseAction& EraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(this, Canvas, Node, ItemRect, Color, EraseAction);
}

void TBaseHoloTree::DoAfterItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, Canvas, Node, ItemRect);
}

bool TBaseHoloTree::DoBeforeItemPaint(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect) {
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, Canvas, Node, ItemRect, customDraw);
  // True tells PaintRow to leave out the cells.
  return customDraw;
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

// The base tree draws no text here; an override receives the cell's prepared canvas, area and
// flags and does it.
void TBaseHoloTree::DoPaintNode(THTPaintInfo& PaintInfo) {}

}  // namespace holo
