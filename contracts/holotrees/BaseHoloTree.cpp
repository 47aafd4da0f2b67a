// Structure, data, navigation, state, geometry, editing and sorting of the
// base tree. Painting is in BaseHoloTreePaint.cpp, input and drag and drop
// in BaseHoloTreeInput.cpp.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <sys/mman.h>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {
constexpr unsigned AlignUp(unsigned V, unsigned A) { return (V + A - 1) / A * A; }
// One position index entry per this many visible rows.
constexpr std::size_t PositionCacheStep = 16;
}  // namespace

// ---- the node pool --------------------------------------------------------
// Fixed-size blocks carved from large slabs; freed blocks go to a free list
// (their first bytes hold the link). Fresh slabs come zero-filled from
// calloc; reused blocks are cleared on allocation.
struct TBaseHoloTree::TNodePool {
  // Large trees take their nodes from 2 MiB slabs backed by huge pages where
  // the system offers them: a million nodes then cost few TLB entries.
  static constexpr std::size_t HugeSlabBytes = std::size_t{2} << 20;
  static constexpr std::size_t HugeAfterNodes = 16384;

  explicit TNodePool(unsigned ANodeSize) : NodeSize(ANodeSize) {}
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { Release(); }

  void* Allocate() {
    void* P;
    if (FreeList != nullptr) {
      P = FreeList;
      FreeList = *static_cast<void**>(P);
      std::memset(P, 0, NodeSize);
    } else {
      if (static_cast<std::size_t>(End - Cursor) < NodeSize) NewSlab();
      P = Cursor;
      Cursor += NodeSize;
    }
    ++Live;
    return P;
  }
  void Free(void* P) {
    *static_cast<void**>(P) = FreeList;
    FreeList = P;
    if (--Live == 0) Release();
  }
  void Release() {
    for (const TSlab& S : Slabs) {
      if (S.Mapped) munmap(S.Base, S.Bytes);
      else std::free(S.Base);
    }
    Slabs.clear();
    FreeList = nullptr;
    Cursor = End = nullptr;
    NextSlabNodes = 256;
    Capacity = 0;
  }
  void NewSlab() {
    if (Capacity >= HugeAfterNodes && NewHugeSlab()) return;
    const std::size_t Bytes = NextSlabNodes * NodeSize;
    void* S = std::calloc(1, Bytes);
    if (S == nullptr) throw std::bad_alloc();
    Slabs.push_back({S, Bytes, false});
    Cursor = static_cast<char*>(S);
    End = Cursor + Bytes;
    Capacity += NextSlabNodes;
    NextSlabNodes = std::min<std::size_t>(NextSlabNodes * 2, 4096);
  }
  // A 2 MiB-aligned anonymous mapping (zero-filled by the system).
  bool NewHugeSlab() {
    const std::size_t Span = 2 * HugeSlabBytes;
    void* Raw = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Raw == MAP_FAILED) return false;
    const auto Addr = reinterpret_cast<std::uintptr_t>(Raw);
    const std::uintptr_t Aligned = (Addr + HugeSlabBytes - 1) & ~(HugeSlabBytes - 1);
    if (Aligned > Addr) munmap(Raw, Aligned - Addr);
    const std::uintptr_t Tail = Aligned + HugeSlabBytes;
    if (Addr + Span > Tail) munmap(reinterpret_cast<void*>(Tail), Addr + Span - Tail);
    void* S = reinterpret_cast<void*>(Aligned);
#ifdef MADV_HUGEPAGE
    madvise(S, HugeSlabBytes, MADV_HUGEPAGE);
#endif
    Slabs.push_back({S, HugeSlabBytes, true});
    Cursor = static_cast<char*>(S);
    End = Cursor + (HugeSlabBytes / NodeSize) * NodeSize;
    Capacity += HugeSlabBytes / NodeSize;
    return true;
  }

  struct TSlab {
    void* Base;
    std::size_t Bytes;
    bool Mapped;
  };
  unsigned NodeSize;
  std::vector<TSlab> Slabs;
  void* FreeList = nullptr;
  char* Cursor = nullptr;
  char* End = nullptr;
  std::size_t Live = 0;
  std::size_t NextSlabNodes = 256;
  std::size_t Capacity = 0;
};

std::size_t TBaseHoloTree::NodePoolBytes() const {
  std::size_t Bytes = 0;
  for (const auto& S : FPool->Slabs) Bytes += S.Bytes;
  return Bytes;
}

std::size_t TBaseHoloTree::NodePoolMappedBytes() const {
  std::size_t Bytes = 0;
  for (const auto& S : FPool->Slabs)
    if (S.Mapped) Bytes += S.Bytes;
  return Bytes;
}

// ---- THTColors --------------------------------------------------------------

THTColors::THTColors(TBaseHoloTree* AOwner) : FOwner(AOwner) {
  FColors[DisabledColorIndex] = clBtnShadow;
  FColors[DropMarkColorIndex] = clHighlight;
  FColors[DropTargetColorIndex] = clHighlight;
  FColors[FocusedSelectionColorIndex] = clHighlight;
  FColors[GridLineColorIndex] = clBtnFace;
  FColors[TreeLineColorIndex] = clBtnShadow;
  FColors[UnfocusedSelectionColorIndex] = clBtnFace;
  FColors[BorderColorIndex] = clBtnFace;
  FColors[HotColorIndex] = clWindowText;
  FColors[FocusedSelectionBorderColorIndex] = clHighlight;
  FColors[UnfocusedSelectionBorderColorIndex] = clBtnFace;
  FColors[DropTargetBorderColorIndex] = clHighlight;
  FColors[SelectionRectangleBlendColorIndex] = clHighlight;
  FColors[SelectionRectangleBorderColorIndex] = clHighlight;
  FColors[HeaderHotColorIndex] = clBtnShadow;
  FColors[SelectionTextColorIndex] = clHighlightText;
}

TColor THTColors::GetColor(int Index) const {
  if (Index < 0 || Index >= ColorCount) throw EListError::IndexOutOfBounds(Index);
  return FColors[Index];
}

void THTColors::SetColor(int Index, TColor Value) {
  if (Index < 0 || Index >= ColorCount) throw EListError::IndexOutOfBounds(Index);
  if (FColors[Index] == Value) return;
  FColors[Index] = Value;
  if (FOwner != nullptr) FOwner->OptionsChanged();
}

void THTColors::Assign(const THTColors& Source) {
  if (&Source == this) return;
  std::copy(std::begin(Source.FColors), std::end(Source.FColors), std::begin(FColors));
  if (FOwner != nullptr) FOwner->OptionsChanged();
}

// ---- construction -----------------------------------------------------------

TBaseHoloTree::TBaseHoloTree(TComponent* AOwner)
    : TComponent(AOwner), FHeader(this), FColors(this) {
  TickCount = [] {
    using namespace std::chrono;
    return static_cast<unsigned long long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
}

TBaseHoloTree::~TBaseHoloTree() {
  FStates.Include(tsDestroying);
  // Subclasses that need DoFreeNode for their nodes clear the tree in their
  // own destructor: by now virtual calls no longer reach them. What is left
  // is released without hooks.
  FEditLink.reset();
  FDragData.reset();
  FPool.reset();
  std::free(FRoot);
  FRoot = nullptr;
}

unsigned TBaseHoloTree::NodeAllocationSize() const {
  return AlignUp(HoloNodeHeaderSize + FInternalDataSize + static_cast<unsigned>(FNodeDataSize), 8);
}

void TBaseHoloTree::ReallocateRoot() {
  HoloAssert(FRoot == nullptr || FRoot->ChildCount == 0, "ReallocateRoot: the tree must be empty");
  std::free(FRoot);
  FRoot = static_cast<PHoloNode>(std::calloc(1, NodeAllocationSize()));
  if (FRoot == nullptr) throw std::bad_alloc();
  FRoot->States = THoloNodeStates{nsInitialized, nsExpanded, nsVisible, nsChildrenInitialized};
  FRoot->NodeHeight = 0;
}

unsigned TBaseHoloTree::AllocateInternalDataArea(unsigned Size) {
  HoloAssert(FTotalCount == 0, "AllocateInternalDataArea: the tree must not have nodes yet");
  const unsigned Offset = HoloNodeHeaderSize + FInternalDataSize;
  FInternalDataSize += AlignUp(Size, 8);
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
  return Offset;
}

void TBaseHoloTree::SetNodeDataSize(int Value) {
  if (Value < 0) Value = 0;
  if (FNodeDataSize == Value) return;
  if (FTotalCount > 0) Clear();
  FNodeDataSize = Value;
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
}

void* TBaseHoloTree::GetNodeData(PHoloNode Node) const {
  if (Node == nullptr || FNodeDataSize == 0) return nullptr;
  return reinterpret_cast<char*>(Node) + HoloNodeHeaderSize + FInternalDataSize;
}

THTTreeOptionsClass TBaseHoloTree::GetOptionsClass() { return TCustomHoloTreeOptions::Class(); }

TCustomHoloTreeOptions& TBaseHoloTree::TreeOptions() {
  const THTTreeOptionsClass Wanted = GetOptionsClass();
  if (!FOptions || !(FOptionsClass == Wanted)) {
    std::unique_ptr<TCustomHoloTreeOptions> Made = Wanted.Create(this);
    if (FOptions) {
      // Keep what was set before the final class was known.
      Made->FPaintOptions = FOptions->FPaintOptions;
      Made->FSelectionOptions = FOptions->FSelectionOptions;
      Made->FMiscOptions = FOptions->FMiscOptions;
      Made->FAutoOptions = FOptions->FAutoOptions;
      if (auto* S = dynamic_cast<TCustomStringTreeOptions*>(FOptions.get()))
        if (auto* D = dynamic_cast<TCustomStringTreeOptions*>(Made.get())) D->SetStringOptions(S->StringOptions());
    }
    FOptions = std::move(Made);
    FOptionsClass = Wanted;
  }
  return *FOptions;
}

void TBaseHoloTree::SetTreeOptions(const TCustomHoloTreeOptions& Value) {
  if (&Value == FOptions.get()) return;
  TreeOptions().Assign(&Value);
}

THTMiscOptions TBaseHoloTree::MiscOptionsOf() const {
  return const_cast<TBaseHoloTree*>(this)->TreeOptions().FMiscOptions;
}

void TBaseHoloTree::OptionsChanged() {
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::DoStateChange(THTTreeStates Enter, THTTreeStates Leave) {
  FStates = (FStates - Leave) + Enter;
}

// ---- settings -------------------------------------------------------------------

void TBaseHoloTree::SetIndent(int Value) {
  Value = std::max(0, Value);
  if (FIndent == Value) return;
  FIndent = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetMargin(int Value) {
  Value = std::max(0, Value);
  if (FMargin == Value) return;
  FMargin = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetTextMargin(int Value) {
  Value = std::max(0, Value);
  if (FTextMargin == Value) return;
  FTextMargin = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetLineMode(THTLineMode Value) {
  if (FLineMode == Value) return;
  FLineMode = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetLineStyle(THTLineStyle Value) {
  if (FLineStyle == Value) return;
  FLineStyle = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetButtonStyle(THTButtonStyle Value) {
  if (FButtonStyle == Value) return;
  FButtonStyle = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetColor(TColor Value) {
  FParentColor = false;
  if (FColor == Value) return;
  FColor = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Without a parent control the parent's colour is the window colour.
  if (Value) FColor = clWindow;
  OptionsChanged();
}

void TBaseHoloTree::SetFont(const TFont& Value) {
  if (FFont == Value) return;
  FFont.Assign(&Value);
  OptionsChanged();
}

void TBaseHoloTree::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value) return;
  FBiDiMode = Value;
  OptionsChanged();
}

void TBaseHoloTree::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages != nullptr && FImages != FStateImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  OptionsChanged();
}

void TBaseHoloTree::SetStateImages(TCustomImageList* Value) {
  if (FStateImages == Value) return;
  if (FStateImages != nullptr && FStateImages != FImages) FStateImages->RemoveFreeNotification(this);
  FStateImages = Value;
  if (FStateImages != nullptr) FStateImages->FreeNotification(this);
  OptionsChanged();
}

void TBaseHoloTree::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FStateImages) FStateImages = nullptr;
}

void TBaseHoloTree::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  if (!Value && IsEditing()) CancelEditNode();
  FEnabled = Value;
  OptionsChanged();
}

// ---- host -------------------------------------------------------------------

void TBaseHoloTree::SetHost(TTreeHost* Value) {
  if (FHost == Value) return;
  if (IsEditing()) CloseEditorFor(FEditNode);
  FHost = Value;
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetClientSize(int Width, int Height) {
  Width = std::max(0, Width);
  Height = std::max(0, Height);
  if (Width == FClientWidth && Height == FClientHeight) return;
  FClientWidth = Width;
  FClientHeight = Height;
  if (FHeader.Options().Contains(hoAutoResize)) FHeader.Changed();
  ClampOffsets();
  UpdateEditorBounds();
  if (OnResize) OnResize(this);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetFocused(bool Value) {
  if (FFocused == Value) return;
  FFocused = Value;
  if (Value) {
    if (OnEnter) OnEnter(this);
  } else if (OnExit) {
    OnExit(this);
  }
  RequestRepaint();
}

// ---- repaint and update brackets -----------------------------------------

void TBaseHoloTree::RequestRepaint() {
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingRepaint = true;
    return;
  }
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->Invalidate();
}

void TBaseHoloTree::Invalidate() { RequestRepaint(); }

void TBaseHoloTree::Repaint() {
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingRepaint = true;
    return;
  }
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->RepaintNow();
}

void TBaseHoloTree::InvalidateNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  if (FUpdateCount > 0) {
    FPendingRepaint = true;
    return;
  }
  if (!FullyVisible(Node)) return;
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->InvalidateRect(GetDisplayRect(Node, NoColumn, false));
}

void TBaseHoloTree::NotifyHostScroll() {
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingScrollBars = true;
    return;
  }
  ClampOffsets();
  if (FHost != nullptr) FHost->UpdateScrollBars();
}

void TBaseHoloTree::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    FStates.Include(tsUpdating);
    DoUpdating(usBegin);
  }
}

void TBaseHoloTree::EndUpdate() {
  if (FUpdateCount == 0) return;  // unbalanced: ignore rather than underflow
  if (--FUpdateCount > 0) return;
  FStates.Exclude(tsUpdating);
  DoUpdating(usEnd);
  const bool Repaint = FPendingRepaint;
  const bool Scroll = FPendingScrollBars;
  FPendingRepaint = FPendingScrollBars = false;
  if (Scroll) NotifyHostScroll();
  if (Repaint) RequestRepaint();
  UpdateEditorBounds();
}

void TBaseHoloTree::ClampOffsets() {
  const int MaxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  const int MaxX = std::max(0, GetTotalWidth() - FClientWidth);
  FOffsetY = std::clamp(FOffsetY, 0, MaxY);
  FOffsetX = std::clamp(FOffsetX, 0, MaxX);
}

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

// ---- navigation ---------------------------------------------------------------

PHoloNode TBaseHoloTree::GetFirst() const { return FRoot->FirstChild; }

PHoloNode TBaseHoloTree::GetLast(PHoloNode Node) const {
  PHoloNode N = Node == nullptr ? FRoot : Node;
  while (N->LastChild != nullptr) N = N->LastChild;
  return (N == FRoot || N == Node) ? nullptr : N;
}

PHoloNode TBaseHoloTree::GetNext(PHoloNode Node) const {
  if (Node == nullptr) return nullptr;
  if (Node->FirstChild != nullptr) return Node->FirstChild;
  return GetNextNotChild(Node);
}

PHoloNode TBaseHoloTree::GetNextNotChild(PHoloNode Node) const {
  for (PHoloNode N = Node; N != nullptr && N != FRoot; N = N->Parent)
    if (N->NextSibling != nullptr) return N->NextSibling;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetPrevious(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return nullptr;
  if (Node->PrevSibling != nullptr) {
    PHoloNode N = Node->PrevSibling;
    while (N->LastChild != nullptr) N = N->LastChild;
    return N;
  }
  return Node->Parent == FRoot ? nullptr : Node->Parent;
}

PHoloNode TBaseHoloTree::GetFirstChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->FirstChild; }
PHoloNode TBaseHoloTree::GetLastChild(PHoloNode Node) const { return (Node == nullptr ? FRoot : Node)->LastChild; }
PHoloNode TBaseHoloTree::GetNextSibling(PHoloNode Node) const { return Node == nullptr ? nullptr : Node->NextSibling; }
PHoloNode TBaseHoloTree::GetPreviousSibling(PHoloNode Node) const {
  return Node == nullptr ? nullptr : Node->PrevSibling;
}

PHoloNode TBaseHoloTree::NodeParent(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot || Node->Parent == FRoot) return nullptr;
  return Node->Parent;
}

bool TBaseHoloTree::IsEffectivelyVisible(PHoloNode Node) const { return Node->States.Contains(nsVisible); }

PHoloNode TBaseHoloTree::GetFirstVisible() const {
  for (PHoloNode N = FRoot->FirstChild; N != nullptr; N = N->NextSibling)
    if (N->States.Contains(nsVisible)) return N;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetNextVisible(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return nullptr;
  if (Node->States.Contains(nsExpanded) && Node->States.Contains(nsVisible))
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling)
      if (C->States.Contains(nsVisible)) return C;
  for (PHoloNode N = Node; N != FRoot; N = N->Parent) {
    for (PHoloNode S = N->NextSibling; S != nullptr; S = S->NextSibling)
      if (S->States.Contains(nsVisible)) return S;
  }
  return nullptr;
}

PHoloNode TBaseHoloTree::GetPreviousVisible(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return nullptr;
  for (PHoloNode S = Node->PrevSibling; S != nullptr; S = S->PrevSibling) {
    if (!S->States.Contains(nsVisible)) continue;
    // The last visible row of S's branch.
    PHoloNode N = S;
    for (;;) {
      if (!N->States.Contains(nsExpanded)) return N;
      PHoloNode C = N->LastChild;
      while (C != nullptr && !C->States.Contains(nsVisible)) C = C->PrevSibling;
      if (C == nullptr) return N;
      N = C;
    }
  }
  return Node->Parent == FRoot ? nullptr : Node->Parent;
}

PHoloNode TBaseHoloTree::GetLastVisible() const {
  PHoloNode N = FRoot;
  for (;;) {
    if (N != FRoot && !N->States.Contains(nsExpanded)) return N;
    PHoloNode C = N->LastChild;
    while (C != nullptr && !C->States.Contains(nsVisible)) C = C->PrevSibling;
    if (C == nullptr) return N == FRoot ? nullptr : N;
    N = C;
  }
}

PHoloNode TBaseHoloTree::GetFirstSelected() const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (N->States.Contains(nsSelected)) return N;
  return nullptr;
}

PHoloNode TBaseHoloTree::GetNextSelected(PHoloNode Node) const {
  if (FSelectedCount == 0) return nullptr;
  for (PHoloNode N = GetNext(Node); N != nullptr; N = GetNext(N))
    if (N->States.Contains(nsSelected)) return N;
  return nullptr;
}

std::vector<PHoloNode> TBaseHoloTree::GetSelectedNodes() const {
  std::vector<PHoloNode> Result;
  Result.reserve(FSelectedCount);
  for (PHoloNode N = GetFirstSelected(); N != nullptr && Result.size() < FSelectedCount; N = GetNextSelected(N))
    Result.push_back(N);
  return Result;
}

int TBaseHoloTree::GetNodeLevel(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot) return -1;
  int Level = 0;
  for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot; P = P->Parent) ++Level;
  return Level;
}

bool TBaseHoloTree::HasAsParent(PHoloNode Node, PHoloNode PotentialParent) const {
  if (Node == nullptr || PotentialParent == nullptr || Node == PotentialParent || Node == FRoot) return false;
  for (PHoloNode P = Node->Parent; P != nullptr; P = P->Parent)
    if (P == PotentialParent) return true;
  return false;
}

PHoloNode TBaseHoloTree::IterateSubtree(PHoloNode Node, const THTGetNodeProc& Callback, void* Data,
                                        THoloNodeStates Filter, bool DoInit, bool ChildrenOnly) {
  if (!Callback) return nullptr;
  if (Node == nullptr) Node = FRoot;
  const bool WasIterating = FStates.Contains(tsIterating);
  FStates.Include(tsIterating);
  auto Leave = TScopeGuard([&] {
    if (!WasIterating) FStates.Exclude(tsIterating);
  });
  PHoloNode Stop = Node == FRoot ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == FRoot || ChildrenOnly) ? nullptr : Node;
  if (N == nullptr) {
    if (DoInit) InitChildren(Node);
    N = Node->FirstChild;
    if (Node != FRoot && N == nullptr) return nullptr;
  }
  while (N != nullptr && N != Stop) {
    if (DoInit) {
      InitNode(N);
      InitChildren(N);
    }
    if (Filter <= N->States) {
      bool Abort = false;
      Callback(this, N, Data, Abort);
      if (Abort) return N;
    }
    N = GetNext(N);
  }
  return nullptr;
}

// ---- state --------------------------------------------------------------------

bool TBaseHoloTree::Expanded(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsExpanded);
}

void TBaseHoloTree::ToggleExpanded(PHoloNode Node, bool Value, bool Notify) {
  if (Value) {
    InitNode(Node);
    if (Node->States.Contains(nsExpanded)) return;  // the initialisation expanded it
    InitChildren(Node);
    if (Node->ChildCount == 0 && !Node->States.Contains(nsHasChildren)) return;
    if (Notify && !DoExpanding(Node)) return;
    InitChildren(Node);
    Node->States.Include(nsExpanded);
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(ComputeTotalHeight(Node)) - static_cast<int>(Node->TotalHeight));
    InvalidateFrom(Node);
    // Expanding initialises the children.
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
    if (Notify) DoExpanded(Node);
  } else {
    if (!Node->States.Contains(nsExpanded)) return;
    if (Notify && !DoCollapsing(Node)) return;
    Node->States.Exclude(nsExpanded);
    if (Node->States.Contains(nsVisible))
      AdjustTotalHeight(Node, static_cast<int>(Node->NodeHeight) - static_cast<int>(Node->TotalHeight));
    InvalidateFrom(Node);
    if (IsEditing() && HasAsParent(FEditNode, Node)) CloseEditorFor(FEditNode);
    if (Notify) DoCollapsed(Node);
    if (TreeOptions().AutoOptions().Contains(aoAutoFreeOnCollapse)) DeleteChildren(Node, false);
  }
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetExpanded(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Node->States.Contains(nsExpanded) == Value) return;
  ToggleExpanded(Node, Value, true);
}

void TBaseHoloTree::ToggleNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  SetExpanded(Node, !Node->States.Contains(nsExpanded));
}

void TBaseHoloTree::FullExpand(PHoloNode Node) {
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode Stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (N != nullptr && N != Stop) {
    if (!N->States.Contains(nsExpanded)) {
      InitNode(N);
      InitChildren(N);
      if (N->ChildCount > 0) SetExpanded(N, true);
    }
    N = GetNext(N);
  }
}

void TBaseHoloTree::FullCollapse(PHoloNode Node) {
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  PHoloNode Stop = (Node == nullptr || Node == FRoot) ? nullptr : GetNextNotChild(Node);
  PHoloNode N = (Node == nullptr || Node == FRoot) ? FRoot->FirstChild : Node;
  while (N != nullptr && N != Stop) {
    if (N->States.Contains(nsExpanded)) SetExpanded(N, false);
    N = GetNext(N);
  }
}

bool TBaseHoloTree::IsVisible(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsVisible);
}

void TBaseHoloTree::SetVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsVisible) == Value) return;
  if (!Value) InvalidateFrom(Node);  // while its rows still show
  if (Value) Node->States.Include(nsVisible);
  else Node->States.Exclude(nsVisible);
  const int NewTotal = static_cast<int>(ComputeTotalHeight(Node));
  AdjustTotalHeight(Node, NewTotal - static_cast<int>(Node->TotalHeight));
  if (Value) InvalidateFrom(Node);
  if (!Value && IsEditing() && (FEditNode == Node || HasAsParent(FEditNode, Node))) CloseEditorFor(FEditNode);
  RequestRepaint();
  NotifyHostScroll();
}

bool TBaseHoloTree::FullyVisible(PHoloNode Node) const {
  if (Node == nullptr || Node == FRoot || !Node->States.Contains(nsVisible)) return false;
  for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot; P = P->Parent)
    if (!P->States.Contains(nsExpanded) || !P->States.Contains(nsVisible)) return false;
  return true;
}

void TBaseHoloTree::SetFullyVisible(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    std::vector<PHoloNode> Chain;
    for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot; P = P->Parent) Chain.push_back(P);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
      SetVisible(*It, true);
      SetExpanded(*It, true);
    }
    SetVisible(Node, true);
  } else if (Node->Parent != FRoot) {
    SetExpanded(Node->Parent, false);
  }
}

bool TBaseHoloTree::IsDisabled(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsDisabled);
}

void TBaseHoloTree::SetDisabled(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsDisabled) == Value) return;
  if (Value) Node->States.Include(nsDisabled);
  else Node->States.Exclude(nsDisabled);
  InvalidateNode(Node);
}

bool TBaseHoloTree::Selected(PHoloNode Node) const {
  return Node != nullptr && Node->States.Contains(nsSelected);
}

void TBaseHoloTree::SetSelected(PHoloNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || Node->States.Contains(nsSelected) == Value) return;
  if (Value) {
    if (!TreeOptions().SelectionOptions().Contains(soMultiSelect) && FSelectedCount > 0) {
      for (PHoloNode N = GetFirstSelected(); N != nullptr; N = GetNextSelected(N)) {
        N->States.Exclude(nsSelected);
        --FSelectedCount;
        InvalidateNode(N);
        if (FSelectedCount == 0) break;
      }
    }
    Node->States.Include(nsSelected);
    ++FSelectedCount;
  } else {
    Node->States.Exclude(nsSelected);
    --FSelectedCount;
  }
  InvalidateNode(Node);
  DoChange(Node);
}

void TBaseHoloTree::ClearSelection() {
  if (FSelectedCount == 0) return;
  for (PHoloNode N = GetFirst(); N != nullptr && FSelectedCount > 0; N = GetNext(N)) {
    if (N->States.Contains(nsSelected)) {
      N->States.Exclude(nsSelected);
      --FSelectedCount;
    }
  }
  FSelectedCount = 0;
  RequestRepaint();
  DoChange(nullptr);
}

void TBaseHoloTree::SelectAll(bool VisibleOnly) {
  if (!TreeOptions().SelectionOptions().Contains(soMultiSelect)) return;
  for (PHoloNode N = VisibleOnly ? GetFirstVisible() : GetFirst(); N != nullptr;
       N = VisibleOnly ? GetNextVisible(N) : GetNext(N)) {
    if (!N->States.Contains(nsSelected)) {
      N->States.Include(nsSelected);
      ++FSelectedCount;
    }
  }
  RequestRepaint();
  DoChange(nullptr);
}

void TBaseHoloTree::SetFocusedNode(PHoloNode Value) {
  if (Value == FRoot) Value = nullptr;
  if (Value == FFocusedNode) return;
  if (Value != nullptr) InitNode(Value);
  if (!DoFocusChanging(FFocusedNode, Value, FFocusedColumn, FFocusedColumn)) return;
  // The open edit is accepted first; an editor that will not close keeps the focus.
  if (IsEditing() && FEditNode != Value && !EndEditNode()) return;
  PHoloNode Old = FFocusedNode;
  FFocusedNode = Value;
  InvalidateNode(Old);
  InvalidateNode(Value);
  if (Value != nullptr && !TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnFocus) && FullyVisible(Value))
    ScrollIntoView(Value, false, false);
  DoFocusChange(Value, FFocusedColumn);
}

void TBaseHoloTree::SetFocusedColumn(TColumnIndex Value) {
  if (FHeader.Columns().Count() == 0) Value = NoColumn;
  else if (Value < 0 || Value >= FHeader.Columns().Count()) return;
  if (Value == FFocusedColumn) return;
  if (!DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value)) return;
  FFocusedColumn = Value;
  InvalidateNode(FFocusedNode);
  DoFocusChange(FFocusedNode, FFocusedColumn);
}

TCheckState TBaseHoloTree::CheckState(PHoloNode Node) const {
  return Node == nullptr ? csUnchecked : Node->CheckState;
}

void TBaseHoloTree::SetCheckState(PHoloNode Node, TCheckState Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckState == Value) return;
  if (Node->States.Contains(nsChecking)) return;  // the node's own check change is still running
  TCheckState NewState = Value;
  if (!DoChecking(Node, NewState)) return;
  Node->States.Include(nsChecking);
  auto Leave = TScopeGuard([&] { Node->States.Exclude(nsChecking); });
  Node->CheckState = NewState;
  InvalidateNode(Node);
  DoChecked(Node);
  // Tri-state boxes: children take the new state, parents sum up theirs.
  if (Node->CheckType == ctTriStateCheckBox && TreeOptions().AutoOptions().Contains(aoAutoTristateTracking) &&
      !FChecking) {
    FChecking = true;
    auto Done = TScopeGuard([&] { FChecking = false; });
    if (NewState == csChecked || NewState == csUnchecked) {
      PHoloNode Stop = GetNextNotChild(Node);
      for (PHoloNode C = Node->FirstChild; C != nullptr && C != Stop; C = GetNext(C))
        if (C->CheckType == ctTriStateCheckBox) SetCheckState(C, NewState);
    }
    for (PHoloNode P = Node->Parent; P != nullptr && P != FRoot && P->CheckType == ctTriStateCheckBox; P = P->Parent) {
      bool AllChecked = true, AllUnchecked = true;
      for (PHoloNode C = P->FirstChild; C != nullptr; C = C->NextSibling) {
        if (C->CheckType != ctTriStateCheckBox) continue;
        if (C->CheckState != csChecked) AllChecked = false;
        if (C->CheckState != csUnchecked) AllUnchecked = false;
      }
      SetCheckState(P, AllChecked ? csChecked : AllUnchecked ? csUnchecked : csMixed);
    }
  }
}

TCheckType TBaseHoloTree::CheckType(PHoloNode Node) const { return Node == nullptr ? ctNone : Node->CheckType; }

void TBaseHoloTree::SetCheckType(PHoloNode Node, TCheckType Value) {
  if (Node == nullptr || Node == FRoot || Node->CheckType == Value) return;
  Node->CheckType = Value;
  InvalidateNode(Node);
}

// ---- geometry -------------------------------------------------------------------

void TBaseHoloTree::SetDefaultNodeHeight(int Value) {
  Value = std::clamp(Value, 1, 65535);
  if (FDefaultNodeHeight == Value) return;
  FDefaultNodeHeight = Value;
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (!N->States.Contains(nsHeightMeasured)) N->NodeHeight = static_cast<std::uint16_t>(Value);
  RecalculateHeights();
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::NodeHeight(PHoloNode Node) const { return Node == nullptr ? 0 : Node->NodeHeight; }

void TBaseHoloTree::SetNodeHeight(PHoloNode Node, int Value) {
  if (Node == nullptr || Node == FRoot) return;
  Value = std::clamp(Value, 1, 65535);
  Node->States.Include(nsHeightMeasured);
  if (Node->NodeHeight == Value) return;
  const int Delta = Value - Node->NodeHeight;
  Node->NodeHeight = static_cast<std::uint16_t>(Value);
  if (Node->States.Contains(nsVisible)) AdjustTotalHeight(Node, Delta);
  InvalidateFrom(Node);
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::GetTotalHeight() const { return static_cast<int>(FRoot->TotalHeight); }

int TBaseHoloTree::GetTotalWidth() const {
  if (FHeader.Columns().Count() > 0) return std::max(FHeader.Columns().TotalWidth(), 0);
  return FClientWidth;
}

int TBaseHoloTree::RowAreaHeight() const { return std::max(0, FClientHeight - FHeader.VisibleHeight()); }

void TBaseHoloTree::InvalidateCache() {
  TruncateIndex(0);
}

void TBaseHoloTree::TruncateIndex(std::size_t Keep) {
  for (std::size_t i = Keep; i < FPositionCount; ++i)
    FPositionBlocks[i / PositionBlockSize].Nodes[i % PositionBlockSize]->PositionSlot = 0;
  FPositionCount = std::min(Keep, FPositionCount);
  const std::size_t Blocks = (FPositionCount + PositionBlockSize - 1) / PositionBlockSize;
  FPositionBlocks.resize(Blocks);
  FCoarseTops.resize(Blocks);
  FCacheValid = false;
  if (FPositionCount == 0) {
    FWalkNode = nullptr;
    FWalkTop = 0;
    FWalkRow = -1;
  } else {
    // The walk goes on from the last entry kept.
    const std::size_t I = FPositionCount - 1;
    FWalkNode = FPositionBlocks[I / PositionBlockSize].Nodes[I % PositionBlockSize];
    FWalkTop = FPositionBlocks[I / PositionBlockSize].Tops[I % PositionBlockSize];
    FWalkRow = static_cast<long long>(I * PositionCacheStep);
  }
}

void TBaseHoloTree::InvalidateFrom(PHoloNode Node) {
  if (FPositionCount == 0 && FWalkNode == nullptr) return;  // nothing indexed yet
  if (Node == nullptr || Node == FRoot) {
    TruncateIndex(0);
    return;
  }
  if (!FullyVisible(Node)) return;  // its rows are not shown: no row moves
  // The nearest indexed row at or before Node; the rows before Node keep
  // their places. A Node further than one step beyond the indexed rows lies
  // past the walk, which meets it later anyway.
  PHoloNode N = Node;
  for (std::size_t Steps = 0; Steps <= PositionCacheStep; ++Steps) {
    if (N->PositionSlot != 0) {
      TruncateIndex(N == Node ? N->PositionSlot - 1 : N->PositionSlot);
      return;
    }
    N = GetPreviousVisible(N);
    if (N == nullptr) {
      TruncateIndex(0);
      return;
    }
  }
}

void TBaseHoloTree::ExtendIndex(int StopY, PHoloNode StopNode) {
  while (!FCacheValid) {
    PHoloNode Next;
    int Top;
    long long Row;
    if (FWalkNode == nullptr) {
      Next = GetFirstVisible();
      Top = 0;
      Row = 0;
    } else {
      if (FWalkNode == StopNode) return;
      if (StopY >= 0 && FWalkTop + FWalkNode->NodeHeight > StopY) return;
      Next = GetNextVisible(FWalkNode);
      Top = FWalkTop + FWalkNode->NodeHeight;
      Row = FWalkRow + 1;
    }
    if (Next == nullptr) {
      FCacheValid = true;
      return;
    }
    if (Row % static_cast<long long>(PositionCacheStep) == 0) {
      const std::size_t J = FPositionCount % PositionBlockSize;
      if (J == 0) {
        FPositionBlocks.emplace_back();
        FCoarseTops.push_back(Top);
      }
      FPositionBlocks.back().Tops[J] = Top;
      FPositionBlocks.back().Nodes[J] = Next;
      Next->PositionSlot = static_cast<std::uint32_t>(++FPositionCount);
    }
    FWalkNode = Next;
    FWalkTop = Top;
    FWalkRow = Row;
  }
}

int TBaseHoloTree::GetNodeTop(PHoloNode Node) {
  if (!FullyVisible(Node)) return -1;
  // Walk back to the nearest indexed row (at most one step of the index);
  // past the indexed rows, extend the index to the node first.
  for (int Pass = 0; Pass < 2; ++Pass) {
    int Above = 0;
    PHoloNode N = Node;
    for (std::size_t Steps = 0; Pass == 1 || Steps <= PositionCacheStep; ++Steps) {
      if (N->PositionSlot != 0) {
        const std::size_t I = N->PositionSlot - 1;
        return FPositionBlocks[I / PositionBlockSize].Tops[I % PositionBlockSize] + Above;
      }
      PHoloNode Prev = GetPreviousVisible(N);
      if (Prev == nullptr) return Above;
      Above += Prev->NodeHeight;
      N = Prev;
    }
    ExtendIndex(-1, Node);
  }
  return -1;  // not reached
}

PHoloNode TBaseHoloTree::GetNodeAtContentY(int Y, int* NodeTop) {
  if (Y < 0 || Y >= GetTotalHeight()) return nullptr;
  ExtendIndex(Y, nullptr);
  if (FPositionCount == 0) return nullptr;
  auto TopOf = [this](std::size_t I) { return FPositionBlocks[I / PositionBlockSize].Tops[I % PositionBlockSize]; };
  // The last indexed row at or above Y. While the rows above Y all have the
  // default height, that entry is Y / (step * height): check it against its
  // own top and the next entry's, which holds whatever the heights are.
  std::size_t I = static_cast<std::size_t>(Y) / (PositionCacheStep * static_cast<std::size_t>(FDefaultNodeHeight));
  if (I >= FPositionCount || TopOf(I) > Y || (I + 1 < FPositionCount && TopOf(I + 1) <= Y)) {
    // Mixed heights: the block from the coarse tops (a small array that
    // stays in cache), then a scan of the block (one cache line).
    auto C = std::upper_bound(FCoarseTops.begin(), FCoarseTops.end(), Y);
    const std::size_t B = static_cast<std::size_t>(C - FCoarseTops.begin()) - 1;
    const TPositionBlock& Block = FPositionBlocks[B];
    const std::size_t Used = std::min<std::size_t>(PositionBlockSize, FPositionCount - B * PositionBlockSize);
    std::size_t J = 0;
    for (std::size_t k = 1; k < Used; ++k) J += Block.Tops[k] <= Y ? 1 : 0;
    I = B * PositionBlockSize + J;
  }
  PHoloNode N = FPositionBlocks[I / PositionBlockSize].Nodes[I % PositionBlockSize];
  int Top = TopOf(I);
  // Rows built in order lie one after the other in the pool: ask for the
  // lines the walk is about to cross at once rather than take one miss per
  // row. (A prefetch of an address that holds no node is harmless.)
  const std::size_t Rows = static_cast<std::size_t>(Y - Top) / static_cast<std::size_t>(FDefaultNodeHeight);
  if (Rows > 0) {
    const std::uintptr_t From = reinterpret_cast<std::uintptr_t>(N);
    const std::uintptr_t To = From + std::min<std::size_t>(Rows, PositionCacheStep) * FPool->NodeSize + sizeof(THoloNode);
    for (std::uintptr_t P = From + 64; P < To; P += 64) __builtin_prefetch(reinterpret_cast<const void*>(P));
  }
  while (N != nullptr && Top + N->NodeHeight <= Y) {
    Top += N->NodeHeight;
    N = GetNextVisible(N);
  }
  if (N != nullptr && NodeTop != nullptr) *NodeTop = Top;
  return N;
}

PHoloNode TBaseHoloTree::GetNodeAt(int X, int Y) {
  const int HeaderHeight = FHeader.VisibleHeight();
  if (Y < HeaderHeight || Y >= FClientHeight) return nullptr;
  return GetNodeAtContentY(Y - HeaderHeight + FOffsetY);
}

void TBaseHoloTree::SetOffsetX(int Value) {
  const int MaxX = std::max(0, GetTotalWidth() - FClientWidth);
  Value = std::clamp(Value, 0, MaxX);
  if (Value == FOffsetX) return;
  const int Delta = FOffsetX - Value;
  FOffsetX = Value;
  UpdateEditorBounds();
  DoScroll(Delta, 0);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetOffsetY(int Value) {
  const int MaxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  Value = std::clamp(Value, 0, MaxY);
  if (Value == FOffsetY) return;
  const int Delta = FOffsetY - Value;
  FOffsetY = Value;
  UpdateEditorBounds();
  DoScroll(0, Delta);
  RequestRepaint();
  NotifyHostScroll();
}

bool TBaseHoloTree::ScrollIntoView(PHoloNode Node, bool Center, bool Horizontally) {
  if (!FullyVisible(Node)) return false;
  const int Top = GetNodeTop(Node);
  const int H = Node->NodeHeight;
  const int Area = RowAreaHeight();
  int NewOffset = FOffsetY;
  if (Center) NewOffset = Top - (Area - H) / 2;
  else if (Top < FOffsetY) NewOffset = Top;
  else if (Top + H > FOffsetY + Area) NewOffset = Top + H - Area;
  const int Old = FOffsetY;
  SetOffsetY(NewOffset);
  bool Scrolled = Old != FOffsetY;
  if (Horizontally) {
    const TRect R = GetDisplayRect(Node, FHeader.MainColumn(), true);
    const int OldX = FOffsetX;
    if (R.Left < 0) SetOffsetX(FOffsetX + R.Left);
    else if (R.Right > FClientWidth) SetOffsetX(FOffsetX + std::min(R.Right - FClientWidth, R.Left));
    Scrolled = Scrolled || OldX != FOffsetX;
  }
  return Scrolled;
}

PHoloNode TBaseHoloTree::TopNode() { return GetNodeAtContentY(FOffsetY); }

void TBaseHoloTree::SetTopNode(PHoloNode Node) {
  if (!FullyVisible(Node)) return;
  SetOffsetY(GetNodeTop(Node));
}

PHoloNode TBaseHoloTree::BottomNode() {
  const int Area = RowAreaHeight();
  if (Area <= 0) return nullptr;
  PHoloNode N = GetNodeAtContentY(FOffsetY + Area - 1);
  return N != nullptr ? N : GetLastVisible();
}

// ---- editing ------------------------------------------------------------------

bool TBaseHoloTree::EditNode(PHoloNode Node, TColumnIndex Column) {
  if (Node == nullptr || Node == FRoot || !FEnabled) return false;
  if (IsEditing()) {
    if (FEditNode == Node && FEditColumn == Column) return true;
    if (!EndEditNode()) return false;
  }
  InitNode(Node);
  if (FHeader.Columns().Count() == 0) Column = NoColumn;
  else if (Column < 0 || Column >= FHeader.Columns().Count()) Column = FHeader.MainColumn();
  if (!CanEdit(Node, Column)) return false;
  SetFocusedNode(Node);
  if (FFocusedNode != Node) return false;  // the focus change was refused
  if (Column != NoColumn) FFocusedColumn = Column;
  FEditColumn = Column;
  FEditNode = Node;
  if (!TreeOptions().AutoOptions().Contains(aoDisableAutoscrollOnEdit)) ScrollIntoView(Node, false, true);
  DoEdit();
  if (!IsEditing()) FEditNode = nullptr;
  return IsEditing();
}

bool TBaseHoloTree::EndEditNode() {
  if (!IsEditing()) return false;
  return DoEndEdit();
}

bool TBaseHoloTree::CancelEditNode() {
  if (!IsEditing()) return false;
  return DoCancelEdit();
}

void TBaseHoloTree::CloseEditorFor(PHoloNode Node) {
  if (!IsEditing()) return;
  std::shared_ptr<THTEditLink> Link = std::move(FEditLink);
  FStates.Exclude(tsEditing);
  const TColumnIndex Column = FEditColumn;
  FEditNode = nullptr;
  if (Link) Link->CancelEdit();
  if (OnEditCancelled) OnEditCancelled(this, Column);
}

void TBaseHoloTree::UpdateEditorBounds() {
  if (!IsEditing() || !FEditLink || FEditNode == nullptr) return;
  FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

WideString TBaseHoloTree::GetEditText(PHoloNode Node, TColumnIndex Column) { return WideString(); }

int TBaseHoloTree::GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) { return 0; }

// ---- sorting --------------------------------------------------------------------

void TBaseHoloTree::SortChildren(PHoloNode Node, TColumnIndex Column, TSortDirection Direction) {
  if (Node->ChildCount < 2) return;
  if (Node == FRoot) InvalidateCache();
  else InvalidateFrom(Node);
  std::vector<PHoloNode> Items;
  Items.reserve(Node->ChildCount);
  for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) Items.push_back(C);
  // Bottom-up merge sort: stable, and it only ever indexes inside the
  // arrays, so a comparison that is not a strict order cannot break it.
  std::vector<PHoloNode> Buffer(Items.size());
  auto Less = [&](PHoloNode A, PHoloNode B) {
    const int R = DoCompare(A, B, Column);
    return Direction == sdAscending ? R < 0 : R > 0;
  };
  const std::size_t Count = Items.size();
  for (std::size_t Width = 1; Width < Count; Width *= 2) {
    for (std::size_t Lo = 0; Lo < Count; Lo += 2 * Width) {
      const std::size_t Mid = std::min(Lo + Width, Count), Hi = std::min(Lo + 2 * Width, Count);
      std::size_t I = Lo, J = Mid, K = Lo;
      while (I < Mid && J < Hi) Buffer[K++] = Less(Items[J], Items[I]) ? Items[J++] : Items[I++];
      while (I < Mid) Buffer[K++] = Items[I++];
      while (J < Hi) Buffer[K++] = Items[J++];
    }
    Items.swap(Buffer);
  }
  PHoloNode Prev = nullptr;
  std::uint32_t Index = 0;
  for (PHoloNode C : Items) {
    C->PrevSibling = Prev;
    C->NextSibling = nullptr;
    C->Index = Index++;
    if (Prev != nullptr) Prev->NextSibling = C;
    Prev = C;
  }
  Node->FirstChild = Items.front();
  Node->LastChild = Items.back();
}

void TBaseHoloTree::Sort(PHoloNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (Node == nullptr) Node = FRoot;
  if (IsEditing()) EndEditNode();
  if (DoInit) {
    InitChildren(Node);
    for (PHoloNode C = Node->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
  }
  SortChildren(Node, Column, Direction);
  DoStructureChange(Node, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  if (IsEditing()) EndEditNode();
  auto Bracket = holo::Bracket(*this, &TBaseHoloTree::BeginUpdate, &TBaseHoloTree::EndUpdate);
  // Parents first, so that the walk below sees each child list once.
  std::vector<PHoloNode> Parents{FRoot};
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (N->ChildCount > 1) Parents.push_back(N);
  for (PHoloNode P : Parents) {
    if (DoInit)
      for (PHoloNode C = P->FirstChild; C != nullptr; C = C->NextSibling) InitNode(C);
    SortChildren(P, Column, Direction);
  }
  DoStructureChange(FRoot, crAccumulated);
  RequestRepaint();
}

void TBaseHoloTree::HeaderSortChanged() {
  if (TreeOptions().AutoOptions().Contains(aoAutoSort) && FHeader.SortColumn() > NoColumn)
    SortTree(FHeader.SortColumn(), FHeader.SortDirection());
  RequestRepaint();
}

// ---- hints and images -------------------------------------------------------------

WideString TBaseHoloTree::GetNodeHint(PHoloNode Node, TColumnIndex Column) {
  if (Node == nullptr || Node == FRoot) return UTF8ToWide(FHint);
  InitNode(Node);
  return DoGetNodeHint(Node, Column);
}

int TBaseHoloTree::GetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted) {
  int Index = -1;
  if (Node == nullptr || Node == FRoot) return Index;
  DoGetImageIndex(Node, Kind, Column, Ghosted, Index);
  return Index;
}

// ---- base hooks -------------------------------------------------------------------

void TBaseHoloTree::DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) {
  if (OnInitNode) OnInitNode(this, Parent, Node, InitStates);
}

bool TBaseHoloTree::DoInitChildren(PHoloNode Node, std::uint32_t& ChildCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, Node, ChildCount);
  return true;
}

void TBaseHoloTree::DoFreeNode(PHoloNode Node) {
  if (OnFreeNode) OnFreeNode(this, Node);
}

void TBaseHoloTree::DoResetNode(PHoloNode Node) {
  if (OnResetNode) OnResetNode(this, Node);
}

void TBaseHoloTree::DoGetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted,
                                    int& Index) {
  if (OnGetImageIndex) OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
}

WideString TBaseHoloTree::DoGetNodeHint(PHoloNode Node, TColumnIndex Column) {
  WideString Hint = UTF8ToWide(FHint);
  if (OnGetHint) OnGetHint(this, Node, Column, ttNormal, Hint);
  return Hint;
}

void TBaseHoloTree::DoCanEdit(PHoloNode Node, TColumnIndex Column, bool& Allowed) {
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
}

bool TBaseHoloTree::CanEdit(PHoloNode Node, TColumnIndex Column) {
  const THTMiscOptions Misc = MiscOptionsOf();
  bool Allowed = Misc.Contains(moEditable) && !Misc.Contains(moReadOnly) && FEnabled &&
                 !IsDisabled(Node) &&
                 (Column < 0 || Column >= FHeader.Columns().Count() ||
                  FHeader.Columns().Items(Column)->Options().Contains(coEditable));
  DoCanEdit(Node, Column, Allowed);
  return Allowed;
}

std::shared_ptr<THTEditLink> TBaseHoloTree::DoCreateEditor(PHoloNode Node, TColumnIndex Column) {
  std::shared_ptr<THTEditLink> Link;
  if (OnCreateEditor) OnCreateEditor(this, Node, Column, Link);
  if (!Link && FHost != nullptr) Link = FHost->CreateEditLink(*this, Node, Column);
  return Link;
}

void TBaseHoloTree::DoEdit() {
  PHoloNode Node = FEditNode != nullptr ? FEditNode : FFocusedNode;
  if (Node == nullptr || IsEditing()) return;
  FEditNode = Node;
  std::shared_ptr<THTEditLink> Link = DoCreateEditor(Node, FEditColumn);
  if (!Link) Link = std::make_shared<THeadlessEditLink>();
  if (!Link->PrepareEdit(*this, Node, FEditColumn, GetEditText(Node, FEditColumn))) {
    FEditNode = nullptr;
    return;
  }
  FEditLink = Link;
  FStates.Include(tsEditing);
  Link->SetBounds(GetDisplayRect(Node, FEditColumn, true));
  if (!Link->BeginEdit()) {
    FStates.Exclude(tsEditing);
    FEditLink.reset();
    FEditNode = nullptr;
  }
}

bool TBaseHoloTree::DoEndEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> Link = FEditLink;  // stays alive through the hooks
  if (!Link->EndEdit()) return false;
  PHoloNode Node = FEditNode;
  const TColumnIndex Column = FEditColumn;
  // The text is delivered while the edit still counts as open.
  DoEditTextAccepted(Node, Column, Link->GetText());
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(Node);
  if (OnEdited) OnEdited(this, Node, Column);
  return true;
}

bool TBaseHoloTree::DoCancelEdit() {
  if (!IsEditing() || !FEditLink) return false;
  std::shared_ptr<THTEditLink> Link = FEditLink;
  if (!Link->CancelEdit()) return false;
  const TColumnIndex Column = FEditColumn;
  PHoloNode Node = FEditNode;
  FStates.Exclude(tsEditing);
  FEditLink.reset();
  FEditNode = nullptr;
  InvalidateNode(Node);
  if (OnEditCancelled) OnEditCancelled(this, Column);
  return true;
}

void TBaseHoloTree::DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) {}

bool TBaseHoloTree::DoCollapsing(PHoloNode Node) {
  bool Allowed = true;
  if (OnCollapsing) OnCollapsing(this, Node, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoCollapsed(PHoloNode Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

bool TBaseHoloTree::DoExpanding(PHoloNode Node) {
  bool Allowed = true;
  if (OnExpanding) OnExpanding(this, Node, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoExpanded(PHoloNode Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

bool TBaseHoloTree::DoChecking(PHoloNode Node, TCheckState& NewCheckState) {
  bool Allowed = true;
  if (OnChecking) OnChecking(this, Node, NewCheckState, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoChecked(PHoloNode Node) {
  if (OnChecked) OnChecked(this, Node);
}

bool TBaseHoloTree::DoFocusChanging(PHoloNode OldNode, PHoloNode NewNode, TColumnIndex OldColumn,
                                    TColumnIndex NewColumn) {
  bool Allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, OldNode, NewNode, OldColumn, NewColumn, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoFocusChange(PHoloNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(this, Node, Column);
}

void TBaseHoloTree::DoChange(PHoloNode Node) {
  if (OnChange) OnChange(this, Node);
}

void TBaseHoloTree::DoStructureChange(PHoloNode Node, THTChangeReason Reason) {
  if (OnStructureChange) OnStructureChange(this, Node, Reason);
}

bool TBaseHoloTree::DoDragAllowed(PHoloNode Node, TColumnIndex Column) {
  bool Allowed = FDragMode == dmAutomatic;
  if (OnDragAllowed) OnDragAllowed(this, Node, Column, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoStartDrag(THTDataObject& DataObject) {
  if (OnStartDrag) OnStartDrag(this, DataObject);
}

void TBaseHoloTree::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

bool TBaseHoloTree::DoNodeMoving(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode) {
  bool Allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, Node, Target, Mode, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoNodeMoved(PHoloNode Node) {
  if (OnNodeMoved) OnNodeMoved(this, Node);
}

bool TBaseHoloTree::DoNodeCopying(PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode) {
  bool Allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, Node, Target, Mode, Allowed);
  return Allowed;
}

void TBaseHoloTree::DoNodeCopied(PHoloNode Node) {
  if (OnNodeCopied) OnNodeCopied(this, Node);
}

int TBaseHoloTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  int Result = 0;
  if (OnCompareNodes) OnCompareNodes(this, Node1, Node2, Column, Result);
  return Result;
}

void TBaseHoloTree::DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderClick) OnHeaderClick(this, Column, Button, Shift, X, Y);
  if (Column >= 0 && Button == mbLeft) {
    if (OnColumnClick) OnColumnClick(this, Column, Shift);
    if (FHeader.Options().Contains(hoHeaderClickAutoSort)) {
      // The same column again reverses the order.
      BeginUpdate();
      auto End = TScopeGuard([&] { EndUpdate(); });
      if (FHeader.SortColumn() == Column)
        FHeader.SetSortDirection(FHeader.SortDirection() == sdAscending ? sdDescending : sdAscending);
      else {
        FHeader.SetSortDirection(sdAscending);
        FHeader.SetSortColumn(Column);
      }
      if (!TreeOptions().AutoOptions().Contains(aoAutoSort)) SortTree(FHeader.SortColumn(), FHeader.SortDirection());
    }
  }
}

void TBaseHoloTree::DoHeaderDblClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnHeaderDblClick) OnHeaderDblClick(this, Column, Button, Shift, X, Y);
  if (Column >= 0 && OnColumnDblClick) OnColumnDblClick(this, Column, Shift);
}

void TBaseHoloTree::DoColumnResize(TColumnIndex Column) {
  if (OnColumnResize) OnColumnResize(this, Column);
}

int TBaseHoloTree::DoIncrementalSearch(PHoloNode Node, const WideString& SearchText) {
  int Result = 1;
  if (OnIncrementalSearch) OnIncrementalSearch(this, Node, SearchText, Result);
  return Result;
}

void TBaseHoloTree::DoScroll(int DeltaX, int DeltaY) {
  if (OnScroll) OnScroll(this, DeltaX, DeltaY);
}

void TBaseHoloTree::DoHotChange(PHoloNode OldNode, PHoloNode NewNode) {
  if (OnHotChange) OnHotChange(this, OldNode, NewNode);
}

void TBaseHoloTree::DoUpdating(THTUpdateState State) {
  if (OnUpdating) OnUpdating(this, State);
}

bool TBaseHoloTree::DoKeyAction(int& CharCode, TShiftState& Shift) {
  bool DoDefault = true;
  if (OnKeyAction) OnKeyAction(this, CharCode, Shift, DoDefault);
  return DoDefault;
}

}  // namespace holo
