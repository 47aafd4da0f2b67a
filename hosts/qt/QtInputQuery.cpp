/*
 * Shows a modal text dialog and serves as the function that SetInputQueryProvider hands questions
 * to.
 */
#include "hosts/qt/QtInputQuery.h"

#include <QApplication>
#include <QInputDialog>

namespace holo {

bool QtInputQuery(const String& Caption, const String& Prompt, String& Value) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("holoInputQuery"));
  dialog.setWindowTitle(QString::fromStdString(Caption));
  dialog.setLabelText(QString::fromStdString(Prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(QString::fromStdString(Value));
  // Cancelling leaves Value as the caller passed it; only an accepted dialog writes it, even when
  // the text is empty.
  if (dialog.exec() != QDialog::Accepted) return false;
  Value = dialog.textValue().toStdString();
  return true;
}

TInputQueryProvider InstallQtInputQuery() { return SetInputQueryProvider(&QtInputQuery); }

}  // namespace holo
