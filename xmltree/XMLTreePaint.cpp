// TXMLTree's grid presets and colours: every row takes the colour of its
// node's kind; in the band line mode the main cell is coloured from the
// node's own indentation on, and each indentation step to its left (to its
// right in right-to-left layout) shows the colour of the ancestor on that
// level, so nested elements read as nested bands.
#include "xmltree/XMLTree.h"

namespace holo {

void TXMLTree::SetGridMode(TGridMode Value) {
  if (Value == FGridMode) return;
  FGridMode = Value;
  if (Value == gmCustom) return;
  TCustomHoloTreeOptions& o = TreeOptions();
  THTPaintOptions paint = o.PaintOptions();
  if (Value == gmNoGrid) paint = paint - THTPaintOptions{poShowHorzGridLines, poShowVertGridLines};
  else paint = paint + THTPaintOptions{poShowHorzGridLines, poShowVertGridLines};
  if (Value == gmBands) {
    SetLineMode(lmBands);
    Colors().SetColor(THTColors::TreeLineColorIndex, Colors().GetColor(THTColors::GridLineColorIndex));
    paint.Include(poShowRoot);
  } else {
    SetLineMode(lmNormal);
    Colors().SetColor(THTColors::TreeLineColorIndex, static_cast<TColor>(0x80000010));
  }
  o.SetPaintOptions(paint);
}

void TXMLTree::DoGetBackColor(PHoloNode Node, TColor& Color) {
  const TNodeData* d = GetData(Node);
  const int kind = d->NodeType;
  Color = kind >= 0 && kind <= 6 ? BackColors[kind] : this->Color();
  if (OnGetBackColor) OnGetBackColor(this, Node, d->XmlNode, kind, Color);
}

void TXMLTree::DoBeforeItemErase(TCanvas& Canvas, PHoloNode Node, const TRect& ItemRect, TColor& Color,
                                 TItemEraseAction& EraseAction) {
  if (LineMode() != lmBands) {
    TColor c = Color;
    DoGetBackColor(Node, c);
    if (c != this->Color()) {
      Color = c;
      EraseAction = eaColor;
    }
  }
  TCustomHoloStringTree::DoBeforeItemErase(Canvas, Node, ItemRect, Color, EraseAction);
}

void TXMLTree::DoBeforeCellPaint(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const TRect& CellRect) {
  if (LineMode() == lmBands) {
    TRect r = CellRect;
    const int indent = Indent();
    int step = 0;
    bool rightToLeft = false;
    const bool main = IsMainColumn(Column);
    if (main) {
      const int offset = GetNodeLevel(Node) * indent;
      if (Column >= 0 && Column < Header().Columns().Count())
        rightToLeft = Header().Columns()[Column]->BiDiMode() == bdRightToLeft;
      else if (Column < 0)
        rightToLeft = BiDiMode() == bdRightToLeft;
      if (rightToLeft) {
        r.Right -= offset;
        step = indent;
      } else {
        r.Left += offset;
        step = -indent;
      }
    }
    TColor c = Color();
    DoGetBackColor(Node, c);
    if (c != Color()) {
      Canvas.Brush.Color = c;
      Canvas.Brush.Style = bsSolid;
      Canvas.FillRect(r);
    }
    if (main) {
      if (rightToLeft) r.Left = r.Right - indent;
      else r.Right = r.Left + indent;
      r.Bottom += 1;
      PHoloNode colored = Node;
      for (;;) {
        if (c != Color()) {
          Canvas.Brush.Color = c;
          Canvas.Brush.Style = bsSolid;
          Canvas.FillRect(r);
        }
        PHoloNode a = colored->Parent;
        if (!a || a == RootNode()) break;
        r.Left += step;
        r.Right += step;
        c = Color();
        DoGetBackColor(a, c);
        colored = a;
      }
    }
  }
  TCustomHoloStringTree::DoBeforeCellPaint(Canvas, Node, Column, CellRect);
}

}  // namespace holo
