// Structure changes around hidden nodes keep the row lookups right: the
// position index is built (by a paint or a lookup) over a tree where a run of
// nodes starts with a hidden one, the run is changed (cleared, deleted,
// shrunk, moved, sorted, hidden), and then every row is looked up and the
// tree painted against a walk over the rows. An index left pointing at freed
// nodes is reported by the sanitizer build (the pool poisons freed blocks)
// and answers wrongly in the other build.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contracts/framework/RecordingCanvas.h"
#include "tests/holotrees/TestTree.h"

namespace holo::testing {
namespace {

constexpr int ParentCount = 3;
constexpr int ChildrenPerParent = 40;
constexpr int RunStart = 5;  // the run: the middle parent's children from this one on

struct HiddenRowsFixture {
  TTestTree Tree;
  TRecordingCanvas Canvas;
  std::vector<PHoloNode> Parents;

  HiddenRowsFixture() {
    Tree.SetClientSize(300, 200);
    for (int p = 0; p < ParentCount; ++p) {
      PHoloNode parent = Tree.Add(nullptr);
      for (int c = 0; c < ChildrenPerParent; ++c) Tree.Add(parent);
      Tree.SetExpanded(parent, true);
      Parents.push_back(parent);
    }
  }
  PHoloNode Middle() const { return Parents[1]; }
  // The run's nodes in order; the first of them is the hidden one.
  std::vector<PHoloNode> Run() const {
    std::vector<PHoloNode> run;
    PHoloNode c = Middle()->FirstChild;
    for (int i = 0; i < RunStart; ++i) c = c->NextSibling;
    for (; c != nullptr; c = c->NextSibling) run.push_back(c);
    return run;
  }

  // The rows and their tops the slow way: the visible walk, which does not
  // read the index.
  struct TRow {
    PHoloNode Node;
    int Top;
  };
  std::vector<TRow> Rows() const {
    std::vector<TRow> rows;
    int top = 0;
    for (PHoloNode n = Tree.GetFirstVisible(); n != nullptr; n = Tree.GetNextVisible(n)) {
      rows.push_back({n, top});
      top += Tree.NodeHeight(n);
    }
    return rows;
  }

  // Every row's top and the row at its first and last pixel, past the end,
  // then paints at the top, the middle and the end and compares the texts.
  void ExpectLookupsRight(const std::string& context) {
    SCOPED_TRACE(context);
    const std::vector<TRow> rows = Rows();
    int total = 0;
    for (const TRow& row : rows) total += Tree.NodeHeight(row.Node);
    ASSERT_EQ(Tree.GetTotalHeight(), total);
    for (const TRow& row : rows) {
      ASSERT_EQ(Tree.GetNodeTop(row.Node), row.Top) << "top of n" << Tree.Id(row.Node);
      int top = -1;
      ASSERT_EQ(Tree.GetNodeAtContentY(row.Top, &top), row.Node) << "row at y " << row.Top;
      EXPECT_EQ(top, row.Top);
      ASSERT_EQ(Tree.GetNodeAtContentY(row.Top + Tree.NodeHeight(row.Node) - 1), row.Node);
    }
    EXPECT_EQ(Tree.GetNodeAtContentY(total), nullptr);
    for (int offset : {0, total / 2, total}) {
      Tree.SetOffsetY(offset);
      Canvas.ClearCalls();
      Tree.Paint(Canvas);
      std::vector<std::string> expected;
      const int bottom = Tree.OffsetY() + Tree.RowAreaHeight();
      for (const TRow& row : rows)
        if (row.Top + Tree.NodeHeight(row.Node) > Tree.OffsetY() && row.Top < bottom) expected.push_back(Tree.T(row.Node));
      EXPECT_EQ(Canvas.Texts(), expected) << "paint at offset " << Tree.OffsetY();
    }
    EXPECT_TREE_OK(Tree);
  }
};

enum TIndexBuiltBy { ibPaint, ibLookup };

struct TChangeCase {
  const char* Name;
  // Which node is hidden before the index is built.
  std::function<PHoloNode(HiddenRowsFixture&)> Hidden;
  std::function<void(HiddenRowsFixture&)> Change;
};

PHoloNode FirstOfRun(HiddenRowsFixture& f) { return f.Run().front(); }
PHoloNode FirstTopLevel(HiddenRowsFixture& f) { return f.Parents.front(); }
PHoloNode FirstChildOfMiddle(HiddenRowsFixture& f) { return f.Middle()->FirstChild; }

const TChangeCase ChangeCases[] = {
    {"ClearWithTheFirstTopLevelNodeHidden", FirstTopLevel, [](HiddenRowsFixture& f) { f.Tree.Clear(); }},
    {"ClearWithAChildRunHidden", FirstOfRun, [](HiddenRowsFixture& f) { f.Tree.Clear(); }},
    {"DeleteChildrenWithTheFirstChildHidden", FirstChildOfMiddle,
     [](HiddenRowsFixture& f) { f.Tree.DeleteChildren(f.Middle(), true); }},
    {"DeleteChildrenOfTheRootWithTheFirstHidden", FirstTopLevel,
     [](HiddenRowsFixture& f) { f.Tree.DeleteChildren(nullptr, true); }},
    {"ResetNodeWithTheFirstChildHidden", FirstChildOfMiddle, [](HiddenRowsFixture& f) { f.Tree.ResetNode(f.Middle()); }},
    {"DeleteNodeOfEachNodeOfTheRun", FirstOfRun,
     [](HiddenRowsFixture& f) {
       for (PHoloNode n : f.Run()) f.Tree.DeleteNode(n);
     }},
    {"DeleteNodeOfTheRunLastFirst", FirstOfRun,
     [](HiddenRowsFixture& f) {
       const std::vector<PHoloNode> run = f.Run();
       for (auto it = run.rbegin(); it != run.rend(); ++it) f.Tree.DeleteNode(*it);
     }},
    {"DeleteNodesOfTheRun", FirstOfRun, [](HiddenRowsFixture& f) { f.Tree.DeleteNodes(f.Run()); }},
    {"DeleteNodesOfTheParentHoldingTheRun", FirstChildOfMiddle,
     [](HiddenRowsFixture& f) { f.Tree.DeleteNodes({f.Middle(), f.Parents[2]}); }},
    {"SetChildCountCutsAtTheHiddenNode", FirstOfRun,
     [](HiddenRowsFixture& f) { f.Tree.SetChildCount(f.Middle(), RunStart); }},
    {"SetChildCountToZeroWithTheFirstChildHidden", FirstChildOfMiddle,
     [](HiddenRowsFixture& f) { f.Tree.SetChildCount(f.Middle(), 0); }},
    {"SetChildCountOfTheRootToOne", FirstTopLevel, [](HiddenRowsFixture& f) { f.Tree.SetChildCount(nullptr, 1); }},
    {"HideTheParentOfTheRun", FirstOfRun, [](HiddenRowsFixture& f) { f.Tree.SetVisible(f.Middle(), false); }},
    {"ShowTheHiddenNodeAgain", FirstOfRun, [](HiddenRowsFixture& f) { f.Tree.SetVisible(f.Run().front(), true); }},
    {"CollapseTheParentOfTheRun", FirstOfRun, [](HiddenRowsFixture& f) { f.Tree.SetExpanded(f.Middle(), false); }},
    {"MoveNodesOfTheRunToTheEnd", FirstOfRun,
     [](HiddenRowsFixture& f) { f.Tree.MoveNodes(f.Run(), f.Parents[2], amInsertAfter); }},
    {"MoveToOfTheHiddenNodeThenDeleteTheRest", FirstOfRun,
     [](HiddenRowsFixture& f) {
       const std::vector<PHoloNode> run = f.Run();
       f.Tree.MoveTo(run.front(), f.Parents[0], amAddChildFirst, false);
       f.Tree.DeleteNodes(std::vector<PHoloNode>(run.begin() + 1, run.end()));
     }},
    {"SortTheParentOfTheRunDescending", FirstOfRun,
     [](HiddenRowsFixture& f) { f.Tree.Sort(f.Middle(), f.Tree.Header().MainColumn(), sdDescending); }},
    {"SortTheTreeDescending", FirstTopLevel,
     [](HiddenRowsFixture& f) { f.Tree.SortTree(f.Tree.Header().MainColumn(), sdDescending); }},
};

class HiddenRows : public ::testing::TestWithParam<std::tuple<TChangeCase, TIndexBuiltBy>> {};

TEST_P(HiddenRows, LookupsAndPaintsAfterTheChangeFindTheRowsThatStay) {
  const auto& [change, builtBy] = GetParam();
  HiddenRowsFixture f;
  f.Tree.SetVisible(change.Hidden(f), false);
  // The index reaches past the whole tree (and so past the hidden node).
  const int last = f.Tree.GetTotalHeight() - 1;
  if (builtBy == ibPaint) {
    f.Tree.SetOffsetY(last);
    f.Tree.Paint(f.Canvas);
  } else {
    ASSERT_NE(f.Tree.GetNodeAtContentY(last), nullptr);
  }
  change.Change(f);
  f.ExpectLookupsRight("after the change");
  // New rows after the change: the index is extended and dropped again.
  for (int i = 0; i < 30; ++i) f.Tree.Add(nullptr);
  if (f.Tree.GetFirstChild(nullptr) != nullptr)
    for (int i = 0; i < 20; ++i) f.Tree.Add(f.Tree.GetFirstChild(nullptr));
  f.ExpectLookupsRight("after adding rows");
}

INSTANTIATE_TEST_SUITE_P(Changes, HiddenRows,
                         ::testing::Combine(::testing::ValuesIn(ChangeCases), ::testing::Values(ibPaint, ibLookup)),
                         [](const ::testing::TestParamInfo<std::tuple<TChangeCase, TIndexBuiltBy>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) == ibPaint ? "_Painted" : "_LookedUp");
                         });

}  // namespace
}  // namespace holo::testing
