// The XML tree against its own floor and against the usual Qt way, on
// generated markup-dense documents of about 100 MB and 20 MB.
//
// The document: a catalogue of volumes, each of sections of 40 items with
// attributes, child elements, texts and comments, indented (white space is
// preserved, so every indentation run is a text node of the DOM). The tree
// shows elements, attributes and comments.
//
// Figures, each the median of paired alternating rounds (both sides timed
// back to back on the same text in every round, so load that drifts between
// rounds cancels out):
//   xml_attach_paint_over_dom_load: SetXml plus the first paint of an
//     800x600 client, over the DOM load of the same text alone (100 MB);
//   qt_xml_tree_over_ours: QDomDocument::setContent, a QStandardItemModel
//     tree with name and value columns (items built detached, whole rows
//     appended, the model set on the view after filling, uniform row
//     heights) and QTreeView::expandAll, over SetXml plus FullExpand (20 MB);
//   qt_xml_memory_over_ours: the same two, memory held once built: heap in
//     use by mallinfo2 (in-use chunks plus malloc's own mappings) before
//     and after, for ours plus the node pool's slabs that are mapped
//     directly rather than taken from malloc (20 MB);
//   xml_reload_restore_over_load: SetXml of the same text on a tree with
//     10,000 expanded nodes and a focused node (state saved and restored),
//     over SetXml on a cleared tree (20 MB).
//
// HOLO_XMLTREE_BENCH_MB sets the large document's size (100 by default).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QByteArray>
#include <QDomDocument>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/framework/RecordingCanvas.h"
#include "xmltree/XMLTree.h"

namespace {

using namespace holo;
using Clock = std::chrono::steady_clock;

std::string Generate(std::size_t target) {
  std::string s;
  s.reserve(target + 65536);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated catalogue -->\n<catalog version=\"3\">\n";
  const std::size_t volumeSize = 1 << 20;
  for (long vol = 0; s.size() < target; ++vol) {
    s += " <volume n=\"" + std::to_string(vol) + "\">\n";
    const std::size_t volumeEnd = s.size() + volumeSize;
    for (long sec = 0; s.size() < volumeEnd && s.size() < target; ++sec) {
      s += "  <section id=\"s" + std::to_string(sec) + "\" kind=\"k" + std::to_string(sec % 7) + "\">\n";
      s += "   <!-- section " + std::to_string(sec) + " -->\n";
      for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(sec * 40 + i);
        s += "   <item id=\"i" + n + "\" type=\"t" + std::to_string(i % 9) + "\" price=\"" + std::to_string(i % 50) +
             ".25\">\n";
        s += "    <name>Item " + n + "</name>\n";
        s += "    <tag k=\"a\" v=\"" + std::to_string(i % 3) + "\"/><tag k=\"b\"/>\n";
        if (i % 4 == 0) s += "    <!-- note " + n + " &amp; more -->\n";
        s += "    <qty>" + std::to_string(i) + "</qty>\n";
        s += "   </item>\n";
      }
      s += "  </section>\n";
    }
    s += " </volume>\n";
  }
  s += "</catalog>\n";
  return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// ---------------------------------------------------------------- ours

std::unique_ptr<TXMLTree> NewTree() {
  auto tree = std::make_unique<TXMLTree>();
  for (const char* caption : {"Tree", "Value"}) {
    THTColumn* c = tree->Header().Columns().Add();
    c->SetText(String(caption));
    c->SetWidth(300);
  }
  tree->Header().SetOptions(tree->Header().Options() + THTHeaderOptions{hoVisible});
  tree->SetValueColumn(1);
  tree->SetClientSize(800, 600);
  return tree;
}

IXMLDOMDocumentPtr DomLoad(const std::string& text) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(true);
  if (!doc->loadXMLUTF8(text)) std::abort();
  return doc;
}

void AttachAndPaint(TXMLTree& tree, const std::string& text) {
  tree.SetXml(text);
  TRecordingCanvas canvas;
  tree.Paint(canvas);
  if (canvas.Texts().empty()) std::abort();
}

void LoadAndExpandAll(TXMLTree& tree, const std::string& text) {
  tree.SetXml(text);
  tree.FullExpand();
}

// Expands sections and items in tree order until Count nodes are expanded,
// focuses an item deep in the opened part; returns the focused path.
String OpenNodes(TXMLTree& tree, std::size_t Count) {
  std::size_t expanded = 0;
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (tree.Expanded(n)) ++expanded;
  PHoloNode last = nullptr;
  for (PHoloNode n = tree.GetFirst(); n && expanded < Count; n = tree.GetNext(n)) {
    tree.ValidateNode(n, false);
    if (!tree.HasChildren(n) || tree.Expanded(n)) continue;
    tree.SetExpanded(n, true);
    ++expanded;
    last = n;
  }
  tree.SetFocusedNode(last);
  return tree.GetData(last)->Path.Get();
}

std::size_t ExpandedCount(TXMLTree& tree) {
  std::size_t n = 0;
  for (PHoloNode x = tree.GetFirst(); x; x = tree.GetNext(x))
    if (tree.Expanded(x)) ++n;
  return n;
}

// ---------------------------------------------------------------- the Qt way

struct TQtSide {
  QDomDocument Doc;
  QStandardItemModel* Model = nullptr;
  std::unique_ptr<QTreeView> View;
};

QString OwnText(const QDomElement& e) {
  QStringList parts;
  bool elementChild = false;
  for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
    if (c.isElement()) elementChild = true;
    else if (c.isText()) {
      const QString t = c.nodeValue().trimmed();
      if (!t.isEmpty()) parts << t;
    }
  }
  return elementChild ? parts.join(QLatin1Char(' ')) : e.text().trimmed();
}

void AddRows(QStandardItem* parent, const QDomNode& node) {
  if (node.isElement()) {
    const QDomNamedNodeMap attrs = node.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
      const QDomAttr a = attrs.item(i).toAttr();
      parent->appendRow(QList<QStandardItem*>{new QStandardItem(a.name()), new QStandardItem(a.value())});
    }
  }
  for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
    if (c.isElement()) {
      const QDomElement e = c.toElement();
      auto* name = new QStandardItem(e.tagName());
      AddRows(name, e);
      parent->appendRow(QList<QStandardItem*>{name, new QStandardItem(OwnText(e))});
    } else if (c.isComment()) {
      parent->appendRow(QList<QStandardItem*>{new QStandardItem(c.nodeValue().trimmed()), new QStandardItem()});
    }
  }
}

std::unique_ptr<TQtSide> QtLoadAndExpandAll(const std::string& text) {
  auto side = std::make_unique<TQtSide>();
  if (!side->Doc.setContent(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())), false)) std::abort();
  auto* model = new QStandardItemModel();
  model->setColumnCount(2);
  model->setHorizontalHeaderLabels({QStringLiteral("Tree"), QStringLiteral("Value")});
  AddRows(model->invisibleRootItem(), side->Doc);
  side->View = std::make_unique<QTreeView>();
  side->View->setUniformRowHeights(true);
  side->View->resize(800, 600);
  side->View->setModel(model);
  model->setParent(side->View.get());
  side->Model = model;
  side->View->expandAll();
  return side;
}

// ---------------------------------------------------------------- the figures

struct TFigures {
  double AttachOverDom = 0, QtOverOurs = 0, QtMemoryOverOurs = 0, ReloadOverLoad = 0;
};

double AttachPaintOverDomLoad(const std::string& text, int rounds) {
  std::vector<double> ratio;
  for (int r = 0; r < rounds; ++r) {
    // the two sides alternate which runs first; each frees what it built
    // before the other runs
    double load = 0, attach = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (r % 2 == 0)) {
        auto t0 = Clock::now();
        IXMLDOMDocumentPtr doc = DomLoad(text);
        load = Seconds(t0, Clock::now());
      } else {
        auto tree = NewTree();
        auto t0 = Clock::now();
        AttachAndPaint(*tree, text);
        attach = Seconds(t0, Clock::now());
        if (r == 0) std::printf("  first paint created %zu rows\n", tree->TotalCount());
      }
    }
    ratio.push_back(attach / load);
  }
  return Median(ratio);
}

double QtOverOurs(const std::string& text, int rounds) {
  std::vector<double> ratio;
  for (int r = 0; r < rounds; ++r) {
    // alternate which side goes first
    double ours = 0, qt = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (r % 2 == 0)) {
        auto tree = NewTree();
        auto t0 = Clock::now();
        LoadAndExpandAll(*tree, text);
        ours = Seconds(t0, Clock::now());
        if (r == 0) std::printf("  ours: %zu rows\n", tree->TotalCount());
      } else {
        auto t0 = Clock::now();
        auto q = QtLoadAndExpandAll(text);
        qt = Seconds(t0, Clock::now());
        if (r == 0) std::printf("  Qt: %d top rows\n", q->Model->rowCount());
      }
    }
    std::printf("  round %d: ours %.3f s, Qt %.3f s, ratio %.2f\n", r, ours, qt, qt / ours);
    ratio.push_back(qt / ours);
  }
  return Median(ratio);
}

double QtMemoryOverOurs(const std::string& text) {
  double ours = 0, qt = 0;
  {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    auto tree = NewTree();
    LoadAndExpandAll(*tree, text);
    ours = static_cast<double>(HeapInUse() - before + tree->NodePoolMappedBytes());
    std::printf("  ours: %.1f MB (of which node pool mapped %.1f MB)\n", ours / 1048576.0,
                tree->NodePoolMappedBytes() / 1048576.0);
  }
  {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    auto q = QtLoadAndExpandAll(text);
    qt = static_cast<double>(HeapInUse() - before);
    std::printf("  Qt: %.1f MB\n", qt / 1048576.0);
  }
  return qt / ours;
}

double ReloadOverLoad(const std::string& text, int rounds) {
  std::vector<double> ratio;
  auto loaded = NewTree();
  loaded->SetXml(text);
  const String focused = OpenNodes(*loaded, 10000);
  const std::size_t expanded = ExpandedCount(*loaded);
  std::printf("  %zu expanded nodes, focused %s\n", expanded, focused.c_str());
  for (int r = 0; r < rounds; ++r) {
    double reload = 0, load = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (r % 2 == 0)) {
        auto t0 = Clock::now();
        loaded->SetXml(text);
        reload = Seconds(t0, Clock::now());
        // the state came back
        if (ExpandedCount(*loaded) != expanded || !loaded->FocusedNode() ||
            loaded->GetData(loaded->FocusedNode())->Path.Get() != focused)
          std::abort();
      } else {
        auto plain = NewTree();
        auto t0 = Clock::now();
        plain->SetXml(text);
        load = Seconds(t0, Clock::now());
      }
    }
    ratio.push_back(reload / load);
  }
  return Median(ratio);
}

// ---------------------------------------------------------------- Google Benchmark cases

const std::string* GLarge = nullptr;
const std::string* GSmall = nullptr;

void BM_DomLoad(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DomLoad(*GLarge));
}
void BM_AttachAndPaint(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = NewTree();
    AttachAndPaint(*tree, *GLarge);
  }
}
void BM_OursLoadExpandAll(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = NewTree();
    LoadAndExpandAll(*tree, *GSmall);
  }
}
void BM_QtLoadExpandAll(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QtLoadAndExpandAll(*GSmall));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  std::size_t megabytes = 100;
  if (const char* mb = std::getenv("HOLO_XMLTREE_BENCH_MB")) megabytes = std::max(1L, std::atol(mb));
  const std::string large = Generate(megabytes << 20);
  const std::string small = Generate(20u << 20);
  GLarge = &large;
  GSmall = &small;
  std::printf("documents: %.1f MB and %.1f MB\n", large.size() / 1048576.0, small.size() / 1048576.0);

  for (auto [name, fn] :
       {std::pair{"DomLoad/large", &BM_DomLoad}, std::pair{"AttachAndPaint/large", &BM_AttachAndPaint},
        std::pair{"OursLoadExpandAll/20MB", &BM_OursLoadExpandAll},
        std::pair{"QtLoadExpandAll/20MB", &BM_QtLoadExpandAll}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  TFigures f;
  std::printf("attach and first paint (large), paired rounds:\n");
  f.AttachOverDom = AttachPaintOverDomLoad(large, 7);
  std::printf("load and expand all (20 MB), paired rounds:\n");
  f.QtOverOurs = QtOverOurs(small, 5);
  std::printf("memory once built (20 MB):\n");
  f.QtMemoryOverOurs = QtMemoryOverOurs(small);
  std::printf("reload with restored state (20 MB), paired rounds:\n");
  f.ReloadOverLoad = ReloadOverLoad(small, 7);

  std::printf("figure: xml_attach_paint_over_dom_load = %.3f\n", f.AttachOverDom);
  std::printf("figure: qt_xml_tree_over_ours = %.3f\n", f.QtOverOurs);
  std::printf("figure: qt_xml_memory_over_ours = %.3f\n", f.QtMemoryOverOurs);
  std::printf("figure: xml_reload_restore_over_load = %.3f\n", f.ReloadOverLoad);
  return 0;
}
