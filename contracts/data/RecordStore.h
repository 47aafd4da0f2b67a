#pragma once
// TRecordStore: the rows of a dataset, kept column by column.
//
// One typed vector per column plus a null flag per cell keeps a row of
// (integer, integer, short text) near 50 bytes and makes reading a row of a
// million-row table cost no allocation. Back ends fill it; TDataSet moves its
// cursor over it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contracts/data/FieldValue.h"

namespace holo {

class TRecordStore {
 public:
  enum TStorage { stInteger, stFloat, stText };
  struct TColumn {
    TStorage Storage = stText;
    std::vector<std::int64_t> Ints;
    std::vector<double> Floats;
    std::vector<String> Texts;
    std::vector<std::uint8_t> Nulls;  // 1 where the cell is null
  };

  static TStorage StorageOf(TFieldType Type);

  // Drops every row and sets up one column per type.
  void Reset(const std::vector<TFieldType>& Types);
  // A new column; the existing rows read null in it.
  void AddColumn(TFieldType Type);
  void Clear();

  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  int RowCount() const { return FRowCount; }

  bool IsNull(int Row, int Col) const { return FColumns[Col].Nulls[Row] != 0; }
  std::int64_t Integer(int Row, int Col) const { return FColumns[Col].Ints[Row]; }
  double Float(int Row, int Col) const { return FColumns[Col].Floats[Row]; }
  const String& Text(int Row, int Col) const { return FColumns[Col].Texts[Row]; }
  TFieldValue Get(int Row, int Col) const;

  // Values must already have the column's storage kind (or be null).
  void Set(int Row, int Col, const TFieldValue& Value);
  void InsertRow(int At, const std::vector<TFieldValue>& Values);
  void EraseRow(int Row);

  // Bulk loading: the loader pushes one value into every column, then
  // calls CommitAppendedRow.
  TColumn& Column(int Col) { return FColumns[Col]; }
  const TColumn& ColumnAt(int Col) const { return FColumns[static_cast<size_t>(Col)]; }
  void CommitAppendedRow() { ++FRowCount; }
  void Reserve(std::size_t Rows);
  void ShrinkToFit();

 private:
  std::vector<TColumn> FColumns;
  int FRowCount = 0;
};

}  // namespace holo
