// In-place editing: opening an editor on a cell (CanEdit, focus, DoEdit
// with the edit link), accepting and cancelling it, and closing it when its
// node goes away.
#include "contracts/holotrees/BaseHoloTree.h"

#include <memory>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- editing ------------------------------------------------------------------

bool TBaseHoloTree::EditNode(PHoloNode Node, TColumnIndex Column) {
  // True means an editor is open on exactly this cell when the call ends. Each refusal on the way
  // (the old editor, CanEdit, the focus change, the edit link) gives false.
  if (Node == nullptr || Node == FRoot || !FEnabled) return false;
  if (IsEditing()) {
    // Asking again for the cell being edited keeps the open editor and what was typed in it.
    if (FEditNode == Node && FEditColumn == Column) return true;
    // An open editor on another cell must accept its text first. If it refuses, it stays open and
    // the new edit does not start.
    if (!EndEditNode()) return false;
  }
  InitNode(Node);
  // CanEdit and the editor need a settled column: with 3 columns, a request for column 5 becomes
  // the main column, and without columns it becomes NoColumn.
  if (FHeader.Columns().Count() == 0) Column = NoColumn;
  else if (Column < 0 || Column >= FHeader.Columns().Count()) Column = FHeader.MainColumn();
  if (!CanEdit(Node, Column)) return false;
  SetFocusedNode(Node);
  if (FFocusedNode != Node) return false;  // the focus change was refused
  if (Column != NoColumn) FFocusedColumn = Column;
  // DoEdit takes its cell from these two fields, so they are set before the call.
  FEditColumn = Column;
  FEditNode = Node;
  if (!TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnEdit)) ScrollIntoView(Node, false, true);
  DoEdit();
  // DoEdit may return with no editor open, and a leftover FEditNode would then be picked up by the
  // next DoEdit in place of the focused node.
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

// Closes without asking: the result of CancelEdit is ignored, so the editor cannot hold up a move
// of its node as it can in DoCancelEdit.
void TBaseHoloTree::CloseEditorFor(PHoloNode Node) {
  if (!IsEditing()) return;
  // The link leaves the field and the state is cleared before CancelEdit runs, so calls made from
  // within it find no open edit. The local pointer keeps the link alive until the end.
  std::shared_ptr<THTEditLink> link = std::move(FEditLink);
  FStates.Exclude(tsEditing);
  const TColumnIndex column = FEditColumn;
  FEditNode = nullptr;
  if (link) link->CancelEdit();
  if (OnEditCancelled) OnEditCancelled(this, column);
}

void TBaseHoloTree::UpdateEditorBounds() {
  // SetOffsetX and SetOffsetY call this after storing the new offset, so the editor follows its
  // cell.
  if (!IsEditing() || !FEditLink || FEditNode == nullptr) return;
  FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

WideString TBaseHoloTree::GetEditText(PHoloNode Node, TColumnIndex Column) { return WideString(); }

int TBaseHoloTree::GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) { return 0; }

// ---- editing hooks

void TBaseHoloTree::DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) {
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
}

// The tree options, the node and the column give a first verdict. A column outside the header's
// range skips the coEditable test, which lets a tree without columns be edited.
bool TBaseHoloTree::CanEdit(PHoloNode Node, TColumnIndex Column) {
  const THTMiscOptions misc = MiscOptionsOf();
  bool allowed = misc.Contains(moEditable) && !misc.Contains(moReadOnly) && FEnabled && !IsDisabled(Node) &&
                 (Column < 0 || Column >= FHeader.Columns().Count() ||
                  FHeader.Columns().Items(Column)->Options().Contains(coEditable));
  // The hook comes last and gets the verdict by reference, so OnEditing can forbid an allowed cell
  // or allow a forbidden one.
  DoCanEdit(Node, Column, allowed);
  return allowed;
}

// The event has first say and the host is asked only if it gave no link. A null result makes
// DoEdit use a THeadlessEditLink.
std::shared_ptr<THTEditLink> TBaseHoloTree::DoCreateEditor(PHoloNode Node, TColumnIndex Column) {
  std::shared_ptr<THTEditLink> link;
  if (OnCreateEditor) OnCreateEditor(this, Node, Column, link);
  if (!link && FHost != nullptr) link = FHost->CreateEditLink(*this, Node, Column);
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
  // The link and tsEditing are in place before SetBounds and BeginEdit, so code that these calls
  // reach sees the edit as open. If BeginEdit fails, all three fields are put back and no cancel
  // event is raised.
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
  // A refusal leaves link, node and state untouched, so the edit simply goes on.
  if (!link->EndEdit()) return false;
  PHoloNode node = FEditNode;
  const TColumnIndex column = FEditColumn;
  // The text is delivered while the edit still counts as open. The editor
  // has already closed, so a hook that refuses the text by raising ends the
  // edit as cancelled: no editing state is left behind for a closed editor.
  TScopeGuard closeOnRaise([&] {
    FStates.Exclude(tsEditing);
    FEditLink.reset();
    FEditNode = nullptr;
    InvalidateNode(node);
    if (OnEditCancelled) OnEditCancelled(this, column);
  });
  DoEditTextAccepted(node, column, link->GetText());
  // From here the edit counts as accepted. Without the dismissal the guard would also raise
  // OnEditCancelled on leaving.
  closeOnRaise.Dismiss();
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(node);
  // The event comes after the state is cleared, so its handler may open the next editor. It needs
  // the local copies because the fields are already reset.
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

void TBaseHoloTree::DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) {}

}  // namespace holo
