#include "apps/explorer/PlaceholderView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace holo::explorer {

TPlaceholderView::TPlaceholderView(const QString& Name, const QString& Title, const QString& Message,
                                   const QString& Content, QWidget* Parent)
    : TExplorerView(Name, Title, Parent) {
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Message, this);
  label->setWordWrap(true);
  layout->addWidget(label);
  FContent = new QPlainTextEdit(this);
  FContent->setReadOnly(true);
  FContent->setPlainText(Content);
  layout->addWidget(FContent, 1);
}

void TPlaceholderView::SetContent(const QString& Content) { FContent->setPlainText(Content); }

}  // namespace holo::explorer
