// The in-place editing life cycle.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

// Gives nil when no editor is open or when it is of another class, so the tests open an edit
// before they use the result. Fetch it again after each EditNode, as the editor may be a different
// one.
THeadlessEditLink* Link(TBaseHoloTree& Tree) { return dynamic_cast<THeadlessEditLink*>(Tree.EditLink()); }

TEST(Editing, EditThenAcceptDeliversTheTextThroughDoNewText) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "old");
  std::vector<std::string> Events;
  // Reads the node's text at the moment the event fires, so "edited:new" below shows that the text
  // was stored before the event.
  Tree.OnEdited = [&](TBaseHoloTree*, PHoloNode N, TColumnIndex C) { Events.push_back("edited:" + Tree.T(N)); };
  ASSERT_TRUE(Tree.EditNode(A, NoColumn));
  // The permission hook runs before the focus moves, and the focus moves before the editor opens.
  // The -1 is NoColumn.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"init:1:parent=nil", "canedit:1:-1", "focus:1", "edit:1"}));
  EXPECT_TRUE(Tree.IsEditing());
  EXPECT_EQ(Tree.FocusedNode(), A);
  ASSERT_NE(Link(Tree), nullptr);
  EXPECT_EQ(Link(Tree)->GetText(), u"old") << "the editor starts with the cell text";
  EXPECT_TRUE(Link(Tree)->Shown());
  // Changes the editor only; the node keeps "old" until the edit is accepted.
  Link(Tree)->SetText(std::string("new"));
  Tree.ClearLog();
  ASSERT_TRUE(Tree.EndEditNode());
  // The editor is ended first and its text delivered after that.
  EXPECT_EQ(Tree.Log, (std::vector<std::string>{"endedit", "newtext:1:-1:new:editing"}));
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.EditLink(), nullptr);
  EXPECT_EQ(Tree.T(A), "new");
  EXPECT_EQ(Events, std::vector<std::string>{"edited:new"});
  EXPECT_FALSE(Tree.EndEditNode()) << "nothing open any more";
}

TEST(Editing, CancellingRunsDoCancelEditAndKeepsTheText) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "keep");
  int Cancelled = 0;
  Tree.OnEditCancelled = [&](TBaseHoloTree*, TColumnIndex) { ++Cancelled; };
  ASSERT_TRUE(Tree.EditNode(A, NoColumn));
  Link(Tree)->SetText(std::string("typed"));
  Tree.ClearLog();
  EXPECT_TRUE(Tree.KeyDown(VK_ESCAPE, {}));
  // The whole log is compared, so this also shows that the typed text never reached the new-text
  // hook.
  EXPECT_EQ(Tree.Log, std::vector<std::string>{"canceledit"});
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.T(A), "keep");
  EXPECT_EQ(Cancelled, 1);
}

TEST(Editing, KeysF2EditsEnterAccepts) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a");
  // F2 is given no node, so the one to edit has to be focused first.
  Tree.SetFocusedNode(A);
  EXPECT_TRUE(Tree.KeyDown(VK_F2, {}));
  ASSERT_TRUE(Tree.IsEditing());
  EXPECT_FALSE(Tree.KeyDown(VK_DOWN, {})) << "while editing the editor owns the other keys";
  Link(Tree)->SetText(std::string("b"));
  EXPECT_TRUE(Tree.KeyDown(VK_RETURN, {}));
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.T(A), "b");
}

TEST(Editing, RefusalsLeaveNoEditorOpen) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  Tree.RefuseEdit = true;
  EXPECT_FALSE(Tree.EditNode(A, NoColumn));
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_TRUE(Tree.LogOf("edit:").empty());
  Tree.RefuseEdit = false;
  // Second refusal: the hook agrees again, but the option is gone. It is put back afterwards so
  // that the third refusal can come from the editor alone.
  Tree.SetMisc(Tree.Misc() - THTMiscOptions{moEditable});
  Tree.ClearLog();
  EXPECT_FALSE(Tree.EditNode(A, NoColumn));
  EXPECT_EQ(Tree.LogOf("canedit:").size(), 1u) << "DoCanEdit is asked even when the options say no";
  Tree.SetMisc(Tree.Misc() + THTMiscOptions{moEditable});
  // An editor that refuses to prepare.
  auto Refusing = std::make_shared<THeadlessEditLink>();
  Refusing->RefusePrepare = true;
  // The test keeps its own reference to the editor, so the count can be read after the tree has
  // given up on it.
  Tree.OnCreateEditor = [&](TBaseHoloTree*, PHoloNode, TColumnIndex, std::shared_ptr<THTEditLink>& L) { L = Refusing; };
  EXPECT_FALSE(Tree.EditNode(A, NoColumn));
  // One attempt shows that the edit got as far as the editor and failed there.
  EXPECT_EQ(Refusing->PrepareCount(), 1);
  EXPECT_FALSE(Tree.IsEditing());
}

TEST(Editing, AnEditorThatRefusesToCloseStaysOpen) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  auto Custom = std::make_shared<THeadlessEditLink>();
  Tree.OnCreateEditor = [&](TBaseHoloTree*, PHoloNode, TColumnIndex, std::shared_ptr<THTEditLink>& L) { L = Custom; };
  ASSERT_TRUE(Tree.EditNode(A, NoColumn));
  EXPECT_EQ(Tree.EditLink(), Custom.get());
  // From here EndEditNode must fail without side effects: the edit stays open and no text is
  // delivered.
  Custom->RefuseEnd = true;
  EXPECT_FALSE(Tree.EndEditNode());
  EXPECT_TRUE(Tree.IsEditing());
  EXPECT_TRUE(Tree.LogOf("newtext:").empty());
  PHoloNode B = Tree.Add(nullptr);
  // Moving the focus has to close the open edit first; as that fails, the move is dropped without
  // an exception.
  Tree.SetFocusedNode(B);
  EXPECT_EQ(Tree.FocusedNode(), A) << "the focus stays with the editor that will not close";
  EXPECT_EQ(Tree.EditedNode(), A);
  // The same edit can still be ended normally once the editor gives in.
  Custom->RefuseEnd = false;
  EXPECT_TRUE(Tree.EndEditNode());
}

TEST(Editing, ATextHookThatRaisesEndsTheEditAsCancelled) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "old");
  int Cancelled = 0, Edited = 0;
  Tree.OnEditCancelled = [&](TBaseHoloTree*, TColumnIndex) { ++Cancelled; };
  Tree.OnEdited = [&](TBaseHoloTree*, PHoloNode, TColumnIndex) { ++Edited; };
  // Raises after the editor has been ended, the point at which a half-finished edit could be left
  // behind.
  Tree.OnNewText = [](TBaseHoloTree*, PHoloNode, TColumnIndex, const WideString&) {
    throw std::runtime_error("refused");
  };
  ASSERT_TRUE(Tree.EditNode(A, NoColumn));
  Link(Tree)->SetText(std::string("bad"));
  // The error reaches the caller, yet the edit counts as cancelled exactly once and never as
  // edited.
  EXPECT_THROW(Tree.EndEditNode(), std::runtime_error);
  EXPECT_FALSE(Tree.IsEditing()) << "the editor has closed; no edit may stay open behind it";
  EXPECT_EQ(Tree.EditLink(), nullptr);
  EXPECT_EQ(Tree.EditedNode(), nullptr);
  EXPECT_EQ(Cancelled, 1);
  EXPECT_EQ(Edited, 0);
  // Without the handler the next edit runs to its end, which shows that the failed one left no
  // state in the way.
  Tree.OnNewText = nullptr;
  ASSERT_TRUE(Tree.EditNode(A, NoColumn)) << "a new edit opens as usual";
  Link(Tree)->SetText(std::string("good"));
  EXPECT_TRUE(Tree.EndEditNode());
  EXPECT_EQ(Tree.T(A), "good");
  EXPECT_EQ(Edited, 1);
  EXPECT_TREE_OK(Tree);
}

TEST(Editing, DeletingTheEditedNodeClosesTheEditorWithoutDeliveringText) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr);
  PHoloNode A1 = Tree.Add(A);
  Tree.Add(nullptr);
  ASSERT_TRUE(Tree.EditNode(A1, NoColumn));
  Link(Tree)->SetText(std::string("lost"));
  // Deletes the parent, so the edited node goes as part of the branch and not as the node named in
  // the call.
  Tree.DeleteNode(A);
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_TRUE(Tree.LogOf("newtext:").empty());
  EXPECT_TREE_OK(Tree);
}

TEST(Editing, TheHostSuppliesTheEditorAndItsBounds) {
  struct THost : TTreeHost {
    std::shared_ptr<THeadlessEditLink> Made = std::make_shared<THeadlessEditLink>();
    std::shared_ptr<THTEditLink> CreateEditLink(TBaseHoloTree&, PHoloNode, TColumnIndex) override { return Made; }
  } Host;
  TTestTree Tree;
  // The tree is given the host's address. The host is declared before the tree and therefore
  // outlives it, and the last line detaches it as well.
  Tree.SetHost(&Host);
  Tree.Header().Columns().Add()->SetWidth(80);
  Tree.Header().Columns().Add()->SetWidth(60);
  PHoloNode A = Tree.Add(nullptr, "a");
  ASSERT_TRUE(Tree.EditNode(A, 1));
  EXPECT_EQ(Tree.EditLink(), Host.Made.get());
  EXPECT_EQ(Tree.EditColumn(), 1);
  EXPECT_EQ(Host.Made->GetText(), u"a/1");
  const TRect B = Host.Made->GetBounds();
  // Column 1 starts after the 80 pixels of column 0 and is 60 wide, so the editor has to stay
  // between 80 and 140.
  EXPECT_GE(B.Left, 80);
  EXPECT_LE(B.Right, 140);
  // Nothing was typed, but accepting still delivers the unchanged cell text, together with its
  // column.
  Tree.EndEditNode();
  EXPECT_EQ(Tree.LogOf("newtext:"), std::vector<std::string>{"newtext:1:1:a/1:editing"});
  Tree.SetHost(nullptr);
}

TEST(Editing, EditingAnotherNodeAcceptsTheFirstEdit) {
  TTestTree Tree;
  PHoloNode A = Tree.Add(nullptr, "a"), B = Tree.Add(nullptr, "b");
  ASSERT_TRUE(Tree.EditNode(A, NoColumn));
  Link(Tree)->SetText(std::string("a2"));
  // Opening the second edit ends the first as accepted, not cancelled, so "a2" is stored without a
  // call to EndEditNode.
  ASSERT_TRUE(Tree.EditNode(B, NoColumn));
  EXPECT_EQ(Tree.T(A), "a2");
  EXPECT_EQ(Tree.EditedNode(), B);
}

}  // namespace
}  // namespace holo::testing
