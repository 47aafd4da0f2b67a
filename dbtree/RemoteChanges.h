#pragma once
// Another user's edits in a database tree. A load pass confirms the nodes it
// meets without reading their records again, which is right for changes made
// through the tree but misses a rename made elsewhere. A back end that knows
// which records another session changed (TPgDataSet::OnRecordsChanged) hands
// their keys here before the pass: their nodes are marked as edited outside
// the tree, so that the pass reads them again.
//
//   data.OnRecordsChanged = [&tree](TPgDataSet*, const std::vector<TFieldValue>& keys) {
//     MarkRecordsChanged(tree, keys);
//   };
#include <vector>

#include "contracts/data/FieldValue.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

inline void MarkRecordsChanged(TBaseHoloDBTree& Tree, const std::vector<TFieldValue>& Keys) {
  for (const TFieldValue& key : Keys) {
    if (!key.IsInteger()) continue;
    if (PHoloNode node = Tree.FindNode(nullptr, static_cast<std::int32_t>(key.Integer())))
      Tree.GetDBData(node)->Status = dbnsEdit;
  }
}

}  // namespace holo
