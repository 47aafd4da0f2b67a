/*
 * Checks a tree by recomputing from its raw links what it keeps in caches, and lists the
 * differences as text. The first pass walks the child and sibling links and gathers counts,
 * heights and the set of nodes reached; later checks compare the tree's counters, its focused and
 * edited nodes and its row positions with the tree's real content. A node reached twice ends the
 * check before the row pass starts.
 */
#include "tests/support/TreeInvariants.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

namespace holo::testing {


std::vector<std::string> TreeInvariantViolations(const TBaseHoloTree& ConstTree, std::size_t MaxRowsChecked) {
  auto& Tree = const_cast<TBaseHoloTree&>(ConstTree);
  std::vector<std::string> V;
  auto Fail = [&](PHoloNode N, const std::string& What) {
    std::ostringstream S;
    S << What << " (level " << Tree.GetNodeLevel(N) << ", index " << (N != nullptr ? N->Index : 0) << ")";
    V.push_back(S.str());
  };
  PHoloNode Root = Tree.RootNode();
  if (Root == nullptr) return {"no root node"};
  if (Root->Parent != nullptr || Root->PrevSibling != nullptr || Root->NextSibling != nullptr)
    V.push_back("the root node has a parent or siblings");

  std::size_t Count = 0, Selected = 0;
  // The root is not put in here, so a focused or edited node that is the root itself is reported
  // as outside the tree.
  std::unordered_set<PHoloNode> Seen;
  // Depth-first over the links themselves (not the tree's navigation).
  std::vector<PHoloNode> Stack{Root};
  while (!Stack.empty()) {
    PHoloNode P = Stack.back();
    Stack.pop_back();
    std::uint32_t Index = 0;
    PHoloNode Prev = nullptr;
    unsigned long long ChildrenHeight = 0;
    for (PHoloNode C = P->FirstChild; C != nullptr; C = C->NextSibling) {
      // A node met a second time could keep the walk going for ever, so the check stops here and
      // returns what it has found so far.
      if (!Seen.insert(C).second) {
        Fail(C, "a node is linked twice (cycle)");
        return V;
      }
      ++Count;
      if (C->States.Contains(nsSelected)) ++Selected;
      if (C->Parent != P) Fail(C, "wrong parent link");
      if (C->PrevSibling != Prev) Fail(C, "wrong previous-sibling link");
      if (C->Index != Index) Fail(C, "index " + std::to_string(C->Index) + " should be " + std::to_string(Index));
      ChildrenHeight += C->TotalHeight;
      Prev = C;
      ++Index;
      Stack.push_back(C);
    }
    if (P->LastChild != Prev) Fail(P, "wrong last-child link");
    if (P->ChildCount != Index)
      Fail(P, "child count " + std::to_string(P->ChildCount) + " but " + std::to_string(Index) + " children");
    if (P != Root && P->ChildCount > 0 && !P->States.Contains(nsHasChildren))
      Fail(P, "children without the has-children state");
    // The cached height: own row plus the expanded branch, 0 when hidden.
    unsigned long long Expected = 0;
    // With rows 13 high, an expanded node with two visible leaf children needs 13 + 26 = 39, the
    // same node collapsed 13, and a hidden one 0. The children's cached heights are summed, so
    // each level is checked only against the one below.
    if (P == Root || P->States.Contains(nsVisible))
      Expected = P->NodeHeight + (P->States.Contains(nsExpanded) ? ChildrenHeight : 0);
    if (P->TotalHeight != Expected)
      Fail(P, "cached height " + std::to_string(P->TotalHeight) + " should be " + std::to_string(Expected));
  }
  if (Count != Tree.TotalCount())
    V.push_back("TotalCount " + std::to_string(Tree.TotalCount()) + " but " + std::to_string(Count) + " nodes");
  if (Selected != Tree.SelectedCount())
    V.push_back("SelectedCount " + std::to_string(Tree.SelectedCount()) + " but " + std::to_string(Selected) +
                " selected nodes");
  if (Tree.GetTotalHeight() != static_cast<int>(Root->TotalHeight)) V.push_back("GetTotalHeight differs from the root");
  if (Tree.FocusedNode() != nullptr && Seen.count(Tree.FocusedNode()) == 0)
    V.push_back("the focused node is not in the tree");
  if (Tree.IsEditing() && Seen.count(Tree.EditedNode()) == 0) V.push_back("the edited node is not in the tree");

  // Row positions: GetNodeTop and GetNodeAtContentY agree with the rows' order.
  int Top = 0;
  std::size_t Rows = 0;
  // For rows 13, 13 and 20 high the expected tops are 0, 13 and 26.
  for (PHoloNode N = Tree.GetFirstVisible(); N != nullptr && Rows < MaxRowsChecked; N = Tree.GetNextVisible(N), ++Rows) {
    if (Tree.GetNodeTop(N) != Top) Fail(N, "row top " + std::to_string(Tree.GetNodeTop(N)) + " should be " + std::to_string(Top));
    if (Tree.GetNodeAtContentY(Top) != N) Fail(N, "the node at the row's top is another one");
    Top += N->NodeHeight;
  }
  // When the limit stops the loop, Top covers only part of the rows, so the sum is compared only
  // if the rows ran out first.
  if (Rows < MaxRowsChecked && Top != Tree.GetTotalHeight())
    V.push_back("rows add up to " + std::to_string(Top) + " but the total height is " + std::to_string(Tree.GetTotalHeight()));
  return V;
}

// The failure is non-fatal and carries this helper's own position, so Context has to name the
// place in the test.
void ExpectTreeInvariants(const TBaseHoloTree& Tree, const char* Context) {
  const std::vector<std::string> V = TreeInvariantViolations(Tree);
  if (V.empty()) return;
  std::ostringstream S;
  S << "tree invariants broken " << Context << ":";
  for (const auto& Line : V) S << "\n  " << Line;
  ADD_FAILURE() << S.str();
}

}  // namespace holo::testing
