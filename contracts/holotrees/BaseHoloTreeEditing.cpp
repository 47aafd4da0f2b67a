// In-place editing: opening an editor on a cell (CanEdit, focus, DoEdit
// with the edit link), accepting and cancelling it, and closing it when its
// node goes away.
#include "contracts/holotrees/BaseHoloTree.h"

#include <memory>

namespace holo {

// ---- editing ------------------------------------------------------------------

bool TBaseHoloTree::EditNode(PHoloNode Node, TColumnIndex Column) {
  if (Node == nullptr || Node == FRoot || !FEnabled) return false;
  if (IsEditing()) {
    if (FEditNode == Node && FEditColumn == Column) return true;
    if (!EndEditNode()) return false;
  }
  InitNode(Node);
  if (FHeader.Columns().Count() == 0) Column = NoColumn;
  else if (Column < 0 || Column >= FHeader.Columns().Count()) Column = FHeader.MainColumn();
  if (!CanEdit(Node, Column)) return false;
  SetFocusedNode(Node);
  if (FFocusedNode != Node) return false;  // the focus change was refused
  if (Column != NoColumn) FFocusedColumn = Column;
  FEditColumn = Column;
  FEditNode = Node;
  if (!TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnEdit)) ScrollIntoView(Node, false, true);
  DoEdit();
  if (!IsEditing()) FEditNode = nullptr;
  return IsEditing();
}

bool TBaseHoloTree::EndEditNode() {
  if (!IsEditing()) return false;
  return DoEndEdit();
}

bool TBaseHoloTree::CancelEditNode() {
  if (!IsEditing()) return false;
  return DoCancelEdit();
}

void TBaseHoloTree::CloseEditorFor(PHoloNode Node) {
  if (!IsEditing()) return;
  std::shared_ptr<THTEditLink> Link = std::move(FEditLink);
  FStates.Exclude(tsEditing);
  const TColumnIndex Column = FEditColumn;
  FEditNode = nullptr;
  if (Link) Link->CancelEdit();
  if (OnEditCancelled) OnEditCancelled(this, Column);
}

void TBaseHoloTree::UpdateEditorBounds() {
  if (!IsEditing() || !FEditLink || FEditNode == nullptr) return;
  FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

WideString TBaseHoloTree::GetEditText(PHoloNode Node, TColumnIndex Column) { return WideString(); }

int TBaseHoloTree::GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) { return 0; }

// ---- editing hooks

void TBaseHoloTree::DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) {
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
}

bool TBaseHoloTree::CanEdit(PHoloNode Node, TColumnIndex Column) {
  const THTMiscOptions Misc = MiscOptionsOf();
  bool Allowed = Misc.Contains(moEditable) && !Misc.Contains(moReadOnly) && FEnabled &&
                 !IsDisabled(Node) &&
                 (Column < 0 || Column >= FHeader.Columns().Count() ||
                  FHeader.Columns().Items(Column)->Options().Contains(coEditable));
  DoCanEdit(Node, Column, Allowed);
  return Allowed;
}

std::shared_ptr<THTEditLink> TBaseHoloTree::DoCreateEditor(PHoloNode Node, TColumnIndex Column) {
  std::shared_ptr<THTEditLink> Link;
  if (OnCreateEditor) OnCreateEditor(this, Node, Column, Link);
  if (!Link && FHost != nullptr) Link = FHost->CreateEditLink(*this, Node, Column);
  return Link;
}

void TBaseHoloTree::DoEdit() {
  PHoloNode Node = FEditNode != nullptr ? FEditNode : FFocusedNode;
  if (Node == nullptr || IsEditing()) return;
  FEditNode = Node;
  std::shared_ptr<THTEditLink> Link = DoCreateEditor(Node, FEditColumn);
  if (!Link) Link = std::make_shared<THeadlessEditLink>();
  if (!Link->PrepareEdit(*this, Node, FEditColumn, GetEditText(Node, FEditColumn))) {
    FEditNode = nullptr;
    return;
  }
  FEditLink = Link;
  FStates.Include(tsEditing);
  Link->SetBounds(GetDisplayRect(Node, FEditColumn, true));
  if (!Link->BeginEdit()) {
    FStates.Exclude(tsEditing);
    FEditLink.reset();
    FEditNode = nullptr;
  }
}

bool TBaseHoloTree::DoEndEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> Link = FEditLink;  // stays alive through the hooks
  if (!Link->EndEdit()) return false;
  PHoloNode Node = FEditNode;
  const TColumnIndex Column = FEditColumn;
  // The text is delivered while the edit still counts as open.
  DoEditTextAccepted(Node, Column, Link->GetText());
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(Node);
  if (OnEdited) OnEdited(this, Node, Column);
  return true;
}

bool TBaseHoloTree::DoCancelEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> Link = FEditLink;
  if (!Link->CancelEdit()) return false;
  const TColumnIndex Column = FEditColumn;
  PHoloNode Node = FEditNode;
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(Node);
  if (OnEditCancelled) OnEditCancelled(this, Column);
  return true;
}

void TBaseHoloTree::DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) {}

}  // namespace holo
