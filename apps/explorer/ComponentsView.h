#pragma once
// The Components page: loads both packages through the framework's package
// loader, calls their Register routines as a form designer does, and shows
// the palette page "Holo Controls": every component's palette bitmap drawn
// enlarged, with its class and package, and the packages' descriptions.
#include <QStringList>

#include "apps/explorer/ExplorerView.h"

class QGridLayout;
class QLabel;

namespace holo::explorer {

class TComponentsView : public TExplorerView {
  Q_OBJECT
 public:
  // PackageDirectory: where libHoloTreeDesc and libHoloDBTree are; empty for
  // the usual places (HOLO_PACKAGE_DIR, the lib folder beside the program's
  // folder, the build's package folder).
  explicit TComponentsView(const QString& PackageDirectory = QString(), QWidget* Parent = nullptr);

  // The package files the page loads, in order.
  QStringList PackageFiles() const;
  // Loads and registers the packages (once) and fills the page; errors are
  // shown on the page and kept in Errors().
  void Populate();
  const QStringList& Errors() const { return FErrors; }
  // The class names shown, in palette order.
  const QStringList& ShownClasses() const { return FShown; }

  void PrepareScreenshot() override { Populate(); }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QString FPackageDirectory;
  bool FPopulated = false;
  QLabel* FDescriptions = nullptr;
  QGridLayout* FGrid = nullptr;
  QStringList FErrors;
  QStringList FShown;
};

}  // namespace holo::explorer
