#pragma once
// The list-view items view: a THoloStringTreeData whose rows are the items
// of its collection (a project plan: projects, their tasks and sub-items),
// with check marks kept in the nodes.
#include <memory>

#include "apps/explorer/ExplorerView.h"

namespace holo {
class THoloStringTreeData;
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TItemsView : public TExplorerView {
  Q_OBJECT
 public:
  explicit TItemsView(QWidget* Parent = nullptr);
  ~TItemsView() override;
  THoloStringTreeData* Tree() const { return FTree.get(); }
  THoloTreeWidget* TreeWidget() const { return FTreeWidget; }
  void PrepareScreenshot() override;
  // The tree with its items.
  std::vector<TComponent*> FormComponents() override;
  void FormOpened(std::unique_ptr<TComponent> Made) override;

 private:
  void Fill();
  std::unique_ptr<THoloStringTreeData> FTree;
  THoloTreeWidget* FTreeWidget = nullptr;
};

}  // namespace holo::explorer
