#pragma once
#include <string_view>
// TField: one column of a dataset, read and written through the dataset's
// current record.
//
// A field object lives as long as its dataset: when a new field layout no
// longer has it (a table lost a column), it is detached and every access
// raises EDatabaseError instead of reading freed memory, so a data link that
// still holds it fails cleanly.
#include <cstdint>

#include "contracts/data/FieldValue.h"
#include "contracts/framework/Component.h"

namespace holo {

class TDataSet;

class TField : public TObject {
 public:
  String ClassName() const override { return "TField"; }

  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  // nullptr once the field left the dataset's layout.
  TDataSet* DataSet() const { return FDataSet; }
  // Position among the dataset's fields, from 0; -1 when detached.
  int Index() const { return FIndex; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // A value the back end derives (an expression, a generated column): never
  // writable, whatever ReadOnly says.
  bool Computed() const { return FComputed; }
  // Whether a value may be assigned: not read-only, not computed, and the
  // dataset accepts changes.
  bool CanModify() const;

  // Reads: a null value reads 0, 0.0 and the empty string.
  bool IsNull() const;
  // EConvertError when the value does not fit 32 bits, is not a number or
  // is not a whole number (1.5 is never rounded)
  int AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  String AsString() const;
  TFieldValue Value() const;
  // The text the field reads now, without a copy, where it is stored as text
  // (valid until the record or the dataset changes); false for null and for
  // numbers, which AsString converts.
  bool PeekText(std::string_view& Text) const;

  // Writes: the dataset must be in edit or insert state; the value is
  // converted to the field's type (EConvertError when it cannot be).
  void SetAsInteger(int Value) { SetValue(TFieldValue(Value)); }
  void SetAsLargeInt(std::int64_t Value) { SetValue(TFieldValue(Value)); }
  void SetAsFloat(double Value) { SetValue(TFieldValue(Value)); }
  void SetAsString(const String& Value) { SetValue(TFieldValue(Value)); }
  void SetValue(const TFieldValue& Value);
  void Clear() { SetValue(TFieldValue()); }

  // The value converted to this field's type; EConvertError names the field.
  TFieldValue Coerce(const TFieldValue& Value) const;

 private:
  friend class TDataSet;
  TField(TDataSet* DataSet, String Name, TFieldType Type, int Index)
      : FDataSet(DataSet), FFieldName(std::move(Name)), FDataType(Type), FIndex(Index) {}
  void CheckAttached() const;

  TDataSet* FDataSet;
  String FFieldName;
  TFieldType FDataType;
  int FIndex;
  bool FReadOnly = false;
  bool FComputed = false;
};

}  // namespace holo
