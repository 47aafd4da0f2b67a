// Creating, linking, deleting, moving and copying nodes; child counts,
// initialisation and validation. Every change keeps the cached subtree
// heights (O(depth)) and the position index (dropped from the changed row
// on) in step.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- allocation and linking -------------------------------------------------

PHoloNode TBaseHoloTree::MakeNewNode() {
  auto* N = static_cast<PHoloNode>(FPool->Allocate());
  N->NodeHeight = static_cast<std::uint16_t>(std::clamp(FDefaultNodeHeight, 1, 65535));
  N->TotalHeight = N->NodeHeight;
  N->States = THoloNodeStates{nsVisible};
  ++FTotalCount;
  return N;
}

void TBaseHoloTree::FreeNodeMemory(PHoloNode Node) {
  --FTotalCount;
  FPool->Free(Node);
}

void TBaseHoloTree::AdjustTotalHeight(PHoloNode Node, int Delta) {
  if (Delta == 0) return;
  for (PHoloNode N = Node;;) {
    N->TotalHeight = static_cast<std::uint32_t>(static_cast<long long>(N->TotalHeight) + Delta);
    if (N == FRoot) break;
    PHoloNode P = N->Parent;
    // The parent's total includes N only while the parent shows its children.
    if (P == nullptr || !P->States.Contains(nsExpanded) || !P->States.Contains(nsVisible)) break;
    N = P;
  }
}

unsigned TBaseHoloTree::ComputeTotalHeight(PHoloNode Node) const {
  if (Node != FRoot && !Node->States.Contains(nsVisible)) return 0;
  unsigned H = Node->NodeHeight;
  if (Node->States.Contains(nsExpanded))
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) H += C->TotalHeight;
  return H;
}

void TBaseHoloTree::RecalculateHeights() {
  // Post-order without recursion: children first, then their parent.
  PHoloNode N = FRoot;
  while (N->FirstChild != nullptr) N = N->FirstChild;
  while (N != nullptr) {
    N->TotalHeight = ComputeTotalHeight(N);
    if (N == FRoot) break;
    if (N->NextSibling != nullptr) {
      N = N->NextSibling;
      while (N->FirstChild != nullptr) N = N->FirstChild;
    } else {
      N = N->Parent;
    }
  }
  InvalidateCache();
}

void TBaseHoloTree::ReindexChildren(PHoloNode Parent, PHoloNode From) {
  std::uint32_t I = (From != nullptr && From->PrevSibling != nullptr) ? From->PrevSibling->Index + 1 : 0;
  for (PHoloNode N = From; N != nullptr; N = N->NextSibling) N->Index = I++;
}

void TBaseHoloTree::InternalConnectNode(PHoloNode Node, PHoloNode Destination, THTNodeAttachMode Mode) {
  PHoloNode Parent;
  PHoloNode Before = nullptr;  // Node goes before this sibling; nullptr = at the end
  switch (Mode) {
    case amInsertBefore:
      Parent = Destination->Parent;
      Before = Destination;
      break;
    case amInsertAfter:
      Parent = Destination->Parent;
      Before = Destination->NextSibling;
      break;
    case amAddChildFirst:
      Parent = Destination;
      Before = Destination->FirstChild;
      break;
    default:
      Parent = Destination;
      Before = nullptr;
      break;
  }
  Node->Parent = Parent;
  if (Before == nullptr) {
    Node->PrevSibling = Parent->LastChild;
    Node->NextSibling = nullptr;
    if (Parent->LastChild != nullptr) Parent->LastChild->NextSibling = Node;
    else Parent->FirstChild = Node;
    Parent->LastChild = Node;
    Node->Index = Parent->ChildCount;
  } else {
    Node->PrevSibling = Before->PrevSibling;
    Node->NextSibling = Before;
    if (Before->PrevSibling != nullptr) Before->PrevSibling->NextSibling = Node;
    else Parent->FirstChild = Node;
    Before->PrevSibling = Node;
    ReindexChildren(Parent, Node);
  }
  ++Parent->ChildCount;
  Parent->States.Include(nsHasChildren);
  if (Parent->States.Contains(nsExpanded) && Parent->States.Contains(nsVisible))
    AdjustTotalHeight(Parent, static_cast<int>(Node->TotalHeight));
  InvalidateFrom(Node);
}

void TBaseHoloTree::InternalDisconnectNode(PHoloNode Node, bool UpdateIndex, bool Reindex) {
  PHoloNode Parent = Node->Parent;
  if (UpdateIndex) InvalidateFrom(Node);
  if (Parent->States.Contains(nsExpanded) && Parent->States.Contains(nsVisible))
    AdjustTotalHeight(Parent, -static_cast<int>(Node->TotalHeight));
  PHoloNode Next = Node->NextSibling;
  if (Node->PrevSibling != nullptr) Node->PrevSibling->NextSibling = Next;
  else Parent->FirstChild = Next;
  if (Next != nullptr) Next->PrevSibling = Node->PrevSibling;
  else Parent->LastChild = Node->PrevSibling;
  --Parent->ChildCount;
  if (Reindex && Next != nullptr) ReindexChildren(Parent, Next);
  if (Parent->ChildCount == 0 && Parent != FRoot) Parent->States.Exclude(nsHasChildren);
  Node->Parent = nullptr;
  Node->PrevSibling = Node->NextSibling = nullptr;
}

// Everything that points at nodes of the branch lets go before it is freed.
void TBaseHoloTree::BeforeNodeGoes(PHoloNode Node) {
  auto InBranch = [&](PHoloNode P) { return P != nullptr && (P == Node || HasAsParent(P, Node)); };
  if (IsEditing() && InBranch(FEditNode)) CloseEditorFor(FEditNode);
  if (InBranch(FHotNode)) FHotNode = nullptr;
  if (InBranch(FRangeAnchor)) FRangeAnchor = nullptr;
  if (InBranch(FDropTargetNode)) FDropTargetNode = nullptr;
  if (InBranch(FCheckNode)) FCheckNode = nullptr;
  if (InBranch(FDownNode)) FDownNode = nullptr;
  if (InBranch(FLastSearchNode)) FLastSearchNode = nullptr;
  if (FDragData) {
    std::vector<PHoloNode> Gone;
    for (PHoloNode N : FDragData->Nodes())
      if (InBranch(N)) Gone.push_back(N);
    for (PHoloNode N : Gone) FDragData->ForgetNode(N);
  }
  if (InBranch(FFocusedNode)) {
    // The focus moves to a neighbour outside the branch.
    PHoloNode NewFocus = Node->NextSibling != nullptr ? Node->NextSibling : Node->PrevSibling;
    if (NewFocus == nullptr && Node->Parent != FRoot) NewFocus = Node->Parent;
    if (FStates.Contains(tsClearing)) NewFocus = nullptr;
    FFocusedNode = nullptr;
    if (NewFocus != nullptr && !NewFocus->States.Contains(nsInitialized)) InitNode(NewFocus);
    FFocusedNode = NewFocus;
    DoFocusChange(FFocusedNode, FFocusedColumn);
  }
}

void TBaseHoloTree::InternalFreeBranch(PHoloNode Node) {
  // Children before their parent, first to last, without recursion. Every
  // node is freed even when a DoFreeNode raises; the first error is passed on.
  std::exception_ptr FirstError;
  auto Release = [&](PHoloNode N) {
    N->States.Include(nsDeleting);
    if (N->States.Contains(nsSelected)) --FSelectedCount;
    if (N->States.Contains(nsInitialized) || N->States.Contains(nsDataToFree)) {
      try {
        DoFreeNode(N);
      } catch (...) {
        if (!FirstError) FirstError = std::current_exception();
      }
    }
    FreeNodeMemory(N);
  };
  PHoloNode N = Node;
  for (;;) {
    while (N->FirstChild != nullptr) N = N->FirstChild;
    if (N == Node) {
      Release(N);
      break;
    }
    PHoloNode Parent = N->Parent;
    PHoloNode Next = N->NextSibling;
    Parent->FirstChild = Next;
    if (Next == nullptr) Parent->LastChild = nullptr;
    else Next->PrevSibling = nullptr;
    Release(N);
    N = Next != nullptr ? Next : Parent;
  }
  if (FirstError) std::rethrow_exception(FirstError);
}

// Before a run of children goes (From to the last child of Parent), the focus
// moves once to what stays: the sibling before the run, else the parent.
void TBaseHoloTree::MoveFocusBeforeChildrenGo(PHoloNode Parent, PHoloNode From) {
  if (FFocusedNode == nullptr || From == nullptr || FStates.Contains(tsClearing)) return;
  bool Inside = false;
  for (PHoloNode C = From; C != nullptr && !Inside; C = C->NextSibling)
    Inside = FFocusedNode == C || HasAsParent(FFocusedNode, C);
  if (!Inside) return;
  PHoloNode NewFocus = From->PrevSibling != nullptr ? From->PrevSibling : (Parent == FRoot ? nullptr : Parent);
  FFocusedNode = nullptr;
  if (NewFocus != nullptr) InitNode(NewFocus);
  FFocusedNode = NewFocus;
  DoFocusChange(FFocusedNode, FFocusedColumn);
}

void TBaseHoloTree::InternalDeleteChildren(PHoloNode Node) {
  MoveFocusBeforeChildrenGo(Node, Node->FirstChild);
  InvalidateFrom(Node->FirstChild);  // once for the whole run
  std::exception_ptr FirstError;
  while (Node->LastChild != nullptr) {
    PHoloNode C = Node->LastChild;
    BeforeNodeGoes(C);
    InternalDisconnectNode(C, false, false);
    try {
      InternalFreeBranch(C);
    } catch (...) {
      if (!FirstError) FirstError = std::current_exception();
    }
  }
  if (FirstError) std::rethrow_exception(FirstError);
}

// ---- structure ----------------------------------------------------------------

PHoloNode TBaseHoloTree::AddChild(PHoloNode Parent) {
  if (Parent == nullptr) Parent = FRoot;
  PHoloNode N = MakeNewNode();
  InternalConnectNode(N, Parent, amAddChildLast);
  Parent->States.Include(nsChildrenInitialized);
  DoStructureChange(N, crChildAdded);
  if (Parent == FRoot || (Parent->States.Contains(nsExpanded) && FullyVisible(Parent))) RequestRepaint();
  else InvalidateNode(Parent);
  NotifyHostScroll();
  return N;
}

PHoloNode TBaseHoloTree::AddChild(PHoloNode Parent, std::int32_t UserValue) {
  PHoloNode N = AddChild(Parent);
  if (FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(N), &UserValue, sizeof(UserValue));
    N->States.Include(nsDataToFree);
  }
  return N;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode Node, THTNodeAttachMode Mode) {
  if (Mode == amNoWhere) return nullptr;
  if (Node == nullptr) Node = FRoot;
  if (Node == FRoot) {
    // The root has no siblings: before = first child, after = last child.
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  PHoloNode N = MakeNewNode();
  InternalConnectNode(N, Node, Mode);
  N->Parent->States.Include(nsChildrenInitialized);
  DoStructureChange(N, crNodeAdded);
  RequestRepaint();
  NotifyHostScroll();
  return N;
}

PHoloNode TBaseHoloTree::InsertNode(PHoloNode Node, THTNodeAttachMode Mode, std::int32_t UserValue) {
  PHoloNode N = InsertNode(Node, Mode);
  if (N != nullptr && FNodeDataSize >= 4) {
    std::memcpy(GetNodeData(N), &UserValue, sizeof(UserValue));
    N->States.Include(nsDataToFree);
  }
  return N;
}

void TBaseHoloTree::DeleteNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsDeleting)) return;
  PHoloNode Parent = Node->Parent;
  BeforeNodeGoes(Node);
  InternalDisconnectNode(Node);
  auto Done = TScopeGuard([&] {
    DoStructureChange(Parent, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalFreeBranch(Node);
}

void TBaseHoloTree::DeleteChildren(PHoloNode Node, bool ResetHasChildren) {
  if (Node == nullptr) Node = FRoot;
  if (Node->ChildCount == 0) {
    if (ResetHasChildren && Node != FRoot) Node->States.Exclude(nsHasChildren);
    return;
  }
  const bool HadChildren = Node->States.Contains(nsHasChildren);
  auto Done = TScopeGuard([&] {
    if (Node != FRoot) {
      if (ResetHasChildren) Node->States.Exclude(nsHasChildren);
      else if (HadChildren) Node->States.Include(nsHasChildren);
    }
    DoStructureChange(Node, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  InternalDeleteChildren(Node);
}

void TBaseHoloTree::Clear() {
  if (FRoot->ChildCount == 0 && FTotalCount == 0) return;
  FStates.Include(tsClearing);
  auto Done = TScopeGuard([&] {
    FStates.Exclude(tsClearing);
    FOffsetX = FOffsetY = 0;
    DoStructureChange(FRoot, crChildDeleted);
    RequestRepaint();
    NotifyHostScroll();
  });
  if (IsEditing()) CloseEditorFor(FEditNode);
  const bool HadFocus = FFocusedNode != nullptr;
  FFocusedNode = nullptr;
  InternalDeleteChildren(FRoot);
  if (HadFocus) DoFocusChange(nullptr, FFocusedColumn);
}

void TBaseHoloTree::MoveTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly) {
  if (Source == nullptr || Mode == amNoWhere) return;
  if (Target == nullptr) Target = FRoot;
  if (ChildrenOnly) {
    PHoloNode Previous = nullptr;
    for (PHoloNode C = Source->FirstChild; C != nullptr;) {
      PHoloNode Next = C->NextSibling;
      if (Previous == nullptr) MoveTo(C, Target, Mode, false);
      else MoveTo(C, Previous, amInsertAfter, false);
      Previous = C;
      C = Next;
    }
    return;
  }
  HoloAssert(Source != FRoot, "MoveTo: the root node cannot be moved");
  if (Target == FRoot) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  if (Target == Source && (Mode == amInsertBefore || Mode == amInsertAfter)) return;
  HoloAssert(Target != Source && !HasAsParent(Target, Source),
             "MoveTo: a node cannot be moved into its own branch");
  if (!DoNodeMoving(Source, Target, Mode)) return;
  if (IsEditing() && (FEditNode == Source || HasAsParent(FEditNode, Source))) CloseEditorFor(FEditNode);
  InternalDisconnectNode(Source);
  InternalConnectNode(Source, Target, Mode);
  DoNodeMoved(Source);
  DoStructureChange(Source, crNodeMoved);
  RequestRepaint();
  NotifyHostScroll();
}

PHoloNode TBaseHoloTree::CopyBranch(PHoloNode Source, PHoloNode Destination, THTNodeAttachMode Mode) {
  PHoloNode Copy = MakeNewNode();
  const unsigned DataBytes = NodeAllocationSize() - HoloNodeHeaderSize;
  std::memcpy(reinterpret_cast<char*>(Copy) + HoloNodeHeaderSize,
              reinterpret_cast<const char*>(Source) + HoloNodeHeaderSize, DataBytes);
  Copy->NodeHeight = Source->NodeHeight;
  Copy->CheckState = Source->CheckState;
  Copy->CheckType = Source->CheckType;
  Copy->States = Source->States - THoloNodeStates{nsSelected, nsDeleting, nsExpanded};
  Copy->TotalHeight = Copy->States.Contains(nsVisible) ? Copy->NodeHeight : 0;
  InternalConnectNode(Copy, Destination, Mode);
  PHoloNode Last = nullptr;
  for (PHoloNode C = Source->FirstChild; C != nullptr; C = C->NextSibling)
    Last = CopyBranch(C, Last == nullptr ? Copy : Last, Last == nullptr ? amAddChildFirst : amInsertAfter);
  if (Source->States.Contains(nsExpanded)) {
    Copy->States.Include(nsExpanded);
    AdjustTotalHeight(Copy, static_cast<int>(ComputeTotalHeight(Copy)) - static_cast<int>(Copy->TotalHeight));
    InvalidateFrom(Copy);
  }
  DoNodeCopied(Copy);
  return Copy;
}

PHoloNode TBaseHoloTree::CopyTo(PHoloNode Source, PHoloNode Target, THTNodeAttachMode Mode, bool ChildrenOnly) {
  if (Source == nullptr || Source == FRoot || Mode == amNoWhere) return nullptr;
  if (Target == nullptr) Target = FRoot;
  if (Target == FRoot) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  if (ChildrenOnly) {
    PHoloNode Last = nullptr;
    std::vector<PHoloNode> Children;
    for (PHoloNode C = Source->FirstChild; C != nullptr; C = C->NextSibling) Children.push_back(C);
    for (PHoloNode C : Children) Last = CopyTo(C, Last == nullptr ? Target : Last, Last == nullptr ? Mode : amInsertAfter);
    return Last;
  }
  // A copy into the source's own branch would copy what it creates.
  HoloAssert(Target != Source && !HasAsParent(Target, Source) ? true : (Mode == amInsertBefore || Mode == amInsertAfter),
             "CopyTo: a node cannot be copied into its own branch");
  if (!DoNodeCopying(Source, Target, Mode)) return nullptr;
  PHoloNode Copy = CopyBranch(Source, Target, Mode);
  DoStructureChange(Copy, crNodeCopied);
  RequestRepaint();
  NotifyHostScroll();
  return Copy;
}

std::uint32_t TBaseHoloTree::ChildCount(PHoloNode Node) const {
  return (Node == nullptr ? FRoot : Node)->ChildCount;
}

void TBaseHoloTree::SetChildCount(PHoloNode Node, std::uint32_t NewChildCount) {
  if (Node == nullptr) Node = FRoot;
  if (Node->States.Contains(nsDeleting)) return;
  const std::uint32_t Old = Node->ChildCount;
  if (NewChildCount == Old) {
    Node->States.Include(nsChildrenInitialized);
    return;
  }
  if (NewChildCount > Old) {
    // Bulk append: link the new nodes, then adjust the heights once.
    long long Added = 0;
    PHoloNode FirstNew = nullptr;
    for (std::uint32_t i = Old; i < NewChildCount; ++i) {
      PHoloNode N = MakeNewNode();
      if (FirstNew == nullptr) FirstNew = N;
      N->Parent = Node;
      N->PrevSibling = Node->LastChild;
      if (Node->LastChild != nullptr) Node->LastChild->NextSibling = N;
      else Node->FirstChild = N;
      Node->LastChild = N;
      N->Index = i;
      Added += N->TotalHeight;
    }
    Node->ChildCount = NewChildCount;
    Node->States.Include(nsHasChildren);
    Node->States.Include(nsChildrenInitialized);
    if (Node->States.Contains(nsExpanded) && Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(Added));
    InvalidateFrom(FirstNew);
    DoStructureChange(Node, crChildAdded);
  } else {
    PHoloNode FirstGoing = Node->FirstChild;
    for (std::uint32_t i = 0; i < NewChildCount && FirstGoing != nullptr; ++i) FirstGoing = FirstGoing->NextSibling;
    MoveFocusBeforeChildrenGo(Node, FirstGoing);
    InvalidateFrom(FirstGoing);
    std::exception_ptr FirstError;
    while (Node->ChildCount > NewChildCount) {
      PHoloNode C = Node->LastChild;
      BeforeNodeGoes(C);
      InternalDisconnectNode(C, false, false);
      try {
        InternalFreeBranch(C);
      } catch (...) {
        if (!FirstError) FirstError = std::current_exception();
      }
    }
    if (NewChildCount == 0 && Node != FRoot) Node->States.Exclude(nsHasChildren);
    DoStructureChange(Node, crChildDeleted);
    if (FirstError) std::rethrow_exception(FirstError);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::InitNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsInitialized)) return;
  Node->States.Include(nsInitialized);
  THTInitialStates InitStates;
  DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, InitStates);
  if (InitStates.Contains(istHasChildren)) Node->States.Include(nsHasChildren);
  if (InitStates.Contains(istDisabled)) Node->States.Include(nsDisabled);
  if (InitStates.Contains(istSelected)) SetSelected(Node, true);
  if (InitStates.Contains(istHidden)) SetVisible(Node, false);
  if (InitStates.Contains(istExpanded)) SetExpanded(Node, true);
}

void TBaseHoloTree::InitChildren(PHoloNode Node) {
  if (Node == nullptr || Node->States.Contains(nsChildrenInitialized)) return;
  Node->States.Include(nsChildrenInitialized);
  if (Node->ChildCount > 0 || !Node->States.Contains(nsHasChildren)) return;
  std::uint32_t Count = 0;
  if (DoInitChildren(Node, Count) && Count > 0) SetChildCount(Node, Count);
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
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
    return;
  }
  // The whole branch in tree order; children are created as nodes initialise.
  PHoloNode Stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  InitNode(Node);
  InitChildren(Node);
  for (PHoloNode N = Node->FirstChild; N != nullptr && N != Stop; N = GetNext(N)) {
    InitNode(N);
    InitChildren(N);
  }
}

void TBaseHoloTree::ResetNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  if (IsEditing() && FEditNode == Node) CloseEditorFor(Node);
  auto Done = TScopeGuard([&] {
    const bool WasExpanded = Node->States.Contains(nsExpanded);
    Node->States -= THoloNodeStates{nsInitialized, nsChildrenInitialized, nsHasChildren, nsExpanded};
    if (WasExpanded && Node->States.Contains(nsVisible))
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
  auto Reinit = [&](PHoloNode N) {
    if (N == FRoot || !N->States.Contains(nsInitialized)) return;
    THTInitialStates InitStates{istReInit};
    DoInitNode(N->Parent == FRoot ? nullptr : N->Parent, N, InitStates);
    if (InitStates.Contains(istHasChildren)) N->States.Include(nsHasChildren);
    if (InitStates.Contains(istExpanded)) SetExpanded(N, true);
    InvalidateNode(N);
  };
  Reinit(Node);
  if (!Recursive) return;
  PHoloNode Stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  for (PHoloNode N = Node->FirstChild; N != nullptr && N != Stop; N = GetNext(N)) Reinit(N);
}

bool TBaseHoloTree::HasChildren(PHoloNode Node) const {
  if (Node == nullptr) return false;
  return Node->ChildCount > 0 || Node->States.Contains(nsHasChildren);
}

void TBaseHoloTree::SetHasChildren(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    Node->States.Include(nsHasChildren);
    if (Node->ChildCount == 0) Node->States.Exclude(nsChildrenInitialized);
  } else {
    if (Node->ChildCount > 0) DeleteChildren(Node, true);
    Node->States.Exclude(nsHasChildren);
    Node->States.Include(nsChildrenInitialized);
  }
  InvalidateNode(Node);
}

}  // namespace holo
