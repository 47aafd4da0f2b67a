#pragma once
// The value of one field of one record: null, an integer, a float or text.
//
// Used to fill datasets from code (table literals, AppendRecord), for Locate
// and for TField::Value. Integers are 64-bit; text is the 8-bit String.
#include <concepts>
#include <cstdint>
#include <string_view>
#include <variant>

#include "contracts/framework/SysUtils.h"

namespace holo {

// The field types the datasets know. ftAutoInc is an integer that the
// dataset fills on Post when a new record leaves it null; ftBlob holds raw
// bytes in a String.
enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftAutoInc, ftBlob };

// Name of a field type for messages ("Integer", "String", ...).
String FieldTypeName(TFieldType Type);

// The null value in table literals: {1, Null, "root"}.
struct TNullValue {
  bool operator==(const TNullValue&) const = default;
};
inline constexpr TNullValue Null{};

class TFieldValue {
 public:
  TFieldValue() = default;
  TFieldValue(TNullValue) {}
  template <std::integral T>
  TFieldValue(T v) : FValue(static_cast<std::int64_t>(v)) {}
  TFieldValue(double v) : FValue(v) {}
  TFieldValue(const char* v) : FValue(String(v ? v : "")) {}
  TFieldValue(std::string_view v) : FValue(String(v)) {}
  TFieldValue(const String& v) : FValue(v) {}
  TFieldValue(String&& v) : FValue(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<TNullValue>(FValue); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(FValue); }
  bool IsFloat() const { return std::holds_alternative<double>(FValue); }
  bool IsString() const { return std::holds_alternative<String>(FValue); }

  // The stored alternative; call only after the matching Is...() check.
  std::int64_t Integer() const { return std::get<std::int64_t>(FValue); }
  double Float() const { return std::get<double>(FValue); }
  const String& Str() const { return std::get<String>(FValue); }

  // Text form for messages and conversions: "" for null, decimal integers,
  // floats in their shortest round-trip form.
  String ToString() const;

  bool operator==(const TFieldValue& other) const = default;

 private:
  std::variant<TNullValue, std::int64_t, double, String> FValue;
};

// Shortest text that reads back as the same double.
String FloatToStr(double value);
// Decimal text (surrounding blanks allowed) to a 64-bit integer or a double;
// false on anything else, the empty text and out-of-range values included.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToFloat(std::string_view text, double& value);

}  // namespace holo
