// Every allocation fails once: the DOM load and the database tree's load
// pass run once per allocation they make, with exactly that one failing.
// The failure is reported (std::bad_alloc, or the DOM's "out of memory"
// parse error, since its loads never throw), the document or tree is left
// empty or as it was and never half-built, the next load works, and the
// sanitizer build checks that nothing leaked.
#include <gtest/gtest.h>

#include <cstdio>

#include "contracts/dom/XMLDOM.h"
#include "tests/dbtree/DBTreeTestKit.h"
#include "tests/faults/CountingNew.h"

namespace holo::testing {
namespace {

constexpr long kNoMemory = 1;  // expat's XML_ERROR_NO_MEMORY

const char kXml[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"ent\">]>\n<!--c-->"
    "<r xmlns:p=\"urn:p\" a=\"1\"><p:x p:b=\"&e;\">text &amp; more<![CDATA[raw]]></p:x>"
    "<?pi data?><y/><y>   </y>long text that does not fit the short string buffer of the library</r>";

TEST(EveryAllocationFailsOnce, DomLoad) {
  const std::size_t liveBefore = IXMLDOMNode::LiveNodeCount();
  std::string expected;
  {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXMLUTF8(kXml));
    expected = doc->xmlUTF8();
  }
  long injected = 0, thrown = 0;
  for (long n = 1;; ++n) {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXMLUTF8("<old><content/></old>"));
    bool loaded = false, threw = false;
    {
      TArmedAllocations armed(n);
      try {
        loaded = doc->loadXMLUTF8(kXml);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!TAllocationFaults::Fired()) {  // every allocation of the load has failed once
      EXPECT_TRUE(loaded);
      EXPECT_EQ(doc->xmlUTF8(), expected);
      break;
    }
    ++injected;
    thrown += threw;
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_FALSE(loaded) << "a load whose allocation failed reported success";
    if (!threw) {
      EXPECT_EQ(doc->parseError()->errorCode(), kNoMemory);
    }
    EXPECT_FALSE(doc->documentElement());
    EXPECT_FALSE(doc->hasChildNodes()) << "half-built: " << doc->xmlUTF8();
    ASSERT_TRUE(doc->loadXMLUTF8(kXml)) << "the next load fails";
    EXPECT_EQ(doc->xmlUTF8(), expected);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(injected, 5);
  EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), liveBefore) << "DOM nodes leaked";
  std::printf("DOM load: %ld injected allocation failures (%ld raised std::bad_alloc, the rest the parse error)\n",
              injected, thrown);
  ::testing::Test::RecordProperty("injected_failures", static_cast<int>(injected));
}

// The rows of the tree: parents before and after their children, two levels.
const TTableRows kRows = {{1, 0, "", "root"},      {3, 1, "1", "three"}, {2, 1, "1", "two"},
                          {4, 2, "1.2", "four"},   {6, 5, "5", "six"},   {5, 0, "", "five"},
                          {7, 99, "99", "orphan"}, {8, 4, "1.2.4", "eight, with a text longer than a short string"}};

struct TBoundTree {
  std::unique_ptr<TMemDataSet> Data = MakeMemDataSet(
      {{"id", ftInteger}, {"parent_id", ftInteger}, {"path", ftString}, {"name", ftString}}, kRows);
  std::unique_ptr<TDataSource> Source = std::make_unique<TDataSource>();
  std::unique_ptr<holo::testing::TTestDBTree> Tree = std::make_unique<holo::testing::TTestDBTree>();
  explicit TBoundTree(TDBHTOptions Options) {
    Source->SetDataSet(Data.get());
    Tree->SetDBOptions(Options);
    Tree->SetKeyFieldName("id");
    Tree->SetParentFieldName("parent_id");
    Tree->SetPathFieldName("path");
    Tree->SetViewFieldName("name");
  }
  ~TBoundTree() {
    Tree.reset();
    Source.reset();
  }
};

struct TPassCase {
  const char* Name;
  TDBHTOptions Options;
  bool Reload;  // a pass over a loaded tree (else the first load, when the source is set)
};

const TDBHTOptions kParent = DefaultDBOptions;
const TDBHTOptions kPath = (DefaultDBOptions - TDBHTOptions{dboParentStructure}) + TDBHTOptions{dboPathStructure};
const TDBHTOptions kList = DefaultDBOptions + TDBHTOptions{dboListView};

class LoadPassAllocations : public ::testing::TestWithParam<TPassCase> {};

TEST_P(LoadPassAllocations, EveryAllocationFailsOnce) {
  const TPassCase& c = GetParam();
  std::string loaded, texts;
  {
    TBoundTree t(c.Options);
    t.Tree->SetDataSource(t.Source.get());
    if (c.Reload) t.Tree->UpdateTree();  // a reload may order siblings as the cursor walk meets them
    loaded = holo::testing::Shape(*t.Tree);
    texts = holo::testing::Texts(*t.Tree);
    ASSERT_FALSE(loaded.empty());
  }
  long injected = 0;
  for (long n = 1;; ++n) {
    TBoundTree t(c.Options);
    if (c.Reload) t.Tree->SetDataSource(t.Source.get());
    bool threw = false;
    const int recNo = t.Data->RecNo();
    {
      TArmedAllocations armed(n);
      try {
        if (c.Reload)
          t.Tree->UpdateTree();
        else
          t.Tree->SetDataSource(t.Source.get());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!TAllocationFaults::Fired()) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(holo::testing::Shape(*t.Tree), loaded);
      break;
    }
    ++injected;
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_TRUE(threw) << "the failed allocation was not reported";
    holo::testing::ExpectConsistent(*t.Tree);
    const std::string shape = holo::testing::Shape(*t.Tree);
    EXPECT_TRUE(shape.empty() || (!c.Reload ? false : shape == loaded)) << "half-built: " << shape;
    // the next pass works: a reload, or (when the first load failed while
    // binding the fields) opening the dataset again. A pass walks from the
    // current record and a failed one leaves the cursor where it stopped:
    // it goes back first, as the siblings' order depends on where the walk begins.
    if (t.Data->Active()) t.Data->SetRecNo(recNo);
    if (c.Reload) {
      t.Tree->UpdateTree();
    } else if (t.Tree->DataSource() != t.Source.get()) {
      t.Tree->SetDataSource(t.Source.get());  // binding the source itself failed
    } else {
      t.Data->Close();
      t.Data->Open();
    }
    EXPECT_EQ(holo::testing::Shape(*t.Tree), loaded);
    EXPECT_EQ(holo::testing::Texts(*t.Tree), texts);
    holo::testing::ExpectConsistent(*t.Tree);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(injected, 10);
  std::printf("tree load pass (%s): %ld injected allocation failures\n", c.Name, injected);
  ::testing::Test::RecordProperty("injected_failures", static_cast<int>(injected));
}

INSTANTIATE_TEST_SUITE_P(Passes, LoadPassAllocations,
                         ::testing::Values(TPassCase{"ParentFirstLoad", kParent, false},
                                           TPassCase{"ParentReload", kParent, true},
                                           TPassCase{"PathFirstLoad", kPath, false},
                                           TPassCase{"PathReload", kPath, true},
                                           TPassCase{"ListReload", kList, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace holo::testing
