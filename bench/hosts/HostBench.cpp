// Frame cost of the Qt host: scrolling a tree of 1,000,000 nodes against one
// of 10,000, both shown in the same widget under the offscreen platform. A
// frame is one scroll step followed by a full repaint of the viewport through
// the widget's paint event. Prints
//   figure: host_frame_1m_over_10k = <ratio>
// (goal: at most 2, so that a frame costs what the visible rows cost), and
//   figure: host_frame_accessible_over_plain = <ratio>
// (goal: at most 1.2): the frames of the 1,000,000-node tree with an
// accessible client attached (Qt's accessibility switched on as a screen
// reader's bridge does, an update handler that reads every event's object,
// and a client that has asked for the rows and the focused item) against
// the same frames with accessibility off, in paired rounds that alternate
// the two, the figure being the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <string>
#include <vector>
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

// ---- with an accessible client attached -------------------------------------------

constexpr int AccessibleRounds = 5;
long long ClientEvents = 0;

// The stand-in client: it reads the name and the state of every event's object.
void ClientReads(QAccessibleEvent* Event) {
  if (QAccessibleInterface* iface = Event->accessibleInterface()) {
    ClientEvents += iface->text(QAccessible::Name).size();
    ClientEvents += iface->state().focused ? 1 : 0;
  }
}

void SetAccessibility(bool Active) {
  if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
    platform->setActive(Active);
  QAccessible::installUpdateHandler(Active ? ClientReads : nullptr);
}

void AccessibleFrames(benchmark::State& State, bool Attached) {
  TSetup& s = SetupFor(1000, 1000);
  SetAccessibility(Attached);
  if (Attached) {
    // what a reader asks when it arrives: the rows and the focused item
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(s.Widget.get());
    if (!tree || !tree->tableInterface() || tree->tableInterface()->rowCount() != 1000 * 1001) {
      State.SkipWithError("the accessible interface does not show the tree's rows");
      SetAccessibility(false);
      return;
    }
    if (!s.Tree->FocusedNode()) s.Tree->SetFocusedNode(s.Tree->GetFirst());
    if (QAccessibleInterface* focus = tree->focusChild()) ClientEvents += focus->text(QAccessible::Name).size();
  }
  ScrollFrames(State, 1000, 1000);
  SetAccessibility(false);
}

std::string RoundName(const char* What, int Round) {
  return std::string("BM_HostFrame_1m_") + What + "/round" + std::to_string(Round);
}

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
  // plain and attached frames back to back in each round, the order
  // alternating from round to round
  for (int r = 0; r < AccessibleRounds; ++r) {
    const bool plainFirst = r % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const bool attached = (k == 0) != plainFirst;
      benchmark::RegisterBenchmark(RoundName(attached ? "accessible" : "plain", r).c_str(),
                                   [attached](benchmark::State& St) { AccessibleFrames(St, attached); })
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.3);
    }
  }
  TFigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto small = reporter.Times.find("BM_HostFrame_10k");
  const auto large = reporter.Times.find("BM_HostFrame_1m");
  if (small != reporter.Times.end() && large != reporter.Times.end() && small->second > 0)
    std::printf("figure: host_frame_1m_over_10k = %.3f\n", large->second / small->second);
  std::vector<double> ratios;
  for (int r = 0; r < AccessibleRounds; ++r) {
    const auto plain = reporter.Times.find(RoundName("plain", r));
    const auto attached = reporter.Times.find(RoundName("accessible", r));
    if (plain != reporter.Times.end() && attached != reporter.Times.end() && plain->second > 0)
      ratios.push_back(attached->second / plain->second);
  }
  if (ratios.size() == AccessibleRounds) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("figure: host_frame_accessible_over_plain = %.3f (median of %d rounds, %.3f to %.3f; %lld client reads)\n",
                ratios[ratios.size() / 2], AccessibleRounds, ratios.front(), ratios.back(), ClientEvents);
  }
  std::fflush(stdout);
  Setups().clear();
  benchmark::Shutdown();
  return 0;
}
