#include "hosts/qt/QtEditLink.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace holo {

// Watches the line edit: Enter accepts, Escape abandons, losing the focus
// accepts or abandons as the tree's string options say.
class TQtEditLinkFilter : public QObject {
 public:
  TQtEditLinkFilter(TQtEditLink* Link, QObject* Parent) : QObject(Parent), FLink(Link) {}
  void Detach() { FLink = nullptr; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (!FLink || !FLink->FTree || !FLink->FTree->IsEditing()) return false;
    TBaseHoloTree* tree = FLink->FTree;
    if (Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        FinishWithFocus(tree, true);
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        FinishWithFocus(tree, false);
        return true;
      }
    } else if (Event->type() == QEvent::ShortcutOverride) {
      // Enter and Escape belong to the editor, not to the window's shortcuts
      auto* k = static_cast<QKeyEvent*>(Event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
        Event->accept();
        return true;
      }
    } else if (Event->type() == QEvent::FocusOut) {
      auto* f = static_cast<QFocusEvent*>(Event);
      // a popup (the line edit's own context menu) does not end the edit
      if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason) {
        bool accept = true;
        if (auto* strings = dynamic_cast<TCustomHoloStringTree*>(tree))
          accept = StringOptionsOf(strings).Contains(stoAutoAcceptEditChange);
        if (THoloTreeWidget* host = FLink->FHost)
          host->Guarded([&] { accept ? tree->EndEditNode() : tree->CancelEditNode(); });
      }
    }
    return false;
  }

 private:
  // Ends the edit and gives the focus back to the tree's window.
  void FinishWithFocus(TBaseHoloTree* Tree, bool Accept) {
    THoloTreeWidget* host = FLink->FHost;
    if (!host) return;
    host->Guarded([&] { Accept ? Tree->EndEditNode() : Tree->CancelEditNode(); });
    if (!Tree->IsEditing()) host->setFocus(Qt::OtherFocusReason);
  }
  static THTStringOptions StringOptionsOf(TCustomHoloStringTree* Tree) {
    if (auto* o = dynamic_cast<TCustomStringTreeOptions*>(&Tree->TreeOptions())) return o->StringOptions();
    return {};
  }
  TQtEditLink* FLink;
};

TQtEditLink::TQtEditLink(THoloTreeWidget* Host) : FHost(Host) {}

TQtEditLink::~TQtEditLink() { Close(); }

void TQtEditLink::DetachFilter() {
  if (FEditor && FFilter) FFilter->Detach();
  FFilter = nullptr;
}

void TQtEditLink::Close() {
  if (!FEditor) return;
  DetachFilter();
  FEditor->hide();
  // the link may go inside one of the editor's own event handlers
  FEditor->deleteLater();
  FEditor = nullptr;
}

bool TQtEditLink::PrepareEdit(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  if (!FHost) return false;
  Close();
  FTree = &Tree;
  FEditor = new QLineEdit(FHost->viewport());
  FEditor->setObjectName(QStringLiteral("holoInplaceEditor"));
  FEditor->setFrame(false);
  TQtCanvas canvas;
  canvas.SetDefaultFamily(FHost->font().family());
  FEditor->setFont(canvas.ToQFont(Tree.Font()));
  FEditor->setText(TQtCanvas::ToQString(Text));
  FFilter = new TQtEditLinkFilter(this, FEditor);
  FEditor->installEventFilter(FFilter);
  FEditor->hide();
  return true;
}

bool TQtEditLink::BeginEdit() {
  if (!FEditor) return false;
  FEditor->show();
  FEditor->raise();
  FEditor->selectAll();
  FEditor->setFocus(Qt::OtherFocusReason);
  return true;
}

bool TQtEditLink::EndEdit() {
  // the text is read (GetText) after this; keep the widget until the link goes
  // hiding moves the focus, which must not end the edit a second time
  DetachFilter();
  if (FEditor) FEditor->hide();
  return true;
}

bool TQtEditLink::CancelEdit() {
  DetachFilter();
  if (FEditor) FEditor->hide();
  return true;
}

WideString TQtEditLink::GetText() const {
  if (!FEditor) return WideString();
  const QString t = FEditor->text();
  return WideString(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
}

void TQtEditLink::SetBounds(const TRect& R) {
  FBounds = R;
  if (FEditor) FEditor->setGeometry(R.Left, R.Top, std::max(R.Width(), 40), std::max(R.Height(), 1));
}

TRect TQtEditLink::GetBounds() const { return FBounds; }

}  // namespace holo
