/*
 * Lets a test drive a string tree and then read back what the tree asked and reported. Add stores
 * an id from NextId as the user value of the new node; the logging hooks read it back through L,
 * write their line and pass the call on, except DoInitChildren, which answers alone, and
 * DoChecking when it refuses. The public fields steer those answers. DoGetText finds texts by the
 * same id, and Shape builds on it to turn a structure into one string. Log keeps growing, so a
 * test calls ClearLog just before the step it checks.
 */
#pragma once
// A string tree for the tests: every node carries a 32-bit id in its data,
// texts come from a map (default "n<id>"), and every hook appends a line to
// a log so that tests can assert order and arguments.
#include <map>
#include <string>
#include <vector>

#include "contracts/holotrees/HoloStringTree.h"
#include "tests/support/TreeInvariants.h"

namespace holo::testing {

class TTestTree : public TCustomHoloStringTree {
 public:
  // Four bytes hold exactly the id. A test that changes the size later loses its nodes, as the
  // tree deletes them.
  TTestTree() { SetNodeDataSize(4); }
  // Frees the nodes while this class is still alive. From the base destructor the virtual calls
  // would no longer reach DoFreeNode here, and Log would already be gone.
  ~TTestTree() override { Clear(); }

  std::vector<std::string> Log;
  std::map<int, WideString> Texts;
  // Starts at 1, because Id answers 0 for null and for nodes that were made without a user value.
  int NextId = 1;
  bool RefuseChecking = false;
  bool RefuseEdit = false;
  // Given to every node that is initialised, children included, until a test changes it.
  THTInitialStates InitStatesToGive;
  std::uint32_t ChildrenToGive = 0;

  PHoloNode Add(PHoloNode Parent) { return AddChild(Parent, NextId++); }
  PHoloNode Add(PHoloNode Parent, const std::string& Text) {
    PHoloNode N = Add(Parent);
    Texts[Id(N)] = UTF8ToWide(Text);
    return N;
  }
  int Id(PHoloNode N) const { return N == nullptr ? 0 : *GetNodeData<std::int32_t>(N); }
  std::string T(PHoloNode N) { return WideToUTF8(Text(N, Header().MainColumn())); }
  void ClearLog() { Log.clear(); }
  // The log lines that start with Prefix.
  std::vector<std::string> LogOf(const std::string& Prefix) const {
    // A line counts only if the prefix stands at its very start. The colon matters: "init:" does
    // not pick up the "initchildren:" lines.
    std::vector<std::string> R;
    for (const auto& L : Log)
      if (L.rfind(Prefix, 0) == 0) R.push_back(L);
    return R;
  }

  using TBaseHoloTree::AllocateInternalDataArea;
  using TBaseHoloTree::MiscOptionsOf;
  // The cast holds because GetOptionsClass below makes the tree create its options as
  // TStringTreeOptions.
  THTMiscOptions Misc() { return static_cast<TStringTreeOptions&>(TreeOptions()).MiscOptions(); }
  void SetMisc(THTMiscOptions O) { static_cast<TStringTreeOptions&>(TreeOptions()).SetMiscOptions(O); }
  void AddMisc(THTMiscOption O) { SetMisc(Misc() + THTMiscOptions{O}); }
  void AddPaint(THTPaintOption O) { TreeOptions().SetPaintOptions(TreeOptions().PaintOptions() + THTPaintOptions{O}); }
  void RemovePaint(THTPaintOption O) { TreeOptions().SetPaintOptions(TreeOptions().PaintOptions() - THTPaintOptions{O}); }
  void AddSelection(THTSelectionOption O) {
    TreeOptions().SetSelectionOptions(TreeOptions().SelectionOptions() + THTSelectionOptions{O});
  }

 protected:
  THTTreeOptionsClass GetOptionsClass() override { return TStringTreeOptions::Class(); }
  std::string L(PHoloNode N) const { return std::to_string(Id(N)); }

  void DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) override {
    Log.push_back("init:" + L(Node) + ":parent=" + (Parent == nullptr ? "nil" : L(Parent)));
    // Added before the inherited call, so that call already sees the states.
    InitStates += InitStatesToGive;
    TCustomHoloStringTree::DoInitNode(Parent, Node, InitStates);
  }
  bool DoInitChildren(PHoloNode Node, std::uint32_t& ChildCount) override {
    Log.push_back("initchildren:" + L(Node));
    ChildCount = ChildrenToGive;
    return true;
  }
  void DoFreeNode(PHoloNode Node) override {
    Log.push_back("free:" + L(Node));
    TCustomHoloStringTree::DoFreeNode(Node);
  }
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override {
    // Other text types go to the inherited method untouched. Without an entry in Texts, node 3
    // gives "n3" in the main text and "n3/2" in column 2.
    if (TextType == ttNormal) {
      auto It = Texts.find(Id(Node));
      Text = It != Texts.end() ? It->second : UTF8ToWide("n" + L(Node));
      if (Column > 0) Text += UTF8ToWide("/" + std::to_string(Column));
    }
    TCustomHoloStringTree::DoGetText(Node, Column, TextType, Text);
  }
  void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) override {
    // The suffix records whether the tree was still in edit mode when the text arrived, so tests
    // can tell an edit from a text set by code.
    Log.push_back("newtext:" + L(Node) + ":" + std::to_string(Column) + ":" + WideToUTF8(Text) +
                  (IsEditing() ? ":editing" : ""));
    Texts[Id(Node)] = Text;
    TCustomHoloStringTree::DoNewText(Node, Column, Text);
  }
  void DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) override {
    Log.push_back("canedit:" + L(Node) + ":" + std::to_string(Column));
    if (RefuseEdit) Allowed = false;
    TCustomHoloStringTree::DoCanEdit(Node, Column, Allowed);
  }
  void DoEdit() override {
    Log.push_back("edit:" + L(FocusedNode()));
    TCustomHoloStringTree::DoEdit();
  }
  bool DoEndEdit() override {
    Log.push_back("endedit");
    return TCustomHoloStringTree::DoEndEdit();
  }
  bool DoCancelEdit() override {
    Log.push_back("canceledit");
    return TCustomHoloStringTree::DoCancelEdit();
  }
  bool DoChecking(PHoloNode Node, TCheckState& NewState) override {
    Log.push_back("checking:" + L(Node) + ":" + std::to_string(NewState));
    // Logged even when refused, so a test can see that the tree did ask.
    if (RefuseChecking) return false;
    return TCustomHoloStringTree::DoChecking(Node, NewState);
  }
  void DoChecked(PHoloNode Node) override {
    Log.push_back("checked:" + L(Node) + ":" + std::to_string(Node->CheckState));
    TCustomHoloStringTree::DoChecked(Node);
  }
  void DoFocusChange(PHoloNode Node, TColumnIndex Column) override {
    Log.push_back("focus:" + L(Node));
    TCustomHoloStringTree::DoFocusChange(Node, Column);
  }
  void DoExpanded(PHoloNode Node) override {
    Log.push_back("expanded:" + L(Node));
    TCustomHoloStringTree::DoExpanded(Node);
  }
  void DoCollapsed(PHoloNode Node) override {
    Log.push_back("collapsed:" + L(Node));
    TCustomHoloStringTree::DoCollapsed(Node);
  }
  void DoNodeMoved(PHoloNode Node) override {
    // The level is read inside the hook, so it is the one at the new place.
    Log.push_back("moved:" + L(Node) + ":level=" + std::to_string(GetNodeLevel(Node)));
    TCustomHoloStringTree::DoNodeMoved(Node);
  }
  void DoResetNode(PHoloNode Node) override {
    Log.push_back("reset:" + L(Node));
    TCustomHoloStringTree::DoResetNode(Node);
  }
  void DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats, TShiftState Shift,
                  TPoint Pt, int& Effect, TDropMode Mode) override {
    Log.push_back("dragdrop:" + std::to_string(Mode));
    TCustomHoloStringTree::DoDragDrop(Source, DataObject, Formats, Shift, Pt, Effect, Mode);
  }
};

// "a(b c(d))": ids of a branch in tree order with their nesting, for
// comparing whole structures.
inline std::string Shape(TTestTree& Tree, PHoloNode Parent = nullptr) {
  // Siblings are parted by a space and children follow in brackets; a node without a text of its
  // own shows as "n" and its id. The walk goes by structure, so collapsed branches are included.
  std::string S;
  for (PHoloNode N = Tree.GetFirstChild(Parent); N != nullptr; N = Tree.GetNextSibling(N)) {
    if (!S.empty()) S += " ";
    S += Tree.T(N);
    if (N->ChildCount > 0) S += "(" + Shape(Tree, N) + ")";
  }
  return S;
}

}  // namespace holo::testing
