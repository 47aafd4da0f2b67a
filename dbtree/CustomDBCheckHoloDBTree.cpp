// TCustomDBCheckHoloDBTree: check marks kept as records of a check dataset.
//
// The tree writes only the result field of a check record. It holds its
// guard (dbtsDataChanging) around every call it makes to the check dataset,
// so that the check dataset's notifications, which reach the same reactions
// as the main dataset's, neither move the tree nor mark it as changed. The
// writes of one check action are one transaction of the check dataset: an
// action that fails leaves every check record as it was.
#include "dbtree/CustomDBCheckHoloDBTree.h"

#include "contracts/framework/ScopeGuard.h"
#include "contracts/framework/SysUtils.h"

namespace holo {

// The check dataset's link: like the main one, except that opening and
// closing the check dataset bind the result field.
class TCustomDBCheckHoloDBTree::TCheckDataLink : public THoloDBTreeDataLink {
 public:
  explicit TCheckDataLink(TCustomDBCheckHoloDBTree* ATree) : THoloDBTreeDataLink(ATree), FCheckTree(ATree) {}

 protected:
  void ActiveChanged() override { FCheckTree->CheckDataLinkActiveChanged(); }

 private:
  TCustomDBCheckHoloDBTree* FCheckTree;
};

namespace {

// Holds the tree's guard for the span of one call to the check dataset.
template <typename F>
auto Guarded(TDBHTStatuses& Status, F&& Call) {
  const bool had = Status.Contains(dbtsDataChanging);
  Status.Include(dbtsDataChanging);
  TScopeGuard release([&Status, had] {
    if (!had) Status.Exclude(dbtsDataChanging);
  });
  return Call();
}

}  // namespace

TCustomDBCheckHoloDBTree::TCustomDBCheckHoloDBTree(TComponent* AOwner)
    : TBaseHoloDBTree(AOwner), FCheckDataLink(std::make_unique<TCheckDataLink>(this)) {
  TakeCheckListOptions();
}

TCustomDBCheckHoloDBTree::~TCustomDBCheckHoloDBTree() {
  // the check link goes first: no check dataset notification may reach the tree any more
  if (FCheckDataLink) {
    TDataSource* source = FCheckDataLink->DataSource();
    FCheckDataLink.reset();
    if (source && source != DataSource()) source->RemoveFreeNotification(this);
  }
  FResultField = nullptr;
  ShutDown();
}

TDataSource* TCustomDBCheckHoloDBTree::GetCheckDataSource() const {
  return FCheckDataLink ? FCheckDataLink->DataSource() : nullptr;
}

TDataSet* TCustomDBCheckHoloDBTree::CheckDataSet() const {
  return FCheckDataLink ? FCheckDataLink->DataSet() : nullptr;
}

void TCustomDBCheckHoloDBTree::SetCheckDataSource(TDataSource* Value) {
  if (!FCheckDataLink) return;
  TDataSource* old = FCheckDataLink->DataSource();
  if (old == Value) return;
  if (old && old != DataSource()) old->RemoveFreeNotification(this);
  if (Value) Value->FreeNotification(this);
  FCheckDataLink->SetDataSource(Value);
}

void TCustomDBCheckHoloDBTree::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseHoloDBTree::Notification(AComponent, Operation);
  if (Operation == opRemove && FCheckDataLink && AComponent != nullptr &&
      AComponent == static_cast<TComponent*>(FCheckDataLink->DataSource()))
    SetCheckDataSource(nullptr);
}

void TCustomDBCheckHoloDBTree::SetResultFieldName(const String& Value) {
  if (Value == FResultFieldName) return;
  FResultFieldName = Value;
  CheckDataLinkActiveChanged();
}

void TCustomDBCheckHoloDBTree::CheckDataLinkActiveChanged() {
  if (IsDesigning()) return;
  FResultField = nullptr;
  if (FCheckDataLink && FCheckDataLink->Active() && !FResultFieldName.empty()) {
    try {
      FResultField = CheckDataSet()->FieldByName(FResultFieldName);
    } catch (...) {
      // without the field no mark can be read: the tree shows nothing
      Clear();
      throw;
    }
  }
  UpdateTree();
}

void TCustomDBCheckHoloDBTree::DoOpeningDataSet(bool& Allow) {
  if (FResultField == nullptr) {
    Allow = false;
    return;
  }
  TBaseHoloDBTree::DoOpeningDataSet(Allow);
}

bool TCustomDBCheckHoloDBTree::DoChecking(PHoloNode Node, TCheckState& NewCheckState) {
  if (HasStatus(dbtsDataChanging)) return TBaseHoloDBTree::DoChecking(Node, NewCheckState);
  if (FResultField == nullptr || !FResultField->CanModify()) return false;
  return TBaseHoloDBTree::DoChecking(Node, NewCheckState);
}

void TCustomDBCheckHoloDBTree::StoreMark(PHoloNode Node) {
  const std::int32_t id = GetDBData(Node)->ID;
  if (id == 0 || FResultField == nullptr || CheckDataSet() == nullptr) return;
  const bool checked = Node->CheckState == csChecked;
  // A few marks are looked up one by one (the dataset's index answers); an
  // action that stores many (a branch) reads the stored keys once, since
  // every write would make the next look-up scan the check records.
  constexpr int kLookUpsBeforeReading = 16;
  if (!FStoredKeysRead && ++FActionMarks > kLookUpsBeforeReading) ReadStoredKeys();
  if (!FStoredKeysRead) {
    if (checked) {
      // a key that has its record already (say, added from outside) gets no second one
      const bool present =
          Guarded(FDBStatus, [&] { return CheckDataSet()->Locate(FResultFieldName, TFieldValue(id)); });
      if (!present) InsertCheckRecord(id);
    } else {
      // every record of the key goes: one left behind would check the node again on the next load
      DeleteCheckRecords(id);
    }
    return;
  }
  if (checked) {
    if (FPendingDeletes.erase(id) > 0) {
      FStoredKeys.insert(id);  // its records were still to go: they stay
    } else if (FStoredKeys.insert(id).second) {
      InsertCheckRecord(id);
    }
  } else if (FStoredKeys.erase(id) > 0) {
    FPendingDeletes.insert(id);
  }
}

void TCustomDBCheckHoloDBTree::ReadStoredKeys() {
  TDataSet* cds = CheckDataSet();
  FStoredKeys.clear();
  Guarded(FDBStatus, [&] {
    cds->CheckBrowseMode();
    auto controls = Bracket<TDataSet>(*cds, &TDataSet::DisableControls, &TDataSet::EnableControls);
    for (cds->First(); !cds->Eof(); cds->Next()) FStoredKeys.insert(FResultField->AsInteger());
    return 0;
  });
  FStoredKeysRead = true;
}

void TCustomDBCheckHoloDBTree::DeletePendingRecords() {
  if (FPendingDeletes.empty()) return;
  TDataSet* cds = CheckDataSet();
  const bool integerKeys = FResultField->DataType() == ftInteger || FResultField->DataType() == ftAutoInc;
  Guarded(FDBStatus, [&] {
    auto controls = Bracket<TDataSet>(*cds, &TDataSet::DisableControls, &TDataSet::EnableControls);
    if (integerKeys) {
      // one walk finds every record of the keys (a key twice: twice), one batch deletes them
      std::vector<std::int64_t> keys;
      for (cds->First(); !cds->Eof(); cds->Next()) {
        const std::int32_t key = FResultField->AsInteger();
        if (FPendingDeletes.count(key) > 0) keys.push_back(key);
      }
      cds->DeleteRecords(FResultFieldName, keys);
    } else {
      // Delete leaves the cursor on the record after the one it deleted
      cds->First();
      while (!cds->Eof()) {
        if (FPendingDeletes.count(FResultField->AsInteger()) > 0)
          cds->Delete();
        else
          cds->Next();
      }
    }
    return 0;
  });
  FPendingDeletes.clear();
}

void TCustomDBCheckHoloDBTree::ForgetActionKeys() {
  FActionMarks = 0;
  FStoredKeysRead = false;
  FStoredKeys.clear();
  FPendingDeletes.clear();
}

void TCustomDBCheckHoloDBTree::InsertCheckRecord(std::int32_t Key) {
  TDataSet* cds = CheckDataSet();
  Guarded(FDBStatus, [&] {
    cds->Append();
    try {
      FResultField->SetAsInteger(Key);
      cds->Post();
    } catch (...) {
      if (cds->State() == dsInsert) cds->Cancel();
      throw;
    }
    return 0;
  });
}

int TCustomDBCheckHoloDBTree::DeleteCheckRecords(std::int32_t Key) {
  TDataSet* cds = CheckDataSet();
  int deleted = 0;
  Guarded(FDBStatus, [&] {
    while (cds->Locate(FResultFieldName, TFieldValue(Key))) {
      cds->Delete();
      ++deleted;
    }
    return 0;
  });
  return deleted;
}

void TCustomDBCheckHoloDBTree::CheckActionStarted() {
  ForgetActionKeys();
  TDataSet* cds = CheckDataSet();
  if (cds == nullptr || !cds->Active()) return;
  FTransaction = std::make_unique<TDataSetTransaction>(cds);
  if (!FOrphanedKeys.empty()) RemoveOrphanedMarks();
}

void TCustomDBCheckHoloDBTree::CheckActionFinished() {
  if (FStoredKeysRead && CheckDataSet() != nullptr) DeletePendingRecords();
  ForgetActionKeys();
  if (!FTransaction) return;
  Guarded(FDBStatus, [&] {
    FTransaction->Commit();
    return 0;
  });
  FTransaction.reset();
}

void TCustomDBCheckHoloDBTree::CheckActionFailed() {
  ForgetActionKeys();
  // the rollback (by the guard) reads the check dataset again: the tree's own doing
  Guarded(FDBStatus, [&] {
    FTransaction.reset();
    return 0;
  });
}

void TCustomDBCheckHoloDBTree::DoReadNodeFromDB(PHoloNode Node) {
  TBaseHoloDBTree::DoReadNodeFromDB(Node);
  TDataSet* cds = CheckDataSet();
  if (FResultField == nullptr || cds == nullptr) return;
  const std::int32_t id = GetDBData(Node)->ID;
  const bool found = Guarded(FDBStatus, [&] { return cds->Locate(FResultFieldName, TFieldValue(id)); });
  SetCheckState(Node, found ? csChecked : csUnchecked);
}

void TCustomDBCheckHoloDBTree::DataLinkRecordDeleting(TDataSet* DataSet) {
  if (DataSet == nullptr || DataSet != this->DataSet() || FKeyField == nullptr) return;
  // the tree's own deletion removes the marks when it frees the nodes, once the records are gone for good
  if (HasStatus(dbtsDataChanging)) return;
  const std::int32_t id = FKeyField->AsInteger();
  if (id == 0 || FResultField == nullptr || CheckDataSet() == nullptr) return;
  // The main dataset's delete must not fail now that its back end removed
  // the row: a check record that cannot go at once is removed later.
  try {
    DeleteCheckRecords(id);
  } catch (...) {
    FOrphanedKeys.push_back(id);
  }
  if (PHoloNode node = FindNode(nullptr, id); node != nullptr && !node->States.Contains(nsDeleting)) {
    node->CheckState = csUnchecked;
    InvalidateNode(node);
  }
}

void TCustomDBCheckHoloDBTree::DoFreeNode(PHoloNode Node) {
  const std::int32_t id = GetDBData(Node)->ID;
  const bool recordGoes = GetDBData(Node)->Status == dbnsDelete && id != 0;
  TBaseHoloDBTree::DoFreeNode(Node);  // deletes the record; an error keeps the mark
  if (!recordGoes || FResultField == nullptr || CheckDataSet() == nullptr || !CheckDataSet()->Active()) return;
  try {
    DeleteCheckRecords(id);
  } catch (...) {
    FOrphanedKeys.push_back(id);  // removed at the next action
  }
}

void TCustomDBCheckHoloDBTree::RemoveOrphanedMarks() {
  std::vector<std::int32_t> keys;
  keys.swap(FOrphanedKeys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    try {
      Guarded(FDBStatus, [&] {
        TDataSet* cds = CheckDataSet();
        while (cds->Locate(FResultFieldName, TFieldValue(keys[i]))) cds->Delete();
        return 0;
      });
    } catch (...) {
      // tried again at the next action
      FOrphanedKeys.insert(FOrphanedKeys.end(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys.end());
      return;
    }
  }
}

std::unique_ptr<TStringList> TCustomDBCheckHoloDBTree::GetCheckList() const {
  auto list = std::make_unique<TStringList>();
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->CheckState == csChecked) list->Add(IntToStr(GetDBData(n)->ID));
  return list;
}

}  // namespace holo
