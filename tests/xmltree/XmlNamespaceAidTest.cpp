// The namespace aid's text work on its own: where declarations go in, which
// come out, and how parser positions map back to the caller's text.
#include <gtest/gtest.h>

#include "xmltree/XmlNamespaceAid.h"

namespace holo {
namespace {

// Runs the namespace aid on plain strings, without a tree or a parser. The table pairs an input
// with the exact text expected from CorrectNamespaceText, which either adds dummy declarations to
// the root tag or, with RemoveOnly, just takes them out. The later tests cover
// StripDummyDeclarations, which works on start tags at any depth, and the way back from an offset
// in the changed text to the caller's offset, line and column.
struct TAidCase {
  const char* Name;
  const char* In;
  bool RemoveOnly;
  const char* Out;
};

class NamespaceAidText : public testing::TestWithParam<TAidCase> {};

TEST_P(NamespaceAidText, Rewrites) {
  String text = GetParam().In;
  // The blanks around y are deliberate: the expected output has xmlns:y, so prefixes must be
  // trimmed.
  CorrectNamespaceText(text, {"x", " y "}, GetParam().RemoveOnly);
  EXPECT_EQ(text, GetParam().Out);
}

// String macros, so that they join with the neighbouring literals. The aid puts this in place of
// the caller's own declaration and the line breaks after it.
#define HEAD "<?xml version=\"1.0\"?>\r\n"
#define DECL " xmlns:x=\"dummy\" xmlns:y=\"dummy\""

// Declarations go in at the end of the root's start tag, whose closing bracket must not be
// confused with one in a quoted value, a comment or a DOCTYPE subset. Input without a complete
// root tag comes back unchanged, without even the fixed declaration. Removal passes ordinary
// attributes but ends at a real declaration, so in that case the dummy y after z stays. Each name
// becomes a test name and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamespaceAidText,
    testing::Values(
        TAidCase{"EmptyElement", "<a/>", false, HEAD "<a" DECL "/>"},
        TAidCase{"WithAttributes", "<a b=\"1\">t</a>", false, HEAD "<a b=\"1\"" DECL ">t</a>"},
        TAidCase{"DeclarationReplaced", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a/>", false,
                 HEAD "<a" DECL "/>"},
        TAidCase{"OtherPiKept", "<?xml-stylesheet href=\"s\"?><a/>", false,
                 HEAD "<?xml-stylesheet href=\"s\"?><a" DECL "/>"},
        TAidCase{"CommentWithGreaterThan", "<!-- > --><a/>", false, HEAD "<!-- > --><a" DECL "/>"},
        TAidCase{"QuotedGreaterThan", "<a t='>' u=\"/>\"/>", false, HEAD "<a t='>' u=\"/>\"" DECL "/>"},
        TAidCase{"DoctypeSubset", "<!DOCTYPE a [<!ATTLIST a t CDATA \">\">]><a/>", false,
                 HEAD "<!DOCTYPE a [<!ATTLIST a t CDATA \">\">]><a" DECL "/>"},
        TAidCase{"DummiesNotGivenTwice", "<a" DECL "/>", false, HEAD "<a" DECL "/>"},
        TAidCase{"RealDeclarationKeptAndNotDoubled", "<a xmlns:x=\"urn:x\"/>", false,
                 HEAD "<a xmlns:x=\"urn:x\" xmlns:y=\"dummy\"/>"},
        TAidCase{"RemovalStopsAtARealDeclaration", "<a xmlns:x=\"dummy\" xmlns:z=\"urn\" xmlns:y=\"dummy\"/>", true,
                 "<a xmlns:z=\"urn\" xmlns:y=\"dummy\"/>"},
        TAidCase{"RemovalPassesOtherAttributes", "<a k=\"1\" xmlns:x=\"dummy\">x</a>", true, "<a k=\"1\">x</a>"},
        TAidCase{"RemovalOnlyInTheRootTag", "<a><b xmlns:x=\"dummy\"/></a>", true, "<a><b xmlns:x=\"dummy\"/></a>"},
        TAidCase{"NoRootNoInsertion", "text only", false, "text only"},
        TAidCase{"ByteOrderMark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", false, HEAD "<a" DECL "/>"},
        TAidCase{"UnterminatedTag", "<a b=\"1", false, "<a b=\"1"}),
    [](const testing::TestParamInfo<TAidCase>& i) { return std::string(i.param.Name); });

TEST(NamespaceAid, StripTouchesOnlyStartTags) {
  const String in =
      "<r xmlns:x=\"dummy\"><e xmlns:y=\"dummy\" a=\"xmlns:x=&quot;dummy&quot;\"> xmlns:x=\"dummy\"</e>"
      "<!-- xmlns:x=\"dummy\" --><![CDATA[ xmlns:x=\"dummy\" ]]><?p xmlns:x=\"dummy\"?>"
      "<f xmlns:z=\"dummy\"/></r>";
  // z is not in the list, so its declaration stays although its value is dummy too.
  const String out = StripDummyDeclarations(in, {"x", "y"});
  EXPECT_EQ(out,
            "<r><e a=\"xmlns:x=&quot;dummy&quot;\"> xmlns:x=\"dummy\"</e>"
            "<!-- xmlns:x=\"dummy\" --><![CDATA[ xmlns:x=\"dummy\" ]]><?p xmlns:x=\"dummy\"?>"
            "<f xmlns:z=\"dummy\"/></r>");
  EXPECT_EQ(StripDummyDeclarations(in, {}), in);
}

TEST(NamespaceAid, OffsetsMapBackThroughEveryStep) {
  const String user = "<?xml version=\"1.0\"?>\n<a k=\"1\">\n<b></c></a>";
  String text = user;
  TNamespaceAidEdit edit;
  CorrectNamespaceText(text, {"x"}, false, &edit);
  ASSERT_EQ(edit.Steps.size(), 3u);
  // every byte of the user's text that survived maps back to itself
  const std::size_t inUser = user.find("</c>"), inText = text.find("</c>");
  EXPECT_EQ(MapAidOffset(edit, inText), inUser);
  EXPECT_EQ(MapAidOffset(edit, text.find("<a")), user.find("<a"));
  // a place inside what the aid added maps to where it was added
  EXPECT_EQ(MapAidOffset(edit, text.find("xmlns:x")), user.find(">\n<b>"));
  // inside the fixed declaration: where the caller's own text begins
  EXPECT_EQ(MapAidOffset(edit, 3), user.find("<a"));
}

TEST(NamespaceAid, LineAndColumnCountCharactersAndAllLineEnds) {
  struct TCase {
    const char* Text;
    std::size_t Offset;
    int Line, Column;
  };
  // Lines and columns count from 0. A carriage return with a line feed is one line end, a two-byte
  // character is one column, and an offset past the end, such as 99 in two characters, is cut to
  // the end.
  for (const TCase c : {TCase{"abc", 2, 0, 2}, TCase{"a\nbc", 3, 1, 1}, TCase{"a\r\nbc", 4, 1, 1},
                        TCase{"a\rbc", 3, 1, 1}, TCase{"\xC3\xA4\xC3\xA4x", 4, 0, 2}, TCase{"ab", 99, 0, 2}}) {
    // Starting at -1 makes an output that was never set fail the comparison.
    int line = -1, column = -1;
    LineAndColumnAt(c.Text, c.Offset, line, column);
    EXPECT_EQ(line, c.Line) << c.Text;
    EXPECT_EQ(column, c.Column) << c.Text;
  }
}

}  // namespace
}  // namespace holo
