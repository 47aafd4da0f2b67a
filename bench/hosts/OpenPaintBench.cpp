// From opening a 1,000,000-record SQLite file to the first screen of its
// tree, side by side in the same run with the usual Qt way of showing such a
// table:
//
//  - ours: a SQLite connection opened on the file, the dataset on its table
//    opened with a THoloDBTree attached (parent structure, the tree loads
//    from the open), the tree shown in the Qt host widget and the widget's
//    viewport rendered into an image;
//  - Qt: a QSQLITE connection opened on the same file, a forward-only
//    QSqlQuery of the same columns, the rows made into detached
//    QStandardItems (each parent's children added with one appendRows, the
//    top level added last), the model set on a QTreeView with uniform row
//    heights after filling, and the view's viewport rendered into an image
//    of the same size.
//
// Both sides read the same file, already in the page cache; each side's
// timed part ends with the painted image, and closing and freeing are left
// out on both sides. The sides run in paired rounds in alternating order
// (bench/PairedRounds.h); the figure is the median of the rounds' ratios:
//   figure: open_to_first_paint_qt_over_ours = <Qt side / our side> (goal: at least 3)
// Each round checks that every record got a node (an item on the Qt side)
// and that the painted screen shows the rows' text. With HOLO_BENCH_SHOTS
// set to a folder, the first round of each side saves its image there.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/PairedRounds.h"
#include "bench/SqliteBenchFile.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"
#include "hosts/qt/HoloTreeWidget.h"

using namespace holo;
using holo::bench::Seconds;

using holo::bench::CheckSqlite;

namespace {

constexpr int RowCount = 1'000'000;
constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 600;

std::string gFile;

// Eight children per node, parents before their children (the shape of
// bench_dbtree's table), the columns both sides read.
void CreateDatabase() {
  gFile = (std::filesystem::temp_directory_path() / ("holo-bench-dbopen-" + std::to_string(getpid()) + ".db")).string();
  std::filesystem::remove(gFile);
  holo::bench::WriteNodesTable(gFile, RowCount);
}

// Whether the image shows something beside its background: the rows' text.
bool ShowsRows(const QImage& Image) {
  const QRgb background = Image.pixel(Image.width() - 1, Image.height() - 1);
  int other = 0;
  for (int y = 0; y < Image.height(); y += 2)
    for (int x = 0; x < Image.width(); x += 2)
      if (Image.pixel(x, y) != background) ++other;
  return other > 100;
}

void SaveShot(const QImage& Image, const char* Name) {
  static bool saved[2] = {false, false};
  const char* folder = std::getenv("HOLO_BENCH_SHOTS");
  bool& done = saved[Name[0] == 'q' ? 1 : 0];
  if (folder == nullptr || *folder == 0 || done) return;
  done = true;
  Image.save(QString::fromStdString((std::filesystem::path(folder) / Name).string()));
}

// Lays the widget out at the screen's size as shown, without a window on
// the platform: the image is what it would paint first.
void ShowUnseen(QWidget& Widget) {
  Widget.setAttribute(Qt::WA_DontShowOnScreen);
  Widget.resize(ScreenWidth, ScreenHeight);
  Widget.show();
}

// ---- our side

struct TOurs {
  TSqliteConnection Connection;
  TSqliteDataSet Data;
  TDataSource Source;
  THoloDBTree Tree;
  THoloTreeWidget Widget;
  ~TOurs() {
    Widget.SetTree(nullptr);
    Tree.SetDataSource(nullptr);
  }
};

double OursOpenToFirstPaint(benchmark::State& State) {
  auto ours = std::make_unique<TOurs>();
  QImage image;
  const double seconds = Seconds([&] {
    ours->Connection.SetDatabaseName(gFile);
    ours->Connection.Open();
    ours->Data.SetConnection(&ours->Connection);
    ours->Data.SetTableName("nodes");
    ours->Source.SetDataSet(&ours->Data);
    ours->Tree.SetKeyFieldName("id");
    ours->Tree.SetParentFieldName("parent_id");
    ours->Tree.SetViewFieldName("name");
    ours->Tree.SetDataSource(&ours->Source);
    ShowUnseen(ours->Widget);
    ours->Widget.SetTree(&ours->Tree);
    ours->Data.Open();  // the tree hears of it and loads
    image = ours->Widget.RenderImage(1);
  });
  if (ours->Tree.TotalCount() != static_cast<std::size_t>(RowCount)) State.SkipWithError("not every record got a node");
  if (!ShowsRows(image)) State.SkipWithError("the first screen shows no rows");
  SaveShot(image, "ours.png");
  ours.reset();
  return seconds;
}

// ---- the Qt side

struct TQt {
  QString ConnectionName = QStringLiteral("bench");
  std::unique_ptr<QStandardItemModel> Model;
  std::unique_ptr<QTreeView> View;
  int Items = 0;
  ~TQt() {
    View.reset();
    Model.reset();
    QSqlDatabase::removeDatabase(ConnectionName);
  }
};

// The rows made into items the way a competent Qt program does it: items
// made detached and collected per parent, each parent's children added with
// one appendRows, the top level last (one insertion for the model to report).
void FillModel(QSqlQuery& Query, TQt& Side) {
  QHash<int, QStandardItem*> byKey;
  byKey.reserve(RowCount);
  QHash<QStandardItem*, QList<QStandardItem*>> children;
  QList<QStandardItem*> top;
  while (Query.next()) {
    const int key = Query.value(0).toInt();
    auto* item = new QStandardItem(Query.value(2).toString());
    item->setData(key, Qt::UserRole);
    if (QStandardItem* owner = byKey.value(Query.value(1).toInt(), nullptr)) children[owner].append(item);
    else top.append(item);
    byKey.insert(key, item);
    ++Side.Items;
  }
  for (auto it = children.begin(); it != children.end(); ++it) it.key()->appendRows(it.value());
  Side.Model->invisibleRootItem()->appendRows(top);
}

double QtOpenToFirstPaint(benchmark::State& State) {
  auto qt = std::make_unique<TQt>();
  QImage image;
  QString error;
  const double seconds = Seconds([&] {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qt->ConnectionName);
    db.setDatabaseName(QString::fromStdString(gFile));
    if (!db.open()) {
      error = db.lastError().text();
      return;
    }
    qt->Model = std::make_unique<QStandardItemModel>();
    {
      QSqlQuery query(db);
      query.setForwardOnly(true);
      if (!query.exec(QStringLiteral("SELECT id, parent_id, name FROM nodes"))) {
        error = query.lastError().text();
        return;
      }
      FillModel(query, *qt);
    }
    qt->View = std::make_unique<QTreeView>();
    qt->View->setUniformRowHeights(true);
    qt->View->setHeaderHidden(true);
    qt->View->setModel(qt->Model.get());
    ShowUnseen(*qt->View);
    QWidget* viewport = qt->View->viewport();
    image = QImage(viewport->size(), QImage::Format_RGB32);
    image.fill(viewport->palette().color(QPalette::Base));
    QPainter painter(&image);
    viewport->render(&painter);
  });
  if (!error.isEmpty()) State.SkipWithError(("Qt's SQLite driver: " + error.toStdString()).c_str());
  else if (qt->Items != RowCount) State.SkipWithError("not every record got an item");
  else if (!ShowsRows(image)) State.SkipWithError("the first screen shows no rows");
  SaveShot(image, "qt.png");
  qt.reset();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
    std::fprintf(stderr, "Qt's SQLite driver is missing (scripts/install-deps installs it)\n");
    return 1;
  }
  CreateDatabase();
  holo::bench::RegisterPairs("QtOpenToFirstPaint", QtOpenToFirstPaint, "OursOpenToFirstPaint", OursOpenToFirstPaint);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(gFile);
  std::printf("figure: open_to_first_paint_qt_over_ours = %.3f\n",
              holo::bench::MedianRatio("QtOpenToFirstPaint", "OursOpenToFirstPaint"));
  return 0;
}
