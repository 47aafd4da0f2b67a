// Frame cost of the Qt host: scrolling a tree of 1,000,000 nodes against one
// of 10,000, both shown in the same widget under the offscreen platform. A
// frame is one scroll step followed by a full repaint of the viewport through
// the widget's paint event. Prints
//   figure: host_frame_1m_over_10k = <ratio>
// (goal: at most 2, so that a frame costs what the visible rows cost).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdio>
#include <map>
#include <memory>

#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace {

using namespace holo;

// Branches of equal size, all expanded; texts made from the node's position.
class TBenchTree : public TCustomHoloStringTree {
 public:
  TBenchTree(std::uint32_t Branches, std::uint32_t PerBranch) {
    BeginUpdate();
    SetRootNodeCount(Branches);
    for (PHoloNode b = GetFirstChild(nullptr); b; b = GetNextSibling(b)) SetChildCount(b, PerBranch);
    FullExpand();
    EndUpdate();
  }

 protected:
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override {
    if (TextType != ttNormal) return;
    const PHoloNode parent = NodeParent(Node);
    Text = parent ? u"Item " + UTF8ToWide(IntToStr(parent->Index)) + u"." + UTF8ToWide(IntToStr(Node->Index))
                  : u"Branch " + UTF8ToWide(IntToStr(Node->Index));
  }
};

struct TSetup {
  std::unique_ptr<TBenchTree> Tree;
  std::unique_ptr<THoloTreeWidget> Widget;
};

// The widgets must go before the application does.
std::map<std::uint32_t, TSetup>& Setups() {
  static std::map<std::uint32_t, TSetup> setups;
  return setups;
}

TSetup& SetupFor(std::uint32_t Branches, std::uint32_t PerBranch) {
  TSetup& s = Setups()[Branches * PerBranch];
  if (!s.Tree) {
    s.Tree = std::make_unique<TBenchTree>(Branches, PerBranch);
    s.Widget = std::make_unique<THoloTreeWidget>();
    s.Widget->resize(800, 600);
    s.Widget->SetTree(s.Tree.get());
    s.Widget->show();
    QApplication::processEvents();
  }
  return s;
}

// Scrolls through the whole tree in page-sized steps, wrapping around, and
// repaints after each step.
void ScrollFrames(benchmark::State& State, std::uint32_t Branches, std::uint32_t PerBranch) {
  TSetup& s = SetupFor(Branches, PerBranch);
  QScrollBar* bar = s.Widget->verticalScrollBar();
  const int max = bar->maximum();
  // a step that is not a multiple of the row height visits varied offsets
  const long long step = std::max<long long>(1, max / 997);
  long long pos = 0;
  for (auto _ : State) {
    pos += step;
    if (pos > max) pos -= max;
    bar->setValue(static_cast<int>(pos));
    s.Widget->viewport()->repaint();
  }
  State.counters["nodes"] = static_cast<double>(Branches) * (PerBranch + 1);
}

void BM_HostFrame_10k(benchmark::State& State) { ScrollFrames(State, 100, 100); }
void BM_HostFrame_1m(benchmark::State& State) { ScrollFrames(State, 1000, 1000); }
BENCHMARK(BM_HostFrame_10k)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_HostFrame_1m)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Keeps each benchmark's time per iteration for the figure at the end.
class TFigureReporter : public benchmark::ConsoleReporter {
 public:
  TFigureReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) Times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TFigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto small = reporter.Times.find("BM_HostFrame_10k");
  const auto large = reporter.Times.find("BM_HostFrame_1m");
  if (small != reporter.Times.end() && large != reporter.Times.end() && small->second > 0)
    std::printf("figure: host_frame_1m_over_10k = %.3f\n", large->second / small->second);
  std::fflush(stdout);
  Setups().clear();
  benchmark::Shutdown();
  return 0;
}
