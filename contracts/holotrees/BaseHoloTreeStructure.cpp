// Creating, linking, deleting, moving and copying nodes; child counts,
// initialisation and validation. Every change keeps the cached subtree
// heights (O(depth)) and the position index (dropped from the changed row
// on) in step.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- allocation and linking -------------------------------------------------

PHoloNode TBaseHoloTree::MakeNewNode() {
  auto* n = static_cast<PHoloNode>(FPool->Allocate());
  n->NodeHeight = static_cast<std::uint16_t>(std::clamp(FDefaultNodeHeight, 1, 65535));
  n->TotalHeight = n->NodeHeight;
  n->States = THoloNodeStates{nsVisible};
  ++FTotalCount;
  return n;
}

void TBaseHoloTree::FreeNodeMemory(PHoloNode node) {
  --FTotalCount;
  FPool->Free(node);
}

void TBaseHoloTree::AdjustTotalHeight(PHoloNode node, int delta) {
  if (delta == 0) return;
  for (PHoloNode n = node;;) {
    n->TotalHeight = static_cast<std::uint32_t>(static_cast<long long>(n->TotalHeight) + delta);
    if (n == FRoot) break;
    PHoloNode p = n->Parent;
    // The parent's total includes N only while the parent shows its children.
    if (p == nullptr || !p->States.Contains(nsExpanded) || !p->States.Contains(nsVisible)) break;
    n = p;
  }
}

unsigned TBaseHoloTree::ComputeTotalHeight(PHoloNode node) const {
  if (node != FRoot && !node->States.Contains(nsVisible)) return 0;
  unsigned h = node->NodeHeight;
  if (node->States.Contains(nsExpanded))
    for (PHoloNode c = node->FirstChild; c != nullptr; c = c->NextSibling) h += c->TotalHeight;
  return h;
}

void TBaseHoloTree::RecalculateHeights() {
  // Post-order without recursion: children first, then their parent.
  PHoloNode n = FRoot;
  while (n->FirstChild != nullptr) n = n->FirstChild;
  while (n != nullptr) {
    n->TotalHeight = ComputeTotalHeight(n);
    if (n == FRoot) break;
    if (n->NextSibling != nullptr) {
      n = n->NextSibling;
      while (n->FirstChild != nullptr) n = n->FirstChild;
    } else {
      n = n->Parent;
    }
  }
  InvalidateCache();
}

void TBaseHoloTree::EndDeferredReindex() {
  if (FDeferReindex > 0 && --FDeferReindex == 0) ReindexDeferredLists();
}

void TBaseHoloTree::ReindexDeferredLists() {
  std::vector<PHoloNode> lists;
  lists.swap(FDeferredLists);
  FDeferredListSet.clear();
  for (PHoloNode parent : lists) ReindexChildren(parent, parent->FirstChild);
}

void TBaseHoloTree::ReindexChildren(PHoloNode parent, PHoloNode from) {
  std::uint32_t i = (from != nullptr && from->PrevSibling != nullptr) ? from->PrevSibling->Index + 1 : 0;
  for (PHoloNode n = from; n != nullptr; n = n->NextSibling) n->Index = i++;
}

void TBaseHoloTree::InternalConnectNode(PHoloNode node, PHoloNode destination, THTNodeAttachMode mode, bool reindex) {
  PHoloNode parent;
  PHoloNode before = nullptr;  // Node goes before this sibling; nullptr = at the end
  switch (mode) {
    case amInsertBefore:
      parent = destination->Parent;
      before = destination;
      break;
    case amInsertAfter:
      parent = destination->Parent;
      before = destination->NextSibling;
      break;
    case amAddChildFirst:
      parent = destination;
      before = destination->FirstChild;
      break;
    default:
      parent = destination;
      before = nullptr;
      break;
  }
  node->Parent = parent;
  if (before == nullptr) {
    node->PrevSibling = parent->LastChild;
    node->NextSibling = nullptr;
    if (parent->LastChild != nullptr) parent->LastChild->NextSibling = node;
    else parent->FirstChild = node;
    parent->LastChild = node;
    node->Index = parent->ChildCount;
  } else {
    node->PrevSibling = before->PrevSibling;
    node->NextSibling = before;
    if (before->PrevSibling != nullptr) before->PrevSibling->NextSibling = node;
    else parent->FirstChild = node;
    before->PrevSibling = node;
    if (reindex) ReindexChildren(parent, node);
  }
  ++parent->ChildCount;
  parent->States.Include(nsHasChildren);
  if (parent->States.Contains(nsExpanded) && parent->States.Contains(nsVisible))
    AdjustTotalHeight(parent, static_cast<int>(node->TotalHeight));
  InvalidateFrom(node);
}

void TBaseHoloTree::InternalDisconnectNode(PHoloNode node, bool updateIndex, bool reindex) {
  PHoloNode parent = node->Parent;
  if (updateIndex) InvalidateFrom(node);
  if (parent->States.Contains(nsExpanded) && parent->States.Contains(nsVisible))
    AdjustTotalHeight(parent, -static_cast<int>(node->TotalHeight));
  PHoloNode next = node->NextSibling;
  if (node->PrevSibling != nullptr) node->PrevSibling->NextSibling = next;
  else parent->FirstChild = next;
  if (next != nullptr) next->PrevSibling = node->PrevSibling;
  else parent->LastChild = node->PrevSibling;
  --parent->ChildCount;
  if (reindex && next != nullptr) ReindexChildren(parent, next);
  if (parent->ChildCount == 0 && parent != FRoot) parent->States.Exclude(nsHasChildren);
  node->Parent = nullptr;
  node->PrevSibling = node->NextSibling = nullptr;
}

// The editor, the hot, anchor, drop target, pressed and search nodes and the
// dragged nodes let go of the nodes for which going is true.
void TBaseHoloTree::LetGoOfNodes(const std::function<bool(PHoloNode)>& going) {
  if (IsEditing() && going(FEditNode)) CloseEditorFor(FEditNode);
  if (going(FHotNode)) FHotNode = nullptr;
  if (going(FRangeAnchor)) FRangeAnchor = nullptr;
  if (going(FDropTargetNode)) FDropTargetNode = nullptr;
  if (going(FCheckNode)) FCheckNode = nullptr;
  if (going(FDownNode)) FDownNode = nullptr;
  if (going(FLastSearchNode)) FLastSearchNode = nullptr;
  if (FDragData) {
    std::vector<PHoloNode> gone;
    for (PHoloNode n : FDragData->Nodes())
      if (going(n)) gone.push_back(n);
    for (PHoloNode n : gone) FDragData->ForgetNode(n);
  }
}

// Everything that points at nodes of the branch lets go before it is freed.
void TBaseHoloTree::BeforeNodeGoes(PHoloNode node) {
  auto inBranch = [&](PHoloNode p) { return p != nullptr && (p == node || HasAsParent(p, node)); };
  LetGoOfNodes(inBranch);
  if (inBranch(FFocusedNode)) {
    // The focus moves to a neighbour outside the branch.
    PHoloNode newFocus = node->NextSibling != nullptr ? node->NextSibling : node->PrevSibling;
    if (newFocus == nullptr && node->Parent != FRoot) newFocus = node->Parent;
    if (FStates.Contains(tsClearing)) newFocus = nullptr;
    FFocusedNode = nullptr;
    if (newFocus != nullptr && !newFocus->States.Contains(nsInitialized)) InitNode(newFocus);
    FFocusedNode = newFocus;
    DoFocusChange(FFocusedNode, FFocusedColumn);
    if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
  }
}

void TBaseHoloTree::InternalFreeBranch(PHoloNode node) {
  // Children before their parent, first to last, without recursion. Every
  // node is freed even when a DoFreeNode raises; the first error is passed on.
  std::exception_ptr firstError;
  auto release = [&](PHoloNode n) {
    n->States.Include(nsDeleting);
    if (n->States.Contains(nsSelected)) --FSelectedCount;
    if (n->States.Contains(nsInitialized) || n->States.Contains(nsDataToFree)) {
      try {
        DoFreeNode(n);
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    // the host lets go of what it keeps for the node (accessible cells)
    if (FHost != nullptr) FHost->NodeFreeing(n);
    FreeNodeMemory(n);
  };
  PHoloNode n = node;
  for (;;) {
    while (n->FirstChild != nullptr) n = n->FirstChild;
    if (n == node) {
      release(n);
      break;
    }
    PHoloNode parent = n->Parent;
    PHoloNode next = n->NextSibling;
    parent->FirstChild = next;
    if (next == nullptr) parent->LastChild = nullptr;
    else next->PrevSibling = nullptr;
    release(n);
    n = next != nullptr ? next : parent;
  }
  if (firstError) std::rethrow_exception(firstError);
}

// Before a run of children goes (From to the last child of Parent), the focus
// moves once to what stays: the sibling before the run, else the parent.
void TBaseHoloTree::MoveFocusBeforeChildrenGo(PHoloNode parent, PHoloNode from) {
  if (FFocusedNode == nullptr || from == nullptr || FStates.Contains(tsClearing)) return;
  bool inside = false;
  for (PHoloNode c = from; c != nullptr && !inside; c = c->NextSibling)
    inside = FFocusedNode == c || HasAsParent(FFocusedNode, c);
  if (!inside) return;
  PHoloNode newFocus = from->PrevSibling != nullptr ? from->PrevSibling : (parent == FRoot ? nullptr : parent);
  FFocusedNode = nullptr;
  if (newFocus != nullptr) InitNode(newFocus);
  FFocusedNode = newFocus;
  DoFocusChange(FFocusedNode, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
}

void TBaseHoloTree::InternalDeleteChildren(PHoloNode node) {
  MoveFocusBeforeChildrenGo(node, node->FirstChild);
  InvalidateFrom(node->FirstChild);  // once for the whole run
  std::exception_ptr firstError;
  while (node->LastChild != nullptr) {
    PHoloNode c = node->LastChild;
    BeforeNodeGoes(c);
    InternalDisconnectNode(c, false, false);
    try {
      InternalFreeBranch(c);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// ---- structure ----------------------------------------------------------------

PHoloNode TBaseHoloTree::AddChild(PHoloNode parent) {
  if (parent == nullptr) parent = FRoot;
  PHoloNode n = MakeNewNode();
  InternalConnectNode(n, parent, amAddChildLast);
  parent->States.Include(nsChildrenInitialized);
  NotifyStructureChange(n, crChildAdded);
  if (parent == FRoot || (parent->States.Contains(nsExpanded) && FullyVisible(parent))) RequestRepaint();
  else InvalidateNode(parent);
  NotifyHostScroll();
  return n;
}

PHoloNode TBaseHoloTree::AddChild(PHoloNode parent, std::int32_t userValue) {
  PHoloNode n = AddChild(parent);
  if (FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(n), &userValue, sizeof(userValue));
    n->States.Include(nsDataToFree);
  }
  return n;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode node, THTNodeAttachMode mode) {
  if (mode == amNoWhere) return nullptr;
  if (node == nullptr) node = FRoot;
  if (node == FRoot) {
    // The root has no siblings: before = first child, after = last child.
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  PHoloNode n = MakeNewNode();
  InternalConnectNode(n, node, mode);
  n->Parent->States.Include(nsChildrenInitialized);
  NotifyStructureChange(n, crNodeAdded);
  RequestRepaint();
  NotifyHostScroll();
  return n;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode node, THTNodeAttachMode mode, std::int32_t userValue) {
  PHoloNode n = InsertNode(node, mode);
  if (n != nullptr && FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(n), &userValue, sizeof(userValue));
    n->States.Include(nsDataToFree);
  }
  return n;
}

void TBaseHoloTree::DeleteNode(PHoloNode node) {
  if (node == nullptr || node == FRoot || node->States.Contains(nsDeleting)) return;
  ReindexDeferredLists();  // no list left to renumber names a freed node
  PHoloNode parent = node->Parent;
  BeforeNodeGoes(node);
  InternalDisconnectNode(node);
  auto done = TScopeGuard([&] {
    NotifyStructureChange(parent, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalFreeBranch(node);
}

void TBaseHoloTree::DeleteChildren(PHoloNode node, bool resetHasChildren) {
  if (node == nullptr) node = FRoot;
  ReindexDeferredLists();
  if (node->ChildCount == 0) {
    if (resetHasChildren && node != FRoot) node->States.Exclude(nsHasChildren);
    return;
  }
  const bool hadChildren = node->States.Contains(nsHasChildren);
  auto done = TScopeGuard([&] {
    if (node != FRoot) {
      if (resetHasChildren) node->States.Exclude(nsHasChildren);
      else if (hadChildren) node->States.Include(nsHasChildren);
    }
    NotifyStructureChange(node, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalDeleteChildren(node);
}

void TBaseHoloTree::Clear() {
  FDeferredLists.clear();  // every list goes
  FDeferredListSet.clear();
  if (FRoot->ChildCount == 0 && FTotalCount == 0) return;
  FStates.Include(tsClearing);
  auto done = TScopeGuard([&] {
    FStates.Exclude(tsClearing);
    FOffsetX = FOffsetY = 0;
    NotifyStructureChange(FRoot, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  if (IsEditing()) CloseEditorFor(FEditNode);
  const bool hadFocus = FFocusedNode != nullptr;
  FFocusedNode = nullptr;
  InternalDeleteChildren(FRoot);
  if (hadFocus) {
    DoFocusChange(nullptr, FFocusedColumn);
    if (FHost != nullptr) FHost->NodeFocusChanged(nullptr, FFocusedColumn);
  }
}

void TBaseHoloTree::MoveTo(PHoloNode source, PHoloNode target, THTNodeAttachMode mode, bool childrenOnly) {
  if (source == nullptr || mode == amNoWhere) return;
  if (target == nullptr) target = FRoot;
  if (childrenOnly) {
    PHoloNode previous = nullptr;
    for (PHoloNode c = source->FirstChild; c != nullptr;) {
      PHoloNode next = c->NextSibling;
      if (previous == nullptr) MoveTo(c, target, mode, false);
      else MoveTo(c, previous, amInsertAfter, false);
      previous = c;
      c = next;
    }
    return;
  }
  HoloAssert(source != FRoot, "MoveTo: the root node cannot be moved");
  if (target == FRoot) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (target == source && (mode == amInsertBefore || mode == amInsertAfter)) return;
  HoloAssert(target != source && !HasAsParent(target, source),
             "MoveTo: a node cannot be moved into its own branch");
  if (!DoNodeMoving(source, target, mode)) return;
  if (IsEditing() && (FEditNode == source || HasAsParent(FEditNode, source))) CloseEditorFor(FEditNode);
  const bool defer = FDeferReindex > 0;
  if (defer) DeferReindex(source->Parent);
  InternalDisconnectNode(source, true, !defer);
  InternalConnectNode(source, target, mode, !defer);
  if (defer) DeferReindex(source->Parent);
  DoNodeMoved(source);
  NotifyStructureChange(source, crNodeMoved);
  RequestRepaint();
  NotifyHostScroll();
}

PHoloNode TBaseHoloTree::CopyBranch(PHoloNode source, PHoloNode destination, THTNodeAttachMode mode) {
  PHoloNode copy = MakeNewNode();
  const unsigned dataBytes = NodeAllocationSize() - HoloNodeHeaderSize;
  std::memcpy(reinterpret_cast<char*>(copy) + HoloNodeHeaderSize,
              reinterpret_cast<const char*>(source) + HoloNodeHeaderSize, dataBytes);
  copy->NodeHeight = source->NodeHeight;
  copy->CheckState = source->CheckState;
  copy->CheckType = source->CheckType;
  copy->States = source->States - THoloNodeStates{nsSelected, nsDeleting, nsExpanded};
  copy->TotalHeight = copy->States.Contains(nsVisible) ? copy->NodeHeight : 0;
  InternalConnectNode(copy, destination, mode);
  PHoloNode last = nullptr;
  for (PHoloNode c = source->FirstChild; c != nullptr; c = c->NextSibling)
    last = CopyBranch(c, last == nullptr ? copy : last, last == nullptr ? amAddChildFirst : amInsertAfter);
  if (source->States.Contains(nsExpanded)) {
    copy->States.Include(nsExpanded);
    AdjustTotalHeight(copy, static_cast<int>(ComputeTotalHeight(copy)) - static_cast<int>(copy->TotalHeight));
    InvalidateFrom(copy);
  }
  DoNodeCopied(copy);
  return copy;
}

PHoloNode TBaseHoloTree::CopyTo(PHoloNode source, PHoloNode target, THTNodeAttachMode mode, bool childrenOnly) {
  if (source == nullptr || source == FRoot || mode == amNoWhere) return nullptr;
  if (target == nullptr) target = FRoot;
  if (target == FRoot) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (childrenOnly) {
    PHoloNode last = nullptr;
    std::vector<PHoloNode> children;
    for (PHoloNode c = source->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
    for (PHoloNode c : children) last = CopyTo(c, last == nullptr ? target : last, last == nullptr ? mode : amInsertAfter);
    return last;
  }
  // A copy into the source's own branch would copy what it creates.
  HoloAssert(target != source && !HasAsParent(target, source) ? true : (mode == amInsertBefore || mode == amInsertAfter),
             "CopyTo: a node cannot be copied into its own branch");
  if (!DoNodeCopying(source, target, mode)) return nullptr;
  PHoloNode copy = CopyBranch(source, target, mode);
  NotifyStructureChange(copy, crNodeCopied);
  RequestRepaint();
  NotifyHostScroll();
  return copy;
}

std::uint32_t TBaseHoloTree::ChildCount(PHoloNode node) const {
  return (node == nullptr ? FRoot : node)->ChildCount;
}

void TBaseHoloTree::SetChildCount(PHoloNode node, std::uint32_t newChildCount) {
  if (node == nullptr) node = FRoot;
  if (node->States.Contains(nsDeleting)) return;
  const std::uint32_t old = node->ChildCount;
  if (newChildCount == old) {
    node->States.Include(nsChildrenInitialized);
    return;
  }
  if (newChildCount > old) {
    // Bulk append: link the new nodes, then adjust the heights once.
    long long added = 0;
    PHoloNode firstNew = nullptr;
    for (std::uint32_t i = old; i < newChildCount; ++i) {
      PHoloNode n = MakeNewNode();
      if (firstNew == nullptr) firstNew = n;
      n->Parent = node;
      n->PrevSibling = node->LastChild;
      if (node->LastChild != nullptr) node->LastChild->NextSibling = n;
      else node->FirstChild = n;
      node->LastChild = n;
      n->Index = i;
      added += n->TotalHeight;
    }
    node->ChildCount = newChildCount;
    node->States.Include(nsHasChildren);
    node->States.Include(nsChildrenInitialized);
    if (node->States.Contains(nsExpanded) && node->States.Contains(nsVisible))
      AdjustTotalHeight(node, static_cast<int>(added));
    InvalidateFrom(firstNew);
    NotifyStructureChange(node, crChildAdded);
  } else {
    PHoloNode firstGoing = node->FirstChild;
    for (std::uint32_t i = 0; i < newChildCount && firstGoing != nullptr; ++i) firstGoing = firstGoing->NextSibling;
    MoveFocusBeforeChildrenGo(node, firstGoing);
    InvalidateFrom(firstGoing);
    std::exception_ptr firstError;
    while (node->ChildCount > newChildCount) {
      PHoloNode c = node->LastChild;
      BeforeNodeGoes(c);
      InternalDisconnectNode(c, false, false);
      try {
        InternalFreeBranch(c);
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    if (newChildCount == 0 && node != FRoot) node->States.Exclude(nsHasChildren);
    NotifyStructureChange(node, crChildDeleted);
    if (firstError) std::rethrow_exception(firstError);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::InitNode(PHoloNode node) {
  if (node == nullptr || node == FRoot || node->States.Contains(nsInitialized)) return;
  node->States.Include(nsInitialized);
  THTInitialStates initStates;
  DoInitNode(node->Parent == FRoot ? nullptr : node->Parent, node, initStates);
  if (initStates.Contains(istHasChildren)) node->States.Include(nsHasChildren);
  if (initStates.Contains(istDisabled)) node->States.Include(nsDisabled);
  if (initStates.Contains(istSelected)) SetSelected(node, true);
  if (initStates.Contains(istHidden)) SetVisible(node, false);
  if (initStates.Contains(istExpanded)) SetExpanded(node, true);
}

void TBaseHoloTree::InitChildren(PHoloNode node) {
  if (node == nullptr || node->States.Contains(nsChildrenInitialized)) return;
  node->States.Include(nsChildrenInitialized);
  if (node->ChildCount > 0 || !node->States.Contains(nsHasChildren)) return;
  std::uint32_t count = 0;
  if (DoInitChildren(node, count) && count > 0) SetChildCount(node, count);
  if (node->ChildCount == 0) node->States.Exclude(nsHasChildren);
}

void TBaseHoloTree::ValidateNode(PHoloNode node, bool recursive) {
  if (node == nullptr) node = FRoot;
  InitNode(node);
  if (!recursive) return;
  ValidateChildren(node, true);
}

void TBaseHoloTree::ValidateChildren(PHoloNode node, bool recursive) {
  if (node == nullptr) node = FRoot;
  if (!recursive) {
    InitChildren(node);
    for (PHoloNode c = node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    return;
  }
  // The whole branch in tree order; children are created as nodes initialise.
  PHoloNode stop = node == FRoot ? nullptr : GetNextNotChild(node);
  InitNode(node);
  InitChildren(node);
  for (PHoloNode n = node->FirstChild; n != nullptr && n != stop; n = GetNext(n)) {
    InitNode(n);
    InitChildren(n);
  }
}

void TBaseHoloTree::ResetNode(PHoloNode node) {
  if (node == nullptr || node == FRoot) return;
  if (IsEditing() && FEditNode == node) CloseEditorFor(node);
  auto done = TScopeGuard([&] {
    const bool wasExpanded = node->States.Contains(nsExpanded);
    node->States -= THoloNodeStates{nsInitialized, nsChildrenInitialized, nsHasChildren, nsExpanded};
    if (wasExpanded && node->States.Contains(nsVisible))
      AdjustTotalHeight(node, static_cast<int>(node->NodeHeight) - static_cast<int>(node->TotalHeight));
    InvalidateFrom(node);
    DoResetNode(node);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalDeleteChildren(node);
}

void TBaseHoloTree::ReinitNode(PHoloNode node, bool recursive) {
  if (node == nullptr) node = FRoot;
  auto reinit = [&](PHoloNode n) {
    if (n == FRoot || !n->States.Contains(nsInitialized)) return;
    THTInitialStates initStates{istReInit};
    DoInitNode(n->Parent == FRoot ? nullptr : n->Parent, n, initStates);
    if (initStates.Contains(istHasChildren)) n->States.Include(nsHasChildren);
    if (initStates.Contains(istExpanded)) SetExpanded(n, true);
    InvalidateNode(n);
  };
  reinit(node);
  if (!recursive) return;
  PHoloNode stop = node == FRoot ? nullptr : GetNextNotChild(node);
  for (PHoloNode n = node->FirstChild; n != nullptr && n != stop; n = GetNext(n)) reinit(n);
}

bool TBaseHoloTree::HasChildren(PHoloNode node) const {
  if (node == nullptr) return false;
  return node->ChildCount > 0 || node->States.Contains(nsHasChildren);
}

void TBaseHoloTree::SetHasChildren(PHoloNode node, bool value) {
  if (node == nullptr || node == FRoot) return;
  if (value) {
    node->States.Include(nsHasChildren);
    if (node->ChildCount == 0) node->States.Exclude(nsChildrenInitialized);
  } else {
    if (node->ChildCount > 0) DeleteChildren(node, true);
    node->States.Exclude(nsHasChildren);
    node->States.Include(nsChildrenInitialized);
  }
  InvalidateNode(node);
}

}  // namespace holo
