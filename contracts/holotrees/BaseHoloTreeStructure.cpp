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
  // The height is kept in 16 bits, so the default is clamped before the cast: 0 becomes 1 and
  // 70000 becomes 65535 instead of wrapping round.
  n->NodeHeight = static_cast<std::uint16_t>(std::clamp(FDefaultNodeHeight, 1, 65535));
  n->TotalHeight = n->NodeHeight;
  // A new node is visible but not initialised; InitNode asks for the rest when the node is first
  // needed.
  n->States = THoloNodeStates{nsVisible};
  ++FTotalCount;
  return n;
}

void TBaseHoloTree::FreeNodeMemory(PHoloNode Node) {
  --FTotalCount;
  FPool->Free(Node);
}

void TBaseHoloTree::AdjustTotalHeight(PHoloNode Node, int Delta) {
  if (Delta == 0) return;
  for (PHoloNode n = Node;;) {
    // The sum is formed in a signed 64-bit type, so a negative Delta works on the unsigned total:
    // 80 with -60 gives 20.
    n->TotalHeight = static_cast<std::uint32_t>(static_cast<long long>(n->TotalHeight) + Delta);
    if (n == FRoot) break;
    PHoloNode p = n->Parent;
    // The parent's total includes N only while the parent shows its children.
    if (p == nullptr || !p->States.Contains(nsExpanded) || !p->States.Contains(nsVisible)) break;
    // Stopping at a collapsed or hidden parent loses nothing: its total does not contain the
    // children, and ComputeTotalHeight picks up their current totals when it is expanded or shown.
    n = p;
  }
}

unsigned TBaseHoloTree::ComputeTotalHeight(PHoloNode Node) const {
  if (Node != FRoot && !Node->States.Contains(nsVisible)) return 0;
  // Only the cached totals of direct children are added, so those must be right beforehand. An
  // expanded node of 18 with children of 18, 54 and 0 (hidden) comes to 90.
  unsigned h = Node->NodeHeight;
  if (Node->States.Contains(nsExpanded))
    for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling) h += c->TotalHeight;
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
      // The climb happens after the last sibling, when the totals of all children of this parent
      // have been renewed.
      n = n->Parent;
    }
  }
  InvalidateCache();
}

void TBaseHoloTree::EndDeferredReindex() {
  // Deferrals nest, and only the one that brings the counter to 0 renumbers. A call without an
  // open deferral does nothing.
  if (FDeferReindex > 0 && --FDeferReindex == 0) ReindexDeferredLists();
}

void TBaseHoloTree::ReindexDeferredLists() {
  std::vector<PHoloNode> lists;
  // The pending lists are taken out of the members first, so both are already empty while the
  // renumbering runs.
  lists.swap(FDeferredLists);
  FDeferredListSet.clear();
  for (PHoloNode parent : lists) ReindexChildren(parent, parent->FirstChild);
}

void TBaseHoloTree::ReindexChildren(PHoloNode Parent, PHoloNode From) {
  // Reading the number before From renumbers a pending list first.
  std::uint32_t i = (From != nullptr && From->PrevSibling != nullptr) ? From->PrevSibling->Index + 1 : 0;
  // Siblings before From keep their numbers. If the one before From has index 4, From becomes 5
  // and the rest follow. With From null nothing is numbered.
  for (PHoloNode n = From; n != nullptr; n = n->NextSibling) n->Index = i++;
  // Only a run from the first child covers the whole list, so only then is the pending mark
  // lifted. For an empty list both sides are null and the mark goes too.
  if (From == Parent->FirstChild) Parent->States.Exclude(nsChildIndexPending);
}

void TBaseHoloTree::InternalConnectNode(PHoloNode Node, PHoloNode Destination, THTNodeAttachMode Mode, bool Reindex) {
  PHoloNode parent;
  PHoloNode before = nullptr;  // Node goes before this sibling; nullptr = at the end
  // The mode is reduced to a parent and the sibling to stand before. Inserting after the last
  // sibling, or first in an empty list, leaves before null and so becomes a plain append. For the
  // two sibling modes Destination needs a parent, which is why callers turn them into child modes
  // for the root.
  switch (Mode) {
    case amInsertBefore:
      parent = Destination->Parent;
      before = Destination;
      break;
    case amInsertAfter:
      parent = Destination->Parent;
      before = Destination->NextSibling;
      break;
    case amAddChildFirst:
      parent = Destination;
      before = Destination->FirstChild;
      break;
    default:
      parent = Destination;
      before = nullptr;
      break;
  }
  Node->Parent = parent;
  if (before == nullptr) {
    Node->PrevSibling = parent->LastChild;
    Node->NextSibling = nullptr;
    if (parent->LastChild != nullptr) parent->LastChild->NextSibling = Node;
    else parent->FirstChild = Node;
    parent->LastChild = Node;
    // ChildCount is still the old count here, which is the index of the new last child; it is
    // raised further down.
    Node->Index = parent->ChildCount;
  } else {
    Node->PrevSibling = before->PrevSibling;
    Node->NextSibling = before;
    if (before->PrevSibling != nullptr) before->PrevSibling->NextSibling = Node;
    else parent->FirstChild = Node;
    before->PrevSibling = Node;
    // A node put in the middle shifts the numbers behind it. A caller that passes Reindex as false
    // has to see to the renumbering itself, as MoveTo does with DeferReindex.
    if (Reindex) ReindexChildren(parent, Node);
  }
  ++parent->ChildCount;
  parent->States.Include(nsHasChildren);
  // The parent is tested here because AdjustTotalHeight adds Delta to its first node without a
  // test and checks only from there upwards.
  if (parent->States.Contains(nsExpanded) && parent->States.Contains(nsVisible))
    AdjustTotalHeight(parent, static_cast<int>(Node->TotalHeight));
  InvalidateFrom(Node);
}

void TBaseHoloTree::InternalDisconnectNode(PHoloNode Node, bool UpdateIndex, bool Reindex) {
  PHoloNode parent = Node->Parent;
  // Done while the node is still linked and its place in the tree can be found. Callers that
  // remove a run of children pass false, having invalidated once for all of them.
  if (UpdateIndex) InvalidateFrom(Node);
  // The height leaves the ancestors, but Node keeps its own TotalHeight, so InternalConnectNode
  // can add the same amount at the new place.
  if (parent->States.Contains(nsExpanded) && parent->States.Contains(nsVisible))
    AdjustTotalHeight(parent, -static_cast<int>(Node->TotalHeight));
  PHoloNode next = Node->NextSibling;
  if (Node->PrevSibling != nullptr) Node->PrevSibling->NextSibling = next;
  else parent->FirstChild = next;
  if (next != nullptr) next->PrevSibling = Node->PrevSibling;
  else parent->LastChild = Node->PrevSibling;
  --parent->ChildCount;
  if (Reindex && next != nullptr) ReindexChildren(parent, next);
  // Losing the last child also drops nsHasChildren. DeleteChildren puts it back when the node is
  // to stay expandable.
  if (parent->ChildCount == 0 && parent != FRoot) parent->States.Exclude(nsHasChildren);
  // With its links cleared the branch stands alone, and Node can be freed or connected elsewhere.
  Node->Parent = nullptr;
  Node->PrevSibling = Node->NextSibling = nullptr;
}

// The editor, the hot, anchor, drop target, pressed and search nodes and the
// dragged nodes let go of the nodes for which going is true.
void TBaseHoloTree::LetGoOfNodes(const std::function<bool(PHoloNode)>& Going) {
  if (IsEditing() && Going(FEditNode)) CloseEditorFor(FEditNode);
  // These fields may be null, so Going has to accept a null node and answer false for it.
  if (Going(FHotNode)) FHotNode = nullptr;
  if (Going(FRangeAnchor)) FRangeAnchor = nullptr;
  if (Going(FDropTargetNode)) FDropTargetNode = nullptr;
  if (Going(FCheckNode)) FCheckNode = nullptr;
  if (Going(FDownNode)) FDownNode = nullptr;
  if (Going(FLastSearchNode)) FLastSearchNode = nullptr;
  if (FDragData) {
    // The nodes are collected first, so that ForgetNode is not called inside the loop over
    // Nodes().
    std::vector<PHoloNode> gone;
    for (PHoloNode n : FDragData->Nodes())
      if (Going(n)) gone.push_back(n);
    for (PHoloNode n : gone) FDragData->ForgetNode(n);
  }
}

// Everything that points at nodes of the branch lets go before it is freed.
void TBaseHoloTree::BeforeNodeGoes(PHoloNode Node) {
  // The branch must still be linked at this point: HasAsParent needs the parent links, and the
  // search for a new focus reads the siblings. Hence the callers run this before
  // InternalDisconnectNode.
  auto inBranch = [&](PHoloNode P) { return P != nullptr && (P == Node || HasAsParent(P, Node)); };
  LetGoOfNodes(inBranch);
  if (inBranch(FFocusedNode)) {
    // The focus moves to a neighbour outside the branch.
    PHoloNode newFocus = Node->NextSibling != nullptr ? Node->NextSibling : Node->PrevSibling;
    // The order is next sibling, previous sibling, then parent. The root cannot take the focus, so
    // the last top-level node leaves none.
    if (newFocus == nullptr && Node->Parent != FRoot) newFocus = Node->Parent;
    if (FStates.Contains(tsClearing)) newFocus = nullptr;
    // The focus is empty while InitNode runs, so code called from there does not meet the
    // departing node as the focused one.
    FFocusedNode = nullptr;
    if (newFocus != nullptr && !newFocus->States.Contains(nsInitialized)) InitNode(newFocus);
    FFocusedNode = newFocus;
    // The change is only announced. DoFocusChanging is not asked, because a refusal could not keep
    // a node that is being deleted.
    DoFocusChange(FFocusedNode, FFocusedColumn);
    if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
  }
}

void TBaseHoloTree::InternalFreeBranch(PHoloNode Node) {
  // Children before their parent, first to last, without recursion. Every
  // node is freed even when a DoFreeNode raises; the first error is passed on.
  std::exception_ptr firstError;
  auto release = [&](PHoloNode N) {
    // Set before DoFreeNode, so a DeleteNode or SetChildCount on this node from the handler
    // returns at once.
    N->States.Include(nsDeleting);
    if (N->States.Contains(nsSelected)) --FSelectedCount;
    // Nodes that were neither initialised nor given data are freed without calling DoFreeNode.
    if (N->States.Contains(nsInitialized) || N->States.Contains(nsDataToFree)) {
      try {
        DoFreeNode(N);
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    // the host lets go of what it keeps for the node (accessible cells)
    if (FHost != nullptr) FHost->NodeFreeing(N);
    // Last of all, since DoFreeNode and the host still receive the node.
    FreeNodeMemory(N);
  };
  // For a node with children a and b, where a has a child a1, the order is a1, a, b and then the
  // node itself.
  PHoloNode n = Node;
  for (;;) {
    while (n->FirstChild != nullptr) n = n->FirstChild;
    if (n == Node) {
      release(n);
      break;
    }
    // Parent and sibling are read before the release, because n's memory is gone afterwards.
    PHoloNode parent = n->Parent;
    PHoloNode next = n->NextSibling;
    // The node being freed is at this point the first child, so unlinking it means moving
    // FirstChild on. A parent left without children is then treated as a leaf by the descent.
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
void TBaseHoloTree::MoveFocusBeforeChildrenGo(PHoloNode Parent, PHoloNode From) {
  if (FFocusedNode == nullptr || From == nullptr || FStates.Contains(tsClearing)) return;
  bool inside = false;
  for (PHoloNode c = From; c != nullptr && !inside; c = c->NextSibling)
    inside = FFocusedNode == c || HasAsParent(FFocusedNode, c);
  if (!inside) return;
  // The run reaches to the last child, so no later sibling remains to take the focus. Cutting five
  // children to two with the focus on the fourth moves it to the second, in one step. Otherwise
  // BeforeNodeGoes would pass it from one departing sibling to the next, with an event each time.
  PHoloNode newFocus = From->PrevSibling != nullptr ? From->PrevSibling : (Parent == FRoot ? nullptr : Parent);
  FFocusedNode = nullptr;
  if (newFocus != nullptr) InitNode(newFocus);
  FFocusedNode = newFocus;
  DoFocusChange(FFocusedNode, FFocusedColumn);
  if (FHost != nullptr) FHost->NodeFocusChanged(FFocusedNode, FFocusedColumn);
}

void TBaseHoloTree::InternalDeleteChildren(PHoloNode Node) {
  MoveFocusBeforeChildrenGo(Node, Node->FirstChild);
  InvalidateFrom(Node->FirstChild);  // once for the whole run
  std::exception_ptr firstError;
  // Removing from the end leaves the indexes of the remaining children correct, so no renumbering
  // is needed in between.
  while (Node->LastChild != nullptr) {
    PHoloNode c = Node->LastChild;
    BeforeNodeGoes(c);
    InternalDisconnectNode(c, false, false);
    try {
      InternalFreeBranch(c);
    } catch (...) {
      // An error is held back until the list is empty, so the other children are still removed.
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// ---- structure ----------------------------------------------------------------

PHoloNode TBaseHoloTree::AddChild(PHoloNode Parent) {
  if (Parent == nullptr) Parent = FRoot;
  PHoloNode n = MakeNewNode();
  InternalConnectNode(n, Parent, amAddChildLast);
  // The list now counts as known, so InitChildren will not ask DoInitChildren for a count on top
  // of children added by hand.
  Parent->States.Include(nsChildrenInitialized);
  NotifyStructureChange(n, crChildAdded);
  // If the new row cannot be seen, at most the parent's own row looks different.
  if (Parent == FRoot || (Parent->States.Contains(nsExpanded) && FullyVisible(Parent))) RequestRepaint();
  else InvalidateNode(Parent);
  NotifyHostScroll();
  return n;
}

PHoloNode TBaseHoloTree::AddChild(PHoloNode Parent, std::int32_t UserValue) {
  PHoloNode n = AddChild(Parent);
  // The value is stored only if the node data has room for its four bytes; otherwise the node is
  // added without it.
  if (FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(n), &UserValue, sizeof(UserValue));
    // Makes InternalFreeBranch call DoFreeNode for this node even if it is never initialised.
    n->States.Include(nsDataToFree);
  }
  return n;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode Node, THTNodeAttachMode Mode) {
  if (Mode == amNoWhere) return nullptr;
  if (Node == nullptr) Node = FRoot;
  if (Node == FRoot) {
    // The root has no siblings: before = first child, after = last child.
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  PHoloNode n = MakeNewNode();
  InternalConnectNode(n, Node, Mode);
  // The parent depends on Mode, so it is read from the node once it is linked.
  n->Parent->States.Include(nsChildrenInitialized);
  NotifyStructureChange(n, crNodeAdded);
  RequestRepaint();
  NotifyHostScroll();
  return n;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode Node, THTNodeAttachMode Mode, std::int32_t UserValue) {
  PHoloNode n = InsertNode(Node, Mode);
  if (n != nullptr && FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(n), &UserValue, sizeof(UserValue));
    n->States.Include(nsDataToFree);
  }
  return n;
}

void TBaseHoloTree::DeleteNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsDeleting)) return;
  ReindexDeferredLists();  // no list left to renumber names a freed node
  // Kept for the notification, as disconnecting clears the node's own parent link.
  PHoloNode parent = Node->Parent;
  BeforeNodeGoes(Node);
  InternalDisconnectNode(Node);
  // The guard reports the deletion after the branch is freed, and also when InternalFreeBranch
  // passes on an error, since the nodes are gone in both cases.
  auto done = TScopeGuard([&] {
    NotifyStructureChange(parent, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalFreeBranch(Node);
}

void TBaseHoloTree::DeleteChildren(PHoloNode node, bool resetHasChildren) {
  if (node == nullptr) node = FRoot;
  ReindexDeferredLists();
  if (node->ChildCount == 0) {
    if (resetHasChildren && node != FRoot) node->States.Exclude(nsHasChildren);
    return;
  }
  // Read beforehand, because removing the last child clears the flag. The guard needs the old
  // value to restore it when resetHasChildren is false.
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
  // While this is set, no node is chosen as the next focus, since all of them are about to go.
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
  // Dropping the focus up front saves the search for it in each branch. The change is announced
  // once, after the nodes are gone.
  FFocusedNode = nullptr;
  InternalDeleteChildren(FRoot);
  if (hadFocus) {
    DoFocusChange(nullptr, FFocusedColumn);
    if (FHost != nullptr) FHost->NodeFocusChanged(nullptr, FFocusedColumn);
  }
}

void TBaseHoloTree::MoveTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly) {
  if (Source == nullptr || Mode == amNoWhere) return;
  if (Target == nullptr) Target = FRoot;
  if (ChildrenOnly) {
    PHoloNode previous = nullptr;
    for (PHoloNode c = Source->FirstChild; c != nullptr;) {
      // Read before the move, which relinks c among its new siblings.
      PHoloNode next = c->NextSibling;
      // Only the first child uses Mode; the others line up behind it. Moving a, b and c with
      // amAddChildFirst each time would leave them as c, b, a.
      if (previous == nullptr) MoveTo(c, Target, Mode, false);
      else MoveTo(c, previous, amInsertAfter, false);
      previous = c;
      c = next;
    }
    return;
  }
  HoloAssert(Source != FRoot, "MoveTo: the root node cannot be moved");
  if (Target == FRoot) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  // Placing a node directly before or after itself changes nothing, and the assertion below would
  // reject it.
  if (Target == Source && (Mode == amInsertBefore || Mode == amInsertAfter)) return;
  // Linking a node below itself would cut the branch off from the root and make the parent links a
  // circle.
  HoloAssert(Target != Source && !HasAsParent(Target, Source), "MoveTo: a node cannot be moved into its own branch");
  if (!DoNodeMoving(Source, Target, Mode)) return;
  if (IsEditing() && (FEditNode == Source || HasAsParent(FEditNode, Source))) CloseEditorFor(FEditNode);
  const bool defer = FDeferReindex > 0;
  // Two lists may need new numbers. This marks the one the node leaves, and the call after the
  // connect marks the one it joins, when Parent has changed.
  if (defer) DeferReindex(Source->Parent);
  InternalDisconnectNode(Source, true, !defer);
  InternalConnectNode(Source, Target, Mode, !defer);
  if (defer) DeferReindex(Source->Parent);
  DoNodeMoved(Source);
  NotifyStructureChange(Source, crNodeMoved);
  RequestRepaint();
  NotifyHostScroll();
}

PHoloNode TBaseHoloTree::CopyBranch(PHoloNode Source, PHoloNode Destination, THTNodeAttachMode Mode) {
  PHoloNode copy = MakeNewNode();
  const unsigned dataBytes = NodeAllocationSize() - HoloNodeHeaderSize;
  // The node data behind the header is copied byte for byte, so a pointer held in it refers to the
  // same object in both nodes.
  std::memcpy(reinterpret_cast<char*>(copy) + HoloNodeHeaderSize,
              reinterpret_cast<const char*>(Source) + HoloNodeHeaderSize, dataBytes);
  copy->NodeHeight = Source->NodeHeight;
  copy->CheckState = Source->CheckState;
  copy->CheckType = Source->CheckType;
  // nsSelected is left out because FSelectedCount does not count the copy, and nsExpanded because
  // it is added after the children.
  copy->States = Source->States - THoloNodeStates{nsSelected, nsDeleting, nsExpanded, nsChildIndexPending};
  copy->TotalHeight = copy->States.Contains(nsVisible) ? copy->NodeHeight : 0;
  InternalConnectNode(copy, Destination, Mode);
  PHoloNode last = nullptr;
  // The first child goes into the copy and each later one behind the previous copy, which keeps
  // the source's order.
  for (PHoloNode c = Source->FirstChild; c != nullptr; c = c->NextSibling)
    last = CopyBranch(c, last == nullptr ? copy : last, last == nullptr ? amAddChildFirst : amInsertAfter);
  // While the copy is collapsed, linking its children does not touch the heights above. Expanding
  // afterwards applies them in one step: a row of 20 with two children of 20 goes from 20 to 60.
  if (Source->States.Contains(nsExpanded)) {
    copy->States.Include(nsExpanded);
    AdjustTotalHeight(copy, static_cast<int>(ComputeTotalHeight(copy)) - static_cast<int>(copy->TotalHeight));
    InvalidateFrom(copy);
  }
  // Called after the recursion, so copied children are reported before their parent.
  DoNodeCopied(copy);
  return copy;
}

PHoloNode TBaseHoloTree::CopyTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly) {
  if (Source == nullptr || Source == FRoot || Mode == amNoWhere) return nullptr;
  if (Target == nullptr) Target = FRoot;
  if (Target == FRoot) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  if (ChildrenOnly) {
    PHoloNode last = nullptr;
    // The copies may land in the very list being read, for instance when Target is Source. Working
    // from a fixed list keeps them from being copied in turn.
    std::vector<PHoloNode> children;
    for (PHoloNode c = Source->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
    for (PHoloNode c : children)
      last = CopyTo(c, last == nullptr ? Target : last, last == nullptr ? Mode : amInsertAfter);
    return last;
  }
  // A copy into the source's own branch would copy what it creates.
  HoloAssert(
      Target != Source && !HasAsParent(Target, Source) ? true : (Mode == amInsertBefore || Mode == amInsertAfter),
      "CopyTo: a node cannot be copied into its own branch");
  if (!DoNodeCopying(Source, Target, Mode)) return nullptr;
  PHoloNode copy = CopyBranch(Source, Target, Mode);
  NotifyStructureChange(copy, crNodeCopied);
  RequestRepaint();
  NotifyHostScroll();
  return copy;
}

std::uint32_t TBaseHoloTree::ChildCount(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->ChildCount; }

void TBaseHoloTree::SetChildCount(PHoloNode Node, std::uint32_t NewChildCount) {
  if (Node == nullptr) Node = FRoot;
  if (Node->States.Contains(nsDeleting)) return;
  const std::uint32_t old = Node->ChildCount;
  // Even an unchanged count, 0 included, is an answer, so InitChildren will not ask for one later.
  if (NewChildCount == old) {
    Node->States.Include(nsChildrenInitialized);
    return;
  }
  if (NewChildCount > old) {
    // Bulk append: link the new nodes, then adjust the heights once.
    long long added = 0;
    PHoloNode firstNew = nullptr;
    for (std::uint32_t i = old; i < NewChildCount; ++i) {
      PHoloNode n = MakeNewNode();
      if (firstNew == nullptr) firstNew = n;
      n->Parent = Node;
      n->PrevSibling = Node->LastChild;
      if (Node->LastChild != nullptr) Node->LastChild->NextSibling = n;
      else Node->FirstChild = n;
      Node->LastChild = n;
      n->Index = i;
      // Heights are only summed here; one AdjustTotalHeight after the loop replaces a climb to the
      // root for each new node.
      added += n->TotalHeight;
    }
    Node->ChildCount = NewChildCount;
    Node->States.Include(nsHasChildren);
    Node->States.Include(nsChildrenInitialized);
    if (Node->States.Contains(nsExpanded) && Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(added));
    InvalidateFrom(firstNew);
    NotifyStructureChange(Node, crChildAdded);
  } else {
    PHoloNode firstGoing = Node->FirstChild;
    // Steps over the children that stay. With NewChildCount 2, firstGoing ends on the child with
    // index 2.
    for (std::uint32_t i = 0; i < NewChildCount && firstGoing != nullptr; ++i) firstGoing = firstGoing->NextSibling;
    MoveFocusBeforeChildrenGo(Node, firstGoing);
    InvalidateFrom(firstGoing);
    std::exception_ptr firstError;
    // Children go from the end, so those that stay keep their indexes. An error from one branch
    // does not stop the removal of the others.
    while (Node->ChildCount > NewChildCount) {
      PHoloNode c = Node->LastChild;
      BeforeNodeGoes(c);
      InternalDisconnectNode(c, false, false);
      try {
        InternalFreeBranch(c);
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    if (NewChildCount == 0 && Node != FRoot) Node->States.Exclude(nsHasChildren);
    NotifyStructureChange(Node, crChildDeleted);
    if (firstError) std::rethrow_exception(firstError);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::InitNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsInitialized)) return;
  // Set before DoInitNode, so a nested InitNode for the same node, as from ToggleExpanded, returns
  // at once.
  Node->States.Include(nsInitialized);
  THTInitialStates initStates;
  // A top-level node gets nullptr as its parent, so the root is not handed to the handler.
  DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, initStates);
  if (initStates.Contains(istHasChildren)) Node->States.Include(nsHasChildren);
  if (initStates.Contains(istDisabled)) Node->States.Include(nsDisabled);
  if (initStates.Contains(istSelected)) SetSelected(Node, true);
  if (initStates.Contains(istHidden)) SetVisible(Node, false);
  // Expanding comes after nsHasChildren is set, because ToggleExpanded turns away a node with
  // neither children nor that flag.
  if (initStates.Contains(istExpanded)) SetExpanded(Node, true);
}

void TBaseHoloTree::InitChildren(PHoloNode Node) {
  if (Node == nullptr || Node->States.Contains(nsChildrenInitialized)) return;
  // Set first, so the question is put once even if DoInitChildren leads back here.
  Node->States.Include(nsChildrenInitialized);
  if (Node->ChildCount > 0 || !Node->States.Contains(nsHasChildren)) return;
  std::uint32_t count = 0;
  if (DoInitChildren(Node, count) && count > 0) SetChildCount(Node, count);
  // The promise of children was not kept, so the flag goes and the node no longer counts as
  // expandable.
  if (Node->ChildCount == 0) Node->States.Exclude(nsHasChildren);
}

void TBaseHoloTree::ValidateNode(PHoloNode Node, bool Recursive) {
  if (Node == nullptr) Node = FRoot;
  InitNode(Node);
  if (!Recursive) return;
  ValidateChildren(Node, true);
}

void TBaseHoloTree::ValidateChildren(PHoloNode Node, bool Recursive) {
  if (Node == nullptr) Node = FRoot;
  if (!Recursive) {
    InitChildren(Node);
    for (PHoloNode c = Node->FirstChild; c != nullptr; c = c->NextSibling) InitNode(c);
    return;
  }
  // The whole branch in tree order; children are created as nodes initialise.
  PHoloNode stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  InitNode(Node);
  InitChildren(Node);
  // InitChildren runs before GetNext, so children created for n are visited next.
  for (PHoloNode n = Node->FirstChild; n != nullptr && n != stop; n = GetNext(n)) {
    InitNode(n);
    InitChildren(n);
  }
}

void TBaseHoloTree::ResetNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  if (IsEditing() && FEditNode == Node) CloseEditorFor(Node);
  // Runs after the children are deleted, even on an error. Clearing these flags makes the next
  // InitNode and InitChildren ask for everything again, and an expanded node shrinks to its own
  // row.
  auto done = TScopeGuard([&] {
    const bool wasExpanded = Node->States.Contains(nsExpanded);
    Node->States -= THoloNodeStates{nsInitialized, nsChildrenInitialized, nsHasChildren, nsExpanded};
    if (wasExpanded && Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(Node->NodeHeight) - static_cast<int>(Node->TotalHeight));
    InvalidateFrom(Node);
    DoResetNode(Node);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalDeleteChildren(Node);
}

void TBaseHoloTree::ReinitNode(PHoloNode Node, bool Recursive) {
  if (Node == nullptr) Node = FRoot;
  auto reinit = [&](PHoloNode N) {
    // Nodes not yet initialised are left for InitNode, which will ask for their state anyway.
    if (N == FRoot || !N->States.Contains(nsInitialized)) return;
    // istReInit lets the handler tell a repeat from a first call. Of its answers only
    // istHasChildren and istExpanded are acted on here.
    THTInitialStates initStates{istReInit};
    DoInitNode(N->Parent == FRoot ? nullptr : N->Parent, N, initStates);
    if (initStates.Contains(istHasChildren)) N->States.Include(nsHasChildren);
    if (initStates.Contains(istExpanded)) SetExpanded(N, true);
    InvalidateNode(N);
  };
  reinit(Node);
  if (!Recursive) return;
  PHoloNode stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  for (PHoloNode n = Node->FirstChild; n != nullptr && n != stop; n = GetNext(n)) reinit(n);
}

bool TBaseHoloTree::HasChildren(PHoloNode Node) const {
  if (Node == nullptr) return false;
  // The flag alone is enough, so a node can report children before they have been created.
  return Node->ChildCount > 0 || Node->States.Contains(nsHasChildren);
}

void TBaseHoloTree::SetHasChildren(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    Node->States.Include(nsHasChildren);
    // Reopens the question, so that the next InitChildren asks DoInitChildren for the count.
    if (Node->ChildCount == 0) Node->States.Exclude(nsChildrenInitialized);
  } else {
    if (Node->ChildCount > 0) DeleteChildren(Node, true);
    Node->States.Exclude(nsHasChildren);
    // Marks the empty list as final, so no count is asked for later.
    Node->States.Include(nsChildrenInitialized);
  }
  InvalidateNode(Node);
}

}  // namespace holo
