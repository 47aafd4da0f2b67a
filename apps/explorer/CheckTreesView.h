#pragma once
// The check-list trees page: the demo company twice, in a TDBCheckHoloDBTree
// whose marks are records of a table of the demo database (org_marks, made
// when missing), so that they survive a restart, and in a TCheckHoloDBTree
// whose marks are its CheckList, shown as text beside it. Switches turn on
// checking the children of a checked node and the checked-only view.
#include <memory>

#include "apps/explorer/ExplorerView.h"
#include "dbtree/CheckHoloDBTree.h"
#include "dbtree/DBCheckHoloDBTree.h"

class QCheckBox;
class QPlainTextEdit;

namespace holo {
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TCheckTreesView : public TExplorerView {
  Q_OBJECT
 public:
  explicit TCheckTreesView(QWidget* Parent = nullptr);
  ~TCheckTreesView() override;

  // Shows the company of the demo database File with the marks of its
  // org_marks table. On failure keeps what it showed and returns false with
  // the reason in Error.
  bool Open(const QString& File, QString& Error);

  TDBCheckHoloDBTree* MarksTree() const { return FMarksTree.get(); }
  TCheckHoloDBTree* ListTree() const { return FListTree.get(); }
  THoloTreeWidget* MarksWidget() const { return FMarksWidget; }
  THoloTreeWidget* ListWidget() const { return FListWidget; }
  // The CheckList as the page shows it, one key a line.
  QString ListText() const;

  void PrepareScreenshot() override;

 private:
  struct TSession;
  void SetOption(TDBHTOption Option, bool Value);
  void ShowMarks();

  std::unique_ptr<TDBCheckHoloDBTree> FMarksTree;
  std::unique_ptr<TCheckHoloDBTree> FListTree;
  std::unique_ptr<TSession> FSession;
  THoloTreeWidget* FMarksWidget = nullptr;
  THoloTreeWidget* FListWidget = nullptr;
  QPlainTextEdit* FListText = nullptr;
};

}  // namespace holo::explorer
