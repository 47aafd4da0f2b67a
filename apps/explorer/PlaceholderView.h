#pragma once
// A page kept for a control that is not part of this build yet: it says so
// and shows the data the control will show (the demo XML document).
#include "apps/explorer/ExplorerView.h"

class QPlainTextEdit;

namespace holo::explorer {

class TPlaceholderView : public TExplorerView {
  Q_OBJECT
 public:
  TPlaceholderView(const QString& Name, const QString& Title, const QString& Message, const QString& Content,
                   QWidget* Parent = nullptr);
  bool ShowsControl() const override { return false; }
  void SetContent(const QString& Content);

 private:
  QPlainTextEdit* FContent;
};

}  // namespace holo::explorer
