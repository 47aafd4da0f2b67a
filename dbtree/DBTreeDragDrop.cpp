// TBaseHoloDBTree: structure changes by drag and drop. The drop rule
// (OnDragOverHandler), the drop (DoDragDrop: the dragged nodes become the
// last children of the target), the write of every moved record
// (DoNodeMoved: parent key, path and level of the moved record and of every
// record below it) and the repair of focus and selection on a collapse.
//
// DoNodeMoved works out the new levels and paths depth first, writes the
// records in key order (a branch's records lie all over the table; in key
// order the writes go through the file's pages once instead of spilling the
// page cache again and again), then raises the event of every node depth
// first.
//
// A drop is one transaction of the dataset: when any write fails, every
// record keeps its old values, the status bits and brackets of the drop are
// released, the nodes are built again from the dataset, and the exception
// goes on to the caller. A drop onto a node inside a dragged branch is
// refused: it would make the parent keys run in a circle.
#include <algorithm>

#include "contracts/data/DataSetTransaction.h"
#include "contracts/framework/ScopeGuard.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

bool TBaseHoloDBTree::DropIntoDraggedBranch(const THTDataObject* DataObject, PHoloNode Target) const {
  if (DataObject == nullptr || DataObject->SourceTree() != this || Target == nullptr || Target == RootNode())
    return false;
  for (PHoloNode n : DataObject->Nodes())
    if (n != nullptr && (n == Target || HasAsParent(Target, n))) return true;
  return false;
}

void TBaseHoloDBTree::OnDragOverHandler(TBaseHoloTree*, TObject* Source, TShiftState, TDragState, TPoint, TDropMode,
                                        int&, bool& Accept) {
  // the write permission, and never into a branch this tree drags
  const THTDataObject* dragged = Source == this ? DragData() : nullptr;
  Accept = !DropIntoDraggedBranch(dragged, DropTargetNode()) && CanWriteToDataSet(DropTargetNode(), 0, dbcmStructure);
}

void TBaseHoloDBTree::DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                                 TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode) {
  Effect = DROPEFFECT_MOVE;
  PHoloNode target = DropTargetNode();
  TDataSet* ds = DataSet();
  if (ds != nullptr && !DropIntoDraggedBranch(DataObject, target) && CanWriteToDataSet(target, 0, dbcmStructure)) {
    PHoloNode focused = FocusedNode();
    const std::int32_t focusedKey = focused != nullptr ? GetDBData(focused)->ID : 0;
    TDataSetTransaction transaction(ds);
    try {
      {
        // released in this order: update bracket, controls, then the bits
        FDBStatus.Include(dbtsDataChanging).Include(dbtsDragDrop);
        TScopeGuard bits([this] { FDBStatus.Exclude(dbtsDataChanging).Exclude(dbtsDragDrop); });
        auto controls = Bracket<TDataSet>(*ds, &TDataSet::DisableControls, &TDataSet::EnableControls);
        auto update = Bracket<TBaseHoloTree>(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
        ProcessDrop(DataObject, target, Effect, amAddChildLast);
        // what the drag source hears: nothing moved (another control's drop) is no success
        if (Effect != DROPEFFECT_NONE) Effect = DROPEFFECT_LINK;
        SetFocusedNode(nullptr);
      }
      transaction.Commit();
    } catch (...) {
      {
        auto changing = TScopeGuard([this] { FDBStatus.Exclude(dbtsDataChanging); });
        FDBStatus.Include(dbtsDataChanging);
        try {
          transaction.Rollback();
        } catch (...) {
          // the write's own error is the one to report
        }
      }
      ShowDataSetAfterFailedWrite(focusedKey);
      throw;
    }
    FCurID = 0;  // the restored focus moves the cursor again
    SetFocusedNode(focused);
  } else {
    Effect = DROPEFFECT_NONE;
  }
  TCustomHoloStringTree::DoDragDrop(Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

void TBaseHoloDBTree::WriteMovedRecord(std::int32_t Key, std::int32_t ParentKey, std::int32_t Level,
                                       const String& Path) {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Locate(FKeyFieldName, TFieldValue(Key))) return;  // not found: left as it is
  ds->Edit();
  WriteStructureFields(Path, ParentKey, Level);
  ds->Post();
}

void TBaseHoloDBTree::DoNodeMoved(PHoloNode Node) {
  // the tree's own moves (loading, list view) write nothing and are not reported
  if (!HasStatus(dbtsDragDrop)) return;
  if (FWritingBranch) {
    // the branch's records are written: what is left for each node is the event
    TCustomHoloStringTree::DoNodeMoved(Node);
    return;
  }
  FWritingBranch = true;
  TScopeGuard writing([this] { FWritingBranch = false; });

  // 1. Depth first, each node before its children (without recursion: a
  //    branch may be deep): the new level, kept in the node, and the new
  //    path, the parent's path followed by the parent's key.
  const bool withPath = HasOption(dboPathStructure) || HasOption(dboWriteSecondary);
  struct TMove {
    PHoloNode Node;
    String Path;
  };
  std::vector<TMove> moves;
  std::vector<TMove> pending;
  pending.push_back({Node, withPath ? PathBelow(Node->Parent) : String()});
  std::vector<PHoloNode> children;
  while (!pending.empty()) {
    TMove item = std::move(pending.back());
    pending.pop_back();
    PHoloNode parent = item.Node->Parent;
    GetDBData(item.Node)->Level = parent != nullptr && parent != RootNode() ? GetDBData(parent)->Level + 1 : 0;
    String below;
    if (withPath) {
      const String key = IntToStr(GetDBData(item.Node)->ID);
      below = item.Path.empty() ? key : item.Path + "." + key;
    }
    children.clear();
    for (PHoloNode c = item.Node->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, below});
    moves.push_back(std::move(item));
  }

  // 2. The records, in key order: neighbouring keys share the pages of the
  //    table, so a large branch does not wander over the whole file.
  std::vector<std::size_t> order(moves.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return GetDBData(moves[a].Node)->ID < GetDBData(moves[b].Node)->ID;
  });
  for (std::size_t i : order) {
    PHoloNode n = moves[i].Node;
    PHoloNode parent = n->Parent;
    const std::int32_t parentKey = parent != nullptr && parent != RootNode() ? GetDBData(parent)->ID : 0;
    WriteMovedRecord(GetDBData(n)->ID, parentKey, GetDBData(n)->Level, moves[i].Path);
  }

  // 3. The event for every node, depth first, through this hook.
  for (const TMove& m : moves) DoNodeMoved(m.Node);
}

void TBaseHoloDBTree::DoCollapsed(PHoloNode Node) {
  if (Node != nullptr && Node != RootNode()) {
    PHoloNode focused = FocusedNode();
    if (focused != nullptr && HasAsParent(focused, Node)) {
      PHoloNode f = nullptr;
      if (Selected(Node)) f = Node;
      // forward from the first node after the branch (the next sibling when there is one)
      for (PHoloNode n = GetNextNotChild(Node); f == nullptr && n != nullptr; n = GetNextVisible(n))
        if (Selected(n)) f = n;
      for (PHoloNode n = GetPreviousVisible(Node); f == nullptr && n != nullptr; n = GetPreviousVisible(n))
        if (Selected(n)) f = n;
      if (f == nullptr) f = Node;
      SetFocusedNode(f);
      SetSelected(f, true);
    }
    PHoloNode stop = GetNextNotChild(Node);
    for (PHoloNode n = GetNext(Node); n != nullptr && n != stop; n = GetNext(n)) SetSelected(n, false);
  }
  TCustomHoloStringTree::DoCollapsed(Node);
}

}  // namespace holo
