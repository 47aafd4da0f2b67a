// A SQLite table with id/parent_id columns as a tree in a window, with no
// model code of the application's own.
//
//   sql_tree [--screenshot PNG] FILE TABLE [VIEW_FIELD]   (defaults: id, parent_id, name)
//
// With --screenshot the window is drawn once into PNG and the program ends
// (how the tests run it without a display).
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

#include "contracts/data/DataSource.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"
#include "hosts/qt/HoloTreeWidget.h"

using namespace holo;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* screenshot = nullptr;
  if (argc > 2 && std::string(argv[1]) == "--screenshot") {
    screenshot = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--screenshot PNG] FILE TABLE [VIEW_FIELD]\n", argv[0]);
    return 2;
  }
  try {
    TSqliteConnection connection;
    connection.SetDatabaseName(argv[1]);
    connection.SetCreateIfMissing(false);
    connection.Open();
    TSqliteDataSet records;
    records.SetConnection(&connection);
    records.SetTableName(argv[2]);
    records.Open();
    TDataSource source;
    source.SetDataSet(&records);

    THoloDBTree tree;
    tree.SetKeyFieldName("id");
    tree.SetParentFieldName("parent_id");
    tree.SetViewFieldName(argc > 3 ? argv[3] : "name");
    tree.SetDataSource(&source);

    THoloTreeWidget window;
    window.SetTree(&tree);
    window.resize(480, 640);
    window.show();
    int rc = 0;
    if (screenshot) {
      tree.FullExpand();
      QApplication::processEvents();
      if (!window.grab().save(screenshot, "PNG")) {
        std::fprintf(stderr, "sql_tree: cannot write %s\n", screenshot);
        rc = 1;
      } else {
        std::printf("sql_tree: %d nodes, screenshot %s\n", int(tree.TotalCount()), screenshot);
      }
    } else {
      rc = app.exec();
    }
    window.SetTree(nullptr);
    return rc;
  } catch (const holo::Exception& e) {
    std::fprintf(stderr, "sql_tree: %s\n", e.what());
    return 1;
  }
}
