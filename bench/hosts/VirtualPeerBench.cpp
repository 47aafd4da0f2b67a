// The base tree in the Qt host widget against a QTreeView over a custom
// QAbstractItemModel, both over the same vector of records: a tree of depth
// 6 with fan-out 10 (1,111,110 records), each record's text "Node <id>" made
// when it is asked for. The Qt model is the competent virtual one: index,
// parent, rowCount and data straight from the vector, the model set on the
// view, uniform row heights. Our tree holds a skeleton node per record (its
// data is the record's number), built before the timing as the Qt model
// exists before it.
//
// Paired rounds (alternating order, median of the rounds' ratios):
//   figure: expand_all_paint_virtual_qt_over_ours  expand all, then render the
//           first screen (goal: at least 10)
//   figure: first_paint_virtual_qt_over_ours       the first render after
//           expanding all, alone
//   figure: scroll_virtual_qt_over_ours            50 scroll positions spread
//           over the expanded tree, each rendered
// Both widgets are shown under the offscreen platform and rendered with
// QWidget::render into an image of the same size.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairedRounds.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace {

using namespace holo;

constexpr int Rounds = 7;
constexpr int FanOut = 10;
constexpr int Depth = 6;
constexpr int ScrollSteps = 50;
const QSize ViewSize(400, 720);

// One record of the shared vector; children of a record lie side by side.
struct TRecord {
  std::int32_t Parent;  // -1 for a top-level record
  std::int32_t Row;     // among its siblings
  std::int32_t FirstChild;
  std::int32_t ChildCount;
};

// Breadth first: the top level first (records 0 .. FanOut - 1), then each
// level's children in order.
std::vector<TRecord> MakeRecords() {
  std::vector<TRecord> records;
  for (int k = 0; k < FanOut; ++k) records.push_back({-1, k, 0, 0});
  std::size_t levelBegin = 0;
  for (int d = 1; d < Depth; ++d) {
    const std::size_t levelEnd = records.size();
    for (std::size_t p = levelBegin; p < levelEnd; ++p) {
      records[p].FirstChild = static_cast<std::int32_t>(records.size());
      records[p].ChildCount = FanOut;
      for (int k = 0; k < FanOut; ++k) records.push_back({static_cast<std::int32_t>(p), k, 0, 0});
    }
    levelBegin = levelEnd;
  }
  return records;
}

const std::vector<TRecord>& Records() {
  static const std::vector<TRecord> records = MakeRecords();
  return records;
}

// ---- the Qt peer: a virtual model over the vector ----------------------------------

class TVectorModel : public QAbstractItemModel {
 public:
  explicit TVectorModel(const std::vector<TRecord>& Records) : FRecords(Records) {}
  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
    if (Column != 0 || Row < 0 || Row >= rowCount(Parent)) return {};
    const std::int32_t first = Parent.isValid() ? FRecords[Parent.internalId()].FirstChild : 0;
    return createIndex(Row, 0, static_cast<quintptr>(first + Row));
  }
  QModelIndex parent(const QModelIndex& Child) const override {
    if (!Child.isValid()) return {};
    const std::int32_t p = FRecords[Child.internalId()].Parent;
    if (p < 0) return {};
    return createIndex(FRecords[p].Row, 0, static_cast<quintptr>(p));
  }
  int rowCount(const QModelIndex& Parent) const override {
    if (!Parent.isValid()) return FanOut;
    if (Parent.column() != 0) return 0;
    return FRecords[Parent.internalId()].ChildCount;
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  bool hasChildren(const QModelIndex& Parent) const override { return rowCount(Parent) > 0; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid() || Role != Qt::DisplayRole) return {};
    return QStringLiteral("Node %1").arg(Index.internalId());
  }

 private:
  const std::vector<TRecord>& FRecords;
};

// Each side: the widget shown, how it collapses and expands all, and how
// many rows it shows.
struct TQtSide {
  TVectorModel Model{Records()};
  QTreeView View;
  TQtSide() {
    View.setUniformRowHeights(true);
    View.setHeaderHidden(true);
    View.resize(ViewSize);
    View.setModel(&Model);
    View.show();
    QApplication::processEvents();
  }
  static constexpr const char* Name = "qt_virtual";
  QAbstractScrollArea& Widget() { return View; }
  void CollapseAll() {
    View.collapseAll();
    View.scrollToTop();
  }
  void ExpandAll() { View.expandAll(); }
  // the view scrolls item by item over every row it has laid out
  std::size_t Rows() {
    const QScrollBar* bar = View.verticalScrollBar();
    return static_cast<std::size_t>(bar->maximum() + bar->pageStep());
  }
};

// ---- our side: the base tree over the vector in the Qt host widget ------------------

class TVectorTree : public TCustomHoloStringTree {
 public:
  TVectorTree() {
    SetNodeDataSize(static_cast<int>(sizeof(std::int32_t)));
    const std::vector<TRecord>& records = Records();
    std::vector<PHoloNode> nodes(records.size());
    BeginUpdate();
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::int32_t p = records[i].Parent;
      nodes[i] = AddChild(p < 0 ? nullptr : nodes[static_cast<std::size_t>(p)], static_cast<std::int32_t>(i));
    }
    EndUpdate();
  }
  ~TVectorTree() override { Clear(); }

 protected:
  void DoGetText(PHoloNode Node, TColumnIndex, THSTTextType TextType, WideString& Text) override {
    if (TextType != ttNormal) return;
    Text = u"Node " + UTF8ToWide(std::to_string(*GetNodeData<std::int32_t>(Node)));
  }
};

struct TOurSide {
  TVectorTree Tree;
  THoloTreeWidget View;
  TOurSide() {
    View.resize(ViewSize);
    View.SetTree(&Tree);
    View.show();
    QApplication::processEvents();
  }
  static constexpr const char* Name = "ours";
  QAbstractScrollArea& Widget() { return View; }
  void CollapseAll() {
    Tree.FullCollapse();
    Tree.SetOffsetY(0);
  }
  void ExpandAll() { Tree.FullExpand(); }
  std::size_t Rows() { return static_cast<std::size_t>(Tree.GetTotalHeight() / Tree.DefaultNodeHeight()); }
};

// The sides live from their first round to the end of main (before the application goes).
std::unique_ptr<TQtSide>& QtSide() {
  static std::unique_ptr<TQtSide> side;
  if (!side) side = std::make_unique<TQtSide>();
  return side;
}
std::unique_ptr<TOurSide>& OurSide() {
  static std::unique_ptr<TOurSide> side;
  if (!side) side = std::make_unique<TOurSide>();
  return side;
}

// The scroll bars shown or hidden for the new extent, as the layout request
// the change posted does before the next paint.
void LayOut() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// The first screen of the widget, as a paint of it shows it.
void Render(QWidget& Widget, QImage& Image) {
  QPainter painter(&Image);
  Widget.render(&painter);
}

QImage NewImage() {
  QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// With HOLO_SCREENSHOT_DIR set, the last image of each side and workload is
// written there (to look at what both sides painted).
void KeepImage(const QImage& Image, const std::string& Name) {
  const QString dir = qEnvironmentVariable("HOLO_SCREENSHOT_DIR");
  if (!dir.isEmpty()) Image.save(dir + "/" + QString::fromStdString(Name) + ".png");
}

const char* const Figures[] = {"expand_all_paint", "first_paint", "scroll"};

std::string Side(const char* Who, int What) { return std::string(Who) + "_" + Figures[What]; }

// What: 0 expand all and paint, 1 the first paint after expanding all, 2 scrolling.
template <typename TSide>
double Round(benchmark::State& State, TSide& S, int What) {
  QImage image = NewImage();
  S.CollapseAll();
  QApplication::processEvents();
  double seconds = 0;
  if (What == 0) {
    seconds = bench::Seconds([&] {
      S.ExpandAll();
      LayOut();
      Render(S.Widget(), image);
    });
  } else {
    S.ExpandAll();
    LayOut();
    if (What == 1) {
      seconds = bench::Seconds([&] { Render(S.Widget(), image); });
    } else {
      QApplication::processEvents();
      Render(S.Widget(), image);
      QScrollBar* bar = S.Widget().verticalScrollBar();
      seconds = bench::Seconds([&] {
        for (int k = 1; k <= ScrollSteps; ++k) {
          bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * k / ScrollSteps));
          Render(S.Widget(), image);
        }
      });
    }
  }
  if (S.Rows() != Records().size()) State.SkipWithError("not every record shows after expanding all");
  KeepImage(image, Side(TSide::Name, What));
  QApplication::processEvents();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (int What = 0; What < 3; ++What)
    bench::RegisterPairs(
        Side(TQtSide::Name, What), [What](benchmark::State& St) { return Round(St, *QtSide(), What); },
        Side(TOurSide::Name, What), [What](benchmark::State& St) { return Round(St, *OurSide(), What); }, Rounds);
  benchmark::RunSpecifiedBenchmarks();
  for (int What = 0; What < 3; ++What)
    std::printf("figure: %s_virtual_qt_over_ours = %.2f (median of %d paired rounds)\n", Figures[What],
                bench::MedianRatio(Side(TQtSide::Name, What), Side(TOurSide::Name, What)), Rounds);
  std::fflush(stdout);
  QtSide().reset();
  OurSide().reset();
  benchmark::Shutdown();
  return 0;
}
