#pragma once
// Helpers of the check-mark suites: the node keys of the stored check
// records, read from a database file through a connection of its own, or
// from the rows of an in-memory dataset; sorted.
#include <algorithm>
#include <string>
#include <vector>

#include "contracts/data/MemDataSet.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"

namespace holo::testing {

inline std::vector<int> MarksInFile(const std::string& file, const char* sql = "SELECT node_id FROM marks") {
  std::vector<int> keys;
  TSqliteConnection reader;
  reader.SetDatabaseName(file);
  reader.Open();
  TSqliteDataSet rows;
  rows.SetConnection(&reader);
  rows.SetSQL(sql);
  rows.Open();
  for (; !rows.Eof(); rows.Next()) keys.push_back(rows.Fields(0)->AsInteger());
  std::sort(keys.begin(), keys.end());
  return keys;
}

inline std::vector<int> MarksInRows(const TMemDataSet& marks) {
  std::vector<int> keys;
  for (int row = 0; row < marks.StoredRowCount(); ++row)
    keys.push_back(static_cast<int>(marks.StoredValue(row, "node_id").Integer()));
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace holo::testing
