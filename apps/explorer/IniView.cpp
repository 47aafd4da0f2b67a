#include "apps/explorer/IniView.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "contracts/framework/SysUtils.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "views/HoloIniTree.h"

namespace holo::explorer {

TIniView::TIniView(QWidget* Parent)
    : TExplorerView(QStringLiteral("ini"), QStringLiteral("INI file"), Parent),
      FTree(std::make_unique<THoloIniTree>()) {
  auto* layout = new QVBoxLayout(this);
  FFile = new QLabel(this);
  layout->addWidget(FFile);
  FTreeWidget = new THoloTreeWidget(this);
  FTreeWidget->setObjectName(QStringLiteral("iniTree"));
  layout->addWidget(FTreeWidget, 1);
  // the view shows the columns the application gives it
  THTHeader& h = FTree->Header();
  THTColumn* key = h.Columns().Add();
  key->SetText(String("Key"));
  key->SetWidth(220);
  THTColumn* value = h.Columns().Add();
  value->SetText(String("Value"));
  value->SetWidth(300);
  h.SetAutoSizeIndex(1);
  h.SetOptions(h.Options() + THTHeaderOptions{hoVisible, hoAutoResize});
  // the view's rows are 13 pixels high: a font whose lines fit them
  FTree->Font().SetSize(8);
  FTreeWidget->SetTree(FTree.get());
}

TIniView::~TIniView() {
  FTreeWidget->SetTree(nullptr);
  FTree.reset();
}

bool TIniView::Open(const QString& File, QString& Error) {
  const QFileInfo info(File);
  if (!info.exists() || !info.isFile() || !info.isReadable()) {
    // the tree would empty itself on a missing file; keep the one shown
    Error = QStringLiteral("INI file \"%1\" does not exist or cannot be read").arg(File);
    return false;
  }
  FTree->SetIniFile(File.toStdString());
  FFile->setText(QStringLiteral("%1: %2 sections").arg(File).arg(FTree->RootNodeCount()));
  ExpandSections();
  emit status(FFile->text());
  return true;
}

void TIniView::ExpandSections() {
  FTreeWidget->RenderImage();
  FTree->FullExpand();
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

void TIniView::PrepareScreenshot() {
  FTreeWidget->setFocus(Qt::OtherFocusReason);
  ExpandSections();
  // the second section's first key, to show the focus and selection
  if (PHoloNode s = FTree->GetFirstChild(nullptr)) {
    if (PHoloNode next = FTree->GetNextSibling(s)) s = next;
    PHoloNode k = FTree->GetFirstChild(s);
    FTree->SetFocusedNode(k ? k : s);
    FTree->SetSelected(k ? k : s, true);
  }
}

}  // namespace holo::explorer
