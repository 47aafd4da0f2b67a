// TBaseHoloDBTree: structure changes by drag and drop. The drop rule
// (OnDragOverHandler), the drop (DoDragDrop: the dragged nodes become the
// last children of the target), the write of every moved record
// (DoNodeMoved: parent key, path and level of the moved record and of every
// record below it) and the repair of focus and selection on a collapse.
//
// A drop is one transaction of the dataset: when any write fails, every
// record keeps its old values, the status bits and brackets of the drop are
// released, the nodes are built again from the dataset, and the exception
// goes on to the caller. A drop onto a node inside a dragged branch is
// refused: it would make the parent keys run in a circle.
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
  const THTDataObject* dragged = Source == this ? DragData() : nullptr;
  Accept = !DropIntoDraggedBranch(dragged, DropTargetNode()) &&
           CanWriteToDataSet(DropTargetNode(), 0, dbcmStructure);
}

void TBaseHoloDBTree::DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                                 TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode) {
  Effect = DROPEFFECT_MOVE;
  PHoloNode target = DropTargetNode();
  TDataSet* ds = DataSet();
  if (ds != nullptr && !DropIntoDraggedBranch(DataObject, target) &&
      CanWriteToDataSet(target, 0, dbcmStructure)) {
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
        Effect = DROPEFFECT_LINK;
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

void TBaseHoloDBTree::WriteMovedRecord(PHoloNode Node, const String& Path) {
  PHoloNode parent = Node->Parent;
  std::int32_t level = 0, parentKey = 0;
  if (parent != nullptr && parent != RootNode()) {
    level = GetDBData(parent)->Level + 1;
    parentKey = GetDBData(parent)->ID;
  }
  PDBHTData data = GetDBData(Node);
  data->Level = level;
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Locate(FKeyFieldName, TFieldValue(data->ID))) return;
  ds->Edit();
  WriteStructureFields(Path, parentKey, level);
  ds->Post();
}

void TBaseHoloDBTree::DoNodeMoved(PHoloNode Node) {
  // the tree's own moves (loading, list view) write nothing and are not reported
  if (!HasStatus(dbtsDragDrop)) return;
  if (FWritingBranch) {
    WriteMovedRecord(Node, FMovePath);
    TCustomHoloStringTree::DoNodeMoved(Node);
    return;
  }
  // The moved node, then every node below it, each before its children and
  // each through this hook. Without recursion: a branch may be deep. The
  // path of a node is its parent's path followed by the parent's key.
  FWritingBranch = true;
  TScopeGuard writing([this] {
    FWritingBranch = false;
    FMovePath.clear();
  });
  const bool withPath = HasOption(dboPathStructure) || HasOption(dboWriteSecondary);
  struct TPending {
    PHoloNode Node;
    String Path;
  };
  std::vector<TPending> pending;
  pending.push_back({Node, withPath ? PathBelow(Node->Parent) : String()});
  std::vector<PHoloNode> children;
  while (!pending.empty()) {
    TPending item = std::move(pending.back());
    pending.pop_back();
    FMovePath = item.Path;
    DoNodeMoved(item.Node);
    String below;
    if (withPath) {
      const String key = IntToStr(GetDBData(item.Node)->ID);
      below = item.Path.empty() ? key : item.Path + "." + key;
    }
    children.clear();
    for (PHoloNode c = item.Node->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, below});
  }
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
