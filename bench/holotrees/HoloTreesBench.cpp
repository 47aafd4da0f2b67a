// The base tree at a million nodes, and Qt's QTreeView over a
// QStandardItemModel holding the same tree, measured in the same run.
// Workloads: build, expand all, paint a 40-row viewport (top, middle, end),
// find the node at random positions, delete all; flat and as a tree of
// depth 6 with fan-out 10; delete the front tenth of a flat list in one
// batch; collapse and expand a node above the viewport. Ends with the
// summary figures.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/PairedRounds.h"
#include "contracts/framework/Canvas.h"
#include "contracts/holotrees/HoloStringTree.h"

namespace {

using namespace holo;

constexpr int RowHeight = 18;
constexpr int ViewportRows = 40;

// A canvas that draws nothing: the figures measure the tree, not a rasteriser.
class TNullCanvas : public TCanvas {
 public:
  long long Calls = 0;
  void FillRect(const TRect&) override { ++Calls; }
  void FrameRect(const TRect&) override { ++Calls; }
  void Line(int, int, int, int) override { ++Calls; }
  void TextRect(const TRect&, int, int, const WideString&) override { ++Calls; }
  int TextWidth(const WideString& Text) override { return 7 * static_cast<int>(Text.size()); }
  int TextHeight(const WideString&) override { return 13; }
  void DrawFocusRect(const TRect&) override { ++Calls; }
  void Draw(const TCustomImageList&, int, int, int, bool) override { ++Calls; }
  void SetClipRect(const TRect&) override {}
};

// Texts come from the node's id, as a data-backed tree would answer them.
class TBenchTree : public TCustomHoloStringTree {
 public:
  explicit TBenchTree(int DataSize = 8) {
    SetNodeDataSize(DataSize);
    SetClientSize(400, ViewportRows * RowHeight);
  }
  ~TBenchTree() override { Clear(); }

 protected:
  void DoGetText(PHoloNode Node, TColumnIndex, THSTTextType, WideString& Text) override {
    const std::int32_t Id = NodeDataSize() >= 4 ? *GetNodeData<std::int32_t>(Node) : 0;
    Text = u"Node " + UTF8ToWide(std::to_string(Id));
  }
};

enum TShape { Flat, Deep };
const char* ShapeName(TShape S) { return S == Flat ? "flat" : "tree"; }

// Flat: Count top-level nodes. Deep: fan-out 10 to the given depth.
int DepthFor(std::size_t Count) {
  int D = 0;
  for (std::size_t N = 1; N < Count; N *= 10) ++D;
  return D;
}

void BuildOurs(TBenchTree& Tree, TShape Shape, std::size_t Count) {
  std::int32_t Id = 0;
  if (Shape == Flat) {
    for (std::size_t i = 0; i < Count; ++i) Tree.AddChild(nullptr, Id++);
    return;
  }
  const int Depth = DepthFor(Count);
  // Breadth first: each level's nodes get 10 children.
  std::vector<PHoloNode> Level{nullptr}, Next;
  for (int d = 0; d < Depth; ++d) {
    Next.clear();
    Next.reserve(Level.size() * 10);
    for (PHoloNode P : Level)
      for (int k = 0; k < 10; ++k) Next.push_back(Tree.AddChild(P, Id++));
    Level.swap(Next);
  }
}

void BuildQt(QStandardItemModel& Model, TShape Shape, std::size_t Count) {
  QStandardItem* Root = Model.invisibleRootItem();
  int Id = 0;
  auto Make = [&] { return new QStandardItem(QStringLiteral("Node %1").arg(Id++)); };
  if (Shape == Flat) {
    for (std::size_t i = 0; i < Count; ++i) Root->appendRow(Make());
    return;
  }
  const int Depth = DepthFor(Count);
  std::vector<QStandardItem*> Level{Root}, Next;
  for (int d = 0; d < Depth; ++d) {
    Next.clear();
    Next.reserve(Level.size() * 10);
    for (QStandardItem* P : Level)
      for (int k = 0; k < 10; ++k) {
        QStandardItem* C = Make();
        P->appendRow(C);
        Next.push_back(C);
      }
    Level.swap(Next);
  }
}

// ---- builds in paired rounds -------------------------------------------------------

constexpr std::size_t BuildNodeCount = 1000000;

// The node keeps its text as a user's data would: a string in the node's
// data, made when the node is added and destroyed when it is freed.
class TTextBenchTree : public TBenchTree {
 public:
  TTextBenchTree() : TBenchTree(static_cast<int>(sizeof(WideString))) {}
  ~TTextBenchTree() override { Clear(); }
  PHoloNode AddWithText(PHoloNode Parent, std::int32_t Id) {
    PHoloNode Node = AddChild(Parent);
    new (GetNodeData(Node)) WideString(u"Node " + UTF8ToWide(std::to_string(Id)));
    Node->States.Include(nsDataToFree);
    return Node;
  }

 protected:
  void DoFreeNode(PHoloNode Node) override {
    if (Node->States.Contains(nsDataToFree)) static_cast<WideString*>(GetNodeData(Node))->~WideString();
    TBenchTree::DoFreeNode(Node);
  }
};

template <typename Add>
void BuildShape(TShape Shape, std::size_t Count, Add&& AddOne) {
  std::int32_t Id = 0;
  if (Shape == Flat) {
    for (std::size_t i = 0; i < Count; ++i) AddOne(nullptr, Id++);
    return;
  }
  std::vector<PHoloNode> Level{nullptr}, Next;
  for (int d = 0, Depth = DepthFor(Count); d < Depth; ++d) {
    Next.clear();
    Next.reserve(Level.size() * 10);
    for (PHoloNode P : Level)
      for (int k = 0; k < 10; ++k) Next.push_back(AddOne(P, Id++));
    Level.swap(Next);
  }
}

double OursBuildRound(benchmark::State&, TShape Shape, bool WithText) {
  if (WithText) {
    auto Tree = std::make_unique<TTextBenchTree>();
    const double S = bench::Seconds([&] {
      BuildShape(Shape, BuildNodeCount, [&](PHoloNode P, std::int32_t Id) { return Tree->AddWithText(P, Id); });
    });
    Tree.reset();
    return S;
  }
  auto Tree = std::make_unique<TBenchTree>();
  const double S = bench::Seconds([&] { BuildOurs(*Tree, Shape, BuildNodeCount); });
  Tree.reset();
  return S;
}

// The way a competent Qt program fills a model: the items made detached,
// each parent's children added with one appendRows, the top level added to
// the model last (one insertion reported).
double QtBuildRound(benchmark::State& State, TShape Shape) {
  auto Model = std::make_unique<QStandardItemModel>();
  const double S = bench::Seconds([&] {
    int Id = 0;
    auto Make = [&] { return new QStandardItem(QStringLiteral("Node %1").arg(Id++)); };
    QList<QStandardItem*> Top;
    if (Shape == Flat) {
      Top.reserve(static_cast<qsizetype>(BuildNodeCount));
      for (std::size_t i = 0; i < BuildNodeCount; ++i) Top.append(Make());
    } else {
      std::vector<QStandardItem*> Level{nullptr}, Next;
      for (int d = 0, Depth = DepthFor(BuildNodeCount); d < Depth; ++d) {
        Next.clear();
        Next.reserve(Level.size() * 10);
        for (QStandardItem* P : Level) {
          QList<QStandardItem*> Children;
          Children.reserve(10);
          for (int k = 0; k < 10; ++k) Children.append(Make());
          for (QStandardItem* C : Children) Next.push_back(C);
          if (P == nullptr) Top = Children;
          else P->appendRows(Children);
        }
        Level.swap(Next);
      }
    }
    Model->invisibleRootItem()->appendRows(Top);
  });
  if (Model->rowCount() == 0) State.SkipWithError("no rows");
  Model.reset();
  return S;
}

std::size_t HeapInUse() {
  const struct mallinfo2 M = mallinfo2();
  return M.uordblks + M.hblkhd;
}

constexpr std::size_t Million = 1000000;
constexpr std::size_t TenThousand = 10000;

// Expanded trees shared by the paint and position benchmarks.
TBenchTree& ExpandedTree(TShape Shape, std::size_t Count) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<TBenchTree>> Trees;
  auto& T = Trees[{Shape, Count}];
  if (!T) {
    T = std::make_unique<TBenchTree>();
    BuildOurs(*T, Shape, Count);
    T->FullExpand();
    TNullCanvas Warm;
    T->Paint(Warm);
  }
  return *T;
}

// ---- our tree -------------------------------------------------------------------

void BM_Build(benchmark::State& State, TShape Shape, std::size_t Count) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Tree = std::make_unique<TBenchTree>();
    State.ResumeTiming();
    BuildOurs(*Tree, Shape, Count);
    State.PauseTiming();
    Tree.reset();
    State.ResumeTiming();
  }
}

void BM_ExpandAll(benchmark::State& State, TShape Shape, std::size_t Count) {
  TBenchTree Tree;
  BuildOurs(Tree, Shape, Count);
  for (auto _ : State) {
    State.PauseTiming();
    Tree.FullCollapse();
    State.ResumeTiming();
    Tree.FullExpand();
  }
}

// Where: 0 top, 1 middle, 2 end.
void BM_Paint(benchmark::State& State, TShape Shape, std::size_t Count, int Where) {
  TBenchTree& Tree = ExpandedTree(Shape, Count);
  const int Max = Tree.GetTotalHeight() - Tree.RowAreaHeight();
  Tree.SetOffsetY(Where == 0 ? 0 : Where == 1 ? Max / 2 : Max);
  TNullCanvas Canvas;
  for (auto _ : State) {
    Tree.Paint(Canvas);
    benchmark::DoNotOptimize(Canvas.Calls);
  }
}

// Spread: 0 random positions over the whole tree; otherwise random positions
// within a window of that many pixels (the rows near a scroll position).
void BM_NodeAt(benchmark::State& State, TShape Shape, std::size_t Count, int Spread = 0) {
  TBenchTree& Tree = ExpandedTree(Shape, Count);
  std::mt19937 Rng(42);
  const int Base = Spread == 0 ? 0 : Tree.GetTotalHeight() / 2;
  std::uniform_int_distribution<int> Y(Base, Spread == 0 ? Tree.GetTotalHeight() - 1 : Base + Spread - 1);
  std::vector<int> Positions(1024);
  for (int& P : Positions) P = Y(Rng);
  for (auto _ : State) {
    for (int P : Positions) benchmark::DoNotOptimize(Tree.GetNodeAtContentY(P));
  }
  State.SetItemsProcessed(State.iterations() * static_cast<long long>(Positions.size()));
}

void BM_DeleteAll(benchmark::State& State, TShape Shape, std::size_t Count) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Tree = std::make_unique<TBenchTree>();
    BuildOurs(*Tree, Shape, Count);
    State.ResumeTiming();
    Tree->Clear();
    State.PauseTiming();
    Tree.reset();
    State.ResumeTiming();
  }
}

void BM_ScrollEndPaint(benchmark::State& State, TShape Shape, std::size_t Count) {
  TBenchTree& Tree = ExpandedTree(Shape, Count);
  TNullCanvas Canvas;
  for (auto _ : State) {
    Tree.SetOffsetY(0);
    Tree.SetOffsetY(Tree.GetTotalHeight());
    Tree.Paint(Canvas);
  }
}

// Collapse and expand one node near the top, then paint: the cost of an
// interactive change in a large tree (the position index is rebuilt).
void BM_TogglePaint(benchmark::State& State, TShape Shape, std::size_t Count) {
  TBenchTree& Tree = ExpandedTree(Shape, Count);
  Tree.SetOffsetY(0);
  PHoloNode Node = Tree.GetFirstChild(Tree.GetFirst());
  TNullCanvas Canvas;
  for (auto _ : State) {
    Tree.SetExpanded(Node, false);
    Tree.Paint(Canvas);
    Tree.SetExpanded(Node, true);
    Tree.Paint(Canvas);
  }
}

// A flat tree of Count nodes and its first tenth, built outside the timing.
std::unique_ptr<TBenchTree> FlatWithFront(std::size_t Count, std::vector<PHoloNode>& Front) {
  auto Tree = std::make_unique<TBenchTree>();
  BuildOurs(*Tree, Flat, Count);
  Front.clear();
  Front.reserve(Count / 10);
  for (PHoloNode N = Tree->GetFirst(); N != nullptr && Front.size() < Count / 10; N = Tree->GetNextSibling(N))
    Front.push_back(N);
  return Tree;
}

// Deletes the first tenth of Count top-level nodes in one batch (DeleteNodes):
// the cost should grow with the nodes freed and the list renumbered once.
void BM_DeleteFront(benchmark::State& State, std::size_t Count) {
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<PHoloNode> Front;
    auto Tree = FlatWithFront(Count, Front);
    State.ResumeTiming();
    Tree->DeleteNodes(Front);
    State.PauseTiming();
    Tree.reset();
    State.ResumeTiming();
  }
}

// Moves the first tenth of Count top-level nodes to the end in one batch.
void BM_MoveFront(benchmark::State& State, std::size_t Count) {
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<PHoloNode> Front;
    auto Tree = FlatWithFront(Count, Front);
    State.ResumeTiming();
    Tree->MoveNodes(Front, nullptr, amAddChildLast);
    State.PauseTiming();
    Tree.reset();
    State.ResumeTiming();
  }
}

// Collapse and expand a node near the top while the viewport shows the
// middle of the tree, painting after each change. The node is the first one
// just above the leaves, so its branch is 10 rows in every tree size and only
// the rows below it differ.
void BM_ToggleAbovePaint(benchmark::State& State, std::size_t Count) {
  TBenchTree& Tree = ExpandedTree(Deep, Count);
  PHoloNode Node = Tree.GetFirst();
  for (int Level = 0; Level < DepthFor(Count) - 2; ++Level) Node = Tree.GetFirstChild(Node);
  Tree.SetOffsetY((Tree.GetTotalHeight() - Tree.RowAreaHeight()) / 2);
  TNullCanvas Canvas;
  Tree.Paint(Canvas);
  for (auto _ : State) {
    Tree.SetExpanded(Node, false);
    Tree.Paint(Canvas);
    Tree.SetExpanded(Node, true);
    Tree.Paint(Canvas);
  }
}

// ---- the Qt peer --------------------------------------------------------------------

void BM_QtBuild(benchmark::State& State, TShape Shape, std::size_t Count) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Model = std::make_unique<QStandardItemModel>();
    State.ResumeTiming();
    BuildQt(*Model, Shape, Count);
    State.PauseTiming();
    Model.reset();
    State.ResumeTiming();
  }
}

struct TQtView {
  QStandardItemModel Model;
  QTreeView View;
  TQtView(TShape Shape, std::size_t Count) {
    BuildQt(Model, Shape, Count);
    View.setUniformRowHeights(true);
    View.setHeaderHidden(true);
    View.resize(400, ViewportRows * RowHeight);
    View.setModel(&Model);
  }
};

void BM_QtExpandAll(benchmark::State& State, TShape Shape, std::size_t Count) {
  TQtView V(Shape, Count);
  for (auto _ : State) {
    State.PauseTiming();
    V.View.collapseAll();
    QApplication::processEvents();
    State.ResumeTiming();
    V.View.expandAll();
    QApplication::processEvents();
  }
}

void BM_QtTogglePaint(benchmark::State& State, TShape Shape, std::size_t Count) {
  TQtView V(Shape, Count);
  V.View.expandAll();
  QApplication::processEvents();
  QImage Image(V.View.size(), QImage::Format_ARGB32_Premultiplied);
  const QModelIndex Node = V.Model.index(0, 0, V.Model.index(0, 0));
  for (auto _ : State) {
    V.View.collapse(Node);
    {
      QPainter P(&Image);
      V.View.render(&P);
    }
    V.View.expand(Node);
    QPainter P(&Image);
    V.View.render(&P);
  }
}

void BM_QtScrollEndPaint(benchmark::State& State, TShape Shape, std::size_t Count) {
  TQtView V(Shape, Count);
  V.View.expandAll();
  QApplication::processEvents();
  QImage Image(V.View.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    V.View.scrollToTop();
    V.View.scrollToBottom();
    QPainter P(&Image);
    V.View.render(&P);
  }
}

// ---- figures ------------------------------------------------------------------------

class TCapturingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Times;  // name -> seconds per iteration
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && R.iterations > 0)
        Times[R.run_name.function_name] = R.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(R.time_unit);
    ConsoleReporter::ReportRuns(Runs);
  }
};

std::string Name(const std::string& What, TShape Shape, std::size_t Count) {
  return What + "/" + ShapeName(Shape) + "/" + std::to_string(Count);
}

constexpr int NodeAtRounds = 5;
constexpr int DeleteRounds = 5;
constexpr int ToggleRounds = 5;
constexpr std::size_t HundredThousand = 100000;

std::string RoundName(const std::string& What, TShape Shape, std::size_t Count, int Round) {
  return Name(What, Shape, Count) + "/round" + std::to_string(Round);
}

template <typename F>
void Register(const std::string& N, F&& Fn, int Iterations = 0) {
  auto* B = benchmark::RegisterBenchmark(N.c_str(), std::forward<F>(Fn));
  B->Unit(benchmark::kMicrosecond)->UseRealTime();
  if (Iterations > 0) B->Iterations(Iterations);
}

double MemoryPerNodeOurs(TShape Shape, std::size_t Count, int DataSize) {
  const std::size_t Before = HeapInUse();
  auto Tree = std::make_unique<TBenchTree>(DataSize);
  BuildOurs(*Tree, Shape, Count);
  // Heap growth plus the slabs the pool maps directly (not seen by the heap statistics).
  const std::size_t After = HeapInUse() + Tree->NodePoolMappedBytes();
  return static_cast<double>(After - Before) / static_cast<double>(Tree->TotalCount());
}

double MemoryPerNodeQt(TShape Shape, std::size_t Count) {
  const std::size_t Before = HeapInUse();
  auto Model = std::make_unique<QStandardItemModel>();
  BuildQt(*Model, Shape, Count);
  const std::size_t After = HeapInUse();
  std::size_t Nodes = 0;
  if (Shape == Flat) Nodes = Count;
  else
    for (std::size_t N = 10; N <= Count; N *= 10) Nodes += N;
  return static_cast<double>(After - Before) / static_cast<double>(Nodes);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);

  // Batch deletion and moves from the front: both sizes back to back in each
  // round. They run first, before the shared expanded trees of the other
  // workloads hold their million-node trees in memory.
  for (int R = 0; R < DeleteRounds; ++R)
    for (std::size_t C : {HundredThousand, Million})
      Register(
          RoundName("ours_delete_front", Flat, C, R), [C](benchmark::State& St) { BM_DeleteFront(St, C); }, 5);
  for (int R = 0; R < DeleteRounds; ++R)
    for (std::size_t C : {HundredThousand, Million})
      Register(
          RoundName("ours_move_front", Flat, C, R), [C](benchmark::State& St) { BM_MoveFront(St, C); }, 5);
  for (TShape S : {Flat, Deep}) {
    Register(
        Name("ours_build", S, Million), [S](benchmark::State& St) { BM_Build(St, S, Million); }, 3);
    Register(
        Name("qt_build", S, Million), [S](benchmark::State& St) { BM_QtBuild(St, S, Million); }, 2);
    Register(
        Name("ours_delete_all", S, Million), [S](benchmark::State& St) { BM_DeleteAll(St, S, Million); }, 3);
    for (std::size_t C : {TenThousand, Million}) {
      for (int W = 0; W < 3; ++W) {
        static const char* Where[] = {"top", "middle", "end"};
        Register(Name(std::string("ours_paint_") + Where[W], S, C),
                 [S, C, W](benchmark::State& St) { BM_Paint(St, S, C, W); });
      }
      Register(Name("ours_node_at_viewport", S, C),
               [S, C](benchmark::State& St) { BM_NodeAt(St, S, C, ViewportRows * RowHeight); });
    }
  }
  // Random positions over the whole tree: both sizes back to back, in
  // several rounds, so that a noisy moment of the shared machine hits one
  // round's ratio and not the median.
  for (int R = 0; R < NodeAtRounds; ++R)
    for (TShape S : {Flat, Deep})
      for (std::size_t C : {TenThousand, Million})
        Register(RoundName("ours_node_at", S, C, R), [S, C](benchmark::State& St) { BM_NodeAt(St, S, C); });
  for (int R = 0; R < ToggleRounds; ++R)
    for (std::size_t C : {TenThousand, Million})
      Register(RoundName("ours_toggle_above_paint", Deep, C, R),
               [C](benchmark::State& St) { BM_ToggleAbovePaint(St, C); });
  Register(
      Name("ours_expand_all", Deep, Million), [](benchmark::State& St) { BM_ExpandAll(St, Deep, Million); }, 3);
  Register(
      Name("qt_expand_all", Deep, Million), [](benchmark::State& St) { BM_QtExpandAll(St, Deep, Million); }, 2);
  Register(
      Name("ours_scroll_end_paint", Deep, Million), [](benchmark::State& St) { BM_ScrollEndPaint(St, Deep, Million); },
      20);
  Register(
      Name("ours_toggle_paint", Deep, Million), [](benchmark::State& St) { BM_TogglePaint(St, Deep, Million); }, 20);
  Register(
      Name("qt_toggle_paint", Deep, Million), [](benchmark::State& St) { BM_QtTogglePaint(St, Deep, Million); }, 1);
  Register(
      Name("qt_scroll_end_paint", Deep, Million), [](benchmark::State& St) { BM_QtScrollEndPaint(St, Deep, Million); },
      20);

  for (TShape S : {Flat, Deep}) {
    bench::RegisterPairs(
        Name("pair_qt_build", S, Million), [S](benchmark::State& St) { return QtBuildRound(St, S); },
        Name("pair_ours_build", S, Million), [S](benchmark::State& St) { return OursBuildRound(St, S, false); }, 5);
    bench::RegisterPairs(
        Name("pair_qt_build/vs_text", S, Million), [S](benchmark::State& St) { return QtBuildRound(St, S); },
        Name("pair_ours_build_with_text", S, Million),
        [S](benchmark::State& St) { return OursBuildRound(St, S, true); }, 5);
  }

  TCapturingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  auto& T = Reporter.Times;
  auto Ratio = [&](const std::string& A, const std::string& B) {
    auto IA = T.find(A), IB = T.find(B);
    if (IA == T.end() || IB == T.end() || IB->second <= 0) return -1.0;
    return IA->second / IB->second;
  };

  // Worst case over shapes and viewport positions.
  double PaintRatio = 0, NodeAtRatio = 0;
  for (TShape S : {Flat, Deep}) {
    for (const char* W : {"top", "middle", "end"}) {
      const double R =
          Ratio(Name(std::string("ours_paint_") + W, S, Million), Name(std::string("ours_paint_") + W, S, TenThousand));
      std::printf("detail: paint_%s_%s_1m_over_10k = %.2f\n", ShapeName(S), W, R);
      PaintRatio = std::max(PaintRatio, R);
    }
    std::vector<double> Rounds;
    for (int K = 0; K < NodeAtRounds; ++K)
      Rounds.push_back(Ratio(RoundName("ours_node_at", S, Million, K), RoundName("ours_node_at", S, TenThousand, K)));
    std::sort(Rounds.begin(), Rounds.end());
    const double R = Rounds[Rounds.size() / 2];
    std::printf("detail: node_at_%s_1m_over_10k = %.2f (median of %d rounds, %.2f to %.2f)\n", ShapeName(S), R,
                NodeAtRounds, Rounds.front(), Rounds.back());
    std::printf("detail: node_at_viewport_%s_1m_over_10k = %.2f (positions within one viewport)\n", ShapeName(S),
                Ratio(Name("ours_node_at_viewport", S, Million), Name("ours_node_at_viewport", S, TenThousand)));
    NodeAtRatio = std::max(NodeAtRatio, R);
  }
  // The median over paired rounds of What at Large against What at Small.
  auto MedianRatio = [&](const char* What, TShape S, std::size_t Large, std::size_t Small, int Rounds) {
    std::vector<double> R;
    for (int K = 0; K < Rounds; ++K) R.push_back(Ratio(RoundName(What, S, Large, K), RoundName(What, S, Small, K)));
    std::sort(R.begin(), R.end());
    std::printf("detail: %s rounds %.2f to %.2f (median of %d)\n", What, R.front(), R.back(), Rounds);
    return R[R.size() / 2];
  };
  // Deleting the first 100,000 of 1,000,000 against the first 10,000 of
  // 100,000: 10 when the cost is linear (goal: at most 15). Above 10 because
  // the renumbering walk over the 900,000 nodes that stay comes from memory
  // while the small list stays in the cache; the ratio moves with how warm
  // the small tree is (about 13 as written, 16 to 19 when the node list is
  // kept from one iteration to the next).
  const double DeleteRatio = MedianRatio("ours_delete_front", Flat, Million, HundredThousand, DeleteRounds);
  // Moving them to the end in one batch, likewise (10 is linear).
  MedianRatio("ours_move_front", Flat, Million, HundredThousand, DeleteRounds);
  // A collapse and expansion above the viewport, then a paint, in the tree
  // of a million nodes against 10,000 (goal: at most 3).
  const double ToggleRatio = MedianRatio("ours_toggle_above_paint", Deep, Million, TenThousand, ToggleRounds);
  // Least favourable shape for the comparisons with the peer.
  // Builds: paired rounds against the Qt model filled the competent way.
  double BuildRatio = 1e9, BuildTextRatio = 1e9;
  for (TShape S : {Flat, Deep}) {
    std::printf("detail: build_%s_qt_over_ours (item by item, means) = %.2f\n", ShapeName(S),
                Ratio(Name("qt_build", S, Million), Name("ours_build", S, Million)));
    const double R = bench::MedianRatio(Name("pair_qt_build", S, Million), Name("pair_ours_build", S, Million));
    const double RT =
        bench::MedianRatio(Name("pair_qt_build/vs_text", S, Million), Name("pair_ours_build_with_text", S, Million));
    std::printf("detail: build_%s_qt_over_ours = %.2f, with text = %.2f (medians of paired rounds)\n", ShapeName(S), R,
                RT);
    BuildRatio = std::min(BuildRatio, R);
    BuildTextRatio = std::min(BuildTextRatio, RT);
  }
  const double ExpandRatio = Ratio(Name("qt_expand_all", Deep, Million), Name("ours_expand_all", Deep, Million));
  std::printf("detail: toggle_and_paint_tree_qt_over_ours = %.2f\n",
              Ratio(Name("qt_toggle_paint", Deep, Million), Name("ours_toggle_paint", Deep, Million)));
  std::printf("detail: scroll_end_paint_tree_qt_over_ours = %.2f\n",
              Ratio(Name("qt_scroll_end_paint", Deep, Million), Name("ours_scroll_end_paint", Deep, Million)));

  // Node overhead: the marginal heap cost of one more node without data,
  // from the slope between 2^19 and 2^20 nodes (fixed costs cancel out).
  const double Small = MemoryPerNodeOurs(Flat, 1u << 19, 0) * (1u << 19);
  const double Large = MemoryPerNodeOurs(Flat, 1u << 20, 0) * (1u << 20);
  const double Overhead = (Large - Small) / static_cast<double>(1u << 19);
  std::printf("detail: node_header_bytes = %zu\n", sizeof(THoloNode));
  std::printf("detail: heap_per_node_no_data_1m = %.2f\n", MemoryPerNodeOurs(Flat, Million, 0));

  double MemoryRatio = 1e9;
  for (TShape S : {Flat, Deep}) {
    const double Ours = MemoryPerNodeOurs(S, Million, 8);
    const double Qt = MemoryPerNodeQt(S, Million);
    std::printf("detail: memory_per_node_%s ours = %.1f qt = %.1f bytes\n", ShapeName(S), Ours, Qt);
    MemoryRatio = std::min(MemoryRatio, Qt / Ours);
  }

  std::printf("figure: viewport_paint_1m_over_10k = %.2f\n", PaintRatio);
  std::printf("figure: node_at_1m_over_10k = %.2f\n", NodeAtRatio);
  std::printf("figure: node_overhead_bytes = %.1f\n", Overhead);
  std::printf("figure: build_qt_over_ours = %.2f\n", BuildRatio);
  std::printf("figure: build_with_text_qt_over_ours = %.2f\n", BuildTextRatio);
  std::printf("figure: expand_all_qt_over_ours = %.2f\n", ExpandRatio);
  std::printf("figure: memory_per_node_qt_over_ours = %.2f\n", MemoryRatio);
  std::printf("figure: delete_front_100k_over_10k = %.2f\n", DeleteRatio);
  std::printf("figure: toggle_above_paint_1m_over_10k = %.2f\n", ToggleRatio);
  return 0;
}
