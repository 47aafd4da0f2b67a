#include "apps/explorer/TextView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "contracts/framework/StringList.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "views/HoloStringList.h"

namespace holo::explorer {

namespace {

std::unique_ptr<THoloMemo> MakeTree(TTextView::TKind Kind) {
  switch (Kind) {
    case TTextView::tkList: return std::make_unique<THoloList>();
    case TTextView::tkNumbered: return std::make_unique<THoloNumberedMemo>();
    default: return std::make_unique<THoloMemo>();
  }
}

const char* NameOf(TTextView::TKind Kind) {
  switch (Kind) {
    case TTextView::tkList: return "list";
    case TTextView::tkNumbered: return "numbered";
    default: return "memo";
  }
}

const char* TitleOf(TTextView::TKind Kind) {
  switch (Kind) {
    case TTextView::tkList: return "Name/value list";
    case TTextView::tkNumbered: return "Numbered memo";
    default: return "Memo";
  }
}

}  // namespace

TTextView::TTextView(TKind Kind, QWidget* Parent)
    : TExplorerView(QString::fromLatin1(NameOf(Kind)), QString::fromLatin1(TitleOf(Kind)), Parent),
      FKind(Kind),
      FTree(MakeTree(Kind)) {
  auto* layout = new QVBoxLayout(this);
  FOrigin = new QLabel(this);
  layout->addWidget(FOrigin);
  FTreeWidget = new THoloTreeWidget(this);
  FTreeWidget->setObjectName(QStringLiteral("%1Tree").arg(Name()));
  layout->addWidget(FTreeWidget, 1);
  // the view's rows are 13 pixels high: a font whose lines fit them
  FTree->Font().SetSize(8);
  FTreeWidget->SetTree(FTree.get());
}

TTextView::~TTextView() {
  FTreeWidget->SetTree(nullptr);
  FTree.reset();
}

void TTextView::SetLines(const QStringList& Lines, const QString& Origin) {
  TStringList lines;
  for (const QString& l : Lines) lines.Add(l.toStdString());
  FTree->SetLines(&lines);
  FOrigin->setText(QStringLiteral("%1: %2 lines").arg(Origin).arg(Lines.size()));
  emit status(FOrigin->text());
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

void TTextView::PrepareScreenshot() {
  FTreeWidget->setFocus(Qt::OtherFocusReason);
  if (PHoloNode first = FTree->GetFirst()) {
    PHoloNode n = FTree->GetNextSibling(first);
    FTree->SetFocusedNode(n ? n : first);
    FTree->SetSelected(n ? n : first, true);
  }
}

}  // namespace holo::explorer
