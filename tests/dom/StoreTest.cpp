// The storage under the DOM (node slabs, string arena, interned names) and the
// load pass's shortcuts over it: names found again by expat's pointer, white
// space found again by length. Each shortcut must give exactly what the slow
// path gives, so these tests load texts built to defeat them.
#include <set>
#include <string>
#include <vector>

#include "contracts/dom/DOMStore.h"
#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

class StoreTest : public DomTest {
 protected:
  void TearDown() override {
    for (void* n : FNodes) TDOMStore::FreeNode(n);
    FStore->Abandon();
    DomTest::TearDown();
  }
  TDOMStore* FStore = TDOMStore::Create(nullptr);
  std::vector<void*> FNodes;
};

// Texts that share their first and last bytes and their length, and differ
// only inside, so that neither the hash nor the comparison may look at the
// ends alone.
std::vector<std::string> LookAlikes() {
  std::vector<std::string> texts;
  for (std::size_t len = 1; len <= 40; ++len) {
    for (char mid : {'a', 'b', 'Z', '_'}) {
      std::string s(len, 'q');
      s[len / 2] = mid;
      texts.push_back(s);
    }
    texts.push_back(std::string(len, ' '));
    texts.push_back("\n" + std::string(len - 1, ' '));
    texts.push_back(std::string(len - 1, ' ') + "\t");
  }
  for (int i = 0; i < 3000; ++i) texts.push_back("name" + std::to_string(i));  // grows the table many times
  std::set<std::string> unique(texts.begin(), texts.end());
  return {unique.begin(), unique.end()};
}

TEST_F(StoreTest, EveryDistinctTextIsInternedOnceAndReadsBack) {
  const std::vector<std::string> texts = LookAlikes();
  std::vector<const TDOMString*> first;
  for (const std::string& t : texts) first.push_back(FStore->Intern(t));
  std::set<const TDOMString*> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(View(first[i]), texts[i]);
    // found again after all the growth, through both entries
    EXPECT_EQ(FStore->Intern(texts[i]), first[i]) << texts[i];
    EXPECT_EQ(FStore->InternZ(texts[i].c_str()), first[i]) << texts[i];
  }
  EXPECT_EQ(FStore->Intern(""), nullptr);
}

TEST_F(StoreTest, ByteComparisonSeesEveryByte) {
  const std::vector<std::string> texts = LookAlikes();
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      if (a.size() != b.size() || a.size() > 40) continue;
      ASSERT_EQ(TDOMStore::SameBytes(a.data(), b.data(), a.size()), a == b) << "'" << a << "' '" << b << "'";
    }
  }
}

TEST_F(StoreTest, InternedNamesKnowTheirPrefix) {
  struct Case {
    const char* name;
    std::uint8_t flags;
  };
  constexpr std::uint8_t ColonFlag = TDOMString::HasColonFlag, XmlnsFlag = TDOMString::XmlnsPrefixFlag;
  for (const Case& c : {Case{"a", 0}, Case{"x:a", ColonFlag}, Case{":a", ColonFlag}, Case{"xmlns", 0},
                        Case{"xmlns:x", std::uint8_t(ColonFlag | XmlnsFlag)}, Case{"xmlnsx:a", ColonFlag},
                        Case{"xml:lang", ColonFlag}, Case{"Xmlns:x", ColonFlag}}) {
    EXPECT_EQ(FStore->Intern(c.name)->nameFlags, c.flags) << c.name;
  }
}

TEST_F(StoreTest, LongInternedTextsKeepTheirBytesOutsideTheArena) {
  // names past the arena's size limit keep their header in the arena and
  // their bytes on the heap; they are found again and read back whole
  std::vector<std::string> texts;
  for (std::size_t len : {1023u, 1024u, 1025u, 20000u, 70000u}) texts.push_back(std::string(len, 'n') + "x:y");
  std::vector<const TDOMString*> made;
  for (const std::string& t : texts) made.push_back(FStore->Intern(t));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(View(made[i]), texts[i]);
    EXPECT_EQ(made[i]->heap, 0) << texts[i].size();  // they go with the store, not with a node
    EXPECT_EQ(made[i]->nameFlags, TDOMString::HasColonFlag) << texts[i].size();
    EXPECT_EQ(FStore->Intern(texts[i]), made[i]) << texts[i].size();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[i]) % TDOMRegion::Step, 0u) << "a link counts in 8-byte steps";
  }
}

TEST_F(StoreTest, StringsOfEverySizeKeepTheirBytes) {
  std::vector<std::pair<const TDOMString*, std::string>> made;
  auto pattern = [](std::size_t len, std::size_t seed) {
    std::string s(len, '\0');
    for (std::size_t i = 0; i < len; ++i) s[i] = static_cast<char>('!' + (i * 7 + seed) % 90);
    return s;
  };
  // small ones across many arena chunks, and the sizes where the storage changes
  for (std::size_t i = 0; i < 20000; ++i) made.emplace_back(nullptr, pattern(1 + i % 37, i));
  for (std::size_t len : {1023u, 1024u, 1025u, 16383u, 16384u, 16385u, 70000u})
    made.emplace_back(nullptr, pattern(len, len));
  for (auto& [s, text] : made) s = FStore->MakeString(text);
  for (const auto& [s, text] : made) {
    ASSERT_EQ(View(s), text) << "length " << text.size();
    // every string can be reached by a 32-bit link from its node
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(s) % TDOMRegion::Step, 0u) << "length " << text.size();
    ASSERT_EQ(TDOMRegion::At(TDOMRegion::LinkOf(s)), s) << "length " << text.size();
    EXPECT_EQ(s->heap, text.size() >= 1024 ? 1 : 0) << "length " << text.size();
  }
  EXPECT_EQ(FStore->MakeString(""), nullptr);
  // a replaced long string gives its bytes back (its header stays in the
  // arena), arena strings stay
  const std::size_t before = FStore->BytesInUse();
  FStore->FreeString(made.back().first);
  EXPECT_EQ(FStore->BytesInUse(), before - 70000);
  FStore->FreeString(made.front().first);
  EXPECT_EQ(FStore->BytesInUse(), before - 70000);
  made.pop_back();
  for (const auto& [s, text] : made) FStore->FreeString(s);  // heap strings go with their nodes
}

TEST_F(StoreTest, NodesOfBothSizesAcrossManySlabsAreDistinctAndFindTheirStore) {
  for (int i = 0; i < 60000; ++i)
    FNodes.push_back(FStore->AllocNode(i % 3 ? TDOMStore::SmallNode : TDOMStore::LargeNode));
  for (std::size_t i = 0; i < FNodes.size(); ++i) {
    const std::size_t size = i % 3 ? TDOMStore::SmallNode : TDOMStore::LargeNode;
    std::memset(FNodes[i], static_cast<int>(i & 0xff), size);
  }
  for (std::size_t i = 0; i < FNodes.size(); ++i) {
    const std::size_t size = i % 3 ? TDOMStore::SmallNode : TDOMStore::LargeNode;
    const auto* bytes = static_cast<const unsigned char*>(FNodes[i]);
    ASSERT_EQ(bytes[0], i & 0xff) << "cell " << i << " overlaps another";
    ASSERT_EQ(bytes[size - 1], i & 0xff) << "cell " << i << " overlaps another";
    ASSERT_EQ(TDOMStore::Of(FNodes[i]), FStore);
  }
  // freed cells are used again before any new slab
  const std::size_t bytes = FStore->BytesInUse();
  for (std::size_t i = 0; i < FNodes.size(); i += 2) TDOMStore::FreeNode(FNodes[i]);
  for (std::size_t i = 0; i < FNodes.size(); i += 2)
    FNodes[i] = FStore->AllocNode(i % 3 ? TDOMStore::SmallNode : TDOMStore::LargeNode);
  EXPECT_EQ(FStore->BytesInUse(), bytes);
}

// ---------------------------------------------------------------- through the load pass

TEST_F(DomTest, LookAlikeNamesAndSpaceRunsLoadAsWritten) {
  // siblings whose names start alike (expat reuses one buffer per depth),
  // names that are prefixes of each other, many distinct attribute names,
  // and white-space runs of one length but different characters
  std::string text = "<root xmlns:p=\"urn:p\">";
  const char* spaces[] = {"\n  ", " \n ", "\t\t\t", "   ", "\n\n\n"};
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i % 23);
    text += spaces[i % 5];
    text += "<item" + n + " ab=\"1\" abc=\"2\" a" + std::to_string(i) + "=\"x\"";
    if (i % 7 == 0) text += " p:k=\"v\"";
    text += ">";
    text += i % 3 ? "<it/><ite/><item/>" : "<p:item" + n + "/>";
    text += std::string(static_cast<std::size_t>(i % 90), ' ');  // runs beyond the shared length too
    text += "</item" + n + ">";
  }
  text += "\n</root>";

  IXMLDOMDocumentPtr doc = Parse(text);
  EXPECT_EQ(doc->documentElement()->xmlUTF8(), text);

  // without white space kept, none of the runs becomes a node, also after a load that kept them
  doc->SetpreserveWhiteSpace(false);
  ASSERT_TRUE(doc->loadXMLUTF8(text));
  EXPECT_EQ(doc->selectNodes(u"root/text()")->length(), 0);
  EXPECT_EQ(doc->selectNodes(u"root/*/text()")->length(), 0);
  EXPECT_EQ(doc->selectNodes(u"root/*")->length(), 400);
  EXPECT_EQ(U(doc->selectSingleNode(u"root/*[9]")->nodeName()), "item9");
  EXPECT_EQ(U(doc->selectSingleNode(u"root/*[9]/@a9")->text()), "x");
}

TEST_F(DomTest, ShortValuesSharedByTheLoadStayApartWhenEdited) {
  // one short value in attributes and texts of many nodes, and many distinct
  // short values that meet in the load's small cache; every node reads its
  // own value, and an edit of one changes no other
  std::string text = "<r>";
  for (int i = 0; i < 3000; ++i) {
    const std::string v = std::to_string(i % 1500);  // each distinct value twice, far apart
    text += "<e a=\"x\" b=\"" + v + "\" c=\"12345678\" d=\"123456789\">" + v + "</e>";
  }
  text += "<t>x</t></r>";
  IXMLDOMDocumentPtr doc = Parse(text);
  IXMLDOMNodeListPtr items = doc->selectNodes(u"r/e");
  ASSERT_EQ(items->length(), 3000);
  for (int i = 0; i < 3000; ++i) {
    IXMLDOMElement* e = items->item(i)->AsElement();
    const std::string v = std::to_string(i % 1500);
    ASSERT_EQ(U(e->getAttribute(u"b")), v) << i;
    ASSERT_EQ(U(e->text()), v) << i;
    ASSERT_EQ(U(e->getAttribute(u"c")), "12345678") << i;
    ASSERT_EQ(U(e->getAttribute(u"d")), "123456789") << i;
  }
  items->item(0)->AsElement()->setAttribute(u"a", u"changed");
  items->item(1)->AsElement()->getAttributeNode(u"b")->Settext(u"1b");
  items->item(2)->firstChild()->SetnodeValue(u"2t");
  EXPECT_EQ(U(items->item(1)->AsElement()->getAttribute(u"a")), "x");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/t")->text()), "x");
  EXPECT_EQ(U(items->item(1501)->AsElement()->getAttribute(u"b")), "1");
  EXPECT_EQ(U(items->item(1502)->text()), "2");
  EXPECT_EQ(U(items->item(2)->AsElement()->getAttribute(u"b")), "2");
  EXPECT_EQ(U(items->item(0)->AsElement()->getAttribute(u"a")), "changed");
  EXPECT_EQ(U(items->item(1)->AsElement()->getAttribute(u"b")), "1b");
  EXPECT_EQ(U(items->item(2)->text()), "2t");
}

TEST_F(DomTest, TextThatLooksLikeRecentWhiteSpaceIsKeptAsWritten) {
  // same lengths as the white space just before them, other characters
  const std::string run(30, ' '), inner = std::string(15, ' ') + "x" + std::string(14, ' ');
  IXMLDOMDocumentPtr doc = Parse("<r>\n  <a>\n  </a><b>\nxy</b><c>   </c><d>  .</d><e>&#32;&#32;&#32;</e><f>" + run +
                                 "</f><g>" + inner + "</g></r>");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/a")->text()), "\n  ");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/b")->text()), "\nxy");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/d")->text()), "  .");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/e")->text()), "   ");
  EXPECT_EQ(U(doc->selectSingleNode(u"r/g")->text()), inner);
}

}  // namespace
}  // namespace holo::testing
