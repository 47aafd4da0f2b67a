#pragma once
// Strings and the conversions of the class library.
//
// String is the 8-bit string (UTF-8 is the system code page); WideString is
// UTF-16. The one pair of conversions between them replaces invalid input
// (broken UTF-8, lone surrogates) with U+FFFD and never throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace holo {

using String = std::string;
using WideString = std::u16string;

WideString UTF8ToWide(std::string_view text);
// The same into Out, whose buffer is reused: converting many texts in a row
// allocates only when one is longer than every text before it.
void UTF8ToWide(std::string_view text, WideString& Out);
String WideToUTF8(std::u16string_view text);
// Whether the text is well-formed UTF-8.
bool IsValidUTF8(std::string_view text);

String IntToStr(long long value);
// Decimal (or "$"/"0x" hexadecimal) text to a 32-bit integer. Raises
// EConvertError on anything else, the empty text and out-of-range values included.
int StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int& value);
int StrToIntDef(std::string_view text, int fallback);

// ASCII case-insensitive comparison: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
String UpperCase(std::string_view text);
String LowerCase(std::string_view text);
String Trim(std::string_view text);

bool FileExists(const String& fileName);

// One argument of Format: an integer, a string or a wide string.
class TFormatArg {
 public:
  TFormatArg(int v) : FValue(static_cast<long long>(v)) {}
  TFormatArg(unsigned v) : FValue(static_cast<long long>(v)) {}
  TFormatArg(long v) : FValue(static_cast<long long>(v)) {}
  TFormatArg(long long v) : FValue(v) {}
  TFormatArg(unsigned long v) : FValue(static_cast<long long>(v)) {}
  TFormatArg(unsigned long long v) : FValue(static_cast<long long>(v)) {}
  TFormatArg(const char* v) : FValue(String(v ? v : "")) {}
  TFormatArg(std::string_view v) : FValue(String(v)) {}
  TFormatArg(const String& v) : FValue(v) {}
  TFormatArg(const WideString& v) : FValue(WideToUTF8(v)) {}

  const std::variant<long long, String>& Value() const { return FValue; }

 private:
  std::variant<long long, String> FValue;
};

// The class library's Format: %s, %d, %u, %x (with optional "-", width and
// precision), "%%". A missing argument or a type mismatch raises EConvertError
// naming the format, so a bad format never reads past its arguments.
String FormatArgs(std::string_view format, const std::vector<TFormatArg>& args);

template <typename... Args>
String Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<TFormatArg>{TFormatArg(args)...});
}

}  // namespace holo
