// Real XML written elsewhere, installed by system packages: the MIME database
// source of shared-mime-info and the Vulkan API registry of libvulkan-dev.
#include <fstream>
#include <iterator>

#include "tests/dom/DomTestSupport.h"

namespace holo::testing {
namespace {

// Loads two large installed XML files, writes them out, loads the result and requires an identical
// tree and identical second output. The tree comparison walks both documents in step and counts
// the nodes it visits, so a nearly empty load cannot pass. The same bytes also go through the
// wide-string loader. A final test looks up one type in the MIME database by walking its elements
// and attributes. ReadFile supplies the raw bytes for these comparisons.
String ReadFile(const String& path) {
  std::ifstream in(path, std::ios::binary);
  return String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Same kinds, names, values and attribute order, node for node.
void ExpectSameTree(const IXMLDOMNodePtr& a, const IXMLDOMNodePtr& b, long& count) {
  // An explicit stack of node pairs replaces recursion, so deep nesting cannot exhaust the call
  // stack. The order of visits does not matter, as each pair is checked by itself.
  std::vector<std::pair<IXMLDOMNodePtr, IXMLDOMNodePtr>> work{{a, b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    ++count;
    // A failed ASSERT returns from this helper only, and the calling test goes on. These macros
    // also need a void function, so the count goes out through a parameter.
    ASSERT_EQ(x->nodeType(), y->nodeType());
    ASSERT_EQ(x->nodeName(), y->nodeName());
    ASSERT_EQ(x->nodeValue(), y->nodeValue());
    // Nodes whose attributes() is null skip this block. The kinds were found equal above, so y is
    // of the same kind as x.
    if (IXMLDOMNamedNodeMapPtr ax = x->attributes()) {
      IXMLDOMNamedNodeMapPtr ay = y->attributes();
      ASSERT_EQ(ax->length(), ay->length());
      for (long i = 0; i < ax->length(); ++i) {
        ASSERT_EQ(ax->item(i)->nodeName(), ay->item(i)->nodeName());
        ASSERT_EQ(ax->item(i)->text(), ay->item(i)->text());
      }
    }
    IXMLDOMNodePtr cx = x->firstChild(), cy = y->firstChild();
    for (; cx && cy; cx = cx->nextSibling(), cy = cy->nextSibling()) work.emplace_back(cx, cy);
    // The loop ends when either side runs out. With 3 children against 2, cx is still set and cy
    // is null, which reveals the different lengths.
    ASSERT_EQ(bool(cx), bool(cy)) << U(x->nodeName());
  }
}

struct RealFile {
  const char* path;
  const char* root;
  const char* probe;  // a path that must select something
  bool byteExact;     // the file is written the way the serializer writes
};

class RealFiles : public DomTest, public ::testing::WithParamInterface<RealFile> {};

TEST_P(RealFiles, LoadAndRoundTrip) {
  const RealFile& f = GetParam();
  ASSERT_TRUE(FileExists(f.path)) << f.path << " is missing: run scripts/install-deps";
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(true);
  ASSERT_TRUE(doc->load(f.path)) << U(doc->parseError()->reason()) << " at " << doc->parseError()->line();
  EXPECT_EQ(U(doc->documentElement()->nodeName()), f.root);
  EXPECT_TRUE(doc->selectSingleNode(W(f.probe))) << f.probe;

  const String written = doc->xmlUTF8();
  if (f.byteExact) {
    // Comparing inside EXPECT_TRUE keeps a mismatch to one short message instead of printing both
    // large texts.
    EXPECT_TRUE(written == ReadFile(f.path)) << "the written file differs from the original";
  }
  IXMLDOMDocumentPtr again = CoDOMDocument::Create();
  again->SetpreserveWhiteSpace(true);
  ASSERT_TRUE(again->loadXMLUTF8(written)) << U(again->parseError()->reason());
  long nodes = 0;
  ExpectSameTree(doc, again, nodes);
  EXPECT_GT(nodes, 10000);
  // Writing must be stable: output that is loaded and written again stays the same, also for the
  // file that is not byte-exact.
  EXPECT_EQ(again->xmlUTF8(), written);
  // the wide-string path gives the same document
  IXMLDOMDocumentPtr wide = CoDOMDocument::Create();
  wide->SetpreserveWhiteSpace(true);
  ASSERT_TRUE(wide->loadXML(UTF8ToWide(ReadFile(f.path))));
  EXPECT_EQ(wide->xml(), doc->xml());
}

INSTANTIATE_TEST_SUITE_P(
    Installed, RealFiles,
    ::testing::Values(RealFile{"/usr/share/mime/packages/freedesktop.org.xml", "mime-info",
                               "mime-info/mime-type[0]/comment", true},
                      RealFile{"/usr/share/vulkan/registry/vk.xml", "registry", "registry/types/type[3]/@category",
                               false}));

TEST_F(DomTest, MimeDatabaseAnswersLookups) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  ASSERT_TRUE(doc->load("/usr/share/mime/packages/freedesktop.org.xml"));
  IXMLDOMNodeListPtr types = doc->selectNodes(u"mime-info/mime-type");
  ASSERT_GT(types->length(), 500);
  IXMLDOMNodePtr xmlType;
  for (long i = 0; i < types->length() && !xmlType; ++i)
    if (types->item(i)->AsElement()->getAttribute(u"type") == u"application/xml") xmlType = types->item(i);
  ASSERT_TRUE(xmlType);
  bool globFound = false;
  // The name is tested first, so AsElement is called only on glob elements and not on other kinds
  // of children, such as comments.
  for (IXMLDOMNodePtr c = xmlType->firstChild(); c; c = c->nextSibling())
    globFound = globFound || (c->nodeName() == u"glob" && c->AsElement()->getAttribute(u"pattern") == u"*.xml");
  EXPECT_TRUE(globFound);
  // the DTD's fixed xmlns default is not added as an attribute: text round-trips
  EXPECT_FALSE(doc->documentElement()->hasAttribute(u"xmlns") &&
               ReadFile("/usr/share/mime/packages/freedesktop.org.xml").find("<mime-info xmlns") == String::npos);
}

}  // namespace
}  // namespace holo::testing
