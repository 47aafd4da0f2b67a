// The colour table's defaults and its checked access.
#include "contracts/holotrees/HTColors.h"

#include <algorithm>
#include <iterator>

#include "contracts/framework/Exceptions.h"

namespace holo {

THTColors::THTColors(TBaseHoloTree* aOwner) : FOwner(TreeOwnerOf(aOwner)) {
  FColors[DisabledColorIndex] = clBtnShadow;
  FColors[DropMarkColorIndex] = clHighlight;
  FColors[DropTargetColorIndex] = clHighlight;
  FColors[FocusedSelectionColorIndex] = clHighlight;
  FColors[GridLineColorIndex] = clBtnFace;
  FColors[TreeLineColorIndex] = clBtnShadow;
  FColors[UnfocusedSelectionColorIndex] = clBtnFace;
  FColors[BorderColorIndex] = clBtnFace;
  FColors[HotColorIndex] = clWindowText;
  FColors[FocusedSelectionBorderColorIndex] = clHighlight;
  FColors[UnfocusedSelectionBorderColorIndex] = clBtnFace;
  FColors[DropTargetBorderColorIndex] = clHighlight;
  FColors[SelectionRectangleBlendColorIndex] = clHighlight;
  FColors[SelectionRectangleBorderColorIndex] = clHighlight;
  FColors[HeaderHotColorIndex] = clBtnShadow;
  FColors[SelectionTextColorIndex] = clHighlightText;
}

TColor THTColors::GetColor(int index) const {
  if (index < 0 || index >= ColorCount) throw EListError::IndexOutOfBounds(index);
  return FColors[index];
}

void THTColors::SetColor(int index, TColor value) {
  if (index < 0 || index >= ColorCount) throw EListError::IndexOutOfBounds(index);
  if (FColors[index] == value) return;
  FColors[index] = value;
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

void THTColors::Assign(const THTColors& source) {
  if (&source == this) return;
  std::copy(std::begin(source.FColors), std::end(source.FColors), std::begin(FColors));
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

}  // namespace holo
