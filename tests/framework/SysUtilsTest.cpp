/*
 * Checks the text and set helpers against literal expected values: integer parsing, Format, UTF-8
 * to UTF-16 conversion and back, the bit layout of TSet, and the message of HoloAssert. Most tests
 * walk a table of inputs and results, so a new case is usually one more row. Rejected input is
 * covered as closely as accepted input: parsing and formatting raise EConvertError, while the
 * conversions substitute U+FFFD and carry on.
 */
#include <gtest/gtest.h>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/Set.h"
#include "contracts/framework/SysUtils.h"

namespace holo::testing {

TEST(StrToInt, AcceptsIntegers) {
  // Both ends of the int range are here, and "$" and "0x" each introduce hexadecimal. The lowest
  // value is written as a subtraction because 2147483648 does not fit an int before the minus sign
  // is applied.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},     {"42", 42},  {"-17", -17}, {"+5", 5}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"$FF", 255}, {"0x10", 16}};
  for (auto [text, expected] : cases) EXPECT_EQ(StrToInt(text), expected) << text;
}

TEST(StrToInt, RaisesOnTextThatIsNotAnInteger) {
  // The two long numbers lie one beyond each end of the range. Blanks are not trimmed on either
  // side, and a sign or hex prefix needs at least one digit after it.
  for (const char* text : {"", " ", "-", "12a", "a12", "1.5", "2147483648", "-2147483649", " 7", "7 ", "$", "0x"}) {
    EXPECT_THROW(StrToInt(text), EConvertError) << '"' << text << '"';
    // 99 is a marker: a failed TryStrToInt must leave the caller's variable as it was.
    int v = 99;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(StrToIntDef(text, -1), -1);
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
}

TEST(Format, CoversTheSystemFormats) {
  EXPECT_EQ(Format("%s.%s", "12", "7"), "12.7");
  EXPECT_EQ(Format("%d.%s", 12, "7.9"), "12.7.9");
  EXPECT_EQ(Format("Parse Error: %s(Line: %d, Pos: %d)", "unclosed token", 3, 14),
            "Parse Error: unclosed token(Line: 3, Pos: 14)");
  // Width 5 pads 42 on the left, "-4" pads "ab" on the right, "%%" uses up no argument, hex digits
  // come out in lower case, and precision 3 fills 7 with zeros to 007.
  EXPECT_EQ(Format("%5d|%-4s|%%|%x|%.3d", 42, "ab", 255, 7), "   42|ab  |%|ff|007");
  EXPECT_EQ(Format("List index out of bounds (%d)", -1), "List index out of bounds (-1)");
}

TEST(Format, BadFormatsRaiseInsteadOfReadingPastTheArguments) {
  // In order: too few arguments, a text for %d, a number for %s, a percent sign with nothing after
  // it, and an unknown conversion letter.
  EXPECT_THROW(Format("%s %s", "one"), EConvertError);
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  EXPECT_THROW(Format("%s", 5), EConvertError);
  EXPECT_THROW(Format("100%"), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(Utf, RoundTripsValidText) {
  const String text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
  const WideString wide = UTF8ToWide(text);
  EXPECT_EQ(wide, (WideString{u'A', u'\u00E9', u'\u20AC', 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(WideToUTF8(wide), text);
  EXPECT_TRUE(IsValidUTF8(text));
}

TEST(Utf, ResultHoldsExactlyTheCodeUnitsDecoded) {
  const String ascii(1000, 'q');
  const std::pair<String, WideString> cases[] = {
      {"", u""},
      {String("\0a\0", 3), WideString(u"\0a\0", 3)},                                     // NULs are text
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", WideString{0xD83D, 0xDE00, 0xD83D, 0xDE00}},  // pairs only
      {"\xE2\x82\xAC\xE2\x82\xAC", u"\u20AC\u20AC"},                                     // three bytes, one unit
      {ascii, WideString(1000, u'q')},
      {ascii + "\xC3\xA9", WideString(1000, u'q') + u"\u00E9"},
  };
  for (const auto& [in, expected] : cases) {
    const WideString wide = UTF8ToWide(in);
    EXPECT_EQ(wide.size(), expected.size());
    EXPECT_EQ(wide, expected);
  }
  // into a kept buffer: nothing of an earlier, longer text stays behind
  WideString buffer = u"an earlier text";
  // The table starts with the empty text, so the first call must clear the buffer. The second pass
  // repeats that with the 1001 units of the last row still in it.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [in, expected] : cases) {
      UTF8ToWide(in, buffer);
      EXPECT_EQ(buffer, expected);
    }
}

TEST(Utf, InvalidUtf8BecomesReplacementCharacters) {
  // Every byte of a rejected sequence gives its own U+FFFD: E2 82 before "x" yields two, and the
  // "x" is still decoded. The split literals keep a following letter out of the hex escape, which
  // would otherwise take in the "b".
  const std::pair<String, WideString> cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                                      // byte that never starts a sequence
      {"\xC3", u"\uFFFD"},                                // truncated sequence at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong encoding of '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82"
       "x",
       u"\uFFFD\uFFFDx"},  // continuation missing
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(UTF8ToWide(in), expected);
    EXPECT_FALSE(IsValidUTF8(in));
  }
  // Hence validity can't be judged by searching the decoded text for U+FFFD.
  EXPECT_TRUE(IsValidUTF8("\xEF\xBF\xBD"));  // a literal U+FFFD is fine
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
  const std::pair<WideString, String> cases[] = {
      {WideString{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD"
                                       "b"},
      {WideString{0xDC00}, "\xEF\xBF\xBD"},
      {WideString{0xD83D}, "\xEF\xBF\xBD"},                      // high surrogate at the end
      {WideString{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(WideToUTF8(in), expected);
}

enum TFruit { frApple, frPear, frPlum, frCherry };
using TFruits = TSet<TFruit, 16>;

TEST(Set, MembersSitInTheirBits) {
  TFruits s{frPear, frCherry};
  EXPECT_EQ(s.RawValue(), 0b1010);
  EXPECT_TRUE(s.Contains(frPear));
  EXPECT_FALSE(s.Contains(frApple));
  s.Include(frApple).Exclude(frCherry);
  EXPECT_EQ(s, (TFruits{frApple, frPear}));
  // Union, difference and intersection in turn. Apple and plum are 0b0101, plum and cherry 0b1100,
  // so the union is 0b1101.
  EXPECT_EQ((TFruits{frApple, frPlum} + TFruits{frPlum, frCherry}).RawValue(), 0b1101);
  EXPECT_EQ((TFruits{frApple, frPlum} - TFruits{frPlum}).RawValue(), 0b0001);
  EXPECT_EQ((TFruits{frApple, frPlum} * TFruits{frPlum, frPear}).RawValue(), 0b0100);
  // Bits above frCherry, the highest named member at bit 3, survive the round trip.
  EXPECT_EQ(TFruits::FromRaw(0xFC54).RawValue(), 0xFC54);
  EXPECT_TRUE(TFruits{frApple} <= (TFruits{frApple, frPear}));
  EXPECT_FALSE((TFruits{frApple, frPlum}) <= TFruits{frApple});
}

TEST(HoloAssert, RaisesWithTheMessageFirstInEveryBuild) {
  EXPECT_NO_THROW(HoloAssert(true, "never"));
  try {
    HoloAssert(false, "GetData: Node must not be nil.");
    FAIL();
  } catch (const EAssertionFailed& e) {
    const String what = e.what();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(what.rfind("GetData: Node must not be nil.", 0), 0u) << what;
    EXPECT_NE(what.find("SysUtilsTest.cpp"), String::npos) << what;
  }
}

}  // namespace holo::testing
