#pragma once
// The INI view: a THoloIniTree with its "Key" and "Value" columns over an
// INI file (the demo settings by default).
#include <memory>

#include "apps/explorer/ExplorerView.h"

class QLabel;

namespace holo {
class THoloIniTree;
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TIniView : public TExplorerView {
  Q_OBJECT
 public:
  explicit TIniView(QWidget* Parent = nullptr);
  ~TIniView() override;
  // Shows File; on failure keeps the file shown before and sets Error.
  bool Open(const QString& File, QString& Error);
  THoloIniTree* Tree() const { return FTree.get(); }
  THoloTreeWidget* TreeWidget() const { return FTreeWidget; }
  void PrepareScreenshot() override;

 private:
  // Section rows learn their keys when first painted; paint once, then open them.
  void ExpandSections();
  std::unique_ptr<THoloIniTree> FTree;
  THoloTreeWidget* FTreeWidget = nullptr;
  QLabel* FFile = nullptr;
};

}  // namespace holo::explorer
