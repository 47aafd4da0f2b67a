#pragma once
// The database view: a THoloDBTree over an SQLite table (the demo company by
// default) or a table on a PostgreSQL server, which it follows live with switches for the structure kind, list view and the tracking
// options, and a record panel that shows the dataset's current record. Moving
// the cursor with the panel's buttons moves the tree's focus; clicking a node
// moves the cursor, and the panel follows.
#include <functional>
#include <memory>
#include <vector>

#include "apps/explorer/ExplorerOptions.h"
#include "apps/explorer/ExplorerView.h"
#include "dbtree/HoloDBTree.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace holo {
class TDataSource;
class TPgNotifier;
class TSqliteConnection;
class TSqliteDataSet;
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TDatabaseView : public TExplorerView {
  Q_OBJECT
 public:
  explicit TDatabaseView(QWidget* Parent = nullptr);
  ~TDatabaseView() override;

  // Shows the records of Source. On failure (no such file, table or field)
  // keeps showing what it showed and returns false with the reason in Error.
  bool Open(const TDatabaseSource& Source, QString& Error);
  const TDatabaseSource& Source() const { return FInfo; }

  THoloDBTree* Tree() const { return FTree.get(); }
  THoloTreeWidget* TreeWidget() const { return FTreeWidget; }
  TDataSet* DataSet() const;
  // For a server table: what brings other users' changes in (else nullptr).
  TPgNotifier* Notifier() const;
  // The value shown for a field in the record panel ("" when none).
  QString PanelValue(const QString& FieldName) const;

  void PrepareScreenshot() override;

  // The connection, dataset, data source and tree; a form opened keeps the tree.
  std::vector<TComponent*> FormComponents() override;
  std::vector<TComponent*> FormKeeps() override;
  void FormOpened(std::unique_ptr<TComponent> Made) override;

  // ---- editing (each reports an error in the status bar and changes nothing)
  // Asks the name of a new record through the input dialog and adds it as
  // a child of the focused node (at the top level when none is focused).
  void AddRecord();
  // Deletes the selected records and everything below them after asking.
  void DeleteRecords();
  // Asked before a deletion with the question; the default shows a message
  // box. Tests answer it themselves.
  std::function<bool(const QString& Question)> ConfirmDeletion;
  // Why the tree kept another option set than the switches asked for
  // (empty when it kept what was asked).
  static QString WhyOptionsDiffer(TDBHTOption Clicked, bool Wanted, TDBHTOptions Asked, TDBHTOptions Kept);

 private:
  struct TSession;
  // Wires the record panel and the switches to the tree's data source.
  void Attached();
  void BuildRecordPanel();
  void RefreshRecordPanel();
  void SyncSwitches();
  void SetOption(TDBHTOption Option, bool Value);
  void Move(int How);

  std::unique_ptr<THoloDBTree> FTree;
  std::unique_ptr<TSession> FSession;
  TDatabaseSource FInfo;
  THoloTreeWidget* FTreeWidget = nullptr;
  struct TSwitch {
    TDBHTOption Option;
    QCheckBox* Box;
  };
  std::vector<TSwitch> FSwitches;
  QFormLayout* FRecordForm = nullptr;
  std::vector<std::pair<QString, QLabel*>> FValues;
  QLabel* FState = nullptr;
  bool FSyncing = false;
};

}  // namespace holo::explorer
