#pragma once
// TRecordStore: the rows of a dataset, kept column by column.
//
// One typed vector per column plus a null flag per cell keeps a row of
// (integer, integer, short text) near 35 bytes and makes reading a row of a
// million-row table cost no allocation (texts: TTextColumn). Back ends fill it; TDataSet moves its
// cursor over it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "contracts/data/FieldValue.h"
#include "contracts/data/LargeBlockAllocator.h"
#include "contracts/data/TextColumn.h"

namespace holo {

class TRecordStore {
 public:
  enum TStorage { stInteger, stFloat, stText };
  struct TColumn {
    TStorage Storage = stText;
    std::vector<std::int64_t> Ints;
    std::vector<double> Floats;
    TTextColumn Texts;
    std::vector<std::uint8_t> Nulls;  // kNull where the cell is null, kNotExact (see below)
    // Integer columns: the stored text of cells whose value is no integer
    // (a REAL 1.5 or a text in an INTEGER column of SQLite), by row. Such a
    // cell is marked kNotExact and reads as that text, so that an integer
    // read of it raises instead of rounding.
    std::map<std::int32_t, String> NotExact;
  };
  static constexpr std::uint8_t kNull = 1;
  static constexpr std::uint8_t kNotExact = 2;

  static TStorage StorageOf(TFieldType Type);

  // Drops every row and sets up one column per type.
  void Reset(const std::vector<TFieldType>& Types);
  // A new column; the existing rows read null in it.
  void AddColumn(TFieldType Type);
  void Clear();

  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  int RowCount() const { return FRowCount; }

  bool IsNull(int Row, int Col) const { return FColumns[Col].Nulls[Row] == kNull; }
  std::int64_t Integer(int Row, int Col) const { return FColumns[Col].Ints[Row]; }
  double Float(int Row, int Col) const { return FColumns[Col].Floats[Row]; }
  std::string_view Text(int Row, int Col) const { return FColumns[Col].Texts[static_cast<std::size_t>(Row)]; }
  TFieldValue Get(int Row, int Col) const;

  // Values must already have the column's storage kind (or be null).
  void Set(int Row, int Col, const TFieldValue& Value);

  // The first row (in row order) whose cell in the integer column Col is
  // Value, -1 when none. The first look-up after a change scans; a second
  // one builds a hash index of the column, which answers in constant
  // expected time until the column or the rows change again.
  int FindFirstInteger(int Col, std::int64_t Value) const;
  void InsertRow(int At, const std::vector<TFieldValue>& Values);
  void EraseRow(int Row);
  // Erases many rows in one pass over each column; Rows ascending, distinct.
  void EraseRows(const std::vector<int>& Rows);

  // Bulk loading: the loader pushes one value into every column, then
  // calls CommitAppendedRow. Reaching a column for writing drops the
  // look-up indexes.
  TColumn& Column(int Col) {
    ++FGeneration;
    return FColumns[Col];
  }
  const TColumn& ColumnAt(int Col) const { return FColumns[static_cast<size_t>(Col)]; }
  void CommitAppendedRow() {
    ++FRowCount;
    ++FGeneration;
  }
  void Reserve(std::size_t Rows);
  void ShrinkToFit();

 private:
  // Value -> first row of one integer column, open addressing. A slot keeps
  // the row and the low 32 bits of its value: where every value of the
  // column fits 32 bits (keys do), a look-up reads only its slots, not the
  // column, which at a million rows is one memory access instead of two.
  // Valid while Generation is the store's and Built is set.
  struct TIntegerSlot {
    std::int32_t Row;  // -1: empty
    std::uint32_t Low;
  };
  // A column whose values lie close together (generated keys, parent keys)
  // is indexed directly instead: the first row of every value from Min on,
  // 4 bytes a value and no probing.
  struct TIntegerIndex {
    std::uint64_t Generation = 0;
    bool Asked = false;  // looked up once in this generation (by a scan)
    bool Built = false;
    bool Narrow = false;  // every value fits 32 bits: Low is the whole value
    bool Direct = false;  // DirectRows holds the index, Slots is empty
    std::int64_t Min = 0;
    std::vector<TIntegerSlot, TLargeBlockAllocator<TIntegerSlot>> Slots;
    std::vector<std::int32_t, TLargeBlockAllocator<std::int32_t>> DirectRows;  // -1: no row
  };
  int ScanInteger(int Col, std::int64_t Value) const;
  // Row numbers of NotExact cells from row From on move by By.
  static void ShiftNotExact(TColumn& C, int From, int By);
  void BuildIndex(int Col, TIntegerIndex& Index) const;
  // A cell of Col changed: only that column's index goes.
  void ColumnChanged(int Col) {
    if (static_cast<std::size_t>(Col) < FIndexes.size()) {
      FIndexes[static_cast<std::size_t>(Col)].Built = false;
      FIndexes[static_cast<std::size_t>(Col)].Asked = false;
    }
  }

  std::vector<TColumn> FColumns;
  int FRowCount = 0;
  // Bumped by every change of the rows or the columns.
  std::uint64_t FGeneration = 1;
  mutable std::vector<TIntegerIndex> FIndexes;
};

}  // namespace holo
