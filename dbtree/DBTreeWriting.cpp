// TBaseHoloDBTree: the writing side. In-place editing bracketed as an edit
// of the node's record (DoEdit, DoEndEdit, DoCancelEdit), a new record as a
// child of a node (AddNode), deleting the selected branches with their
// records (DeleteSelection) and the free hook that deletes the record of a
// node marked for deletion (DoFreeNode).
//
// Every status bit, update bracket and DisableControls is released by a
// scope guard. A write that fails leaves the dataset as it was (the edit or
// insert is cancelled, a deletion runs in one transaction), the tree showing
// the dataset, and the exception goes on to the caller.
//
// DeleteSelection works in two steps so that a failing write cannot leave
// the tree half freed: first every record of the doomed branches is deleted,
// children before their parent, in one transaction (one batch of the
// dataset); only when that is committed are the nodes freed.
#include <algorithm>

#include "contracts/data/DataSetTransaction.h"
#include "contracts/framework/ScopeGuard.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

namespace {

// Adds Bit for the scope; a bit an outer operation holds stays held.
[[nodiscard]] auto HoldStatus(TDBHTStatuses& Status, TDBHTStatus Bit) {
  const bool held = Status.Contains(Bit);
  Status.Include(Bit);
  return TScopeGuard([&Status, Bit, held] {
    if (!held) Status.Exclude(Bit);
  });
}

bool InEditState(TDataSet* DataSet) {
  return DataSet != nullptr && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

}  // namespace

// ---- paths and levels of new places ---------------------------------------------

String TBaseHoloDBTree::PathBelow(PHoloNode Parent) const {
  if (Parent == nullptr || Parent == RootNode()) return String();
  String path = IntToStr(GetDBData(Parent)->ID);
  for (PHoloNode p = Parent->Parent; p != nullptr && p != RootNode(); p = p->Parent)
    path = Format("%d.%s", GetDBData(p)->ID, path.c_str());
  return path;
}

void TBaseHoloDBTree::WriteStructureFields(const String& Path, std::int32_t ParentKey, std::int32_t Level) {
  const bool secondary = HasOption(dboWriteSecondary);
  if ((HasOption(dboPathStructure) || secondary) && FPathField != nullptr) {
    String path = Path;
    DoWritePathToDB(path);
    FPathField->SetAsString(path);
  }
  if ((HasOption(dboParentStructure) || secondary) && FParentField != nullptr) FParentField->SetAsInteger(ParentKey);
  if (HasOption(dboWriteLevel) && FLevelField != nullptr) FLevelField->SetAsInteger(Level);
}

void TBaseHoloDBTree::ShowDataSetAfterFailedWrite(std::int32_t FocusKey) {
  // The nodes may no longer match the records: build them again, from the
  // first record as a first load does, then focus the node that had the
  // focus (the cursor follows it), else the node of the current record.
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) {
    Clear();
    return;
  }
  {
    FDBStatus.Include(dbtsDataChanging);
    TScopeGuard changing([this] { FDBStatus.Exclude(dbtsDataChanging); });
    ds->First();
  }
  UpdateTree();
  FCurID = 0;
  PHoloNode focus = FocusKey != 0 ? FindNode(nullptr, FocusKey) : nullptr;
  if (focus != nullptr) SetFocusToNode(focus);
  else DataLinkScrolled();
}

// ---- in-place editing ---------------------------------------------------------------

void TBaseHoloDBTree::DoEdit() {
  TCustomHoloStringTree::DoEdit();
  if (!IsEditing()) return;
  PHoloNode node = FocusedNode();
  if (node == nullptr) return;
  switch (GetDBData(node)->Status) {
    case dbnsEdit: FDBStatus.Include(dbtsEditing); break;
    case dbnsNew: FDBStatus.Include(dbtsInsert); break;
    default: {
      if (HasStatus(dbtsInsert)) return;
      TDataSet* ds = DataSet();
      FDBStatus.Include(dbtsEditing);
      try {
        if (ds != nullptr) ds->Edit();
      } catch (...) {
        // no record to write into: the editor closes again
        FDBStatus.Exclude(dbtsEditing);
        TCustomHoloStringTree::DoCancelEdit();
        throw;
      }
    }
  }
}

bool TBaseHoloDBTree::DoEndEdit() {
  PHoloNode node = FocusedNode();
  TDataSet* ds = DataSet();
  bool accepted = false;
  try {
    accepted = TCustomHoloStringTree::DoEndEdit();
  } catch (...) {
    // the text could not be taken (a field refused it): the edit is abandoned
    if (IsEditing()) TCustomHoloStringTree::DoCancelEdit();
    AbandonRecordEdit(node);
    throw;
  }
  if (!accepted) return false;
  if (node != nullptr) GetDBData(node)->Status = dbnsRefreshed;
  if (HasStatus(dbtsEditing)) {
    FDBStatus.Exclude(dbtsEditing);
    try {
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      if (FDataLink->Editing() && ds != nullptr) ds->Post();
    } catch (...) {
      AbandonRecordEdit(node);
      throw;
    }
  } else if (HasStatus(dbtsInsert)) {
    FDBStatus.Exclude(dbtsInsert);
    try {
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      if (FDataLink->Editing() && ds != nullptr) ds->Post();
    } catch (...) {
      AbandonRecordInsert(node);
      throw;
    }
    if (node != nullptr && FKeyField != nullptr) {
      const std::int32_t key = FKeyField->AsInteger();
      SetNodeID(node, key);
      FCurID = key;
    }
  }
  return true;
}

void TBaseHoloDBTree::AbandonRecordEdit(PHoloNode Node) {
  FDBStatus.Exclude(dbtsEditing);
  TDataSet* ds = DataSet();
  {
    auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
    if (InEditState(ds)) ds->Cancel();
  }
  if (Node == nullptr) return;
  // the node shows the record as it is stored
  PDBHTData data = GetDBData(Node);
  if (ds != nullptr && ds->Active() && FKeyField != nullptr && FKeyField->AsInteger() == data->ID) {
    data->Status = dbnsInited;
    ReadNodeFromDB(Node);
    InvalidateNode(Node);
  } else {
    data->Status = dbnsRefreshed;
  }
}

void TBaseHoloDBTree::AbandonRecordInsert(PHoloNode Node) {
  FDBStatus.Exclude(dbtsInsert);
  TDataSet* ds = DataSet();
  auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
  if (InEditState(ds)) ds->Cancel();
  if (Node != nullptr && GetDBData(Node)->ID == 0) {
    GetDBData(Node)->Status = dbnsNew;  // freed without touching the dataset
    DeleteNode(Node);
  }
  // the focus goes to the record the cancelled insert returned to
  FCurID = 0;
  FDBStatus.Exclude(dbtsDataChanging);
  DataLinkScrolled();
}

bool TBaseHoloDBTree::DoCancelEdit() {
  TDataSet* ds = DataSet();
  if (HasStatus(dbtsInsert)) {
    FDBStatus.Exclude(dbtsInsert);
    {
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      if (FDataLink->Editing() && ds != nullptr) ds->Cancel();
    }
    const bool result = TCustomHoloStringTree::DoCancelEdit();
    PHoloNode node = FocusedNode();
    if (node != nullptr && GetDBData(node)->Status == dbnsNew) {
      // the abandoned record's node: never written, nothing to delete; the
      // focus passing to a neighbour on the way does not move the cursor
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      DeleteNode(node);
    }
    FCurID = 0;
    DataLinkScrolled();
    return result;
  }
  if (HasStatus(dbtsEditing)) {
    FDBStatus.Exclude(dbtsEditing);
    {
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      if (FDataLink->Editing() && ds != nullptr) ds->Cancel();
    }
    if (PHoloNode node = FocusedNode()) GetDBData(node)->Status = dbnsRefreshed;
  }
  return TCustomHoloStringTree::DoCancelEdit();
}

// ---- a new record -------------------------------------------------------------------

void TBaseHoloDBTree::AddNode(PHoloNode Parent) {
  if (IsEditing()) EndEditNode();
  if (!CanWriteToDataSet(Parent, 0, dbcmInsert)) return;
  TDataSet* ds = DataSet();
  if (Parent == RootNode()) Parent = nullptr;
  PHoloNode node = nullptr;
  {
    auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
    node = AddChild(Parent);
    PDBHTData data = GetDBData(node);
    data->Status = dbnsNew;  // at once: all-zero data would read as a node to delete
    std::int32_t level = 0, parentKey = 0;
    String path;
    if (Parent != nullptr) {
      level = GetDBData(Parent)->Level + 1;
      parentKey = GetDBData(Parent)->ID;
      if (HasOption(dboPathStructure) || HasOption(dboWriteSecondary)) path = PathBelow(Parent);
    }
    data->ID = 0;
    data->Level = level;
    data->Parent = nullptr;
    NodesChangedUntracked();
    try {
      FDBStatus.Include(dbtsInsert);
      ds->Insert();
      if (!HasOption(dboListView)) WriteStructureFields(path, parentKey, level);
      DoReadNodeFromDB(node);
    } catch (...) {
      FDBStatus.Exclude(dbtsInsert);
      if (InEditState(ds)) ds->Cancel();
      DeleteNode(node);
      throw;
    }
    FCurID = 0;
    SetFocusToNode(node);
  }
  EditNode(node, Header().MainColumn());
}

// ---- deleting the selection -----------------------------------------------------------

void TBaseHoloDBTree::DeleteSelection() {
  TDataSet* ds = DataSet();
  PHoloNode focused = FocusedNode();
  if (HasStatus(dbtsDataChanging) || focused == nullptr || SelectedCount() == 0 || HasOption(dboReadOnly) ||
      !FDataLink->Active() || FKeyField == nullptr || FDataLink->ReadOnly() || ds == nullptr || !ds->CanModify())
    return;  // a read-only dataset refuses quietly, as a read-only link does
  if (IsEditing()) EndEditNode();

  // The branches that go: selected nodes below no other selected node.
  auto selectedAbove = [this](PHoloNode n) {
    for (PHoloNode p = n->Parent; p != nullptr && p != RootNode(); p = p->Parent)
      if (Selected(p)) return true;
    return false;
  };
  std::vector<PHoloNode> branches;
  for (PHoloNode n : GetSelectedNodes())
    if (!selectedAbove(n)) branches.push_back(n);
  if (branches.empty()) return;

  // The node to focus afterwards: the focused node itself when it stays;
  // otherwise a neighbour of the branch it goes with, which stays.
  PHoloNode candidate = focused;
  PHoloNode doomed = nullptr;
  for (PHoloNode p = focused; p != nullptr && p != RootNode(); p = p->Parent)
    if (Selected(p)) doomed = p;
  if (doomed != nullptr) {
    candidate = nullptr;
    for (PHoloNode s = GetNextSibling(doomed); s != nullptr && candidate == nullptr; s = GetNextSibling(s))
      if (!Selected(s)) candidate = s;
    for (PHoloNode s = GetPreviousSibling(doomed); s != nullptr && candidate == nullptr; s = GetPreviousSibling(s))
      if (!Selected(s)) candidate = s;
    if (candidate == nullptr && doomed->Parent != RootNode()) candidate = doomed->Parent;
  }

  // Every key of the doomed branches, children before their parent (as the
  // nodes are freed, and as references between the records allow).
  std::vector<std::int64_t> keys;
  for (PHoloNode branch : branches) {
    PHoloNode n = branch;
    while (n->FirstChild != nullptr) n = n->FirstChild;
    for (;;) {
      GetDBData(n)->Status = dbnsDelete;
      keys.push_back(GetDBData(n)->ID);
      if (n == branch) break;
      if (n->NextSibling != nullptr) {
        n = n->NextSibling;
        while (n->FirstChild != nullptr) n = n->FirstChild;
      } else {
        n = n->Parent;
      }
    }
  }

  auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
  {
    TDataSetTransaction transaction(ds);
    try {
      auto controls = Bracket<TDataSet>(*ds, &TDataSet::DisableControls, &TDataSet::EnableControls);
      ds->DeleteRecords(FKeyFieldName, keys);
      transaction.Commit();
    } catch (...) {
      try {
        transaction.Rollback();
      } catch (...) {
        // the write's own error is the one to report
      }
      for (PHoloNode branch : branches) {
        PHoloNode stop = GetNextNotChild(branch);
        for (PHoloNode n = branch; n != nullptr && n != stop; n = GetNext(n)) GetDBData(n)->Status = dbnsRefreshed;
      }
      // the deletions walked the cursor over the records: back to the focused one
      try {
        if (HasOption(dboTrackCursor) && ds->Active() && ds->Locate(FKeyFieldName, TFieldValue(GetDBData(focused)->ID)))
          FCurID = GetDBData(focused)->ID;
      } catch (...) {
        // the write's own error is the one to report
      }
      if (!transaction.OwnsTransaction()) {
        // a caller's transaction holds what was deleted: show what the dataset holds
        FDBStatus.Exclude(dbtsDataChanging);
        ShowDataSetAfterFailedWrite(GetDBData(focused)->ID);
      }
      throw;
    }
  }

  // The records are gone: free the nodes.
  {
    auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
    FRecordsAlreadyDeleted = true;
    TScopeGuard deleted([this] { FRecordsAlreadyDeleted = false; });
    if (doomed != nullptr) SetFocusedNode(nullptr);
    DeleteNodes(branches);  // one batch: the siblings that stay are renumbered when next read
  }
  FDBStatus.Exclude(dbtsDataChanging);
  if (candidate != nullptr && candidate != FocusedNode()) {
    FCurID = 0;  // the cursor follows the new focus
    SetFocusToNode(candidate);
  }
}

// ---- freeing a node --------------------------------------------------------------------

void TBaseHoloDBTree::DoFreeNode(PHoloNode Node) {
  // A node freed while the list is flat may be named by other nodes' Parent
  // links: leaving list view must reload instead of following them.
  if (FListFlattened) FDBStatus.Exclude(dbtsStructured);
  // before a handler could look the freed node up; the sweep takes its own out
  if (!FSweeping && !FApplyingChange) NodesChangedUntracked();
  if (Node == FMarkedNode) FMarkedNode = nullptr;
  PDBHTData data = GetDBData(Node);
  if (data != nullptr && data->Status == dbnsDelete && !FRecordsAlreadyDeleted) {
    TDataSet* ds = DataSet();
    if (ds != nullptr && ds->Active()) {
      // The tree's own cursor move: its scroll reaction must not move the
      // cursor on to another record before the deletion.
      auto changing = HoldStatus(FDBStatus, dbtsDataChanging);
      if (ds->Locate(FKeyFieldName, TFieldValue(data->ID))) ds->Delete();
    }
  }
  TCustomHoloStringTree::DoFreeNode(Node);
}

}  // namespace holo
