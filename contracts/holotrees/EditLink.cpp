#include "contracts/holotrees/EditLink.h"

namespace holo {

bool THeadlessEditLink::PrepareEdit(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  ++FPrepareCount;
  if (RefusePrepare) return false;
  FTree = &Tree;
  FNode = Node;
  FColumn = Column;
  FText = Text;
  return true;
}

bool THeadlessEditLink::BeginEdit() {
  FShown = true;
  return true;
}

bool THeadlessEditLink::EndEdit() {
  ++FEndCount;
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
