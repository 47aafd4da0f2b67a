/*
 * Keeps the rows as parallel arrays, one typed vector and one flag vector per column, which have
 * to stay equally long through every insert and erase. Flags decide how a cell reads: a stored
 * value, null, or the text of something an integer column could not hold. Look-ups by integer
 * value go through a lazily built index per column. Row and column changes bump FGeneration, which
 * makes all the indexes stale at once, while writing a cell touches only its own column's index.
 */
#include "contracts/data/RecordStore.h"

#include <algorithm>
#include <limits>

#include "contracts/framework/KeyHash.h"

namespace holo {

TRecordStore::TStorage TRecordStore::StorageOf(TFieldType Type) {
  switch (Type) {
    case ftInteger:
    case ftAutoInc: return stInteger;
    case ftFloat: return stFloat;
    default: return stText;
  }
}

// FRowCount must be 0 before the columns are added, because AddColumn pads each new column to that
// many rows.
void TRecordStore::Reset(const std::vector<TFieldType>& Types) {
  ++FGeneration;
  FIndexes.clear();
  FColumns.clear();
  FRowCount = 0;
  for (TFieldType t : Types) AddColumn(t);
}

void TRecordStore::AddColumn(TFieldType Type) {
  ++FGeneration;
  TColumn c;
  c.Storage = StorageOf(Type);
  const auto n = static_cast<std::size_t>(FRowCount);
  // Only the vector matching the storage kind is padded; the other two stay empty, so reading a
  // column through the wrong accessor runs out of bounds.
  c.Nulls.assign(n, 1);
  switch (c.Storage) {
    case stInteger: c.Ints.assign(n, 0); break;
    case stFloat: c.Floats.assign(n, 0.0); break;
    case stText: c.Texts.AppendEmpty(n); break;
  }
  FColumns.push_back(std::move(c));
}

// The columns and their storage kinds survive; only the cells go. FIndexes is left alone, since
// its entries no longer match the new generation.
void TRecordStore::Clear() {
  ++FGeneration;
  for (TColumn& c : FColumns) {
    c.Ints.clear();
    c.Floats.clear();
    c.Texts.Clear();
    c.Nulls.clear();
    c.NotExact.clear();
  }
  FRowCount = 0;
}

TFieldValue TRecordStore::Get(int Row, int Col) const {
  const TColumn& c = FColumns[Col];
  // This test comes before the general one: kNotExact is 2, also non-zero, and would otherwise
  // read as null.
  if (c.Nulls[Row] == kNotExact) return TFieldValue(c.NotExact.at(Row));
  if (c.Nulls[Row]) return TFieldValue();
  switch (c.Storage) {
    case stInteger: return TFieldValue(c.Ints[Row]);
    case stFloat: return TFieldValue(c.Floats[Row]);
    case stText: break;
  }
  return TFieldValue(String(c.Texts[static_cast<std::size_t>(Row)]));
}

void TRecordStore::Set(int Row, int Col, const TFieldValue& Value) {
  TColumn& c = FColumns[Col];
  const std::uint8_t null = Value.IsNull() ? 1 : 0;
  if (c.Storage == stInteger) {
    // a post writes every field back: an unchanged key keeps its index
    const std::int64_t v = Value.IsInteger() ? Value.Integer() : 0;
    if (c.Nulls[Row] != null || c.Ints[Row] != v) ColumnChanged(Col);
  } else {
    ColumnChanged(Col);
  }
  // The old text goes while the flag still tells that there is one; a new value that is no integer
  // stores its own text below.
  if (c.Nulls[Row] == kNotExact) c.NotExact.erase(Row);
  c.Nulls[Row] = null;
  if (c.Storage == stInteger && !Value.IsNull() && !Value.IsInteger()) {
    // what a back end read and could not take as an integer stays as it was
    c.Ints[Row] = 0;
    c.Nulls[Row] = kNotExact;
    c.NotExact[Row] = Value.ToString();
    return;
  }
  switch (c.Storage) {
    // A null cell still gets a 0 here, so that the vector keeps one entry per row; the flag alone
    // says that the 0 is not a value.
    case stInteger: c.Ints[Row] = Value.IsInteger() ? Value.Integer() : 0; break;
    case stFloat: c.Floats[Row] = Value.IsFloat() ? Value.Float() : 0.0; break;
    case stText:
      c.Texts.Set(static_cast<std::size_t>(Row), Value.IsString() ? std::string_view(Value.Str()) : std::string_view());
      break;
  }
}

// Map keys cannot be changed in place, so the entries move into a new map. Inserting at row 3
// turns keys 2, 3 and 7 into 2, 4 and 8.
void TRecordStore::ShiftNotExact(TColumn& C, int From, int By) {
  if (C.NotExact.empty()) return;
  std::map<std::int32_t, String> shifted;
  for (auto& [row, text] : C.NotExact) shifted.emplace(row >= From ? row + By : row, std::move(text));
  C.NotExact.swap(shifted);
}

// At may equal the row count, which appends. Each column first gets a null cell, then Set stores
// the values, so columns beyond the end of Values stay null.
void TRecordStore::InsertRow(int At, const std::vector<TFieldValue>& Values) {
  ++FGeneration;  // row numbers after At shift
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    TColumn& c = FColumns[i];
    ShiftNotExact(c, At, +1);
    c.Nulls.insert(c.Nulls.begin() + At, 1);
    switch (c.Storage) {
      case stInteger: c.Ints.insert(c.Ints.begin() + At, 0); break;
      case stFloat: c.Floats.insert(c.Floats.begin() + At, 0.0); break;
      case stText: c.Texts.Insert(static_cast<std::size_t>(At), {}); break;
    }
  }
  ++FRowCount;
  for (std::size_t i = 0; i < FColumns.size() && i < Values.size(); ++i) Set(At, static_cast<int>(i), Values[i]);
}

void TRecordStore::EraseRow(int Row) {
  ++FGeneration;
  for (TColumn& c : FColumns) {
    // The row's own text has to go before the shift, or it would move to Row - 1 and be taken for
    // that row's text.
    c.NotExact.erase(Row);
    ShiftNotExact(c, Row, -1);
    c.Nulls.erase(c.Nulls.begin() + Row);
    switch (c.Storage) {
      case stInteger: c.Ints.erase(c.Ints.begin() + Row); break;
      case stFloat: c.Floats.erase(c.Floats.begin() + Row); break;
      case stText: c.Texts.Erase(static_cast<std::size_t>(Row)); break;
    }
  }
  --FRowCount;
}

namespace {

// Compacts v in place by moving the kept elements forward. With v = a b c d e and rows = 1, 3,
// writing starts at 1, c moves to 1, e to 2, and the resize to 3 leaves a c e. The rows must be
// ascending and distinct: after a repeated number, next would never advance again and later rows
// would stay.
template <typename V>
void EraseSorted(V& v, const std::vector<int>& rows) {
  std::size_t out = static_cast<std::size_t>(rows.front());
  std::size_t next = 0;
  for (std::size_t in = out; in < v.size(); ++in) {
    if (next < rows.size() && static_cast<std::size_t>(rows[next]) == in) {
      ++next;
      continue;
    }
    v[out++] = std::move(v[in]);
  }
  v.resize(out);
}

}  // namespace

void TRecordStore::EraseRows(const std::vector<int>& Rows) {
  // EraseSorted reads rows.front(), which an empty list does not have.
  if (Rows.empty()) return;
  ++FGeneration;
  for (TColumn& c : FColumns) {
    EraseSorted(c.Nulls, Rows);
    switch (c.Storage) {
      case stInteger: EraseSorted(c.Ints, Rows); break;
      case stFloat: EraseSorted(c.Floats, Rows); break;
      case stText: c.Texts.EraseRows(Rows); break;
    }
  }
  FRowCount -= static_cast<int>(Rows.size());
}

void TRecordStore::Reserve(std::size_t Rows) {
  for (TColumn& c : FColumns) {
    c.Nulls.reserve(Rows);
    switch (c.Storage) {
      case stInteger: c.Ints.reserve(Rows); break;
      case stFloat: c.Floats.reserve(Rows); break;
      case stText: c.Texts.Reserve(Rows); break;
    }
  }
}

void TRecordStore::ShrinkToFit() {
  for (TColumn& c : FColumns) {
    ShrinkIfWasteful(c.Nulls);
    ShrinkIfWasteful(c.Ints);
    ShrinkIfWasteful(c.Floats);
    c.Texts.ShrinkToFit();
  }
}

// ---- the integer look-up index -------------------------------------------------

int TRecordStore::ScanInteger(int Col, std::int64_t Value) const {
  const TColumn& c = FColumns[static_cast<std::size_t>(Col)];
  // Any non-zero flag is skipped, so the placeholder 0 of a null or not exact cell never answers a
  // search for 0.
  for (int r = 0; r < FRowCount; ++r)
    if (!c.Nulls[static_cast<std::size_t>(r)] && c.Ints[static_cast<std::size_t>(r)] == Value) return r;
  return -1;
}

namespace {

bool FitsLow(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void TRecordStore::BuildIndex(int Col, TIntegerIndex& Index) const {
  const TColumn& c = FColumns[static_cast<std::size_t>(Col)];
  const auto rows = static_cast<std::size_t>(FRowCount);
  // Starting from the opposite extremes, lo stays above hi when the column holds no integer at
  // all; the tests below use that as the sign of an empty index.
  std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
  for (std::size_t r = 0; r < rows; ++r) {
    if (c.Nulls[r]) continue;
    lo = std::min(lo, c.Ints[r]);
    hi = std::max(hi, c.Ints[r]);
  }
  Index.Narrow = lo > hi || (FitsLow(lo) && FitsLow(hi));
  // the span in unsigned arithmetic: hi - lo may not fit a signed 64-bit value
  const std::uint64_t span = lo > hi ? 0 : static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  // Direct indexing is chosen while the table stays near two entries per row. For 1000 rows the
  // limit is 2016: keys 5001 to 6000 have span 999 and are indexed directly, but 10 rows spread
  // over 1 to 1000000 exceed their limit of 36 and are hashed.
  Index.Direct = lo <= hi && span < 2 * static_cast<std::uint64_t>(rows) + 16;
  if (Index.Direct) {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    decltype(Index.Slots)().swap(Index.Slots);
    Index.Min = lo;
    Index.DirectRows.assign(static_cast<std::size_t>(span) + 1, -1);
    for (std::size_t r = 0; r < rows; ++r) {
      if (c.Nulls[r]) continue;
      std::int32_t& first = Index.DirectRows[static_cast<std::size_t>(static_cast<std::uint64_t>(c.Ints[r]) -
                                                                      static_cast<std::uint64_t>(lo))];
      // Rows are visited in ascending order, so the first one to claim an entry is the one
      // FindFirstInteger must return.
      if (first < 0) first = static_cast<std::int32_t>(r);
    }
    Index.Built = true;
    return;
  }
  decltype(Index.DirectRows)().swap(Index.DirectRows);
  const std::size_t cap = HalfFullCapacity(rows);
  Index.Slots.assign(cap, TIntegerSlot{-1, 0});
  // The mask replaces a modulo only if cap is a power of two, and probing ends only if some slot
  // stays empty.
  const std::size_t mask = cap - 1;
  for (std::size_t r = 0; r < rows; ++r) {
    if (c.Nulls[r]) continue;
    const std::int64_t v = c.Ints[r];
    const auto low = static_cast<std::uint32_t>(v);
    std::size_t i = KeyRunHash(static_cast<std::uint64_t>(v)) & mask;
    // rows go in in order, so a value already present keeps its first row
    for (;; i = (i + 1) & mask) {
      const TIntegerSlot& slot = Index.Slots[i];
      if (slot.Row < 0) {
        Index.Slots[i] = TIntegerSlot{static_cast<std::int32_t>(r), low};
        break;
      }
      // Equal low halves prove equality only in a narrow column. Otherwise 5 and 4294967301 share
      // the low half 5, and the full value is read from the column.
      if (slot.Low == low && (Index.Narrow || c.Ints[static_cast<std::size_t>(slot.Row)] == v)) break;
    }
  }
  Index.Built = true;
}

// Although const, this writes the mutable FIndexes, so two threads must not search one store at
// the same time.
int TRecordStore::FindFirstInteger(int Col, std::int64_t Value) const {
  if (Col < 0 || Col >= ColumnCount() || FColumns[static_cast<std::size_t>(Col)].Storage != stInteger) return -1;
  if (FIndexes.size() < FColumns.size()) FIndexes.resize(FColumns.size());
  TIntegerIndex& index = FIndexes[static_cast<std::size_t>(Col)];
  // A new index entry has generation 0 while the store starts at 1, so it is always set up here
  // before its first use.
  if (index.Generation != FGeneration) {
    index.Generation = FGeneration;
    index.Asked = false;
    index.Built = false;
  }
  if (!index.Built) {
    // one look-up after a change costs a scan, not the dearer build
    if (!index.Asked) {
      index.Asked = true;
      return ScanInteger(Col, Value);
    }
    BuildIndex(Col, index);
  }
  if (index.Direct) {
    // Must precede the unsigned subtraction, which would wrap for a smaller Value. With Min 100,
    // Value 103 reads entry 3, and a Value past the last entry gives -1.
    if (Value < index.Min) return -1;
    const std::uint64_t at = static_cast<std::uint64_t>(Value) - static_cast<std::uint64_t>(index.Min);
    return at < index.DirectRows.size() ? index.DirectRows[static_cast<std::size_t>(at)] : -1;
  }
  // a narrow column holds no value beyond 32 bits, whose low half could match
  if (index.Narrow && !FitsLow(Value)) return -1;
  const TColumn& c = FColumns[static_cast<std::size_t>(Col)];
  const auto low = static_cast<std::uint32_t>(Value);
  const std::size_t mask = index.Slots.size() - 1;
  // Follows the same probe sequence as BuildIndex, so reaching an empty slot proves that the value
  // is absent.
  for (std::size_t i = KeyRunHash(static_cast<std::uint64_t>(Value)) & mask;; i = (i + 1) & mask) {
    const TIntegerSlot& slot = index.Slots[i];
    if (slot.Row < 0) return -1;
    if (slot.Low == low && (index.Narrow || c.Ints[static_cast<std::size_t>(slot.Row)] == Value)) return slot.Row;
  }
}

}  // namespace holo
