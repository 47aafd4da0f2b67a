/*
 * Converts field values to and from text, with parsers that take the whole text or fail and a
 * float format that loses nothing.
 */
#include "contracts/data/FieldValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace holo {

String FieldTypeName(TFieldType Type) {
  switch (Type) {
    case ftString: return "String";
    case ftInteger: return "Integer";
    case ftFloat: return "Float";
    case ftAutoInc: return "AutoInc";
    case ftBlob: return "Blob";
    case ftUnknown: break;
  }
  return "Unknown";
}

String FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // the shortest of %.15g .. %.17g that reads back exactly
  for (int precision = 15; precision <= 17; ++precision) {
    // For 0.1 + 0.2, 15 and 16 digits both print 0.3, which reads back as another double; 17
    // digits give 0.30000000000000004 and match. 17 digits are enough for every finite double.
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  return buf;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  const String t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars accepts a minus but no leading plus, so the plus is stepped over here.
  if (*b == '+') ++b;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  // Text left after the number, as in "12x", fails as overflow does; value is written only on
  // success.
  if (ec != std::errc() || p != e) return false;
  value = v;
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
  const String t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  double v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  value = v;
  return true;
}

String TFieldValue::ToString() const {
  if (IsNull()) return String();
  if (IsInteger()) return IntToStr(Integer());
  if (IsFloat()) return FloatToStr(Float());
  return Str();
}

}  // namespace holo
