// Save form / Open form for the explorer's pages.
//
// A page names the components of its form; saving writes them, opening
// reads the file twice: first into a scratch root with new components, so
// that a bad file is refused before anything on the page changes, then for
// real, applying the values to the components the page keeps (its control)
// and making the others (connection, dataset, data source) anew.
#include <memory>

#include "apps/explorer/ExplorerView.h"
#include "contracts/framework/FileIO.h"
#include "contracts/framework/Forms.h"
#include "dbtree/HoloDBTreeProperties.h"
#include "listdata/HoloStringTreeDataProperties.h"
#include "views/HoloViewsProperties.h"
#include "xmltree/XMLTreeProperties.h"

namespace holo::explorer {

namespace {
void RegisterFormClasses() {
  RegisterHoloDBTreeClasses();
  RegisterHoloStringTreeDataClasses();
  RegisterXMLTreeClasses();
  RegisterHoloViewClasses();
}
}  // namespace

bool TExplorerView::SaveForm(const QString& File, QString& Error) {
  RegisterFormClasses();
  std::vector<TComponent*> components = FormComponents();
  if (components.empty()) {
    Error = QStringLiteral("The page \"%1\" has no form").arg(Title());
    return false;
  }
  try {
    WriteFormFile(File.toStdString(), components);
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  emit status(QStringLiteral("Form saved to %1").arg(File));
  return true;
}

bool TExplorerView::OpenForm(const QString& File, QString& Error) {
  RegisterFormClasses();
  std::vector<TComponent*> keeps = FormKeeps();
  if (keeps.empty()) {
    Error = QStringLiteral("The page \"%1\" has no form").arg(Title());
    return false;
  }
  const String file = File.toStdString();
  String text, reason;
  if (!TryReadWholeFile(file, text, reason)) {
    Error = QStringLiteral("%1: cannot read the file: %2").arg(File, QString::fromStdString(reason));
    return false;
  }
  try {
    {
      TComponent scratch;
      ReadFormText(text, scratch, nullptr, file);
    }
    auto made = std::make_unique<TComponent>();
    ReadFormTextInto(text, *made, keeps, nullptr, file);
    FormOpened(std::move(made));
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  emit status(QStringLiteral("Form opened from %1").arg(File));
  return true;
}

}  // namespace holo::explorer
