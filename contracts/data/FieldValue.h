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
  TFieldValue(T v) : value_(static_cast<std::int64_t>(v)) {}
  TFieldValue(double v) : value_(v) {}
  TFieldValue(const char* v) : value_(String(v ? v : "")) {}
  TFieldValue(std::string_view v) : value_(String(v)) {}
  TFieldValue(const String& v) : value_(v) {}
  TFieldValue(String&& v) : value_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<TNullValue>(value_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsFloat() const { return std::holds_alternative<double>(value_); }
  bool IsString() const { return std::holds_alternative<String>(value_); }

  // The stored alternative; call only after the matching Is...() check.
  std::int64_t Integer() const { return std::get<std::int64_t>(value_); }
  double Float() const { return std::get<double>(value_); }
  const String& Str() const { return std::get<String>(value_); }

  // Text form for messages and conversions: "" for null, decimal integers,
  // floats in their shortest round-trip form.
  String ToString() const;

  bool operator==(const TFieldValue& other) const = default;

 private:
  std::variant<TNullValue, std::int64_t, double, String> value_;
};

// Shortest text that reads back as the same double.
String FloatToStr(double value);
// Decimal text (surrounding blanks allowed) to a 64-bit integer or a double;
// false on anything else, the empty text and out-of-range values included.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToFloat(std::string_view text, double& value);

}  // namespace holo
