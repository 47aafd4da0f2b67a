#pragma once
// TQtEditLink: the tree's in-place editor as a QLineEdit on the host's
// viewport. Enter accepts, Escape abandons; losing the focus accepts when the
// tree's string options ask for it (stoAutoAcceptEditChange) and abandons
// otherwise. The line edit belongs to the link and goes with it.
#include <QPointer>

#include "contracts/holotrees/EditLink.h"

class QLineEdit;
class QWidget;

namespace holo {

class THoloTreeWidget;
class TQtEditLinkFilter;

class TQtEditLink : public THTEditLink {
 public:
  explicit TQtEditLink(THoloTreeWidget* Host);
  ~TQtEditLink() override;

  bool PrepareEdit(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column, const WideString& Text) override;
  bool BeginEdit() override;
  bool EndEdit() override;
  bool CancelEdit() override;
  WideString GetText() const override;
  void SetBounds(const TRect& R) override;
  TRect GetBounds() const override;

  // The editor widget (null before PrepareEdit and after the link is gone).
  QLineEdit* Editor() const { return FEditor; }

 private:
  friend class TQtEditLinkFilter;
  void Close();
  // Stops the filter from acting on the editor's events.
  void DetachFilter();

  THoloTreeWidget* FHost;
  QPointer<QLineEdit> FEditor;
  TQtEditLinkFilter* FFilter = nullptr;  // a child of FEditor
  TBaseHoloTree* FTree = nullptr;
  TRect FBounds;
};

}  // namespace holo
