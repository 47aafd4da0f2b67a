// TBaseHoloDBTree: construction, field bindings, the data link and its
// reactions, focus and cursor, option changes and the write permission.
// The load pass and the reshaping operations are in DBTreeLoading.cpp.
#include "dbtree/BaseHoloDBTree.h"

#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- data link ------------------------------------------------------------------

void THoloDBTreeDataLink::ActiveChanged() { FTree->DataLinkActiveChanged(); }
void THoloDBTreeDataLink::DataSetChanged() { FTree->DataLinkChanged(); }
void THoloDBTreeDataLink::DataSetScrolled(int) { FTree->DataLinkScrolled(); }
void THoloDBTreeDataLink::EditingChanged() { FTree->DataLinkEditingChanged(); }
void THoloDBTreeDataLink::RecordChanged(TField* Field) { FTree->DataLinkRecordChanged(Field); }

// ---- construction -----------------------------------------------------------------

TBaseHoloDBTree::TBaseHoloDBTree(TComponent* AOwner)
    : THoloPublishedSet<TCustomHoloStringTree>(AOwner), FDataLink(std::make_unique<THoloDBTreeDataLink>(this)) {
  FDBDataSize = static_cast<int>(sizeof(TDBHTData));
  SetNodeDataSize(FDBDataSize);
  FDBOptions = DefaultDBOptions;
  OnDragOver = [this](TBaseHoloTree* Sender, TObject* Source, TShiftState Shift, TDragState State, TPoint Pt,
                      TDropMode Mode, int& Effect, bool& Accept) {
    OnDragOverHandler(Sender, Source, Shift, State, Pt, Mode, Effect, Accept);
  };
}

TBaseHoloDBTree::~TBaseHoloDBTree() { ShutDown(); }

void TBaseHoloDBTree::ShutDown() {
  if (FDataLink) {
    // no dataset notification may reach the tree from here on
    TDataSource* source = FDataLink->DataSource();
    FDataLink.reset();
    if (source) source->RemoveFreeNotification(this);
  }
  ResetFields();
  Clear();
}

TDataSource* TBaseHoloDBTree::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

TDataSet* TBaseHoloDBTree::DataSet() const { return FDataLink ? FDataLink->DataSet() : nullptr; }

void TBaseHoloDBTree::SetDataSource(TDataSource* Value) {
  if (!FDataLink) return;
  TDataSource* old = FDataLink->DataSource();
  if (old == Value) return;
  if (old) old->RemoveFreeNotification(this);
  // asked first, so that the source's removal is heard even when binding fails
  if (Value) Value->FreeNotification(this);
  FDataLink->SetDataSource(Value);
}

void TBaseHoloDBTree::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomHoloStringTree::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent != nullptr &&
      AComponent == static_cast<TComponent*>(FDataLink->DataSource()))
    SetDataSource(nullptr);
}

// ---- field bindings -----------------------------------------------------------------

TField* TBaseHoloDBTree::LookUpField(const String& Name) const {
  if (!FDataLink || !FDataLink->Active() || Name.empty()) return nullptr;
  TDataSet* ds = DataSet();
  return ds ? ds->FieldByName(Name) : nullptr;
}

void TBaseHoloDBTree::ResetFields() {
  FKeyField = FParentField = FPathField = FLevelField = FViewField = nullptr;
}

void TBaseHoloDBTree::InitFields() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  if (!FKeyFieldName.empty()) FKeyField = ds->FieldByName(FKeyFieldName);
  if (!FParentFieldName.empty()) FParentField = ds->FieldByName(FParentFieldName);
  if (!FPathFieldName.empty()) FPathField = ds->FieldByName(FPathFieldName);
  if (!FLevelFieldName.empty()) FLevelField = ds->FieldByName(FLevelFieldName);
  if (!FViewFieldName.empty()) FViewField = ds->FieldByName(FViewFieldName);
}

void TBaseHoloDBTree::SetKeyFieldName(const String& Value) {
  if (Value == FKeyFieldName) return;
  FKeyFieldName = Value;
  if (HasOption(dboTrackActive)) {
    DataLinkActiveChanged();
  } else {
    FDBStatus.Include(dbtsChanged);
    FKeyField = nullptr;
    FKeyField = LookUpField(FKeyFieldName);
  }
}

void TBaseHoloDBTree::SetParentFieldName(const String& Value) {
  SetStructureFieldName(Value, FParentFieldName, FParentField, dboParentStructure);
}

void TBaseHoloDBTree::SetPathFieldName(const String& Value) {
  SetStructureFieldName(Value, FPathFieldName, FPathField, dboPathStructure);
}

// The parent and the path field setters differ only in their structure kind.
void TBaseHoloDBTree::SetStructureFieldName(const String& Value, String& Name, TField*& Field, TDBHTOption Kind) {
  if (Value == Name) return;
  Name = Value;
  Field = nullptr;
  if (HasOption(Kind) && HasOption(dboTrackActive)) {
    if (!HasOption(dboListView) || HasOption(dboAlwaysStructured)) {
      DataLinkActiveChanged();
    } else {
      // the flat list does not depend on this field; leaving list view reloads
      FDBStatus.Exclude(dbtsStructured);
      Field = LookUpField(Name);
    }
  } else {
    if (!HasOption(dboTrackActive)) FDBStatus.Include(dbtsChanged);
    Field = LookUpField(Name);
  }
}

void TBaseHoloDBTree::SetLevelFieldName(const String& Value) {
  if (Value == FLevelFieldName) return;
  FLevelFieldName = Value;
  FLevelField = nullptr;
  FLevelField = LookUpField(FLevelFieldName);
}

void TBaseHoloDBTree::SetViewFieldName(const String& Value) {
  if (Value == FViewFieldName) return;
  FViewField = nullptr;
  FViewFieldName = Value;
  DataLinkActiveChanged();
}

// ---- node data ------------------------------------------------------------------------

void* TBaseHoloDBTree::GetDBNodeData(PHoloNode Node) const {
  if (Node == nullptr || GetDBNodeDataSize() <= 0) return nullptr;
  return static_cast<char*>(GetNodeData(Node)) + FDBDataSize;
}

void TBaseHoloDBTree::SetDBNodeDataSize(int Value) {
  if (Value < 0 || Value == GetDBNodeDataSize()) return;
  SetNodeDataSize(FDBDataSize + Value);
  UpdateTree();
}

// ---- data link reactions ----------------------------------------------------------------

void TBaseHoloDBTree::DataLinkActiveChanged() {
  if (IsDesigning()) return;
  ResetFields();
  if (HasOption(dboTrackActive)) {
    if (FDataLink && FDataLink->Active()) {
      try {
        InitFields();
      } catch (...) {
        // the nodes would keep showing records the new bindings cannot reach
        Clear();
        throw;
      }
    }
    UpdateTree();
  } else {
    FDBStatus.Include(dbtsChanged);
  }
}

void TBaseHoloDBTree::DataLinkChanged() {
  if (IsDesigning()) return;
  if ((FDataLink && FDataLink->Editing()) || HasStatus(dbtsDataChanging)) return;
  if (HasOption(dboTrackChanges))
    RefreshNodes();
  else
    FDBStatus.Include(dbtsChanged);
}

void TBaseHoloDBTree::DataLinkScrolled() {
  if (IsDesigning()) return;
  if (FKeyField == nullptr || HasStatus(dbtsDataChanging) || !HasOption(dboTrackCursor)) return;
  {
    FDBStatus.Include(dbtsDataChanging);
    TScopeGuard guard([this] { FDBStatus.Exclude(dbtsDataChanging); });
    const std::int32_t key = FKeyField->AsInteger();
    if (key != 0 && key != FCurID) SetFocusToNode(FindNode(nullptr, key));
  }
  if (FocusedNode() == nullptr) SetFocusToNode(GetFirst());
}

void TBaseHoloDBTree::DataLinkRecordChanged(TField* Field) {
  if (IsDesigning()) return;
  if (Field == nullptr || !HasOption(dboTrackChanges)) return;
  PHoloNode node = nullptr;
  if (HasOption(dboTrackCursor))
    node = FocusedNode();
  else if (FKeyField != nullptr)
    node = FindNode(nullptr, FKeyField->AsInteger());
  if (node == nullptr) return;
  bool updateNode = false;
  DoNodeDataChanged(node, Field, updateNode);
  if (updateNode) InvalidateNode(node);
}

void TBaseHoloDBTree::DataLinkEditingChanged() {
  if (IsDesigning() || !FDataLink) return;
  if (FDataLink->Editing() && !HasStatus(dbtsEditing) && !HasStatus(dbtsInsert)) {
    if (HasOption(dboTrackChanges)) {
      TDataSet* ds = DataSet();
      const TDataSetState state = ds ? ds->State() : dsInactive;
      if (HasOption(dboTrackCursor) && state == dsEdit) {
        if (PHoloNode focused = FocusedNode()) GetDBData(focused)->Status = dbnsEdit;
      } else if (state == dsInsert) {
        PHoloNode node = AddChild(nullptr);
        ValidateNode(node, false);
        PDBHTData data = GetDBData(node);
        data->ID = 0;
        data->Level = 0;
        data->Parent = nullptr;
        data->Status = dbnsInited;
        ReadNodeFromDB(node);
        data->Status = dbnsNew;
        if (HasOption(dboTrackCursor)) SetFocusToNode(node);
      }
    } else {
      FDBStatus.Include(dbtsChanged);
    }
  }
  if (PHoloNode focused = FocusedNode())
    if (HasOption(dboTrackChanges) && HasOption(dboTrackCursor)) InvalidateNode(focused);
}

void TBaseHoloDBTree::DoNodeDataChanged(PHoloNode Node, TField* Field, bool& UpdateNode) {
  if (OnNodeDataChanged) OnNodeDataChanged(this, Node, Field, UpdateNode);
}

// ---- focus and cursor ----------------------------------------------------------------------

void TBaseHoloDBTree::DoFocusChange(PHoloNode Node, TColumnIndex Column) {
  if (Node != nullptr) {
    PDBHTData data = GetDBData(Node);
    if (data != nullptr && data->ID != FCurID) {
      FCurID = data->ID;
      TDataSet* ds = DataSet();
      // a closed dataset has no cursor to move
      if (FCurID != 0 && !HasStatus(dbtsDataChanging) && HasOption(dboTrackCursor) && ds != nullptr &&
          FDataLink->Active()) {
        FDBStatus.Include(dbtsDataChanging);
        TScopeGuard guard([this] { FDBStatus.Exclude(dbtsDataChanging); });
        ds->Locate(FKeyFieldName, TFieldValue(FCurID));
      }
    }
  }
  TCustomHoloStringTree::DoFocusChange(Node, Column);
}

void TBaseHoloDBTree::SetFocusToNode(PHoloNode Node) {
  if (PHoloNode focused = FocusedNode()) SetSelected(focused, false);
  SetFocusedNode(Node);
  if (Node != nullptr) {
    SetSelected(Node, true);
    SetFullyVisible(Node, true);
  }
}

void TBaseHoloDBTree::GoToRec(const WideString& SearchText, TDBHTGoToMode Mode) {
  if (IsEditing()) EndEditNode();
  const TColumnIndex column = Header().MainColumn();
  PHoloNode node = nullptr;
  const bool forward = Mode != gtmPrev;
  switch (Mode) {
    case gtmFromFirst: node = GetFirst(); break;
    case gtmNext: node = FocusedNode() ? GetNext(FocusedNode()) : nullptr; break;
    case gtmPrev: node = FocusedNode() ? GetPrevious(FocusedNode()) : nullptr; break;
  }
  if (SearchText.empty()) return;
  for (; node != nullptr; node = forward ? GetNext(node) : GetPrevious(node)) {
    WideString text = DefaultText();
    DoGetText(node, column, ttNormal, text);
    if (text.size() >= SearchText.size() && text.compare(0, SearchText.size(), SearchText) == 0) {
      SetFocusToNode(node);
      return;
    }
  }
}

bool TBaseHoloDBTree::GoToRec(std::int32_t Key) {
  PHoloNode node = FindNode(nullptr, Key);
  if (node != nullptr) SetFocusToNode(node);
  return node != nullptr;
}

bool TBaseHoloDBTree::CanOpenDataSet() {
  bool allow = FKeyField != nullptr;
  if (allow && !(HasOption(dboListView) && !HasOption(dboAlwaysStructured)))
    allow = (HasOption(dboPathStructure) && FPathField != nullptr) ||
            (HasOption(dboParentStructure) && FParentField != nullptr);
  if (allow) DoOpeningDataSet(allow);
  return allow;
}

void TBaseHoloDBTree::DoOpeningDataSet(bool& Allow) {
  Allow = FViewField != nullptr;
  if (Allow && OnOpeningDataSet) OnOpeningDataSet(this, Allow);
}

// ---- option changes ---------------------------------------------------------------------------

void TBaseHoloDBTree::SetCheckSupport(bool Value) {
  TCustomHoloTreeOptions& options = TreeOptions();
  THTMiscOptions misc = THackedTreeOptions::GetMiscOptions(options);
  if (Value)
    misc.Include(moCheckSupport);
  else
    misc.Exclude(moCheckSupport);
  THackedTreeOptions::PutMiscOptions(options, misc);
}

void TBaseHoloDBTree::SetDBOptions(TDBHTOptions Value) {
  if (Value == FDBOptions) return;
  if (IsEditing()) EndEditNode();
  const TDBHTOptions added = Value - FDBOptions;
  const TDBHTOptions removed = FDBOptions - Value;
  FDBOptions = Value;
  auto isAdded = [&](TDBHTOption o) { return added.Contains(o); };
  auto isRemoved = [&](TDBHTOption o) { return removed.Contains(o); };

  // A: tracking is layered; switching a layer off makes the tree read-only
  if (isAdded(dboTrackCursor)) {
    if (HasOption(dboTrackActive) && HasOption(dboTrackChanges)) {
      // all layers back at once: a change missed meanwhile is caught up too
      if (HasStatus(dbtsChanged))
        DataLinkActiveChanged();
      else
        DataLinkScrolled();
    } else {
      FDBOptions.Include(dboTrackActive).Include(dboTrackChanges).Exclude(dboAllowChecking);
      if (HasStatus(dbtsChanged)) DataLinkActiveChanged();
    }
  } else if (isAdded(dboTrackChanges)) {
    FDBOptions.Include(dboTrackActive);
    if (HasStatus(dbtsChanged)) DataLinkActiveChanged();
  } else if (isAdded(dboTrackActive)) {
    if (HasStatus(dbtsChanged)) DataLinkActiveChanged();
  } else if (isRemoved(dboTrackActive)) {
    FDBOptions.Exclude(dboTrackChanges).Exclude(dboTrackCursor).Include(dboReadOnly);
  } else if (isRemoved(dboTrackChanges)) {
    FDBOptions.Exclude(dboTrackCursor).Include(dboReadOnly);
  } else if (isRemoved(dboTrackCursor)) {
    FDBOptions.Include(dboReadOnly);
  }

  // B: check boxes and the checked-only view
  if (isAdded(dboShowChecks)) {
    if (HasOption(dboTrackCursor)) {
      FDBOptions.Exclude(dboShowChecks).Include(dboViewAll);
    } else {
      auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
      SetCheckSupport(true);
      if (!HasOption(dboViewAll)) ToggleViewMode();
    }
  } else if (isRemoved(dboShowChecks)) {
    auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
    SetCheckSupport(false);
    if (!HasOption(dboViewAll)) {
      FDBOptions.Include(dboViewAll);
      RefreshNodes();
    }
  } else if (isAdded(dboViewAll)) {
    if (HasOption(dboShowChecks)) ToggleViewMode();
  } else if (isRemoved(dboViewAll)) {
    if (HasOption(dboShowChecks))
      ToggleViewMode();
    else
      FDBOptions.Include(dboViewAll);
  }

  // C: exactly one structure kind
  if (isAdded(dboPathStructure)) {
    FDBOptions.Exclude(dboParentStructure);
    if (HasOption(dboTrackActive)) UpdateTree();
  } else if (isAdded(dboParentStructure)) {
    FDBOptions.Exclude(dboPathStructure);
    if (HasOption(dboTrackActive)) UpdateTree();
  } else if (isRemoved(dboPathStructure)) {
    FDBOptions.Include(dboParentStructure);
    if (HasOption(dboTrackActive)) UpdateTree();
  } else if (isRemoved(dboParentStructure)) {
    FDBOptions.Include(dboPathStructure);
    if (HasOption(dboTrackActive)) UpdateTree();
  }

  // D: always structured while check boxes are shown
  if (isAdded(dboAlwaysStructured)) {
    if (!HasStatus(dbtsStructured)) RefreshNodes();
  } else if (isRemoved(dboAlwaysStructured)) {
    if (HasOption(dboShowChecks)) FDBOptions.Include(dboAlwaysStructured);
  }

  // E: list view
  if (isAdded(dboListView)) {
    ToggleListView();
  } else if (isRemoved(dboListView)) {
    if (HasStatus(dbtsStructured))
      ToggleListView();
    else
      RefreshNodes();
  }

  // F: the tree writes only while it follows the dataset completely
  if (isRemoved(dboReadOnly)) {
    if (!(HasOption(dboTrackActive) && HasOption(dboTrackChanges) && HasOption(dboTrackCursor)))
      FDBOptions.Include(dboReadOnly);
  }
}

// ---- write permission ---------------------------------------------------------------------------

bool TBaseHoloDBTree::CanWriteToDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode) {
  TDataSet* ds = DataSet();
  bool result = !HasOption(dboReadOnly) && FKeyField != nullptr && ds != nullptr && ds->CanModify();
  if (!result) return false;
  if (ChangeMode != dbcmEdit) {
    if (HasOption(dboListView)) {
      result = Node == nullptr || Node == RootNode();
    } else {
      const bool secondary = HasOption(dboWriteSecondary);
      result = ((HasOption(dboPathStructure) || secondary) && FPathField != nullptr && FPathField->CanModify()) ||
               ((HasOption(dboParentStructure) || secondary) && FParentField != nullptr &&
                FParentField->CanModify());
      if (result && HasOption(dboWriteLevel)) result = FLevelField != nullptr && FLevelField->CanModify();
    }
  }
  if (result) DoWritingDataSet(Node, Column, ChangeMode, result);
  return result;
}

void TBaseHoloDBTree::DoWritingDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode,
                                       bool& Allow) {
  if (ChangeMode == dbcmEdit && Column == Header().MainColumn())
    Allow = FViewField != nullptr && FViewField->CanModify();
  if (Allow && OnWritingDataSet) OnWritingDataSet(this, Node, Column, ChangeMode, Allow);
}

bool TBaseHoloDBTree::CanEdit(PHoloNode Node, TColumnIndex Column) {
  if (HasStatus(dbtsEditing) || HasStatus(dbtsInsert)) return true;
  return CanWriteToDataSet(Node, Column, dbcmEdit);
}

// ---- hooks whose writing side comes with the editing and check-mark work ----------

bool TBaseHoloDBTree::DoCancelEdit() { return TCustomHoloStringTree::DoCancelEdit(); }
void TBaseHoloDBTree::DoEdit() { TCustomHoloStringTree::DoEdit(); }
bool TBaseHoloDBTree::DoEndEdit() { return TCustomHoloStringTree::DoEndEdit(); }
void TBaseHoloDBTree::DoChecked(PHoloNode Node) { TCustomHoloStringTree::DoChecked(Node); }
bool TBaseHoloDBTree::DoChecking(PHoloNode Node, TCheckState& NewCheckState) {
  return TCustomHoloStringTree::DoChecking(Node, NewCheckState);
}
void TBaseHoloDBTree::DoCollapsed(PHoloNode Node) { TCustomHoloStringTree::DoCollapsed(Node); }
void TBaseHoloDBTree::DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                                 TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode) {
  TCustomHoloStringTree::DoDragDrop(Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}
void TBaseHoloDBTree::DoFreeNode(PHoloNode Node) {
  // A node freed while the list is flat may be named by other nodes' Parent
  // links: leaving list view must reload instead of following them.
  if (FListFlattened) FDBStatus.Exclude(dbtsStructured);
  // before a handler could look the freed node up; the sweep takes its own out
  if (!FSweeping) NodesChangedUntracked();
  TCustomHoloStringTree::DoFreeNode(Node);
}

void TBaseHoloDBTree::DoStructureChange(PHoloNode Node, THTChangeReason Reason) {
  // Nodes came or went. A move keeps the same nodes and keys; the nodes a
  // pass by parent keys adds and the branches its sweep frees are in its index.
  const bool tracked = Reason == crNodeMoved || (FSweeping && Reason == crChildDeleted) ||
                       (FLoadIndex == liById && (Reason == crChildAdded || Reason == crNodeAdded));
  if (!tracked) NodesChangedUntracked();
  TCustomHoloStringTree::DoStructureChange(Node, Reason);
}

void TBaseHoloDBTree::Clear() {
  FListFlattened = false;  // no node is left to be named by a Parent link
  NodesChangedUntracked();
  // the pass indexes are kept between passes over the same nodes only
  if (FLoadIndex == liNone) {
    FIdIndex.Release();
    FChildIndex.Release();
  }
  TCustomHoloStringTree::Clear();
}
void TBaseHoloDBTree::DoNodeMoved(PHoloNode Node) {
  // the tree's own moves (loading, list view) are not reported
  if (!HasStatus(dbtsDragDrop)) return;
  TCustomHoloStringTree::DoNodeMoved(Node);
}
void TBaseHoloDBTree::AddNode(PHoloNode) {}
void TBaseHoloDBTree::DeleteSelection() {}
void TBaseHoloDBTree::CheckAllChildren(PHoloNode) {}
void TBaseHoloDBTree::UnCheckAll() {}

void TBaseHoloDBTree::OnDragOverHandler(TBaseHoloTree*, TObject*, TShiftState, TDragState, TPoint, TDropMode, int&,
                                        bool& Accept) {
  Accept = CanWriteToDataSet(DropTargetNode(), 0, dbcmStructure);
}

}  // namespace holo
