#pragma once
// TCheckHoloDBTree: the registered check-list tree with its marks in
// CheckList; every node shows its record's view field (the root node's
// text reads empty).
#include "dbtree/CustomCheckHoloDBTree.h"
#include "dbtree/TextTreeOf.h"

namespace holo {

class TCheckHoloDBTree : public TTextTreeOf<TCustomCheckHoloDBTree, false> {
 public:
  explicit TCheckHoloDBTree(TComponent* AOwner = nullptr) : TTextTreeOf<TCustomCheckHoloDBTree, false>(AOwner) {}
  String ClassName() const override { return "TCheckHoloDBTree"; }
};

}  // namespace holo
