// TBaseHoloDBTree: construction, field bindings, the data link and its
// reactions, focus and cursor, option changes and the write permission.
// The load pass and the reshaping operations are in DBTreeLoading.cpp.
#include "dbtree/BaseHoloDBTree.h"

#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

// The node that stands for the dataset's current record: the node made for
// a record being inserted, otherwise the node with the record's key (of
// several with that key, the focused one). A record without a key has no
// node in parent structure. Nil when the record has no node: a change of
// that record then reaches no node at all.
PHoloNode NodeOfCurrentRecord(const TBaseHoloDBTree& Tree) {
  TDataSet* ds = Tree.DataSet();
  TField* keyField = Tree.KeyField();
  if (ds == nullptr || keyField == nullptr || !ds->Active()) return nullptr;
  PHoloNode focused = Tree.FocusedNode();
  if (ds->State() == dsInsert) {
    // the node made for the insert: focused while the cursor is followed, else last at the top level
    for (PHoloNode n : {focused, Tree.GetLastChild(nullptr)})
      if (n != nullptr && Tree.GetDBData(n)->Status == dbnsNew) return n;
    return nullptr;
  }
  const std::int32_t key = keyField->AsInteger();
  const bool byParent = Tree.GetDBStatus().Contains(dbtsStructured) && !Tree.GetDBOptions().Contains(dboPathStructure);
  if (key == 0 && byParent) return nullptr;
  if (focused != nullptr && Tree.GetDBData(focused)->ID == key) return focused;
  return Tree.FindNode(nullptr, key);
}

// After a cursor move that failed while the focus went to Moved: the focus
// and the selection go back to the node of the record the cursor stayed on.
// Called with the re-entry guard held, so the move back does not move the cursor.
void FocusCurrentRecordAfterFailedMove(TBaseHoloDBTree& Tree, PHoloNode Moved) {
  PHoloNode back = NodeOfCurrentRecord(Tree);
  if (back == Moved) return;
  Tree.SetSelected(Moved, false);
  Tree.SetFocusedNode(back);
  if (back != nullptr && Tree.FocusedNode() == back) Tree.SetSelected(back, true);
}

}  // namespace

// ---- data link ------------------------------------------------------------------

void THoloDBTreeDataLink::ActiveChanged() { FTree->DataLinkActiveChanged(); }
void THoloDBTreeDataLink::DataSetChanged() { FTree->DataLinkChanged(); }
void THoloDBTreeDataLink::DataSetScrolled(int) { FTree->DataLinkScrolled(); }
void THoloDBTreeDataLink::EditingChanged() { FTree->DataLinkEditingChanged(); }
void THoloDBTreeDataLink::RecordChanged(TField* Field) { FTree->DataLinkRecordChanged(Field); }
void THoloDBTreeDataLink::RecordDeleting() { FTree->DataLinkRecordDeleting(DataSet()); }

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
  FNodesMatchRecords = false;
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
  FNodesMatchRecords = false;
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
  FNodesMatchRecords = false;
  FLevelFieldName = Value;
  FLevelField = nullptr;
  FLevelField = LookUpField(FLevelFieldName);
}

void TBaseHoloDBTree::SetViewFieldName(const String& Value) {
  if (Value == FViewFieldName) return;
  FNodesMatchRecords = false;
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
  if (!HasOption(dboTrackChanges)) {
    FDBStatus.Include(dbtsChanged);
    return;
  }
  // a change the dataset tells of one record costs that record; any other a load pass
  if (!CanOpenDataSet()) return;
  if (!ApplyRecordChange()) LoadAllRecords();
}

void TBaseHoloDBTree::DataLinkScrolled() {
  if (IsDesigning()) return;
  if (FKeyField == nullptr || HasStatus(dbtsDataChanging) || !HasOption(dboTrackCursor)) return;
  {
    FDBStatus.Include(dbtsDataChanging);
    TScopeGuard guard([this] { FDBStatus.Exclude(dbtsDataChanging); });
    const std::int32_t key = FKeyField->AsInteger();
    if (key != 0 && key != FCurID) {
      SetFocusToNode(FindNode(nullptr, key));
      // The tree has followed this record even when it has no node, so that
      // the first node taken below moves the cursor to its own record, also
      // when that node was the one focused before.
      FCurID = key;
    }
  }
  if (FocusedNode() == nullptr) SetFocusToNode(GetFirst());
}

void TBaseHoloDBTree::DataLinkRecordChanged(TField* Field) {
  if (IsDesigning()) return;
  if (Field == nullptr || !HasOption(dboTrackChanges)) return;
  // Only ever the record's own node: the focused node may stand for another
  // record while the cursor is on one without a node.
  PHoloNode node = NodeOfCurrentRecord(*this);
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
      if (state == dsEdit) {
        // The record's own node is read again at the next pass, not whichever
        // node has the focus; also without cursor tracking, so that a
        // cancelled edit does not stay on the node it was shown on.
        if (PHoloNode node = NodeOfCurrentRecord(*this)) {
          GetDBData(node)->Status = dbnsEdit;
          MarkNode(node);
        }
      } else if (state == dsInsert) {
        PHoloNode node = nullptr;
        {
          // a node without a key, not in the key index: a told insert takes it away again
          const bool applying = FApplyingChange;
          FApplyingChange = true;
          TScopeGuard tracked([this, applying] { FApplyingChange = applying; });
          node = AddChild(nullptr);
          ValidateNode(node, false);
        }
        MarkNode(node);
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
      const std::int32_t previous = FCurID;
      FCurID = data->ID;
      TDataSet* ds = DataSet();
      // a closed dataset has no cursor to move
      if (FCurID != 0 && !HasStatus(dbtsDataChanging) && HasOption(dboTrackCursor) && ds != nullptr &&
          FDataLink->Active()) {
        FDBStatus.Include(dbtsDataChanging);
        TScopeGuard guard([this] { FDBStatus.Exclude(dbtsDataChanging); });
        try {
          ds->Locate(FKeyFieldName, TFieldValue(FCurID));
        } catch (...) {
          // The cursor stayed where it was (a pending edit that would not
          // post, say): the focus goes back to the node of that record, so
          // that the tree and the dataset agree and the same move can be
          // made again once the edit is mended.
          FCurID = previous;
          FocusCurrentRecordAfterFailedMove(*this, Node);
          throw;
        }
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
  // a pass is a safe point to free the nodes the checked-only filter held back
  if (FNodesHeldOut && !HasStatus(dbtsDataChanging)) ReleaseHeldNodes();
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
  FNodesMatchRecords = false;  // until the next pass shows what the new options make of the nodes
  if (IsEditing()) EndEditNode();
  const TDBHTOptions added = Value - FDBOptions;
  const TDBHTOptions removed = FDBOptions - Value;
  FDBOptions = Value;
  auto isAdded = [&](TDBHTOption o) { return added.Contains(o); };
  auto isRemoved = [&](TDBHTOption o) { return removed.Contains(o); };

  // A: tracking is layered; switching a layer off makes the tree read-only
  if (isAdded(dboTrackCursor)) {
    const bool lowerLayers = HasOption(dboTrackActive) && HasOption(dboTrackChanges);
    if (!lowerLayers) FDBOptions.Include(dboTrackActive).Include(dboTrackChanges).Exclude(dboAllowChecking);
    // A change missed meanwhile is caught up by a reload. Otherwise the focus
    // jumps to the current record; a pass or a focus change made while the
    // cursor was not followed may have left FCurID naming another key than
    // the focused node's, so it names the focused node's again first.
    if (HasStatus(dbtsChanged)) {
      DataLinkActiveChanged();
    } else {
      PHoloNode focused = FocusedNode();
      FCurID = focused != nullptr ? GetDBData(focused)->ID : 0;
      DataLinkScrolled();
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
    // The records hidden by the checked-only view come back, also when
    // dboViewAll is asked for in the same change.
    if (!HasOption(dboViewAll) || isAdded(dboViewAll)) {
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

// ---- structure changes ---------------------------------------------------------
// (editing, adding, deleting: DBTreeWriting.cpp; drag and drop: DBTreeDragDrop.cpp;
// check marks: DBTreeChecks.cpp)

void TBaseHoloDBTree::DoStructureChange(PHoloNode Node, THTChangeReason Reason) {
  // Nodes came or went. A move keeps the same nodes and keys; the nodes a
  // pass by parent keys adds and the branches its sweep frees are in its index.
  const bool tracked = Reason == crNodeMoved || (FSweeping && Reason == crChildDeleted) ||
                       (FLoadIndex == liById && (Reason == crChildAdded || Reason == crNodeAdded));
  if (FPassRunning) FPassReshaped = true;
  if (FApplyingChange) {
    // a told change keeps its indexes up to date itself
  } else if (!tracked) {
    NodesChangedUntracked();
  } else if (!FPassRunning) {
    FNodesMatchRecords = false;  // a move from outside: the nodes no longer stand where their records say
  }
  TCustomHoloStringTree::DoStructureChange(Node, Reason);
}

void TBaseHoloDBTree::Clear() {
  FNodesHeldOut = false;   // the nodes the filter held back go with the others
  FListFlattened = false;  // no node is left to be named by a Parent link
  NodesChangedUntracked();
  FMarkedNode = nullptr;
  // the pass indexes are kept between passes over the same nodes only
  if (FLoadIndex == liNone) {
    FIdIndex.Release();
    FChildIndex.Release();
  }
  TCustomHoloStringTree::Clear();
}

}  // namespace holo
