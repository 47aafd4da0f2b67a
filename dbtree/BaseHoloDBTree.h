#pragma once
// TBaseHoloDBTree: the common base of the database trees. It shows the
// records of a dataset, reached through a data source, as nodes: one node per
// record, identified by the integer value of the key field. The hierarchy
// comes from a parent-key field or from a dotted path field of ancestor keys,
// or the records are shown as a flat list. The tree follows the dataset
// through the data link it owns (opening, closing, changes, the current
// record) and the dataset follows the tree (the focused node moves the
// cursor).
//
// Every node's data starts with a TDBHTData record (FDBDataSize bytes); a
// descendant's own per-node record follows it (SetDBNodeDataSize,
// GetDBNodeData).
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/data/DataLink.h"
#include "contracts/data/DataSource.h"
#include "contracts/framework/Set.h"
#include "contracts/holotrees/HoloDisplayView.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "dbtree/NodeKeyIndex.h"

namespace holo {

class TBaseHoloDBTree;

// ---- per-node record --------------------------------------------------------

// Where a node stands in the load cycle. Note that all-zero node data reads
// as dbnsDelete: every node the tree creates gets its status set explicitly.
enum TDBHTNodeStatus : std::uint8_t {
  dbnsDelete,    // the node's record is deleted together with the node
  dbnsEdit,      // the record went into edit state outside the tree; read again at the next load
  dbnsInited,    // just created, not yet read from its record
  dbnsNew,       // made for a record the dataset is inserting
  dbnsNone,      // existed before the current load pass and not yet met in it
  dbnsRefreshed  // confirmed (and read where needed) by the current or last load pass
};

struct TDBHTData {
  std::int32_t ID;     // the record's key; 0: no key (a record being inserted, a null key)
  std::int32_t Level;  // depth: 0 for a top-level node
  TDBHTNodeStatus Status;
  // TBaseHoloDBTree::ViewStamp of the view field's text when the node was
  // last read from its record: a pass reads a confirmed node again when it differs.
  std::uint32_t ViewStamp;
  PHoloNode Parent;  // while list view holds the node at the top level: its former parent
};
using PDBHTData = TDBHTData*;
static_assert(sizeof(void*) != 8 || sizeof(TDBHTData) == 24, "the stamp lives in what was padding");

// ---- options and statuses ---------------------------------------------------

enum TDBHTOption {
  dboAllowChecking,         // 0
  dboAllowStructureChange,  // 1
  dboAlwaysStructured,      // 2
  dboCheckChildren,         // 3
  dboCheckDBStructure,      // 4
  dboListView,              // 5
  dboParentStructure,       // 6
  dboPathStructure,         // 7
  dboReadOnly,              // 8
  dboShowChecks,            // 9
  dboTrackActive,           // 10
  dboTrackChanges,          // 11
  dboTrackCursor,           // 12
  dboViewAll,               // 13
  dboWriteLevel,            // 14
  dboWriteSecondary         // 15
};
using TDBHTOptions = TSet<TDBHTOption, 16>;
constexpr TDBHTOptions DefaultDBOptions = TDBHTOptions::FromRaw(0xFC54);

enum TDBHTStatus {
  dbtsChanged,       // a change was missed while it was not followed
  dbtsChecking,      // the tree is setting the check marks of a node's children
  dbtsDataChanging,  // the tree itself loads, moves the cursor or writes (the re-entry guard)
  dbtsDataOpening,
  dbtsDragDrop,    // a drop is being carried out
  dbtsEditing,     // a node is edited through the tree while its record is in edit state
  dbtsEmpty,       // the tree had no nodes when the current load pass began
  dbtsInsert,      // a node is edited through the tree while its record is inserted
  dbtsStructured,  // the nodes hold a structured load whose hierarchy their Parent links can rebuild
  dbtsToggleAll    // leaving list view asks the view-mode filter to reload all records first
};
using TDBHTStatuses = TSet<TDBHTStatus, 16>;

// The kind of write the tree asks permission for.
enum TDBHTChangeMode { dbcmEdit, dbcmInsert, dbcmStructure };

// Where GoToRec(text) starts and which way it goes.
enum TDBHTGoToMode { gtmFromFirst, gtmNext, gtmPrev };

// ---- event types --------------------------------------------------------------

using THTDBOpenQueryEvent = std::function<void(TBaseHoloDBTree* Sender, bool& Allow)>;
using THTPathToDBEvent = std::function<void(TBaseHoloDBTree* Sender, String& Path)>;
using THTDBWriteQueryEvent = std::function<void(TBaseHoloDBTree* Sender, PHoloNode Node, TColumnIndex Column,
                                                TDBHTChangeMode ChangeMode, bool& Allow)>;
using THTNodeDataChangedEvent =
    std::function<void(TBaseHoloDBTree* Sender, PHoloNode Node, TField* Field, bool& UpdateNode)>;
using THTNodeFromDBEvent = std::function<void(TBaseHoloDBTree* Sender, PHoloNode Node)>;

// ---- the data link --------------------------------------------------------------

// Passes the dataset's notifications on to the tree that owns it.
class THoloDBTreeDataLink : public TDataLink {
 public:
  explicit THoloDBTreeDataLink(TBaseHoloDBTree* ATree) : FTree(ATree) {}
  String ClassName() const override { return "THoloDBTreeDataLink"; }
  TBaseHoloDBTree* Tree() const { return FTree; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void EditingChanged() override;
  void RecordChanged(TField* Field) override;
  void RecordDeleting() override;

 private:
  TBaseHoloDBTree* FTree;
};

// Reaches the miscellaneous option set that the tree options keep protected.
class THackedTreeOptions : public TCustomHoloTreeOptions {
 public:
  static THTMiscOptions GetMiscOptions(const TCustomHoloTreeOptions& Options) {
    return (Options.*(&THackedTreeOptions::MiscOptions))();
  }
  static void PutMiscOptions(TCustomHoloTreeOptions& Options, THTMiscOptions Value) {
    (Options.*(&THackedTreeOptions::SetMiscOptions))(Value);
  }

 private:
  using TCustomHoloTreeOptions::TCustomHoloTreeOptions;
};

// ---- the tree ---------------------------------------------------------------------

// The published set is the display views' one (THoloPublishedSet) with the
// text event OnGetText left public.
class TBaseHoloDBTree : public THoloPublishedSet<TCustomHoloStringTree> {
 public:
  explicit TBaseHoloDBTree(TComponent* AOwner = nullptr);
  ~TBaseHoloDBTree() override;
  String ClassName() const override { return "TBaseHoloDBTree"; }

  // ---- published properties
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  TDBHTOptions DBOptions() const { return GetDBOptions(); }
  TDBHTOptions GetDBOptions() const { return FDBOptions; }
  void SetDBOptions(TDBHTOptions Value);
  const String& KeyFieldName() const { return FKeyFieldName; }
  void SetKeyFieldName(const String& Value);
  const String& ParentFieldName() const { return FParentFieldName; }
  void SetParentFieldName(const String& Value);
  const String& PathFieldName() const { return FPathFieldName; }
  void SetPathFieldName(const String& Value);
  const String& LevelFieldName() const { return FLevelFieldName; }
  void SetLevelFieldName(const String& Value);
  const String& ViewFieldName() const { return FViewFieldName; }
  void SetViewFieldName(const String& Value);

  THTDBOpenQueryEvent OnOpeningDataSet;
  THTPathToDBEvent OnReadPathFromDB;
  THTPathToDBEvent OnWritePathToDB;
  THTDBWriteQueryEvent OnWritingDataSet;
  // Not published; for descendants and code.
  THTNodeDataChangedEvent OnNodeDataChanged;
  THTNodeFromDBEvent OnReadNodeFromDB;

  // ---- state
  TDBHTStatuses GetDBStatus() const { return FDBStatus; }
  // The key of the record the tree last put in step with its focused node.
  std::int32_t CurID() const { return FCurID; }
  THoloDBTreeDataLink* DataLink() const { return FDataLink.get(); }
  // The linked dataset (also while closed); nullptr without a source.
  TDataSet* DataSet() const;
  TField* KeyField() const { return FKeyField; }
  TField* ParentField() const { return FParentField; }
  TField* PathField() const { return FPathField; }
  TField* LevelField() const { return FLevelField; }
  TField* ViewField() const { return FViewField; }

  // ---- node data
  // The tree's own record of a node (nullptr for nil).
  PDBHTData GetDBData(PHoloNode Node) const { return static_cast<PDBHTData>(GetNodeData(Node)); }
  // The descendant's record, FDBDataSize bytes into the node's data.
  void* GetDBNodeData(PHoloNode Node) const;
  int GetDBNodeDataSize() const { return NodeDataSize() - FDBDataSize; }
  void SetDBNodeDataSize(int Value);
  int DBDataSize() const { return FDBDataSize; }

  // ---- loading
  // One full load pass over the dataset.
  void RefreshNodes();
  // How many posted or deleted records the tree has followed by applying
  // that one record's change instead of a load pass (see RecordChanges in
  // README.md); for diagnostics and tests.
  int SingleRecordUpdates() const { return FSingleRecordUpdates; }
  // Deletes all nodes, then runs a load pass.
  void UpdateTree();
  // Flattens the tree (dboListView) or restores it from the nodes' Parent links.
  void ToggleListView();
  // All records with dboViewAll, otherwise only checked nodes and the nodes above them.
  void ToggleViewMode();
  // The first child of ParentNode (nil: the top level) whose key is Key.
  PHoloNode FindChild(PHoloNode ParentNode, std::int32_t Key) const;
  // The first node in tree order, from StartNode inclusive (nil: the first
  // node), whose key is Key. Outside a load pass a key index answers in
  // constant expected time; it is rebuilt after the tree's structure
  // changes. Keys written straight into GetDBData(node)->ID must be
  // announced with NodeKeysChanged (or written with SetNodeID).
  PHoloNode FindNode(PHoloNode StartNode, std::int32_t Key) const;
  // Gives Node the key ID and keeps FindNode's index in step.
  void SetNodeID(PHoloNode Node, std::int32_t ID);
  // A 32-bit digest of a view text, a word at a time; equal texts give equal stamps.
  static std::uint32_t ViewStamp(std::string_view Text);
  // Node keys were written directly: FindNode's index is rebuilt when next needed.
  void NodeKeysChanged() {
    FFindIndexValid = false;
    FKeepPassIndex = false;
    FNodesMatchRecords = false;
  }
  bool HasVisibleChildren(PHoloNode Node) const;
  void ExpandAll();
  void CollapseAll();

  // ---- following the dataset
  void SetFocusToNode(PHoloNode Node);
  // Focuses the next node, from where Mode says, whose shown text begins with SearchText.
  void GoToRec(const WideString& SearchText, TDBHTGoToMode Mode);
  // Focuses the first node with the key; whether there is one.
  bool GoToRec(std::int32_t Key);

  // ---- the tree's own hooks begin here, in dispatch order (the rest are protected)
  // Whether a load may start: the key field, the structure field the view
  // needs and, through DoOpeningDataSet, the view field are bound.
  virtual bool CanOpenDataSet();
  // Whether the tree may write a change of this kind at Node.
  virtual bool CanWriteToDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode);

  // ---- writing (the writes themselves)
  void AddNode(PHoloNode Parent);
  void DeleteSelection();
  // ---- check marks (DBTreeChecks.cpp)
  // Checks every direct child of Node (nil: the top level).
  void CheckAllChildren(PHoloNode Node);
  // Unchecks Node (unless ChildrenOnly) and every node below it; nil: the whole tree.
  void UnCheckAll(PHoloNode Node, bool ChildrenOnly);

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Clear() override;

 protected:
  friend class THoloDBTreeDataLink;

  // ---- base hooks taken over
  bool CanEdit(PHoloNode Node, TColumnIndex Column) override;
  bool DoCancelEdit() override;
  void DoChecked(PHoloNode Node) override;
  bool DoChecking(PHoloNode Node, TCheckState& NewCheckState) override;
  void DoCollapsed(PHoloNode Node) override;
  void DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats, TShiftState Shift,
                  TPoint Pt, int& Effect, TDropMode Mode) override;
  void DoEdit() override;
  bool DoEndEdit() override;
  void DoFocusChange(PHoloNode Node, TColumnIndex Column) override;
  void DoFreeNode(PHoloNode Node) override;
  void DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) override;
  void DoNodeMoved(PHoloNode Node) override;
  void DoStructureChange(PHoloNode Node, THTChangeReason Reason) override;

  // ---- one check action (DBTreeChecks.cpp)
  // A user's check, CheckAllChildren and UnCheckAll each run as one action:
  // nested check changes join the outermost one; the reload of a
  // path-structured tree and the checked-only filter run once, at its end;
  // when it fails, every mark it changed is put back and the error passes on.
  template <typename F>
  void RunCheckAction(F&& Body);
  // The outermost action begins, ends normally (may raise: the action then
  // fails), or failed after the marks were put back; the trees that store
  // marks start, commit and undo their writes here.
  virtual void CheckActionStarted() {}
  virtual void CheckActionFinished() {}
  virtual void CheckActionFailed() {}
  bool InCheckAction() const { return FCheckActionDepth > 0; }
  // Notes the mark Node had before its change, to put back if the action
  // fails; the first thing DoChecked does inside the action.
  void NoteCheckChange(PHoloNode Node);
  // Stores Node's new mark (the check-list trees); DoChecked calls it inside
  // the action before it checks the children, filters or reloads.
  virtual void StoreMark(PHoloNode Node) {}
  // The main dataset's current record is being deleted (after the back end
  // removed it); the check-list trees drop its mark.
  virtual void DataLinkRecordDeleting(TDataSet* DataSet) {}
  // Nodes the checked-only filter hid instead of freeing (their check change
  // was still running) are freed or shown again; called at safe points.
  void ReleaseHeldNodes();
  // The options of a check-list tree, set through the option rules: no
  // tracking of changes (nor of the cursor, and so read-only), marks shown
  // and taken. Called by the check-list trees' constructors.
  void TakeCheckListOptions();

  // ---- the tree's own hooks, continued
  virtual void DataLinkActiveChanged();
  virtual void DataLinkChanged();
  virtual void DataLinkEditingChanged();
  virtual void DataLinkRecordChanged(TField* Field);
  virtual void DataLinkScrolled();
  virtual void DoNodeDataChanged(PHoloNode Node, TField* Field, bool& UpdateNode);
  virtual void DoOpeningDataSet(bool& Allow);
  virtual void DoReadNodeFromDB(PHoloNode Node);
  virtual void DoReadPathFromDB(String& Path);
  virtual void DoWritePathToDB(String& Path);
  virtual void DoWritingDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode, bool& Allow);
  virtual void InitFields();
  virtual void ReadNodeFromDB(PHoloNode Node);
  // Whether a node the load pass only confirms was read from another text
  // of the view field than its record holds now (a record changed behind the
  // tree's back, then refreshed): the pass reads it again. Compares the
  // node's stamp with the stored text's, without touching what a descendant
  // keeps for the node.
  virtual bool NodeDiffersFromDB(PHoloNode Node);
  // The stamp of the view field's text in the current record; 0 without a view field.
  std::uint32_t CurrentViewStamp() const;
  virtual void RefreshNode();
  virtual void ResetFields();

  // The per-record loaders of the load pass.
  void RefreshListNode();
  void RefreshNodeByParent();
  void RefreshNodeByPath();

  // The drop rule, installed as the base tree's drag-over event.
  void OnDragOverHandler(TBaseHoloTree* Sender, TObject* Source, TShiftState Shift, TDragState State, TPoint Pt,
                         TDropMode Mode, int& Effect, bool& Accept);

  // ---- writing helpers (DBTreeWriting.cpp, DBTreeDragDrop.cpp)
  // The path of a record placed below Parent: the keys of Parent's
  // ancestors from the top level down to Parent, joined by points.
  String PathBelow(PHoloNode Parent) const;
  // Writes path (through DoWritePathToDB), parent key and level into the
  // record being edited or inserted, as the options say.
  void WriteStructureFields(const String& Path, std::int32_t ParentKey, std::int32_t Level);
  // The record with Key gets its new parent key, path and level.
  void WriteMovedRecord(std::int32_t Key, std::int32_t ParentKey, std::int32_t Level, const String& Path);
  // Whether Target lies in (or is) a branch that DataObject drags.
  bool DropIntoDraggedBranch(const THTDataObject* DataObject, PHoloNode Target) const;
  // After a failed write: cancel the record's edit, or the insert and its node.
  void AbandonRecordEdit(PHoloNode Node);
  void AbandonRecordInsert(PHoloNode Node);
  // After a write of many records failed: the nodes are built again from
  // the dataset; the node with FocusKey (else the current record's) is focused.
  void ShowDataSetAfterFailedWrite(std::int32_t FocusKey);

  // A descendant showed a node something of the caller's instead of its
  // record: a told change of one record is followed by a pass until the next pass.
  void NodeShownFromCaller() { FNodesMatchRecords = false; }

  // Frees the data link, then every node, while this object's hooks still
  // run; the destructor of every concrete tree calls it first.
  void ShutDown();

  bool IsDesigning() const { return ComponentState().Contains(csDesigning); }
  bool HasOption(TDBHTOption Option) const { return FDBOptions.Contains(Option); }
  bool HasStatus(TDBHTStatus Status) const { return FDBStatus.Contains(Status); }

  std::unique_ptr<THoloDBTreeDataLink> FDataLink;
  String FKeyFieldName, FParentFieldName, FPathFieldName, FLevelFieldName, FViewFieldName;
  TField* FKeyField = nullptr;
  TField* FParentField = nullptr;
  TField* FPathField = nullptr;
  TField* FLevelField = nullptr;
  TField* FViewField = nullptr;
  TDBHTOptions FDBOptions = DefaultDBOptions;
  TDBHTStatuses FDBStatus;
  // the check action: depth, what runs at its end, the marks it changed
  int FCheckActionDepth = 0;
  bool FReloadAfterChecks = false;
  bool FFilterAfterChecks = false;
  bool FViewModeAfterChecks = false;
  bool FNodesHeldOut = false;
  std::vector<std::pair<PHoloNode, TCheckState>> FCheckJournal;
  std::pair<PHoloNode, TCheckState> FCheckingOld{nullptr, csUnchecked};
  int FDBDataSize = static_cast<int>(sizeof(TDBHTData));
  std::int32_t FCurID = 0;

 private:
  // Binds Name in the linked dataset when the link is active and the name is not empty.
  TField* LookUpField(const String& Name) const;
  void SetStructureFieldName(const String& Value, String& Name, TField*& Field, TDBHTOption Kind);
  void SetCheckSupport(bool Value);
  void BeginCheckAction();
  void EndCheckAction();
  void FailCheckAction() noexcept;
  // The deferred work of an action: one reload, one filter.
  void RunDeferredCheckWork();
  // RefreshNodes that frees no node whose check change is still running.
  void ReloadKeepingHeldNodes();
  // The checked-only filter that hides, instead of freeing, a node whose
  // check change is still running (and the nodes above it).
  void FilterCheckedOnly();
  // Tree order of two nodes, by their ancestor chains.
  bool TreeOrderBefore(PHoloNode A, PHoloNode B) const;
  PHoloNode FirstInTreeOrder(std::span<const PHoloNode> Nodes) const;
  // A new node at the end of Parent's children (nil: the top level),
  // initialised at once, with its record filled in.
  PHoloNode NewLoadedNode(PHoloNode Parent, std::int32_t ID, std::int32_t Level);
  // Finds the child by key through the pass's index, or by a scan outside a pass.
  PHoloNode FindChildForLoad(PHoloNode Parent, std::int32_t Key);
  void SetIdForLoad(PHoloNode Node, std::int32_t ID);
  void PrepareLoadIndex(std::size_t Expected);
  // The load pass once its permission was asked; then a deferred UpdateTree.
  void LoadAllRecords();
  void RunDeferredUpdate();
  // Applies the dataset's told change of one record as the load pass would
  // (DBTreeRecordChange.cpp); false, with nothing changed, where it cannot
  // be sure of the pass's result.
  bool ApplyRecordChange();
  // Whether the tree may apply told changes one by one, read after a pass.
  bool SingleRecordModeHolds() const;
  void WalkDataSet(TDataSet& DataSet);
  void SweepUnconfirmed();

  // The hot loops of a pass reach node records and tree order directly.
  PDBHTData Rec(PHoloNode Node) const {
    return reinterpret_cast<PDBHTData>(reinterpret_cast<char*>(Node) + FDataOffset);
  }
  PHoloNode NextInTree(PHoloNode Node) const {
    if (Node->FirstChild != nullptr) return Node->FirstChild;
    for (PHoloNode root = RootNode(); Node != root; Node = Node->Parent)
      if (Node->NextSibling != nullptr) return Node->NextSibling;
    return nullptr;
  }
  std::ptrdiff_t FDataOffset = 0;

  // DeleteSelection deleted the records before it frees their nodes.
  bool FRecordsAlreadyDeleted = false;
  // DoNodeMoved has written a moved branch and raises the events of its nodes.
  bool FWritingBranch = false;

  // The indexes of the running load pass (see NodeKeyIndex.h).
  enum TLoadIndex { liNone, liById, liByChild };
  TLoadIndex FLoadIndex = liNone;
  // List view holds the nodes flat and their Parent links lead back.
  bool FListFlattened = false;
  // UpdateTree was asked for while the tree held its guard.
  bool FUpdateDeferred = false;
  bool FRunningDeferredUpdate = false;
  // Between passes FIdIndex holds every node by key for FindNode, valid
  // while FFindIndexValid; the pass reuses the same table.
  mutable TNodeIdIndex FIdIndex;
  mutable bool FFindIndexValid = false;
  bool FPassRunning = false;
  // A pass by parent keys ends with FIdIndex holding every node: it stays
  // for FindNode unless something the pass does not track happened.
  bool FKeepPassIndex = false;
  bool FSweeping = false;
  // The running pass found its table in FindNode's, made or moved no node,
  // and confirmed FPassConfirmed nodes: with every node confirmed, the sweep
  // has nothing to free and no level to set.
  bool FPassReusedIndex = false;
  bool FPassReshaped = false;
  std::size_t FPassConfirmed = 0;
  // Something changed the nodes behind the indexes' back.
  void NodesChangedUntracked() {
    FFindIndexValid = false;
    FKeepPassIndex = false;
    FNodesMatchRecords = false;
  }
  // Set by a completed pass by parent keys that left one node per record
  // (every key once, every parent key a node's or none) and kept while only
  // told changes are applied: what makes a told change cost one record.
  bool FNodesMatchRecords = false;
  // Applying a told change: its node additions, moves and frees are tracked.
  bool FApplyingChange = false;
  // The one node the tree marked outside a pass (a record in edit state
  // outside the tree, the node of an insert); a second mark ends FNodesMatchRecords.
  PHoloNode FMarkedNode = nullptr;
  void MarkNode(PHoloNode Node) {
    if (FMarkedNode != nullptr && FMarkedNode != Node) FNodesMatchRecords = false;
    FMarkedNode = Node;
  }
  int FSingleRecordUpdates = 0;
  void BuildFindIndex() const;
  PHoloNode ScanForNode(PHoloNode StartNode, std::int32_t Key) const;
  TChildKeyIndex FChildIndex;
  // The previous record's path and, per segment, where it ends and its node.
  // Both are touched for every record of a path pass: they start a cache
  // line of their own, whatever the size of the base classes (moved by the
  // size of a larger base they made a path pass up to a tenth slower).
  alignas(64) String FPathMemo;
  std::vector<std::pair<std::size_t, PHoloNode>> FPathMemoNodes;
  // Where the path pass builds a record's path (it keeps its capacity).
  String FPathBuffer;
};

template <typename F>
void TBaseHoloDBTree::RunCheckAction(F&& Body) {
  if (FCheckActionDepth > 0) {
    Body();
    return;
  }
  BeginCheckAction();
  try {
    Body();
    EndCheckAction();
  } catch (...) {
    FailCheckAction();
    throw;
  }
  RunDeferredCheckWork();
}

}  // namespace holo
