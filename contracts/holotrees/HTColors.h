/*
 * Holds sixteen colours in one array, reachable by number or by name. Named reads come straight
 * from the array; single writes, named or indexed, go through SetColor, which checks the range,
 * ignores an unchanged value and then notifies the owner. Assign replaces the whole table with one
 * notification. The owner pointer may be null, in which case changes are just stored.
 */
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
  // The values are array positions, so they must stay unique and below ColorCount. A colour added
  // as 16 needs ColorCount raised to 17 and a default in the constructor.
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
  explicit THTColors(TBaseHoloTree* AOwner);

  // Raises EListError outside 0 .. ColorCount-1.
  TColor GetColor(int Index) const;
  void SetColor(int Index, TColor Value);
  TColor operator[](int Index) const { return GetColor(Index); }

  // Named getters skip the range check because their constant index is always inside the array.
  TColor GridLineColor() const { return FColors[GridLineColorIndex]; }
  void SetGridLineColor(TColor V) { SetColor(GridLineColorIndex, V); }
  TColor TreeLineColor() const { return FColors[TreeLineColorIndex]; }
  void SetTreeLineColor(TColor V) { SetColor(TreeLineColorIndex, V); }
  TColor FocusedSelectionColor() const { return FColors[FocusedSelectionColorIndex]; }
  void SetFocusedSelectionColor(TColor V) { SetColor(FocusedSelectionColorIndex, V); }
  TColor UnfocusedSelectionColor() const { return FColors[UnfocusedSelectionColorIndex]; }
  void SetUnfocusedSelectionColor(TColor V) { SetColor(UnfocusedSelectionColorIndex, V); }
  TColor DisabledColor() const { return FColors[DisabledColorIndex]; }
  void SetDisabledColor(TColor V) { SetColor(DisabledColorIndex, V); }
  TColor DropMarkColor() const { return FColors[DropMarkColorIndex]; }
  void SetDropMarkColor(TColor V) { SetColor(DropMarkColorIndex, V); }
  TColor DropTargetColor() const { return FColors[DropTargetColorIndex]; }
  void SetDropTargetColor(TColor V) { SetColor(DropTargetColorIndex, V); }
  TColor BorderColor() const { return FColors[BorderColorIndex]; }
  void SetBorderColor(TColor V) { SetColor(BorderColorIndex, V); }
  TColor HotColor() const { return FColors[HotColorIndex]; }
  void SetHotColor(TColor V) { SetColor(HotColorIndex, V); }
  TColor SelectionTextColor() const { return FColors[SelectionTextColorIndex]; }
  void SetSelectionTextColor(TColor V) { SetColor(SelectionTextColorIndex, V); }

  // Copies colours only and keeps FOwner, whereas the built-in = would copy that pointer too and
  // notify nobody.
  void Assign(const THTColors& Source);

 private:
  // Not deleted here; when set, it must outlive any call to SetColor or Assign.
  THTTreeOwner* FOwner;
  TColor FColors[ColorCount];
};

}  // namespace holo
