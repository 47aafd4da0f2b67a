/*
 * Fills an empty, closed dataset from a table literal, fields first and rows after, because
 * AppendRecord converts each value to the type of the field at its position.
 */
#include "contracts/data/MemTable.h"

#include "contracts/framework/Exceptions.h"

namespace holo {

void LoadTable(TMemDataSet& DataSet, const std::vector<TFieldSpec>& Fields, const TTableRows& Rows) {
  if (DataSet.Active()) throw EDatabaseError("Cannot load a table into an open dataset");
  if (DataSet.FieldCount() > 0) throw EDatabaseError("The dataset already has fields");
  for (const TFieldSpec& f : Fields) DataSet.AddField(f.Name, f.Type, f.ReadOnly);
  int n = 0;
  for (const auto& row : Rows) {
    ++n;
    // Checked here, before AppendRecord's own check, so that the message can name the row, counted
    // from 1. Rows before it are already stored when this raises.
    if (row.size() > Fields.size())
      throw EDatabaseError(Format("Row %d has %d values for %d fields", n, static_cast<int>(row.size()),
                                  static_cast<int>(Fields.size())));
    DataSet.AppendRecord(row);
  }
}

std::unique_ptr<TMemDataSet> MakeMemDataSet(const std::vector<TFieldSpec>& Fields, const TTableRows& Rows) {
  auto ds = std::make_unique<TMemDataSet>();
  LoadTable(*ds, Fields, Rows);
  ds->Open();
  return ds;
}

}  // namespace holo
