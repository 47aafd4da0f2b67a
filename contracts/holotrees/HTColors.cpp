// The colour table's defaults and its checked access.
#include "contracts/holotrees/HTColors.h"

#include <algorithm>
#include <iterator>

#include "contracts/framework/Exceptions.h"

namespace holo {

// Writes the sixteen entries directly, because FColors has no initialiser and SetColor would
// compare against values not yet set. A new index needs its default here too.
THTColors::THTColors(TBaseHoloTree* AOwner) : FOwner(TreeOwnerOf(AOwner)) {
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

TColor THTColors::GetColor(int Index) const {
  if (Index < 0 || Index >= ColorCount) throw EListError::IndexOutOfBounds(Index);
  return FColors[Index];
}

void THTColors::SetColor(int Index, TColor Value) {
  // Checked before the array is touched, so index -1 or 16 throws with the table unchanged and the
  // owner not told.
  if (Index < 0 || Index >= ColorCount) throw EListError::IndexOutOfBounds(Index);
  // Setting the colour already stored ends here and causes no repaint.
  if (FColors[Index] == Value) return;
  FColors[Index] = Value;
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

void THTColors::Assign(const THTColors& Source) {
  if (&Source == this) return;
  std::copy(std::begin(Source.FColors), std::end(Source.FColors), std::begin(FColors));
  // One notification covers the whole table. It is sent even when both tables already matched,
  // unlike in SetColor.
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

}  // namespace holo
