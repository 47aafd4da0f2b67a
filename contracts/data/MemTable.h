#pragma once
// Building an in-memory dataset from a table literal:
//
//   auto ds = MakeMemDataSet({{"id", ftAutoInc}, {"parent_id", ftInteger}, {"name", ftString}},
//                            {{1, 0, "root"}, {2, 1, "child"}, {3, Null, "orphan"}});
//
// The dataset comes back open, its cursor on the first record.
#include <memory>
#include <vector>

#include "contracts/data/MemDataSet.h"

namespace holo {

struct TFieldSpec {
  String Name;
  TFieldType Type = ftString;
  bool ReadOnly = false;
};

using TTableRows = std::vector<std::vector<TFieldValue>>;

// Defines the fields on a closed, field-less dataset and stores the rows
// (EDatabaseError when a row has more values than there are fields, or the
// dataset already has fields).
void LoadTable(TMemDataSet& DataSet, const std::vector<TFieldSpec>& Fields, const TTableRows& Rows);

std::unique_ptr<TMemDataSet> MakeMemDataSet(const std::vector<TFieldSpec>& Fields, const TTableRows& Rows = {});

}  // namespace holo
