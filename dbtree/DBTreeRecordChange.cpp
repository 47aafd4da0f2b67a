// Following one told change of a record (TDataSet::RecordChange): an edit,
// an insert or a delete posted from outside the tree. While the nodes stand
// one per record (FNodesMatchRecords: every key once, every record under
// the node of its parent key), the load pass would touch that record's node
// only: confirm it or read it again, move it to the end of its new parent's
// children, make it at the end of its parent's, or free it, and take the
// focus to the current record's node. So that is all this does, in the
// pass's order; in every case it cannot be sure of, the pass runs.
#include <cstdint>
#include <limits>

#include "contracts/framework/ScopeGuard.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

namespace {

// A stored key as AsInteger reads it (null is 0); false for a value it would refuse.
bool StoredKey(const TFieldValue& Value, std::int32_t& Key) {
  Key = 0;
  if (Value.IsNull()) return true;
  if (!Value.IsInteger()) return false;
  const std::int64_t v = Value.Integer();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  Key = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

bool TBaseHoloDBTree::ApplyRecordChange() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->State() != dsBrowse) return false;
  const TRecordChange& change = ds->RecordChange();
  if (change.Kind == rckUnknown || !FNodesMatchRecords || !FFindIndexValid || FPassRunning ||
      !SingleRecordModeHolds() || HasStatus(dbtsChanged) || FUpdateDeferred)
    return false;

  // ---- what the record was and is, and the nodes the pass would touch (nothing changes yet)
  const PHoloNode root = RootNode();
  std::int32_t key = 0, parentKey = 0, oldKey = 0, oldParentKey = 0, curKey = 0;
  if (change.Kind != rckInserted) {
    const std::size_t count = change.OldValues.size();
    const auto keyAt = static_cast<std::size_t>(FKeyField->Index());
    const auto parentAt = static_cast<std::size_t>(FParentField->Index());
    if (keyAt >= count || parentAt >= count || !StoredKey(change.OldValues[keyAt], oldKey) ||
        !StoredKey(change.OldValues[parentAt], oldParentKey))
      return false;
  }
  try {
    if (!(ds->Bof() && ds->Eof())) curKey = FKeyField->AsInteger();
    if (change.Kind != rckDeleted) {
      key = curKey;
      parentKey = FParentField->AsInteger();
    }
  } catch (...) {
    return false;  // a value the pass cannot read either: it reports it
  }
  auto onlyNode = [this](std::int32_t k) -> PHoloNode {
    const std::span<const PHoloNode> found = FIdIndex.Find(k);
    return found.size() == 1 ? found[0] : nullptr;
  };
  // nil: a parent key without a node (the record would leave the tree with its branch)
  auto parentNode = [&](std::int32_t k, std::int32_t p) -> PHoloNode { return p == 0 || p == k ? root : onlyNode(p); };

  PHoloNode node = nullptr, target = root, gone = nullptr;
  switch (change.Kind) {
    case rckEdited:
      if (key == 0 || key != oldKey) return false;  // a new key: another node, maybe another record's
      node = onlyNode(key);
      if (node == nullptr || (FMarkedNode != nullptr && FMarkedNode != node)) return false;
      target = parentNode(key, parentKey);
      if (target == nullptr || (target != root && HasAsParent(target, node))) return false;  // gone, or a cycle
      break;
    case rckInserted:
      if (key == 0 || !FIdIndex.Find(key).empty()) return false;
      // the insert's own node has no record: the pass's sweep frees it
      if (FMarkedNode != nullptr && GetDBData(FMarkedNode)->Status != dbnsNew) return false;
      gone = FMarkedNode;
      target = parentNode(key, parentKey);
      if (target == nullptr) return false;
      break;
    case rckDeleted:
      if (oldKey == 0) return false;
      node = onlyNode(oldKey);
      // the records of its children would lose their nodes with it: the tree no longer matches
      if (node == nullptr || node->ChildCount != 0 || (FMarkedNode != nullptr && FMarkedNode != node)) return false;
      gone = node;
      break;
    case rckUnknown: return false;
  }

  // ---- the pass's steps for that record
  const bool changing = HasStatus(dbtsDataChanging);
  FDBStatus.Include(dbtsDataChanging);
  TScopeGuard endChanging([this, changing] {
    if (!changing) FDBStatus.Exclude(dbtsDataChanging);
  });
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  auto tracked = [this](auto&& Step) {
    FApplyingChange = true;
    TScopeGuard untracked([this] { FApplyingChange = false; });
    Step();
  };
  FCurID = curKey;
  const bool followCursor = HasOption(dboTrackCursor);
  if (followCursor && FocusedNode() != nullptr) {
    SetSelected(FocusedNode(), false);
    SetFocusedNode(nullptr);
  }
  // an event handler that reshaped the nodes leaves the rest to a pass
  if (!FNodesMatchRecords || !FFindIndexValid) return false;
  if (change.Kind == rckEdited) {
    if (node->Parent != target)
      tracked([&] {
        MoveTo(node, target, amAddChildLast);
        // the levels of the moved branch, as the sweep sets them
        const PHoloNode end = GetNextNotChild(node);
        for (PHoloNode n = node; n != end; n = NextInTree(n))
          Rec(n)->Level = n->Parent == root ? 0 : Rec(n->Parent)->Level + 1;
      });
    if (Rec(node)->Status == dbnsRefreshed) Rec(node)->Status = dbnsNone;
    ReadNodeFromDB(node);
  } else if (change.Kind == rckInserted) {
    tracked([&] {
      node = NewLoadedNode(target, key, target == root ? 0 : Rec(target)->Level + 1);
      FIdIndex.Add(key, node);
    });
    ReadNodeFromDB(node);
  }
  if (!FNodesMatchRecords || !FFindIndexValid) return false;
  if (followCursor && FocusedNode() == nullptr && curKey != 0)
    if (PHoloNode current = onlyNode(curKey); current != nullptr && current != gone) {
      SetSelected(current, true);
      SetFocusedNode(current);
      SetFullyVisible(current, true);
    }
  if (gone != nullptr) {
    if (!FNodesMatchRecords || !FFindIndexValid) return false;
    tracked([&] {
      if (Rec(gone)->ID != 0) FIdIndex.Remove(Rec(gone)->ID, gone);
      DeleteNode(gone);
    });
  }
  FMarkedNode = nullptr;
  FDBStatus.Exclude(dbtsChanged).Exclude(dbtsEmpty);
  ++FSingleRecordUpdates;
  endUpdate.Dismiss();
  EndUpdate();
  endChanging.Dismiss();
  if (!changing) FDBStatus.Exclude(dbtsDataChanging);
  RunDeferredUpdate();
  return true;
}

}  // namespace holo
