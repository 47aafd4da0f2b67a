// Editing: in-place values and comments, new nodes, element text in and
// out, with the DOM checked after every change.
#include <gtest/gtest.h>

#include "contracts/framework/InputDialog.h"
#include "contracts/holotrees/EditLink.h"
#include "tests/xmltree/XmlTreeTestKit.h"

namespace holo::testing {
namespace {

// The fixture gives the edit tests one tree with columns, where column 0 shows names and comments
// and column 1 shows values. Load expands the whole tree so that At can address deep rows by path.
// Paths use "@" for attributes and "!" for comments, and a repeated name gets an index from the
// second one on.
class XMLTreeEdit : public ::testing::Test {
 protected:
  void Load(const String& Text) {
    TTestXMLTree::AddColumns(Tree);
    Tree.SetXml(Text);
    Tree.FullExpand();
  }
  // This reads the document element straight from the DOM, so the result has no prolog and no
  // final line break, and it shows what an edit really wrote instead of what the rows display.
  String Xml() { return Tree.GetXmlDoc()->documentElement()->xmlUTF8(); }
  PHoloNode At(const String& Path) { return NodeByPath(Tree, Path); }
  TTestXMLTree Tree;
};

struct TCanEditCase {
  const char* Path;
  // Main is the expected answer for column 0 and Value the one for column 1.
  bool Main;
  bool Value;
};

// A comment is edited in the main column, attributes and leaf elements in the value column. An
// element with child elements can be edited in neither, because one text cannot stand for its
// content.
TEST_F(XMLTreeEdit, WhatCanBeEditedWhere) {
  Load("<r a=\"1\"><leaf>t</leaf><inner><x/></inner><!--c--></r>");
  for (const TCanEditCase c : {TCanEditCase{"r", false, false}, TCanEditCase{"r/@a", false, true},
                               TCanEditCase{"r/leaf", false, true}, TCanEditCase{"r/inner", false, false},
                               TCanEditCase{"r/!", true, false}}) {
    PHoloNode n = At(c.Path);
    ASSERT_TRUE(n) << c.Path;
    // DoCanEdit starts from the answer passed in and can turn it into a refusal. The flag is
    // therefore set to true again before the second column, which would otherwise inherit the
    // first refusal.
    bool allowed = true;
    Tree.DoCanEdit(n, 0, allowed);
    EXPECT_EQ(allowed, c.Main) << c.Path;
    allowed = true;
    Tree.DoCanEdit(n, 1, allowed);
    EXPECT_EQ(allowed, c.Value) << c.Path;
    allowed = false;  // a refusal that comes in stays
    Tree.DoCanEdit(n, 1, allowed);
    EXPECT_FALSE(allowed);
  }
}

struct TValueEditCase {
  const char* Name;
  const char* Xml;
  const char* Path;
  TColumnIndex Column;
  const char* NewText;
  const char* Expected;  // the document element afterwards
};

class XMLTreeValueEdit : public XMLTreeEdit, public ::testing::WithParamInterface<TValueEditCase> {};

// DoNewText is called directly, without an editor and without asking DoCanEdit first. The cases
// with refused cells thus show that DoNewText applies the rules itself.
TEST_P(XMLTreeValueEdit, WritesTheDomAndRebuildsTheRow) {
  const TValueEditCase& c = GetParam();
  Load(c.Xml);
  PHoloNode n = At(c.Path);
  ASSERT_TRUE(n);
  Tree.DoNewText(n, c.Column, UTF8ToWide(c.NewText));
  EXPECT_EQ(Xml(), c.Expected);
  EXPECT_TREE_OK(Tree);
}

// Setting a leaf's text replaces its text nodes as one: in "a<!--keep-->b<?p q?>" both a and b go,
// and z takes the place in front of the comment. Emptying a leaf gives "<e/>". An element that
// holds nothing but a comment still counts as a leaf and accepts a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreeValueEdit,
    ::testing::Values(
        TValueEditCase{"Attribute", "<r a=\"1\"/>", "r/@a", 1, "two", "<r a=\"two\"/>"},
        TValueEditCase{"AttributeEmptied", "<r a=\"1\"/>", "r/@a", 1, "", "<r a=\"\"/>"},
        TValueEditCase{"LeafEmptied", "<r><e>t</e></r>", "r/e", 1, "", "<r><e/></r>"},
        TValueEditCase{"Comment", "<r><!--old--></r>", "r/!", 0, " new ", "<r><!-- new --></r>"},
        // the element's comment and processing instruction stay; only its text changes
        TValueEditCase{"LeafKeepsComment", "<r><e>a<!--keep-->b<?p q?></e></r>", "r/e", 1, "z",
                       "<r><e>z<!--keep--><?p q?></e></r>"},
        TValueEditCase{"LeafEmptiedKeepsComment", "<r><e>a<!--keep--></e></r>", "r/e", 1, "",
                       "<r><e><!--keep--></e></r>"},
        TValueEditCase{"ElementOnlyComment", "<r><e><!--keep--></e></r>", "r/e", 1, "v",
                       "<r><e>v<!--keep--></e></r>"},
        // refused cells change nothing
        TValueEditCase{"CommentInValueColumn", "<r><!--c--></r>", "r/!", 1, "x", "<r><!--c--></r>"},
        TValueEditCase{"NameOfElement", "<r><e>t</e></r>", "r/e", 0, "x", "<r><e>t</e></r>"}),
    [](const ::testing::TestParamInfo<TValueEditCase>& i) { return std::string(i.param.Name); });

// Writing the text a cell already has must not touch the row. The attribute row shows this: a
// reset would build the children again, so the same pointer means that no reset happened.
TEST_F(XMLTreeEdit, SameTextChangesNothingAndKeepsTheRows) {
  Load("<r><e id=\"1\">t</e></r>");
  PHoloNode e = At("r/e");
  PHoloNode attr = Tree.GetFirstChild(e);
  const String before = Xml();
  Tree.DoNewText(e, 1, u"t");
  EXPECT_EQ(Xml(), before);
  EXPECT_EQ(Tree.GetFirstChild(e), attr);  // not reset
  Tree.DoNewText(e, 1, u"u");
  EXPECT_EQ(Xml(), "<r><e id=\"1\">u</e></r>");
  EXPECT_TRUE(Tree.Expanded(e));  // an expanded row is opened again after the reset
  // The attribute row is back after the reset, and it is there once, not twice.
  ASSERT_EQ(Tree.ChildCount(e), 1u);
}

// This goes the whole way of a user's edit: open the editor, change its text, end the edit, and
// find the new text in the DOM.
TEST_F(XMLTreeEdit, EditorRoundTripThroughTheBaseControl) {
  Load("<r><e>t</e></r>");
  Tree.TreeOptions();  // editing is on by default
  PHoloNode e = At("r/e");
  ASSERT_TRUE(Tree.EditNode(e, 1));
  // static_cast checks nothing at run time, so this line relies on the tree's edit link being a
  // THeadlessEditLink.
  static_cast<THeadlessEditLink*>(Tree.EditLink())->SetText(String("edited"));
  ASSERT_TRUE(Tree.EndEditNode());
  EXPECT_EQ(Xml(), "<r><e>edited</e></r>");
  // The root has a child element, so the value column refuses it and no editor opens.
  EXPECT_FALSE(Tree.EditNode(At("r"), 1));
}

// Kind 5 is an element without child elements and kind 6 one that has them. If the row stayed at 5
// after receiving "<c/>", a later value edit would still be let through and treat it as plain
// text. The row pointer e is used throughout, so the row itself must survive SetNodeXml.
TEST_F(XMLTreeEdit, SetNodeXmlRecomputesTheKindSoAValueEditKeepsChildElements) {
  Load("<r><e>t</e></r>");
  PHoloNode e = At("r/e");
  ASSERT_EQ(Tree.GetData(e)->NodeType, 5);
  Tree.SetNodeXml(e, "<e><c/>x</e>");
  EXPECT_EQ(Xml(), "<r><e><c/>x</e></r>");
  EXPECT_EQ(Tree.GetData(e)->NodeType, 6);
  bool allowed = true;
  Tree.DoCanEdit(e, 1, allowed);
  EXPECT_FALSE(allowed);
  // The call is made in spite of the refusal just checked, and it must leave the element as it is.
  Tree.DoNewText(e, 1, u"gone?");
  EXPECT_EQ(Xml(), "<r><e><c/>x</e></r>");
  EXPECT_TREE_OK(Tree);
}

// The replacement keeps its place behind its sibling. Its old attribute and child rows disappear,
// and the new ones are listed with the attribute first and then the children, the second d as
// "d[1]".
TEST_F(XMLTreeEdit, SetNodeXmlReplacesTheElementAndItsRows) {
  Load("<r><a/><b x=\"1\"><c/></b></r>");
  PHoloNode b = At("r/b");
  Tree.SetNodeXml(b, "<b y=\"2\"><d/><d/></b>");
  EXPECT_EQ(Xml(), "<r><a/><b y=\"2\"><d/><d/></b></r>");
  EXPECT_EQ(AllPaths(Tree), (std::vector<String>{"r", "r/a", "r/b", "r/b/@y", "r/b/d", "r/b/d[1]"}));
  EXPECT_EQ(Tree.GetNodeXml(At("r/b")), "<b y=\"2\"><d/><d/></b>");
  EXPECT_TREE_OK(Tree);
}

// Renaming k to i makes it the second i among the rows, so its path becomes "r/i[1]". Changing
// just the name in the old path would give "r/i", which its sibling already has.
TEST_F(XMLTreeEdit, SetNodeXmlWithARenamedElementUnderHiddenSiblingsGetsItsTreePath) {
  Tree.OnCheckNode = [](TXMLTree*, PHoloNode, IXMLDOMNodePtr& x, int&, bool& add) {
    if (x->nodeName() == u"hidden") add = false;
  };
  Load("<r><i/><hidden/><k/></r>");
  Tree.SetNodeXml(At("r/k"), "<i/>");
  // the DOM counts the hidden element too; the row's path is that of the rows
  EXPECT_EQ(AllPaths(Tree), (std::vector<String>{"r", "r/i", "r/i[1]"}));
}

struct TBadNodeXmlCase {
  const char* Name;
  const char* Text;
  // The start of the message is compared and not the whole, because the parser's own details
  // follow it.
  const char* MessageStart;
};

class XMLTreeBadNodeXml : public XMLTreeEdit, public ::testing::WithParamInterface<TBadNodeXmlCase> {};

// The new text has to be parsed in full before the old element is taken out; otherwise a parse
// error would leave the document without it. The prefix q fails because this tree has no namespace
// list.
TEST_P(XMLTreeBadNodeXml, RaisesAndChangesNothing) {
  Load("<r><e a=\"1\">t</e></r>");
  const String before = Xml();
  const std::size_t rows = Tree.TotalCount();
  const std::string m = MessageOf([&] { Tree.SetNodeXml(At("r/e"), GetParam().Text); });
  EXPECT_EQ(m.rfind(GetParam().MessageStart, 0), 0u) << m;
  EXPECT_EQ(Xml(), before);
  EXPECT_EQ(Tree.TotalCount(), rows);
  EXPECT_TREE_OK(Tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, XMLTreeBadNodeXml,
                         ::testing::Values(TBadNodeXmlCase{"Empty", "", "Parse Error: No Rootnode!"},
                                         TBadNodeXmlCase{"TwoRoots", "<a/><b/>", "Parse Error: "},
                                         TBadNodeXmlCase{"Broken", "<a><b></a>", "Parse Error: "},
                                         TBadNodeXmlCase{"UndeclaredPrefix", "<q:a/>", "Parse Error: "},
                                         TBadNodeXmlCase{"InvalidUTF8", "<a>\xFF</a>", "Parse Error: "}),
                         [](const ::testing::TestParamInfo<TBadNodeXmlCase>& i) { return std::string(i.param.Name); });

// A wrong kind of row and a null row both end in an exception that names the method, so a caller's
// mistake shows up as a message and not as a crash.
TEST_F(XMLTreeEdit, NodeXmlAssertions) {
  Load("<r a=\"1\"><!--c--></r>");
  EXPECT_EQ(MessageOf([&] { Tree.GetNodeXml(At("r/@a")); }).rfind("GetNodeXml: Node must be an Element.", 0), 0u);
  EXPECT_EQ(MessageOf([&] { Tree.GetNodeXml(nullptr); }).rfind("GetNodeXml: Node must be an Element.", 0), 0u);
  EXPECT_EQ(MessageOf([&] { Tree.SetNodeXml(At("r/!"), "<x/>"); }).rfind("SetNodeXml: Node must be an Element.", 0),
            0u);
  EXPECT_EQ(MessageOf([&] { Tree.GetXmlStr(nullptr); }).rfind("GetXml: XmlNode must not be nil.", 0), 0u);
}

// The element uses both prefixes, but their dummies were put on the root. The text of the inner
// element must show neither of them.
TEST_F(XMLTreeEdit, GetNodeXmlOfAnInnerElementHasNoDummyDeclaration) {
  Tree.GetXmlNamespaces()->Add("x");
  Tree.GetXmlNamespaces()->Add("y");
  Load("<x:r><y:e><x:f/></y:e></x:r>");
  const String xml = Tree.GetNodeXml(At("x:r/y:e"));
  EXPECT_EQ(xml, "<y:e><x:f/></y:e>");
}

struct TNewNodeCase {
  const char* Name;
  const char* Target;
  // The numbers choose what is made: 2 a comment, 4 an attribute, 5 or 6 an element.
  int Kind;
  const char* NodeName;
  const char* Value;
  bool InsertBefore, AddNewLine;
  const char* Expected;
};

class XMLTreeNewNode : public XMLTreeEdit, public ::testing::WithParamInterface<TNewNodeCase> {};

// After the insertion the rows are walked and looked up again by their DOM node. Elements and
// attributes, node types 1 and 2, must lead back to the same row. A comment has a higher type
// number, and for it the lookup is expected to give null.
TEST_P(XMLTreeNewNode, CreatesAndShowsTheNode) {
  const TNewNodeCase& c = GetParam();
  Load("<r><e/><!--c--></r>");
  const std::size_t rows = Tree.TotalCount();
  Tree.NewNode(At(c.Target), c.Kind, c.NodeName, c.Value, c.InsertBefore, c.AddNewLine);
  EXPECT_EQ(Xml(), c.Expected);
  EXPECT_EQ(Tree.TotalCount(), rows + 1);  // a line break is a text: no row
  EXPECT_TREE_OK(Tree);
  // the new DOM node has a row that leads back to it
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n))
    EXPECT_EQ(Tree.FindNode(Tree.GetData(n)->XmlNode, true, false),
              Tree.GetData(n)->XmlNode->nodeType() <= NODE_ATTRIBUTE ? n : nullptr);
}

// Without InsertBefore a new child goes behind the existing ones; with it, the target is the
// sibling to insert before, which is why a comment can be a target there. An attribute goes onto
// the target itself whatever the two flags say. The added line break is a carriage return and a
// line feed, and the DOM writes the first as "&#13;".
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreeNewNode,
    ::testing::Values(
        TNewNodeCase{"ElementChild", "r/e", 5, "n", "v", false, false, "<r><e><n>v</n></e><!--c--></r>"},
        TNewNodeCase{"KindSixIsAnElement", "r/e", 6, "n", "", false, false, "<r><e><n/></e><!--c--></r>"},
        TNewNodeCase{"CommentChild", "r", 2, "", "hi", false, false, "<r><e/><!--c--><!--hi--></r>"},
        TNewNodeCase{"AttributeIgnoresPlacement", "r/e", 4, "k", "1", true, true,
                     "<r><e k=\"1\"/><!--c--></r>"},
        TNewNodeCase{"BeforeAComment", "r/!", 5, "n", "", true, false, "<r><e/><n/><!--c--></r>"},
        TNewNodeCase{"WithNewLine", "r", 5, "n", "", false, true, "<r><e/><!--c--><n/>&#13;\n</r>"}),
    [](const ::testing::TestParamInfo<TNewNodeCase>& i) { return std::string(i.param.Name); });

// The cases cover a target that cannot take a node, a kind that cannot be created, a comment as
// parent and a sibling for the document element. The document is compared once at the end, so a
// node left behind by one of the failed calls would show there.
TEST_F(XMLTreeEdit, NewNodeAssertionsChangeNothing) {
  Load("<r a=\"1\"><!--c--></r>");
  const String before = Xml();
  struct TCase {
    const char* Target;
    int Kind;
    bool InsertBefore;
    const char* Message;
  };
  for (const TCase c : {TCase{"r/@a", 5, false, "NewNode: XmlNode has invalid type."},
                        TCase{"r", 1, false, "NewNode: Invalid NewNodeType."},
                        TCase{"r", 0, false, "NewNode: Invalid NewNodeType."},
                        TCase{"r/!", 5, false, "NewNode: This node cannot have children."},
                        TCase{"r", 5, true, "NewNode: Cannot insert before the DocumentElement."}}) {
    const std::string m = MessageOf([&] { Tree.NewNode(At(c.Target), c.Kind, "n", "", c.InsertBefore, false); });
    EXPECT_EQ(m.rfind(c.Message, 0), 0u) << m;
  }
  EXPECT_EQ(MessageOf([&] { Tree.NewNode(nullptr, 5, "n", "", false, false); }).rfind("NewNode: Node must not be nil.", 0),
            0u);
  // a name the DOM refuses
  EXPECT_THROW(Tree.NewNode(At("r"), 5, "1bad", "", false, false), EXMLDOMError);
  // The blank makes this an illegal attribute name, and the DOM's own exception must reach the
  // caller as it does for elements.
  EXPECT_THROW(Tree.NewNode(At("r"), 4, "bad name", "", false, false), EXMLDOMError);
  EXPECT_EQ(Xml(), before);
  EXPECT_TREE_OK(Tree);
}

// An empty name makes NewNode ask for one. The provider's last argument works both ways: it
// arrives with the suggested name, which is recorded, and leaves with the answer.
TEST_F(XMLTreeEdit, NamePromptCaptionTextAndCancel) {
  Load("<r/>");
  std::vector<std::tuple<String, String, String>> asked;
  String answer;
  bool confirm = false;
  TInputQueryProvider old = SetInputQueryProvider([&](const String& caption, const String& prompt, String& value) {
    asked.emplace_back(caption, prompt, value);
    value = answer;
    return confirm;
  });
  const String before = Xml();
  // The query is declined here, and the call must return quietly without creating a node.
  Tree.NewNode(At("r"), 5, "", "", false, false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_tuple(String("Create new Element"), String("Please enter the name for this Element:"),
                                      String("Element")));
  // Confirming with an empty answer is a separate path from cancelling, since the provider now
  // returns true.
  confirm = true;  // confirmed but empty: nothing either
  Tree.NewNode(At("r"), 5, "", "", false, false);
  EXPECT_EQ(Xml(), before);
  answer = "made";
  Tree.NewNode(At("r"), 4, "", "v", false, false);
  EXPECT_EQ(std::get<0>(asked.back()), "Create new Attribute");
  EXPECT_EQ(Xml(), "<r made=\"v\"/>");
  // The provider holds references to this test's local variables, so the old one has to be put
  // back before they go out of scope.
  SetInputQueryProvider(old);
}

// The new node must not take the focus, also when it takes the focused row's path.
TEST_F(XMLTreeEdit, NewNodeIsNeitherFocusedNorSelected) {
  // A fresh tree is made for each case, so the focus and selection of one cannot influence the
  // next.
  struct TCase {
    const char* Name;
    const char* Focus;
    const char* Target;
    int Kind;
    bool InsertBefore;
  };
  // Both cases make the path a misleading guide. The two comments share the path "r/!", and the
  // new i takes over "r/i" while the focused one moves to "r/i[1]". Restoring the focus by path
  // alone could therefore pick the new node.
  for (const TCase c : {TCase{"CommentAfterFocusedComment", "r/!", "r", 2, false},
                        TCase{"ElementBeforeFocusedNamesake", "r/i", "r/i", 5, true}}) {
    TTestXMLTree tree;
    TTestXMLTree::AddColumns(tree);
    tree.SetXml("<r><i/><!--c--></r>");
    tree.FullExpand();
    PHoloNode focus = NodeByPath(tree, c.Focus);
    // The DOM node is remembered instead of the row, because the insertion may rebuild rows while
    // the DOM node stays the same.
    IXMLDOMNodePtr focusedDom = tree.GetData(focus)->XmlNode;
    tree.SetFocusedNode(focus);
    tree.SetSelected(focus, true);
    tree.NewNode(NodeByPath(tree, c.Target), c.Kind, "i", "new", c.InsertBefore, false);
    ASSERT_TRUE(tree.FocusedNode()) << c.Name;
    EXPECT_EQ(tree.GetData(tree.FocusedNode())->XmlNode.get(), focusedDom.get()) << c.Name;
    // A count of one together with the focused row being selected rules out that the new node was
    // added to the selection.
    EXPECT_EQ(tree.SelectedCount(), 1u) << c.Name;
    EXPECT_TRUE(tree.Selected(tree.FocusedNode())) << c.Name;
  }
}

// Adding a child element has to update the kind of the parent's row as well, from 5 to 6, since
// the kind decides whether the value column accepts text. The row is looked up by path again after
// the change instead of keeping a pointer to it.
TEST_F(XMLTreeEdit, NewChildOfALeafTurnsItIntoAnInnerElement) {
  Load("<r><a><leaf/></a></r>");
  ASSERT_EQ(Tree.GetData(At("r/a/leaf"))->NodeType, 5);
  Tree.NewNode(At("r/a/leaf"), 5, "kid", "", false, false);
  EXPECT_EQ(Tree.GetData(At("r/a/leaf"))->NodeType, 6);
  EXPECT_TRUE(At("r/a/leaf/kid"));
}

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// Without header columns the one implicit column is the name column: a
// comment is edited there and its text reaches the DOM; a value column that
// is the name column as well (a control made by code keeps ValueColumn 0)
// never writes a name cell's text as a value.
TEST(XMLTreeEditColumns, ImplicitColumnAndValueColumnOnTheNameColumn) {
  TTestXMLTree tree;
  tree.SetXml("<r><!--c--><e>t</e></r>");
  tree.FullExpand();
  PHoloNode comment = NodeByPath(tree, "r/!");
  PHoloNode e = NodeByPath(tree, "r/e");
  bool allowed = true;
  tree.DoCanEdit(comment, NoColumn, allowed);
  EXPECT_TRUE(allowed);
  tree.DoNewText(comment, NoColumn, u"new");
  EXPECT_EQ(tree.GetXmlDoc()->documentElement()->xmlUTF8(), "<r><!--new--><e>t</e></r>");
  allowed = true;
  tree.DoCanEdit(e, NoColumn, allowed);
  EXPECT_FALSE(allowed);

  // The first real column gets index 0, which is also the value column's index, so the two roles
  // now meet in one column. The name role must win: the leaf e could be edited in a separate value
  // column, but not here.
  THTColumn* only = tree.Header().Columns().Add();
  only->SetWidth(200);
  ASSERT_EQ(tree.ValueColumn(), 0);
  allowed = true;
  tree.DoCanEdit(e, 0, allowed);
  EXPECT_FALSE(allowed);
  // The text passed is what the name cell shows. Taken as a value it would turn "<e>t</e>" into
  // "<e>e</e>".
  tree.DoNewText(e, 0, u"e");
  EXPECT_EQ(tree.GetXmlDoc()->documentElement()->xmlUTF8(), "<r><!--new--><e>t</e></r>");
}

}  // namespace
}  // namespace holo::testing

namespace holo::testing {
namespace {

// With the document element hidden, its children are the top-level rows and have no parent row
// that could be refreshed. The new sibling must still appear at once, in the right place, and
// leave the focus where it was.
TEST(XMLTreeEditTopLevel, NewSiblingOfATopLevelRowShowsAtOnce) {
  struct TCase {
    bool Hide;
    const char* Xml;
    int Target;  // index of the top-level row to insert before
    // These are the expected top-level paths in order after the insertion. Two comments in a row
    // both have the path "!".
    std::vector<String> Paths;
  };
  for (const TCase& c : {TCase{true, "<r><a/><b/></r>", 1, {"a", "n", "b"}},
                         TCase{true, "<r><!--c--></r>", 0, {"!", "!"}}}) {
    TXMLTree tree;
    tree.SetHideDocumentElement(c.Hide);
    tree.SetXml(c.Xml);
    PHoloNode target = tree.GetFirstChild(nullptr);
    for (int i = 0; i < c.Target; ++i) target = tree.GetNextSibling(target);
    IXMLDOMNodePtr focused = tree.GetData(target)->XmlNode;
    tree.SetFocusedNode(target);
    // The kind follows from the expected paths: "n" in second place means a new element, otherwise
    // a comment is made.
    tree.NewNode(target, c.Paths[1] == "n" ? 5 : 2, "n", "v", true, false);
    std::vector<String> top;
    for (PHoloNode n = tree.GetFirstChild(nullptr); n; n = tree.GetNextSibling(n)) top.push_back(tree.GetData(n)->Path.Get());
    EXPECT_EQ(top, c.Paths);
    ASSERT_TRUE(tree.FocusedNode());
    // The focus is compared by DOM node, because in the second case the old and the new comment
    // have equal paths and could not be told apart that way.
    EXPECT_EQ(tree.GetData(tree.FocusedNode())->XmlNode.get(), focused.get());
    EXPECT_TREE_OK(tree);
  }
  // beside the document element nothing can be inserted (a top-level comment's parent is the document)
  TXMLTree tree;
  // The document element is visible here, so the comment before it is the first row and its DOM
  // parent is the document itself. Even a comment, which XML would allow at that place, is
  // refused.
  tree.SetXml("<!--top--><r/>");
  EXPECT_EQ(MessageOf([&] { tree.NewNode(tree.GetFirst(), 2, "", "v", true, false); })
                .rfind("NewNode: Cannot insert before the DocumentElement.", 0),
            0u);
}

}  // namespace
}  // namespace holo::testing
