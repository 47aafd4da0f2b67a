/*
 * Converts between the value a dataset holds for a field and the type a caller asks for. The
 * readers fetch a cell from the dataset, which picks the edit buffer or the current row, and then
 * convert by the cell's storage. Null reads as 0, 0.0 or an empty string, so only IsNull and Value
 * tell it apart. Assignments go back through the dataset, and text that does not parse raises
 * EConvertError.
 */
#include "contracts/data/Field.h"

#include <cmath>
#include <limits>

#include "contracts/data/DataSet.h"
#include "contracts/framework/Exceptions.h"

namespace holo {

namespace {

[[noreturn]] void ConvertError(const String& text, const char* kind, const String& field) {
  throw EConvertError("'" + text + "' is not a valid " + kind + " value for field '" + field + "'");
}

std::int64_t RoundToInt64(double v, const String& field) {
  // The bounds lie just inside the 64-bit range, so llround cannot overflow. Infinity passes the
  // callers' test for fractions and is stopped here.
  if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) ConvertError(FloatToStr(v), "integer", field);
  return std::llround(v);
}

}  // namespace

void TField::CheckAttached() const {
  if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' no longer belongs to a dataset");
}

// A detached field answers false here, where the readers raise.
bool TField::CanModify() const { return FDataSet && !FReadOnly && !FComputed && FDataSet->CanModify(); }

bool TField::IsNull() const {
  CheckAttached();
  return FDataSet->CurrentCell(*this).Null;
}

std::int64_t TField::AsLargeInt() const {
  CheckAttached();
  const TDataSet::TCell c = FDataSet->CurrentCell(*this);
  if (c.Null) return 0;
  switch (c.Storage) {
    case TRecordStore::stInteger: return c.Int;
    case TRecordStore::stFloat:
      // never rounded: two records whose keys round alike would share one
      if (std::floor(c.Flt) != c.Flt) ConvertError(FloatToStr(c.Flt), "integer", FFieldName);
      return RoundToInt64(c.Flt, FFieldName);
    case TRecordStore::stText: break;
  }
  // A numeric column can get here too, because CurrentCell hands over a value marked kNotExact as
  // text.
  std::int64_t v = 0;
  if (!TryStrToInt64(c.Text, v)) ConvertError(String(c.Text), "integer", FFieldName);
  return v;
}

int TField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  // Checked before the cast, so 3000000000 raises instead of turning negative.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError("Value " + IntToStr(v) + " of field '" + FFieldName + "' does not fit a 32-bit integer");
  return static_cast<int>(v);
}

double TField::AsFloat() const {
  CheckAttached();
  const TDataSet::TCell c = FDataSet->CurrentCell(*this);
  if (c.Null) return 0.0;
  switch (c.Storage) {
    // Above 2^53 a double cannot hold every integer: 9007199254740993 reads as 9007199254740992.
    case TRecordStore::stInteger: return static_cast<double>(c.Int);
    case TRecordStore::stFloat: return c.Flt;
    case TRecordStore::stText: break;
  }
  double v = 0;
  if (!TryStrToFloat(c.Text, v)) ConvertError(String(c.Text), "floating point", FFieldName);
  return v;
}

String TField::AsString() const {
  CheckAttached();
  const TDataSet::TCell c = FDataSet->CurrentCell(*this);
  if (c.Null) return String();
  switch (c.Storage) {
    case TRecordStore::stInteger: return IntToStr(c.Int);
    case TRecordStore::stFloat: return FloatToStr(c.Flt);
    case TRecordStore::stText: break;
  }
  return String(c.Text);
}

// Returns false for null and for values not held as text, leaving Text untouched. The view points
// into the dataset's own storage, so copy it before moving or editing.
bool TField::PeekText(std::string_view& Text) const {
  CheckAttached();
  return FDataSet->CurrentText(*this, Text);
}

TFieldValue TField::Value() const {
  CheckAttached();
  const TDataSet::TCell c = FDataSet->CurrentCell(*this);
  if (c.Null) return TFieldValue();
  switch (c.Storage) {
    case TRecordStore::stInteger: return TFieldValue(c.Int);
    case TRecordStore::stFloat: return TFieldValue(c.Flt);
    case TRecordStore::stText: break;
  }
  return TFieldValue(String(c.Text));
}

// Uses only the field's type and name, so it needs no dataset. For an integer field 3.0 becomes 3,
// while 3.5 raises; null passes through for every type.
TFieldValue TField::Coerce(const TFieldValue& Value) const {
  if (Value.IsNull()) return Value;
  switch (TRecordStore::StorageOf(FDataType)) {
    case TRecordStore::stInteger: {
      if (Value.IsInteger()) return Value;
      if (Value.IsFloat()) {
        if (std::floor(Value.Float()) != Value.Float()) ConvertError(FloatToStr(Value.Float()), "integer", FFieldName);
        return TFieldValue(RoundToInt64(Value.Float(), FFieldName));
      }
      std::int64_t v = 0;
      if (!TryStrToInt64(Value.Str(), v)) ConvertError(Value.Str(), "integer", FFieldName);
      return TFieldValue(v);
    }
    case TRecordStore::stFloat: {
      if (Value.IsFloat()) return Value;
      if (Value.IsInteger()) return TFieldValue(static_cast<double>(Value.Integer()));
      double v = 0;
      if (!TryStrToFloat(Value.Str(), v)) ConvertError(Value.Str(), "floating point", FFieldName);
      return TFieldValue(v);
    }
    case TRecordStore::stText: break;
  }
  return TFieldValue(Value.ToString());
}

void TField::SetValue(const TFieldValue& Value) {
  CheckAttached();
  FDataSet->AssignField(*this, Value);
}

}  // namespace holo
