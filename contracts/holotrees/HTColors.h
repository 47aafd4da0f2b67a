#pragma once
// THTColors: the tree's colour table (selection, grid and tree lines, drop
// marks, ...). A change tells the owning tree to repaint.
#include "contracts/framework/Graphics.h"
#include "contracts/holotrees/TreeOwner.h"

namespace holo {

// The tree's colour table. Indexed access uses the fixed indices below
// (4 grid lines, 5 tree lines); the named accessors are the same entries.
class THTColors {
 public:
  enum : int {
    DisabledColorIndex = 0,
    DropMarkColorIndex = 1,
    DropTargetColorIndex = 2,
    FocusedSelectionColorIndex = 3,
    GridLineColorIndex = 4,
    TreeLineColorIndex = 5,
    UnfocusedSelectionColorIndex = 6,
    BorderColorIndex = 7,
    HotColorIndex = 8,
    FocusedSelectionBorderColorIndex = 9,
    UnfocusedSelectionBorderColorIndex = 10,
    DropTargetBorderColorIndex = 11,
    SelectionRectangleBlendColorIndex = 12,
    SelectionRectangleBorderColorIndex = 13,
    HeaderHotColorIndex = 14,
    SelectionTextColorIndex = 15,
    ColorCount = 16
  };
  explicit THTColors(TBaseHoloTree* aOwner);

  // Raises EListError outside 0 .. ColorCount-1.
  TColor GetColor(int index) const;
  void SetColor(int index, TColor value);
  TColor operator[](int index) const { return GetColor(index); }

  TColor GridLineColor() const { return FColors[GridLineColorIndex]; }
  void SetGridLineColor(TColor v) { SetColor(GridLineColorIndex, v); }
  TColor TreeLineColor() const { return FColors[TreeLineColorIndex]; }
  void SetTreeLineColor(TColor v) { SetColor(TreeLineColorIndex, v); }
  TColor FocusedSelectionColor() const { return FColors[FocusedSelectionColorIndex]; }
  void SetFocusedSelectionColor(TColor v) { SetColor(FocusedSelectionColorIndex, v); }
  TColor UnfocusedSelectionColor() const { return FColors[UnfocusedSelectionColorIndex]; }
  void SetUnfocusedSelectionColor(TColor v) { SetColor(UnfocusedSelectionColorIndex, v); }
  TColor DisabledColor() const { return FColors[DisabledColorIndex]; }
  void SetDisabledColor(TColor v) { SetColor(DisabledColorIndex, v); }
  TColor DropMarkColor() const { return FColors[DropMarkColorIndex]; }
  void SetDropMarkColor(TColor v) { SetColor(DropMarkColorIndex, v); }
  TColor DropTargetColor() const { return FColors[DropTargetColorIndex]; }
  void SetDropTargetColor(TColor v) { SetColor(DropTargetColorIndex, v); }
  TColor BorderColor() const { return FColors[BorderColorIndex]; }
  void SetBorderColor(TColor v) { SetColor(BorderColorIndex, v); }
  TColor HotColor() const { return FColors[HotColorIndex]; }
  void SetHotColor(TColor v) { SetColor(HotColorIndex, v); }
  TColor SelectionTextColor() const { return FColors[SelectionTextColorIndex]; }
  void SetSelectionTextColor(TColor v) { SetColor(SelectionTextColorIndex, v); }

  void Assign(const THTColors& source);

 private:
  THTTreeOwner* FOwner;
  TColor FColors[ColorCount];
};


}  // namespace holo
