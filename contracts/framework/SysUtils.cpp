/*
 * Converts between UTF-8 and UTF-16, parses integers, compares and trims text byte by byte, and
 * expands format strings. UTF8ToWide and IsValidUTF8 both read through DecodeUTF8, and WideToUTF8
 * writes through AppendUTF8, so bad text becomes a replacement character instead of an error.
 * StrToInt and StrToIntDef wrap TryStrToInt and differ in how they answer a failure. FormatArgs
 * walks its format once, taking arguments strictly in order.
 */
#include "contracts/framework/SysUtils.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <climits>

#include "contracts/framework/Exceptions.h"

namespace holo {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at text[i]; advances i. Invalid sequences yield
// U+FFFD and consume one byte (the maximal-subpart rule is not needed here:
// one replacement per bad byte is what keeps the output length predictable).
char32_t DecodeUTF8(std::string_view text, size_t& i) {
  // The caller must ensure i < text.size(); the first byte is read without a check.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // Smallest code point that needs len bytes. It exposes overlong forms: C0 80 decodes to 0, which
  // is below 0x80.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return Replacement;
  }
  // A sequence cut off by the end of the text must be caught before the loop below reads its
  // continuation bytes.
  if (i + len > text.size()) {
    ++i;
    return Replacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return Replacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Well-formed bits can still encode no legal character: overlong forms, values past U+10FFFF,
  // and surrogates, which belong to UTF-16 alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return Replacement;
  }
  i += len;
  return cp;
}

// Picks the shortest form, as UTF-8 requires. U+20AC takes three bytes: 0xE0|2, 0x80|0x02,
// 0x80|0x2C, giving E2 82 AC.
void AppendUTF8(String& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

WideString UTF8ToWide(std::string_view text) {
  WideString out;
  UTF8ToWide(text, out);
  return out;
}

void UTF8ToWide(std::string_view text, WideString& Out) {
  Out.clear();
  // Enough for any input: a byte yields at most one UTF-16 unit, and a four-byte sequence yields
  // two.
  Out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = DecodeUTF8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (cp >> 10));
      Out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      Out += static_cast<char16_t>(cp);
    }
  }
}

String WideToUTF8(std::u16string_view text) {
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The next unit is consumed only when it completes the pair; otherwise it is left for the
      // next round and judged by itself.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = Replacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = Replacement;
    }
    AppendUTF8(out, c);
  }
  return out;
}

bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    if (DecodeUTF8(text, i) == Replacement) {
      // a literal U+FFFD in the input is valid; a replacement from a bad byte is not
      if (i - start != 3 || text.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
  }
  return true;
}

String IntToStr(long long value) { return std::to_string(value); }

// value is written only on success, so a caller's preset survives a failure.
bool TryStrToInt(std::string_view text, int& value) {
  std::string_view s = text;
  bool negative = false;
  // The sign comes before the base prefix: "-$10" is -16.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Catches a bare sign or prefix such as "-" or "$" as well as the empty text.
  if (s.empty()) return false;
  // 64 bits, because the magnitude of INT_MIN, 2147483648, does not fit an int before it is
  // negated.
  long long magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // The end test rejects trailing text as in "12a". from_chars accepts a minus of its own, so the
  // sign test rejects "--5".
  if (ec != std::errc() || end != s.data() + s.size() || magnitude < 0) return false;
  const long long v = negative ? -magnitude : magnitude;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v = 0;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + String(text) + "' is not a valid integer value");
  return v;
}

int StrToIntDef(std::string_view text, int fallback) {
  int v = 0;
  return TryStrToInt(text, v) ? v : fallback;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, hence the cast to unsigned char for bytes above
    // 0x7F.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "ab" comes before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

String UpperCase(std::string_view text) {
  String s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

String LowerCase(std::string_view text) {
  String s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips control characters along with spaces. The unsigned comparison keeps UTF-8 bytes above
// 0x7F, and b < e stops the scan on blank text.
String Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return String(text.substr(b, e - b));
}

// A directory gives false, and so does a path that stat cannot reach.
bool FileExists(const String& fileName) {
  struct stat st {};
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

String FormatArgs(std::string_view format, const std::vector<TFormatArg>& args) {
  String out;
  size_t next = 0;
  auto bad = [&](const char* why) {
    return EConvertError("Format '" + String(format) + "' invalid or incompatible with argument: " + why);
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= format.size()) throw bad("ends with %");
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (format[i] == '-') {
      left = true;
      ++i;
    }
    size_t width = 0;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
      width = width * 10 + static_cast<size_t>(format[i++] - '0');
    // -1 means no precision was given, which differs from 0: "%.0s" prints nothing, "%s" the whole
    // string.
    long precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
        precision = precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size()) throw bad("unfinished conversion");
    const char conv = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (next >= args.size()) throw bad("missing argument");
    // Only real conversions advance next; "%%" takes no argument, and surplus arguments are
    // ignored.
    const auto& value = args[next++].Value();
    String piece;
    switch (conv) {
      case 'd':
      case 'u':
      case 'x': {
        const long long* v = std::get_if<long long>(&value);
        if (!v) throw bad("number expected");
        if (conv == 'x') {
          // A 64-bit value needs at most 16 hex digits. Negative numbers print in two's
          // complement, so -1 becomes sixteen f's.
          char buf[32];
          auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(*v), 16);
          piece.assign(buf, p);
          if (format[i] == 'X') piece = UpperCase(piece);
        } else {
          piece = std::to_string(*v);
        }
        if (precision > 0 && piece.size() < static_cast<size_t>(precision)) {
          const bool neg = !piece.empty() && piece[0] == '-';
          piece.insert(neg ? 1 : 0, static_cast<size_t>(precision) - piece.size() + (neg ? 1 : 0), '0');
        }
        break;
      }
      case 's': {
        if (const String* s = std::get_if<String>(&value)) {
          piece = *s;
        } else {
          throw bad("string expected");
        }
        // Precision counts bytes: "%.3s" turns "abcdef" into "abc".
        if (precision >= 0 && piece.size() > static_cast<size_t>(precision))
          piece.resize(static_cast<size_t>(precision));
        break;
      }
      default: throw bad("unknown conversion");
    }
    // Width is a minimum and never cuts: "%5d" with 42 puts three spaces in front, "%-5d" puts
    // them behind.
    if (piece.size() < width) {
      if (left) piece.append(width - piece.size(), ' ');
      else piece.insert(0, width - piece.size(), ' ');
    }
    out += piece;
  }
  return out;
}

}  // namespace holo
