/*
 * Keeps an edit's state in plain fields; a refused call is still counted but changes nothing else.
 */
#include "contracts/holotrees/EditLink.h"

namespace holo {

bool THeadlessEditLink::PrepareEdit(TBaseHoloTree& tree, PHoloNode node, TColumnIndex column,
                                    const WideString& text) {
  ++FPrepareCount;
  if (RefusePrepare) return false;
  FTree = &tree;
  FNode = node;
  FColumn = column;
  FText = text;
  return true;
}

bool THeadlessEditLink::BeginEdit() {
  FShown = true;
  return true;
}

bool THeadlessEditLink::EndEdit() {
  ++FEndCount;
  // RefuseEnd stays set, so later calls are refused too until it is cleared.
  if (RefuseEnd) return false;
  FShown = false;
  return true;
}

bool THeadlessEditLink::CancelEdit() {
  ++FCancelCount;
  if (RefuseCancel) return false;
  FShown = false;
  return true;
}

}  // namespace holo
