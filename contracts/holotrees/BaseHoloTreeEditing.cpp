// In-place editing: opening an editor on a cell (CanEdit, focus, DoEdit
// with the edit link), accepting and cancelling it, and closing it when its
// node goes away.
#include "contracts/holotrees/BaseHoloTree.h"

#include <memory>

namespace holo {

// ---- editing ------------------------------------------------------------------

bool TBaseHoloTree::EditNode(PHoloNode node, TColumnIndex column) {
  if (node == nullptr || node == FRoot || !FEnabled) return false;
  if (IsEditing()) {
    if (FEditNode == node && FEditColumn == column) return true;
    if (!EndEditNode()) return false;
  }
  InitNode(node);
  if (FHeader.Columns().Count() == 0) column = NoColumn;
  else if (column < 0 || column >= FHeader.Columns().Count()) column = FHeader.MainColumn();
  if (!CanEdit(node, column)) return false;
  SetFocusedNode(node);
  if (FFocusedNode != node) return false;  // the focus change was refused
  if (column != NoColumn) FFocusedColumn = column;
  FEditColumn = column;
  FEditNode = node;
  if (!TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnEdit)) ScrollIntoView(node, false, true);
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

void TBaseHoloTree::CloseEditorFor(PHoloNode node) {
  if (!IsEditing()) return;
  std::shared_ptr<THTEditLink> link = std::move(FEditLink);
  FStates.Exclude(tsEditing);
  const TColumnIndex column = FEditColumn;
  FEditNode = nullptr;
  if (link) link->CancelEdit();
  if (OnEditCancelled) OnEditCancelled(this, column);
}

void TBaseHoloTree::UpdateEditorBounds() {
  if (!IsEditing() || !FEditLink || FEditNode == nullptr) return;
  FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

WideString TBaseHoloTree::GetEditText(PHoloNode node, TColumnIndex column) { return WideString(); }

int TBaseHoloTree::GetNodeLabelWidth(PHoloNode node, TColumnIndex column, TCanvas* canvas) { return 0; }

// ---- editing hooks

void TBaseHoloTree::DoCanEdit(PHoloNode node, TColumnIndex column, bool& allowed) {
  if (OnEditing) OnEditing(this, node, column, allowed);
}

bool TBaseHoloTree::CanEdit(PHoloNode node, TColumnIndex column) {
  const THTMiscOptions misc = MiscOptionsOf();
  bool allowed = misc.Contains(moEditable) && !misc.Contains(moReadOnly) && FEnabled &&
                 !IsDisabled(node) &&
                 (column < 0 || column >= FHeader.Columns().Count() ||
                  FHeader.Columns().Items(column)->Options().Contains(coEditable));
  DoCanEdit(node, column, allowed);
  return allowed;
}

std::shared_ptr<THTEditLink> TBaseHoloTree::DoCreateEditor(PHoloNode node, TColumnIndex column) {
  std::shared_ptr<THTEditLink> link;
  if (OnCreateEditor) OnCreateEditor(this, node, column, link);
  if (!link && FHost != nullptr) link = FHost->CreateEditLink(*this, node, column);
  return link;
}

void TBaseHoloTree::DoEdit() {
  PHoloNode node = FEditNode != nullptr ? FEditNode : FFocusedNode;
  if (node == nullptr || IsEditing()) return;
  FEditNode = node;
  std::shared_ptr<THTEditLink> link = DoCreateEditor(node, FEditColumn);
  if (!link) link = std::make_shared<THeadlessEditLink>();
  if (!link->PrepareEdit(*this, node, FEditColumn, GetEditText(node, FEditColumn))) {
    FEditNode = nullptr;
    return;
  }
  FEditLink = link;
  FStates.Include(tsEditing);
  link->SetBounds(GetDisplayRect(node, FEditColumn, true));
  if (!link->BeginEdit()) {
    FStates.Exclude(tsEditing);
    FEditLink.reset();
    FEditNode = nullptr;
  }
}

bool TBaseHoloTree::DoEndEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> link = FEditLink;  // stays alive through the hooks
  if (!link->EndEdit()) return false;
  PHoloNode node = FEditNode;
  const TColumnIndex column = FEditColumn;
  // The text is delivered while the edit still counts as open.
  DoEditTextAccepted(node, column, link->GetText());
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(node);
  if (OnEdited) OnEdited(this, node, column);
  return true;
}

bool TBaseHoloTree::DoCancelEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> link = FEditLink;
  if (!link->CancelEdit()) return false;
  const TColumnIndex column = FEditColumn;
  PHoloNode node = FEditNode;
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(node);
  if (OnEditCancelled) OnEditCancelled(this, column);
  return true;
}

void TBaseHoloTree::DoEditTextAccepted(PHoloNode node, TColumnIndex column, const WideString& text) {}

}  // namespace holo
