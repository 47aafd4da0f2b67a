#pragma once
// TDBCheckHoloDBTree: the registered check-list tree with its marks in a
// check dataset; every node shows its record's view field.
#include "dbtree/CustomDBCheckHoloDBTree.h"
#include "dbtree/TextTreeOf.h"

namespace holo {

class TDBCheckHoloDBTree : public TTextTreeOf<TCustomDBCheckHoloDBTree> {
 public:
  explicit TDBCheckHoloDBTree(TComponent* AOwner = nullptr) : TTextTreeOf<TCustomDBCheckHoloDBTree>(AOwner) {}
  String ClassName() const override { return "TDBCheckHoloDBTree"; }
};

}  // namespace holo
