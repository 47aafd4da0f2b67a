// Untrusted input: entity amplification, external entities, extreme
// nesting, broken UTF-8 and lone surrogates.
#include <expat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that never falls, so the difference
// of two readings shows only how far the peak rose between them, not what is in use.
long PeakRssKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(DomTest, BillionLaughsFailsWithTheAmplificationErrorInBoundedMemory) {
  String text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  // Each entity consists of ten references to the one before. lol0 has 3 characters, lol1 stands
  // for 30, lol2 for 300, and so on up to lol9, while the document itself stays tiny.
  for (int i = 1; i <= 9; ++i)
    text += "<!ENTITY lol" + IntToStr(i) + " \"" + [&] {
      String s;
      for (int k = 0; k < 10; ++k) s += "&lol" + IntToStr(i - 1) + ";";
      return s;
    }() + "\">\n";
  text += "]>\n<lolz>&lol9;</lolz>\n";  // 3 * 10^9 characters when expanded
  // Taken after the text has been built, so only the parse can raise the peak from here on.
  const long before = PeakRssKB();
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  EXPECT_FALSE(doc->loadXMLUTF8(text));
  EXPECT_EQ(doc->parseError()->errorCode(), XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
  EXPECT_FALSE(doc->documentElement());
  // The limit is 256 MB, far below the roughly 3 GB that the full expansion would need even at one
  // byte per character.
  EXPECT_LT(PeakRssKB() - before, 256 * 1024) << "the expansion was not stopped early";
}

// Puts a file with a known marker on disk for each test. If the marker turns up in a loaded
// document, the parser has read the file.
class ExternalEntity : public DomTest {
 protected:
  void SetUp() override {
    DomTest::SetUp();
    // The process id keeps test processes that run at the same time from sharing or deleting each
    // other's file.
    FPath = ::testing::TempDir() + "dom_secret_" + IntToStr(getpid()) + ".txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test refers to it.
    std::ofstream(FPath) << "SECRET-MARKER";
  }
  void TearDown() override {
    std::remove(FPath.c_str());
    DomTest::TearDown();
  }
  String FPath;
};

TEST_F(ExternalEntity, GeneralEntityOnALocalFileIsRefusedUnread) {
  // Tries the file both as a file URI and as a bare path, since either form is a possible system
  // identifier.
  for (const String& uri : {"file://" + FPath, FPath}) {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    const String text = "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]>\n<r>&x;</r>";
    EXPECT_FALSE(doc->loadXMLUTF8(text));
    EXPECT_EQ(doc->parseError()->errorCode(), XML_ERROR_EXTERNAL_ENTITY_HANDLING);
    EXPECT_EQ(doc->parseError()->line(), 2);
    EXPECT_EQ(doc->xmlUTF8().find("SECRET"), String::npos);
  }
}

TEST_F(ExternalEntity, ExternalSubsetAndParameterEntitiesAreNotRead) {
  // Unlike a general entity used in the content, these references are skipped without failing the
  // load: the document still parses and keeps its own text "x".
  for (const String& text : {"<!DOCTYPE r SYSTEM \"" + FPath + "\">\n<r>x</r>",
                             "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + FPath + "\"> %p;]>\n<r>x</r>"}) {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    EXPECT_TRUE(doc->loadXMLUTF8(text)) << U(doc->parseError()->reason());
    EXPECT_EQ(U(doc->documentElement()->text()), "x");
    EXPECT_EQ(doc->xmlUTF8().find("SECRET"), String::npos);
  }
  // an entity that only such a subset could define is an error, not silently dropped
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  EXPECT_FALSE(doc->loadXMLUTF8("<!DOCTYPE r SYSTEM \"" + FPath + "\">\n<r>&fromfile;</r>"));
  EXPECT_EQ(doc->parseError()->errorCode(), XML_ERROR_UNDEFINED_ENTITY);
}

TEST_F(DomTest, HundredThousandLevelsParseWriteSelectCopyAndFree) {
  constexpr int Depth = 100000;
  String text;
  // Each level takes 7 characters, 3 for the opening and 4 for the closing tag; the extra 8 leave
  // room for "deep".
  text.reserve(Depth * 7 + 8);
  for (int i = 0; i < Depth; ++i) text += "<a>";
  text += "deep";
  for (int i = 0; i < Depth; ++i) text += "</a>";
  // The baseline for the leak check at the end. The block below ends the life of all the pointers
  // before the count is read again.
  const std::size_t before = IXMLDOMNode::LiveNodeCount();
  {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXMLUTF8(text)) << U(doc->parseError()->reason());
    // One node per element, plus the text node and the document itself.
    EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), before + Depth + 2);
    // Writing the document adds a line break at the end; writing a single element, as with the
    // copy below, does not.
    EXPECT_EQ(doc->xmlUTF8(), text + "\n");
    EXPECT_EQ(U(doc->text()), "deep");
    String path;
    for (int i = 0; i < Depth; ++i) path += i ? "/a" : "a";
    IXMLDOMNodePtr deepest = doc->selectSingleNode(W(path + "/text()"));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(U(deepest->text()), "deep");
    IXMLDOMNodePtr copy = doc->documentElement()->cloneNode(true);
    EXPECT_EQ(copy->xmlUTF8(), text);
    // a removed deep subtree is freed without recursion too
    doc->documentElement()->removeChild(doc->documentElement()->firstChild());
  }
  EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), before);
}

TEST_F(DomTest, DeepTreeBuiltThroughTheInterfaceIsFreed) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMNodePtr cur = doc->appendChild(doc->createElement(u"e"));
  // appendChild returns the node it added, so each pass goes one level deeper. Releasing this
  // chain at the end of the test is part of what is tested: one nested call per level could
  // exhaust the stack.
  for (int i = 0; i < 100000; ++i) cur = cur->appendChild(doc->createElement(u"e"));
  cur->Settext(u"end");
  EXPECT_EQ(U(doc->documentElement()->text()), "end");
}

struct Utf8Case {
  const char* what;
  const char* bytes;
  // One-based position of the first offending byte. In "<r>ab" followed by the bad byte, five
  // characters come before it, so the column is 6; for a broken sequence it is the column of its
  // lead byte.
  long column;
};

class InvalidUtf8 : public DomTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(InvalidUtf8, IsAParseErrorAtItsPosition) {
  const Utf8Case& c = GetParam();
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  EXPECT_FALSE(doc->loadXMLUTF8(c.bytes)) << c.what;
  EXPECT_EQ(doc->parseError()->errorCode(), XML_ERROR_INVALID_TOKEN) << c.what;
  EXPECT_EQ(doc->parseError()->line(), 1) << c.what;
  EXPECT_EQ(doc->parseError()->linepos(), c.column) << c.what;
  // No partial tree may remain after the error.
  EXPECT_FALSE(doc->documentElement());
}

INSTANTIATE_TEST_SUITE_P(Bytes, InvalidUtf8,
                         ::testing::Values(Utf8Case{"stray byte", "<r>ab\xFF</r>", 6},
                                           Utf8Case{"truncated sequence", "<r>\xC3</r>", 4},
                                           Utf8Case{"overlong slash", "<r>\xC0\xAF</r>", 4},
                                           Utf8Case{"encoded surrogate", "<r>\xED\xA0\x80</r>", 4},
                                           Utf8Case{"in a name", "<r\xFE/>", 3},
                                           Utf8Case{"in an attribute", "<r a='\x80'/>", 7}));

TEST_F(DomTest, LoneSurrogatesBecomeReplacementCharacters) {
  // A high surrogate followed by "y" and a low surrogate with nothing before it but "y": both
  // halves lack their partner, and each becomes one U+FFFD.
  const WideString lone = std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC01);
  const WideString fixed = u"x\uFFFDy\uFFFD";
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMElementPtr e = doc->createElement(u"e");
  doc->appendChild(e);
  // in values they become U+FFFD
  e->setAttribute(u"a", lone);
  e->appendChild(doc->createTextNode(lone));
  e->appendChild(doc->createComment(lone));
  EXPECT_EQ(e->getAttribute(u"a"), fixed);
  EXPECT_EQ(e->firstChild()->text(), fixed);
  EXPECT_EQ(e->lastChild()->text(), fixed);
  // U+FFFD is no name character for the parser, so such names are refused
  const String before = doc->xmlUTF8();
  EXPECT_THROW(doc->createElement(u"e" + lone), EXMLDOMError);
  EXPECT_THROW(e->setAttribute(u"a" + lone, u"v"), EXMLDOMError);
  EXPECT_THROW(doc->createAttribute(lone), EXMLDOMError);
  // The refused names must not leave a half-made element or attribute behind, so the document is
  // written exactly as before.
  EXPECT_EQ(doc->xmlUTF8(), before);
  e->Settext(lone);
  EXPECT_EQ(e->text(), fixed);
  // the result is well-formed and loads again
  IXMLDOMDocumentPtr again = CoDOMDocument::Create();
  // Writing and loading again shows that the replacement happened in the stored values, since a
  // lone surrogate has no valid encoding in XML.
  EXPECT_TRUE(again->loadXML(doc->xml())) << U(again->parseError()->reason());
  EXPECT_EQ(again->documentElement()->getAttribute(u"a"), fixed);
  EXPECT_EQ(again->documentElement()->text(), fixed);
  // the same goes for text given to the loader
  EXPECT_TRUE(again->loadXML(u"<r>" + lone + u"</r>"));
  EXPECT_EQ(again->documentElement()->text(), fixed);
}

TEST_F(DomTest, NonAsciiNamesThatTheParserAcceptsAreAccepted) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  IXMLDOMElementPtr e = doc->createElement(u"\u00e9l\u00e8ve");
  e->setAttribute(u"\u540d\u524d", u"v");
  doc->appendChild(e);
  IXMLDOMDocumentPtr again = CoDOMDocument::Create();
  EXPECT_TRUE(again->loadXML(doc->xml()));
  EXPECT_EQ(again->documentElement()->nodeName(), u"\u00e9l\u00e8ve");
  // In UTF-8 the two accented letters are C3 A9 and C3 A8. The hex escapes end where they should
  // because the letters after them, "l" and "v", are not hex digits.
  EXPECT_EQ(again->documentElement()->nodeNameUTF8(), "\xc3\xa9l\xc3\xa8ve");
}

}  // namespace
}  // namespace holo::testing
