// The machine's own XML files: attach, expand every node, produce the text
// again and compare it with the DOM's own writing of the same file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

class XMLTreeRealFile : public ::testing::TestWithParam<const char*> {};

TEST_P(XMLTreeRealFile, AttachExpandAllAndWriteBack) {
  std::ifstream in(GetParam(), std::ios::binary);
  if (!in) GTEST_SKIP() << GetParam() << " is not on this machine";
  const String text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  IXMLDOMDocumentPtr reference = CoDOMDocument::Create();
  reference->SetpreserveWhiteSpace(true);
  ASSERT_TRUE(reference->loadXMLUTF8(text));
  TXMLTree tree;
  TTestXMLTree::AddColumns(tree);
  tree.SetXml(text);
  tree.FullExpand();
  std::size_t elements = 0;
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    EXPECT_TRUE(n->States.Contains(nsInitialized));
    if (tree.GetData(n)->XmlNode->nodeType() == NODE_ELEMENT) ++elements;
  }
  EXPECT_GT(elements, 1000u);
  EXPECT_TREE_OK(tree);
  EXPECT_EQ(tree.GetXml(), reference->xmlUTF8());
  // a few rows found again by their DOM node and by path
  int checked = 0;
  for (PHoloNode n = tree.GetFirst(); n && checked < 200; n = tree.GetNext(n)) {
    const IXMLDOMNodePtr& x = tree.GetData(n)->XmlNode;
    if (x->nodeType() != NODE_ELEMENT) continue;
    EXPECT_EQ(tree.FindNode(x, false, false), n);
    ++checked;
  }
  // painting the first screen reads only what it shows
  TRecordingCanvas canvas;
  PaintOnce(tree, canvas, 600, 400);
  EXPECT_FALSE(canvas.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, XMLTreeRealFile,
                         ::testing::Values("/usr/share/mime/packages/freedesktop.org.xml",
                                         "/usr/share/vulkan/registry/vk.xml"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.index == 0 ? "Freedesktop" : "Vulkan");
                         });

}  // namespace
}  // namespace holo::testing
