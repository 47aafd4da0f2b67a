// DOM paths, finding rows by path and by DOM node, and the expanded, top
// and focused state kept across a rebuild.
#include <gtest/gtest.h>

#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// Looks up rows by DOM path and by DOM node, and checks that the expanded, focused and top state
// outlives a SetXml or a RefreshNode. The state tests load a small document, change the state of
// some rows, rebuild and read it back through the path keys. Because a reload creates new DOM
// nodes, the path is what ties an old row to a new one; paths that are shared, new or differ in
// case are therefore tested separately.
const char* const Catalog = "<list><item id=\"0\"><x/></item><item id=\"1\"><x/><!--c--></item><other/></list>";

TEST(XMLTreeState, GetXmlPathFromTheDom) {
  TXMLTree tree;
  tree.SetXml(Catalog);
  IXMLDOMDocumentPtr doc = tree.GetXmlDoc();
  struct TCase {
    const char16_t* Select;
    const char* Path;
  };
  // Indexes count from 0, so item[1] is the second item, the one with id 1. For a comment the
  // select syntax and the resulting path differ: comment() goes in and #comment comes out.
  for (const TCase c : {TCase{u"list", "list"}, TCase{u"list/item[1]/@id", "list/item[1]/@id"},
                        TCase{u"list/item[1]/x", "list/item[1]/x"}, TCase{u"list/item[1]/comment()", "list/item[1]/#comment"},
                        TCase{u"list/other", "list/other"}})
    EXPECT_EQ(tree.GetXmlPath(doc->selectSingleNode(c.Select)), c.Path);
  // rfind with position 0 tests for a prefix, so the message may go on after this text.
  EXPECT_EQ(MessageOf([&] { tree.GetXmlPath(nullptr); }).rfind("GetXmlPath: XmlNode must not be nil.", 0), 0u);
  // A node outside the document still has a path, which starts at its topmost ancestor.
  IXMLDOMNodePtr loose = doc->createElement(u"loose");
  loose->appendChild(doc->createElement(u"in"));
  EXPECT_EQ(tree.GetXmlPath(loose->firstChild()), "loose/in");
}

TEST(XMLTreeState, FindNodeFlags) {
  TXMLTree tree;
  tree.SetXml(Catalog);  // the top level expanded, nothing below initialised
  IXMLDOMNodePtr id = tree.GetXmlDoc()->selectSingleNode(u"list/item[1]/@id");
  // With both flags off the lookup uses only what is already initialised and open, and the rows
  // below item are not.
  EXPECT_EQ(tree.FindNode(id, false, false), nullptr);
  PHoloNode viaValidate = tree.FindNode(id, true, false);
  ASSERT_TRUE(viaValidate);
  EXPECT_EQ(tree.GetData(viaValidate)->XmlNode.get(), id.get());
  EXPECT_FALSE(tree.Expanded(viaValidate->Parent));  // found without expanding
  EXPECT_EQ(tree.FindNode(id, false, false), nullptr);  // its parent is collapsed
  // The path overload with the last flag set opens the parent and must return the same row that
  // the lookup by node gave.
  PHoloNode viaExpand = tree.FindNode(String("list/item[1]/@id"), false, true);
  EXPECT_EQ(viaExpand, viaValidate);
  EXPECT_TRUE(tree.Expanded(viaExpand->Parent));
  // The parent is open by now, so the lookup succeeds with both flags off.
  EXPECT_EQ(tree.FindNode(id, false, false), viaValidate);
  EXPECT_EQ(tree.UpdateCount(), 0);
  // nowhere: a path that selects nothing, a comment, a node of another document
  EXPECT_EQ(tree.FindNode(String("list/none"), true, true), nullptr);
  EXPECT_EQ(tree.FindNode(String("list/item[1]/comment()"), true, true), nullptr);
  // The other document has the same text and thus the same paths, so null here proves that a
  // matching path is not enough.
  IXMLDOMDocumentPtr other = CoDOMDocument::Create();
  ASSERT_TRUE(other->loadXMLUTF8(Catalog));
  EXPECT_EQ(tree.FindNode(other->documentElement(), true, true), nullptr);
  // A malformed path raises an error, unlike a well-formed one that selects nothing.
  EXPECT_THROW(tree.FindNode(String("list[x"), true, true), EXMLDOMError);
  TXMLTree cleared;
  EXPECT_EQ(cleared.FindNode(String("list"), true, true), nullptr);
}

TEST(XMLTreeState, FindNodeNeverReturnsAnotherNodesRowWhenSiblingsAreHidden) {
  TXMLTree tree;
  tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int&, bool& add) {
    if (x->nodeType() == NODE_ELEMENT && x->AsElement()->getAttribute(u"hide") == u"1") add = false;
  };
  tree.SetXml("<l><i hide=\"1\"/><i n=\"b\"/><i n=\"c\"/></l>");
  tree.FullExpand();
  IXMLDOMDocumentPtr doc = tree.GetXmlDoc();
  for (int k = 0; k < 3; ++k) {
    // k is the position in the DOM, counting the hidden element. For k = 1 this selects the
    // element with n="b", which is the first i row shown and has the row key l/i, while l/i[1] is
    // the key of the row for "c". Matching the two notations as plain text would return the wrong
    // row.
    IXMLDOMNodePtr x = doc->selectSingleNode(u"l/i[" + UTF8ToWide(IntToStr(k)) + u"]");
    PHoloNode row = tree.FindNode(x, true, false);
    if (k == 0) {
      EXPECT_EQ(row, nullptr);  // hidden: no row
    } else {
      ASSERT_TRUE(row) << k;
      EXPECT_EQ(tree.GetData(row)->XmlNode.get(), x.get()) << k;
    }
  }
}

TEST(XMLTreeState, RestoreKeepsCollapsedFocusedAndTopByPathAcrossDocuments) {
  TXMLTree tree;
  // The low client area leaves rows to scroll, so that r/c can become the top row.
  tree.SetClientSize(300, 60);
  tree.SetXml("<r><a><a1/></a><b><b1/></b><c><c1/><c2/><c3/></c></r>");
  tree.FullExpand();
  tree.SetExpanded(NodeByPath(tree, "r/a"), false);
  tree.SetFocusedNode(NodeByPath(tree, "r/c/c2"));
  tree.SetTopNode(NodeByPath(tree, "r/c"));
  // an edited copy: a new parent d, c gets one more child
  tree.SetXml("<r><a><a1/></a><b><b1/></b><c><c1/><c2/><c3/><c4/></c><d><d1/></d></r>");
  EXPECT_FALSE(tree.Expanded(NodeByPath(tree, "r/a")));
  EXPECT_TRUE(tree.Expanded(NodeByPath(tree, "r/b")));
  // r/d was not there when the state was saved. Only collapsed paths are remembered, so a new
  // parent opens after a full expansion.
  EXPECT_TRUE(tree.Expanded(NodeByPath(tree, "r/d")));
  ASSERT_TRUE(tree.FocusedNode());
  EXPECT_EQ(tree.GetData(tree.FocusedNode())->Path.Get(), "r/c/c2");
  EXPECT_TRUE(tree.Selected(tree.FocusedNode()));
  ASSERT_TRUE(tree.TopNode());
  EXPECT_EQ(tree.GetData(tree.TopNode())->Path.Get(), "r/c");
  EXPECT_TREE_OK(tree);
}

TEST(XMLTreeState, SharedFocusedPathTakesTheLastNodeVisited) {
  TXMLTree tree;
  tree.SetXml("<r><!--1--><!--2--><!--3--></r>");
  tree.FullExpand();
  // The three comments share one path key. Focus starts on the first, so finding it on the last
  // after the reload shows that later matches override earlier ones.
  tree.SetFocusedNode(tree.GetFirstChild(tree.GetFirst()));
  tree.SetXml("<r><!--1--><!--2--><!--3--></r>");  // another document: found by path
  EXPECT_EQ(tree.FocusedNode(), tree.GetLastChild(tree.GetFirst()));
}

TEST(XMLTreeState, CollapsedPathsCompareCaseSensitively) {
  TXMLTree tree;
  tree.SetXml("<r><Item><x/></Item><item><x/></item></r>");
  tree.FullExpand();
  // Only the capitalised path is collapsed; a comparison that ignored case would close both rows
  // after the reload.
  tree.SetExpanded(NodeByPath(tree, "r/Item"), false);
  tree.SetXml("<r><Item><x/></Item><item><x/></item></r>");
  EXPECT_FALSE(tree.Expanded(NodeByPath(tree, "r/Item")));
  EXPECT_TRUE(tree.Expanded(NodeByPath(tree, "r/item")));
}

TEST(XMLTreeState, NodesNeverOpenedStayClosedAfterARebuild) {
  TXMLTree tree;
  tree.SetXml("<r><a><a1><deep/></a1></a><b><b1/></b></r>");
  // nothing below the top level was ever initialised
  tree.RefreshNode(tree.GetFirst(), false);
  // NodeByPath initialises the rows it passes, so this also shows that initialising r/a does not
  // open it.
  PHoloNode a = NodeByPath(tree, "r/a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(tree.Expanded(a));
}

TEST(XMLTreeState, RestoreWithoutSaveAndAfterSaveOnACleared) {
  TXMLTree tree;
  EXPECT_EQ(MessageOf([&] { tree.ExpandedStateRestore(); }).rfind("ExpandedStateRestore: No saved state.", 0), 0u);
  // Saving a cleared tree leaves Saved false, yet the restore that follows must not throw, unlike
  // the one before any save.
  tree.ExpandedStateSave();  // cleared: nothing saved
  EXPECT_FALSE(tree.ExpandedState().Saved);
  EXPECT_NO_THROW(tree.ExpandedStateRestore());
  tree.SetXml("<r><a><b/></a></r>");
  tree.ExpandedStateSave();
  EXPECT_TRUE(tree.ExpandedState().Saved);
  // Clearing drops both the Saved mark and the list of collapsed paths.
  tree.ExpandedStateClear();
  EXPECT_FALSE(tree.ExpandedState().Saved);
  EXPECT_EQ(tree.ExpandedState().CollapsedPaths->Count(), 0);
}

TEST(XMLTreeState, OptionsAccessors) {
  TXMLTree tree;
  TStringTreeOptions options(nullptr);
  options.SetMiscOptions(options.MiscOptions() + THTMiscOptions{moReadOnly});
  tree.SetOptions(options);
  EXPECT_TRUE(tree.GetOptions().MiscOptions().Contains(moReadOnly));
  // Both accessors must give the tree's one options object, not a copy.
  EXPECT_EQ(&tree.GetOptions(), &tree.TreeOptions());
}

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// A top-level row opens itself when initialised; one the user closed stays
// closed across a reload and an edit.
TEST(XMLTreeState, ClosedTopLevelRowStaysClosed) {
  TXMLTree tree;
  tree.SetXml("<r><a/></r>");
  // Loading opened this row, so closing it here stands for the user's choice that the reload has
  // to respect.
  tree.SetExpanded(tree.GetFirst(), false);
  tree.SetXml("<r><a/><b/></r>");
  EXPECT_FALSE(tree.Expanded(tree.GetFirst()));
  tree.NewNode(tree.GetFirst(), 2, "", "note", false, false);
  EXPECT_TRUE(tree.Expanded(tree.GetFirst()));  // a new child opens its parent, as asked
  // Closed a second time because the new child has just opened it; the refresh is then tested from
  // a closed row.
  tree.SetExpanded(tree.GetFirst(), false);
  tree.RefreshNode(tree.GetFirst(), false);
  EXPECT_FALSE(tree.Expanded(tree.GetFirst()));
}

}  // namespace
}  // namespace holo::testing
