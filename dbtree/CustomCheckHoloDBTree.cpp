// TCustomCheckHoloDBTree: check marks kept in a sorted list of keys.
#include "dbtree/CustomCheckHoloDBTree.h"

#include "contracts/framework/SysUtils.h"

namespace holo {

TCustomCheckHoloDBTree::TCustomCheckHoloDBTree(TComponent* AOwner)
    : TBaseHoloDBTree(AOwner), FCheckList(std::make_unique<TStringList>()) {
  FCheckList->SetSorted(true);
  TakeCheckListOptions();
}

TCustomCheckHoloDBTree::~TCustomCheckHoloDBTree() {
  // the nodes go while this class is whole; the list after them
  ShutDown();
  FCheckList.reset();
}

std::unique_ptr<TStringList> TCustomCheckHoloDBTree::GetCheckList() const {
  auto copy = std::make_unique<TStringList>();
  copy->Assign(FCheckList.get());
  return copy;
}

void TCustomCheckHoloDBTree::SetCheckList(const TStrings& Value) {
  FCheckList->Assign(&Value);
  UpdateTree();
}

void TCustomCheckHoloDBTree::StoreMark(PHoloNode Node) {
  const std::int32_t id = GetDBData(Node)->ID;
  if (id == 0) return;  // a record being inserted has no key to keep
  const String key = IntToStr(id);
  int index = 0;
  const bool listed = FCheckList->Find(key, index);
  if (Node->CheckState == csChecked) {
    if (listed) return;
    FCheckList->Add(key);
    FActionKeys.emplace_back(key, true);
  } else if (listed) {
    FCheckList->Delete(index);
    FActionKeys.emplace_back(key, false);
  }
}

void TCustomCheckHoloDBTree::CheckActionStarted() { FActionKeys.clear(); }

void TCustomCheckHoloDBTree::CheckActionFailed() {
  // the list goes back to what it held before the action
  for (auto it = FActionKeys.rbegin(); it != FActionKeys.rend(); ++it) {
    int index = 0;
    const bool listed = FCheckList->Find(it->first, index);
    if (it->second && listed)
      FCheckList->Delete(index);
    else if (!it->second && !listed)
      FCheckList->Add(it->first);
  }
  FActionKeys.clear();
}

void TCustomCheckHoloDBTree::DoReadNodeFromDB(PHoloNode Node) {
  TBaseHoloDBTree::DoReadNodeFromDB(Node);
  int index = 0;
  const bool listed = FCheckList->Find(IntToStr(GetDBData(Node)->ID), index);
  SetCheckState(Node, listed ? csChecked : csUnchecked);
}

void TCustomCheckHoloDBTree::DoFreeNode(PHoloNode Node) {
  const std::int32_t id = GetDBData(Node)->ID;
  const bool recordGoes = GetDBData(Node)->Status == dbnsDelete && id != 0;
  TBaseHoloDBTree::DoFreeNode(Node);  // deletes the record; an error keeps the mark
  int index = 0;
  if (recordGoes && FCheckList && FCheckList->Find(IntToStr(id), index)) FCheckList->Delete(index);
}

void TCustomCheckHoloDBTree::DataLinkRecordDeleting(TDataSet* DataSet) {
  if (DataSet == nullptr || DataSet != this->DataSet() || FKeyField == nullptr) return;
  // the tree's own deletion removes the marks when it frees the nodes, once the records are gone for good
  if (HasStatus(dbtsDataChanging)) return;
  const std::int32_t id = FKeyField->AsInteger();
  int index = 0;
  if (id == 0 || !FCheckList->Find(IntToStr(id), index)) return;
  FCheckList->Delete(index);
  // a node still showing the record (the tree does not follow changes) shows it unchecked
  if (PHoloNode node = FindNode(nullptr, id); node != nullptr && !node->States.Contains(nsDeleting)) {
    node->CheckState = csUnchecked;
    InvalidateNode(node);
  }
}

}  // namespace holo
