// A SQLite table with id/parent_id columns as a tree in a window, with no
// model code of the application's own.
//
//   sql_tree FILE TABLE [VIEW_FIELD]      (defaults: id, parent_id, name)
#include <QApplication>

#include <cstdio>

#include "contracts/data/DataSource.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "dbtree/HoloDBTree.h"
#include "hosts/qt/HoloTreeWidget.h"

using namespace holo;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE TABLE [VIEW_FIELD]\n", argv[0]);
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
    const int rc = app.exec();
    window.SetTree(nullptr);
    return rc;
  } catch (const holo::Exception& e) {
    std::fprintf(stderr, "sql_tree: %s\n", e.what());
    return 1;
  }
}
