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
// the same frames with accessibility off.
//
// Both figures come from paired rounds in alternating order
// (bench/PairedRounds.h): a round runs FramesPerRound frames of each side,
// and the figure is the median of the rounds' ratios.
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

#include "bench/PairedRounds.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "contracts/framework/ScopeGuard.h"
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
  long long ScrollPos = 0;  // where the frames go on from, round after round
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

constexpr int FramesPerRound = 400;

// Scrolls through the whole tree in page-sized steps, wrapping around, and
// repaints after each step; the seconds of FramesPerRound frames.
double ScrollFrames(benchmark::State& State, std::uint32_t Branches, std::uint32_t PerBranch) {
  TSetup& s = SetupFor(Branches, PerBranch);
  QScrollBar* bar = s.Widget->verticalScrollBar();
  const int max = bar->maximum();
  if (max <= 0) {
    State.SkipWithError("the tree does not scroll");
    return 0;
  }
  // a step that is not a multiple of the row height visits varied offsets
  const long long step = std::max<long long>(1, max / 997);
  s.Widget->viewport()->repaint();  // the first frame of a round pays for nothing left over
  const double seconds = holo::bench::Seconds([&] {
    for (int frame = 0; frame < FramesPerRound; ++frame) {
      s.ScrollPos += step;
      if (s.ScrollPos > max) s.ScrollPos -= max;
      bar->setValue(static_cast<int>(s.ScrollPos));
      s.Widget->viewport()->repaint();
    }
  });
  if (s.Tree->OffsetY() != -bar->value() && s.Tree->OffsetY() != bar->value())
    State.SkipWithError("the tree did not follow the scroll bar");
  State.counters["nodes"] = static_cast<double>(Branches) * (PerBranch + 1);
  return seconds;
}

// ---- with an accessible client attached -------------------------------------------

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

double AccessibleFrames(benchmark::State& State, bool Attached) {
  TSetup& s = SetupFor(1000, 1000);
  SetAccessibility(Attached);
  TScopeGuard off([] { SetAccessibility(false); });
  if (Attached) {
    // what a reader asks when it arrives: the rows and the focused item
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(s.Widget.get());
    if (!tree || !tree->tableInterface() || tree->tableInterface()->rowCount() != 1000 * 1001) {
      State.SkipWithError("the accessible interface does not show the tree's rows");
      return 0;
    }
    if (!s.Tree->FocusedNode()) s.Tree->SetFocusedNode(s.Tree->GetFirst());
    if (QAccessibleInterface* focus = tree->focusChild()) ClientEvents += focus->text(QAccessible::Name).size();
  }
  return ScrollFrames(State, 1000, 1000);
}

}  // namespace

int main(int argc, char** argv) {
  using holo::bench::MedianRatio;
  using holo::bench::RegisterPairs;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterPairs(
      "HostFrames1m", [](benchmark::State& St) { return ScrollFrames(St, 1000, 1000); }, "HostFrames10k",
      [](benchmark::State& St) { return ScrollFrames(St, 100, 100); });
  RegisterPairs(
      "HostFrames1mAccessible", [](benchmark::State& St) { return AccessibleFrames(St, true); }, "HostFrames1mPlain",
      [](benchmark::State& St) { return AccessibleFrames(St, false); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("figure: host_frame_1m_over_10k = %.3f\n", MedianRatio("HostFrames1m", "HostFrames10k"));
  std::printf("figure: host_frame_accessible_over_plain = %.3f (%lld client reads)\n",
              MedianRatio("HostFrames1mAccessible", "HostFrames1mPlain"), ClientEvents);
  std::fflush(stdout);
  Setups().clear();
  benchmark::Shutdown();
  return 0;
}
