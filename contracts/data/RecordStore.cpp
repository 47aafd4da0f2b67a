#include "contracts/data/RecordStore.h"

namespace holo {

TRecordStore::TStorage TRecordStore::StorageOf(TFieldType Type) {
  switch (Type) {
    case ftInteger:
    case ftAutoInc: return stInteger;
    case ftFloat: return stFloat;
    default: return stText;
  }
}

void TRecordStore::Reset(const std::vector<TFieldType>& Types) {
  FColumns.clear();
  FRowCount = 0;
  for (TFieldType t : Types) AddColumn(t);
}

void TRecordStore::AddColumn(TFieldType Type) {
  TColumn c;
  c.Storage = StorageOf(Type);
  const auto n = static_cast<std::size_t>(FRowCount);
  c.Nulls.assign(n, 1);
  switch (c.Storage) {
    case stInteger: c.Ints.assign(n, 0); break;
    case stFloat: c.Floats.assign(n, 0.0); break;
    case stText: c.Texts.assign(n, String()); break;
  }
  FColumns.push_back(std::move(c));
}

void TRecordStore::Clear() {
  for (TColumn& c : FColumns) {
    c.Ints.clear();
    c.Floats.clear();
    c.Texts.clear();
    c.Nulls.clear();
  }
  FRowCount = 0;
}

TFieldValue TRecordStore::Get(int Row, int Col) const {
  const TColumn& c = FColumns[Col];
  if (c.Nulls[Row]) return TFieldValue();
  switch (c.Storage) {
    case stInteger: return TFieldValue(c.Ints[Row]);
    case stFloat: return TFieldValue(c.Floats[Row]);
    case stText: break;
  }
  return TFieldValue(c.Texts[Row]);
}

void TRecordStore::Set(int Row, int Col, const TFieldValue& Value) {
  TColumn& c = FColumns[Col];
  c.Nulls[Row] = Value.IsNull() ? 1 : 0;
  switch (c.Storage) {
    case stInteger: c.Ints[Row] = Value.IsInteger() ? Value.Integer() : 0; break;
    case stFloat: c.Floats[Row] = Value.IsFloat() ? Value.Float() : 0.0; break;
    case stText: c.Texts[Row] = Value.IsString() ? Value.Str() : String(); break;
  }
}

void TRecordStore::InsertRow(int At, const std::vector<TFieldValue>& Values) {
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    TColumn& c = FColumns[i];
    c.Nulls.insert(c.Nulls.begin() + At, 1);
    switch (c.Storage) {
      case stInteger: c.Ints.insert(c.Ints.begin() + At, 0); break;
      case stFloat: c.Floats.insert(c.Floats.begin() + At, 0.0); break;
      case stText: c.Texts.insert(c.Texts.begin() + At, String()); break;
    }
  }
  ++FRowCount;
  for (std::size_t i = 0; i < FColumns.size() && i < Values.size(); ++i)
    Set(At, static_cast<int>(i), Values[i]);
}

void TRecordStore::EraseRow(int Row) {
  for (TColumn& c : FColumns) {
    c.Nulls.erase(c.Nulls.begin() + Row);
    switch (c.Storage) {
      case stInteger: c.Ints.erase(c.Ints.begin() + Row); break;
      case stFloat: c.Floats.erase(c.Floats.begin() + Row); break;
      case stText: c.Texts.erase(c.Texts.begin() + Row); break;
    }
  }
  --FRowCount;
}

void TRecordStore::Reserve(std::size_t Rows) {
  for (TColumn& c : FColumns) {
    c.Nulls.reserve(Rows);
    switch (c.Storage) {
      case stInteger: c.Ints.reserve(Rows); break;
      case stFloat: c.Floats.reserve(Rows); break;
      case stText: c.Texts.reserve(Rows); break;
    }
  }
}

namespace {

// Gives memory back only when more than an eighth is unused: a shrink copies
// the whole column, which costs more than it saves on a nearly full one.
template <typename V>
void ShrinkIfWasteful(V& v) {
  if (v.capacity() - v.size() > v.capacity() / 8) v.shrink_to_fit();
}

}  // namespace

void TRecordStore::ShrinkToFit() {
  for (TColumn& c : FColumns) {
    ShrinkIfWasteful(c.Nulls);
    ShrinkIfWasteful(c.Ints);
    ShrinkIfWasteful(c.Floats);
    ShrinkIfWasteful(c.Texts);
  }
}

}  // namespace holo
