#pragma once
// The string-list views over the lines of a text: a memo, a name/value list
// and a memo with line numbers.
#include <QStringList>
#include <memory>

#include "apps/explorer/ExplorerView.h"

class QLabel;

namespace holo {
class THoloMemo;
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TTextView : public TExplorerView {
  Q_OBJECT
 public:
  enum TKind { tkMemo, tkList, tkNumbered };
  explicit TTextView(TKind Kind, QWidget* Parent = nullptr);
  ~TTextView() override;
  TKind Kind() const { return FKind; }
  // Shows Lines; Origin names where they came from.
  void SetLines(const QStringList& Lines, const QString& Origin);
  THoloMemo* Tree() const { return FTree.get(); }
  THoloTreeWidget* TreeWidget() const { return FTreeWidget; }
  void PrepareScreenshot() override;

 private:
  TKind FKind;
  std::unique_ptr<THoloMemo> FTree;
  THoloTreeWidget* FTreeWidget = nullptr;
  QLabel* FOrigin = nullptr;
};

}  // namespace holo::explorer
