// Painting a 40-row viewport of the list-view item tree and of the INI tree
// costs what the visible rows cost, whatever the size of the data behind it.
//
// Each benchmark paints the middle of a large and of a small data set in the
// same run; the program ends by printing
//   figure: listdata_viewport_100k_over_1k = <100,000-item paint / 1,000-item paint>
//   figure: initree_viewport_10k_over_100 = <10,000-key file paint / 100-key file paint>
//   detail: initree_paint_over_listdata_paint = <INI tree screen / list-view tree screen>
// Each from paired rounds in alternating order (bench/PairedRounds.h), the
// median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include "bench/PairedRounds.h"
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "contracts/framework/Canvas.h"
#include "listdata/HoloStringTreeData.h"
#include "views/HoloIniTree.h"

namespace holo {
namespace {

constexpr int RowCount = 40;

// Draws nothing; measures text with fixed metrics.
class TNullCanvas : public TCanvas {
 public:
  void FillRect(const TRect&) override {}
  void FrameRect(const TRect&) override {}
  void Line(int, int, int, int) override {}
  void TextRect(const TRect&, int, int, const WideString& Text) override { benchmark::DoNotOptimize(Text.data()); }
  int TextWidth(const WideString& Text) override { return 7 * static_cast<int>(Text.size()); }
  int TextHeight(const WideString&) override { return 13; }
  void DrawFocusRect(const TRect&) override {}
  void Draw(const TCustomImageList&, int, int, int, bool) override {}
  void SetClipRect(const TRect&) override {}
};

void AddColumns(TBaseHoloTree& tree, int count) {
  for (int i = 0; i < count; ++i) tree.Header().Columns().Add()->SetWidth(150);
  tree.Header().SetOptions(tree.Header().Options() + THTHeaderOptions{hoVisible});
}

// Client area for a header and RowCount rows, scrolled to the middle.
void ShowMiddle(TBaseHoloTree& tree) {
  const int rowHeight = tree.DefaultNodeHeight();
  tree.SetClientSize(600, tree.Header().VisibleHeight() + RowCount * rowHeight);
  tree.SetOffsetY(tree.GetTotalHeight() / 2);
}

// ---- the list-view item tree ----------------------------------------------------

std::unique_ptr<THoloStringTreeData> MakeListData(int count) {
  auto tree = std::make_unique<THoloStringTreeData>();
  AddColumns(*tree, 3);
  tree->BeginUpdate();
  THoloListViewItems& items = *tree->Items();
  THoloListViewItem* parent = nullptr;
  for (int i = 0; i < count; ++i) {
    // groups of ten: a top-level item and nine children, all expanded
    THoloListViewItem* item = i % 10 == 0 ? items.Add() : items.AddChild(parent, "");
    item->SetCaption("Item " + IntToStr(i));
    item->SubItems()->Add(IntToStr(i * 7) + " kB");
    item->SubItems()->Add(i % 2 ? "text" : "image");
    if (i % 10 == 0) parent = item;
  }
  tree->EndUpdate();
  tree->FullExpand();
  ShowMiddle(*tree);
  return tree;
}

THoloStringTreeData& ListData(int count) {
  static std::map<int, std::unique_ptr<THoloStringTreeData>> trees;
  auto& tree = trees[count];
  if (!tree) tree = MakeListData(count);
  return *tree;
}

void BM_ListDataViewport(benchmark::State& state) {
  THoloStringTreeData& tree = ListData(static_cast<int>(state.range(0)));
  TNullCanvas canvas;
  for (auto _ : state) tree.Paint(canvas);
  state.counters["items"] = static_cast<double>(tree.Items()->Count());
}
BENCHMARK(BM_ListDataViewport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// ---- the INI tree -------------------------------------------------------------------

String IniPath(int keys) {
  return (std::filesystem::temp_directory_path() /
          ("holo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(keys) + ".ini"))
      .string();
}

// keys = sections * sections: 100 sections of 100 keys, or 10 of 10.
std::unique_ptr<THoloIniTree> MakeIniTree(int keys) {
  int sections = 1;
  while (sections * sections < keys) ++sections;
  const String path = IniPath(keys);
  {
    std::ofstream out(path);
    for (int s = 0; s < sections; ++s) {
      out << "[Section " << s << "]\n";
      for (int k = 0; k < sections; ++k) out << "key" << k << "=value " << s << "." << k << "\n";
    }
  }
  auto tree = std::make_unique<THoloIniTree>();
  AddColumns(*tree, 2);
  tree->SetIniFile(path);
  // Asking each section's first-column text makes its key rows.
  for (PHoloNode n = tree->GetFirstChild(nullptr); n; n = tree->GetNextSibling(n)) tree->Text(n, 0);
  tree->FullExpand();
  ShowMiddle(*tree);
  return tree;
}

THoloIniTree& IniTree(int keys) {
  static std::map<int, std::unique_ptr<THoloIniTree>> trees;
  auto& tree = trees[keys];
  if (!tree) tree = MakeIniTree(keys);
  return *tree;
}

void BM_IniTreeViewport(benchmark::State& state) {
  THoloIniTree& tree = IniTree(static_cast<int>(state.range(0)));
  TNullCanvas canvas;
  for (auto _ : state) tree.Paint(canvas);
  state.counters["rows"] = static_cast<double>(tree.TotalCount());
}
BENCHMARK(BM_IniTreeViewport)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// ---- paired rounds: each round paints PaintsPerRound screens of each side

constexpr int PaintsPerRound = 200;
template <typename Tree>
double PaintRound(Tree& tree) {
  TNullCanvas canvas;
  return bench::Seconds([&] {
    for (int i = 0; i < PaintsPerRound; ++i) tree.Paint(canvas);
  });
}

// Keeps the fastest repetition of each benchmark: on a shared machine the
// minimum is the least disturbed run.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Best;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      const double t = r.GetAdjustedRealTime();
      auto it = Best.find(name);
      if (it == Best.end() || t < it->second) Best[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace holo

int main(int argc, char** argv) {
  using namespace holo;
  using bench::MedianRatio;
  using bench::RegisterPairs;
  RegisterPairs(
      "ListDataPaint100k", [](benchmark::State&) { return PaintRound(ListData(100000)); }, "ListDataPaint1k",
      [](benchmark::State&) { return PaintRound(ListData(1000)); });
  RegisterPairs(
      "IniTreePaint10k", [](benchmark::State&) { return PaintRound(IniTree(10000)); }, "IniTreePaint100",
      [](benchmark::State&) { return PaintRound(IniTree(100)); });
  // the INI tree's 40 rows of two columns against the list-view tree's 40 rows of three
  RegisterPairs(
      "IniTreePaint10k/vs_list", [](benchmark::State&) { return PaintRound(IniTree(10000)); },
      "ListDataPaint100k/vs_ini", [](benchmark::State&) { return PaintRound(ListData(100000)); });
  benchmark::Initialize(&argc, argv);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("figure: listdata_viewport_100k_over_1k = %.3f\n", MedianRatio("ListDataPaint100k", "ListDataPaint1k"));
  std::printf("figure: initree_viewport_10k_over_100 = %.3f\n", MedianRatio("IniTreePaint10k", "IniTreePaint100"));
  std::printf("detail: initree_paint_over_listdata_paint = %.3f\n",
              MedianRatio("IniTreePaint10k/vs_list", "ListDataPaint100k/vs_ini"));
  for (int keys : {100, 10000}) {
    std::error_code ec;
    std::filesystem::remove(IniPath(keys), ec);
  }
  benchmark::Shutdown();
  return 0;
}
