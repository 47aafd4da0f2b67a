// The base tree's core: construction and node layout, the options object,
// settings, the host, repaint requests and update brackets, and what the
// header, colours and options ask of the tree. The other responsibilities
// live beside it: BaseHoloTreeStructure.cpp (creating, linking, deleting,
// moving and copying nodes), BaseHoloTreeNavigation.cpp, BaseHoloTreeState.cpp
// (expansion, visibility, selection, focus, check states),
// BaseHoloTreeGeometry.cpp (heights, positions, scrolling),
// BaseHoloTreeEditing.cpp, BaseHoloTreeSort.cpp, BaseHoloTreeHooks.cpp (the
// base hooks that raise the events), BaseHoloTreePaint.cpp and
// BaseHoloTreeInput.cpp (mouse, keys, drag and drop). The node allocator is
// NodePool.h, the position index PositionIndex.h.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {
// Rounds V up to a multiple of A, which must not be zero: AlignUp(13, 8) is 20 / 8 * 8 = 16.
constexpr unsigned AlignUp(unsigned V, unsigned A) { return (V + A - 1) / A * A; }
}  // namespace

THTTreeOwner* TreeOwnerOf(TBaseHoloTree* Tree) { return Tree; }

std::size_t TBaseHoloTree::NodePoolBytes() const { return FPool->BytesHeld(); }

std::size_t TBaseHoloTree::NodePoolMappedBytes() const { return FPool->MappedBytes(); }

// ---- construction -----------------------------------------------------------

TBaseHoloTree::TBaseHoloTree(TComponent* AOwner) : TComponent(AOwner), FHeader(this), FColors(this) {
  // A steady clock keeps differences between two ticks valid when the system time is changed.
  TickCount = [] {
    using namespace std::chrono;
    return static_cast<unsigned long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  // The pool is built for one block size, so whatever changes NodeAllocationSize later has to
  // replace both pool and root.
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
}

void TBaseHoloTree::Loaded() {
  TComponent::Loaded();
  FHeader.Changed();
}

TBaseHoloTree::~TBaseHoloTree() {
  // Set first, so that repaint and scroll requests during teardown only set flags and no longer
  // reach the host.
  FStates.Include(tsDestroying);
  // Subclasses that need DoFreeNode for their nodes clear the tree in their
  // own destructor: by now virtual calls no longer reach them. What is left
  // is released without hooks.
  FEditLink.reset();
  FDragData.reset();
  FPool.reset();
  // The root comes from calloc, not from the pool, so it has to be freed separately.
  std::free(FRoot);
  FRoot = nullptr;
}

// A node block holds the header, then the internal areas, then the user data. GetNodeData and
// AllocateInternalDataArea compute their offsets from this order.
unsigned TBaseHoloTree::NodeAllocationSize() const {
  return AlignUp(HoloNodeHeaderSize + FInternalDataSize + static_cast<unsigned>(FNodeDataSize), 8);
}

void TBaseHoloTree::ReallocateRoot() {
  // Child nodes would be lost with the old root, or keep pointing to it.
  HoloAssert(FRoot == nullptr || FRoot->ChildCount == 0, "ReallocateRoot: the tree must be empty");
  std::free(FRoot);
  // calloc zeroes the block, so links, counts and data areas start empty.
  FRoot = static_cast<PHoloNode>(std::calloc(1, NodeAllocationSize()));
  if (FRoot == nullptr) throw std::bad_alloc();
  // The root stands above the top-level nodes and is not a row itself: it counts as initialized
  // and expanded from the start and takes no height.
  FRoot->States = THoloNodeStates{nsInitialized, nsExpanded, nsVisible, nsChildrenInitialized};
  FRoot->NodeHeight = 0;
  // The position index must follow to the new block, since the old root has been freed.
  FPositions.SetRoot(FRoot);
}

unsigned TBaseHoloTree::AllocateInternalDataArea(unsigned Size) {
  HoloAssert(FTotalCount == 0, "AllocateInternalDataArea: the tree must not have nodes yet");
  // Taken before the size grows, and counted from the start of the node. A request for 12 bytes
  // reserves 16, so the next area starts 16 bytes further on.
  const unsigned offset = HoloNodeHeaderSize + FInternalDataSize;
  FInternalDataSize += AlignUp(Size, 8);
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
  return offset;
}

void TBaseHoloTree::SetNodeDataSize(int Value) {
  if (Value < 0) Value = 0;
  if (FNodeDataSize == Value) return;
  // Existing nodes have blocks of the old size, so they must go before the pool is replaced.
  if (FTotalCount > 0) Clear();
  FNodeDataSize = Value;
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
}

void* TBaseHoloTree::GetNodeData(PHoloNode Node) const {
  // The root has a data area too, so passing it returns a pointer, not null.
  if (Node == nullptr || FNodeDataSize == 0) return nullptr;
  return reinterpret_cast<char*>(Node) + HoloNodeHeaderSize + FInternalDataSize;
}

THTTreeOptionsClass TBaseHoloTree::GetOptionsClass() { return TCustomHoloTreeOptions::Class(); }

// Creates the options on first use and again when GetOptionsClass answers differently. The old
// object is then destroyed, so don't keep the reference across such a change.
TCustomHoloTreeOptions& TBaseHoloTree::TreeOptions() {
  const THTTreeOptionsClass wanted = GetOptionsClass();
  if (!FOptions || !(FOptionsClass == wanted)) {
    std::unique_ptr<TCustomHoloTreeOptions> made = wanted.Create(this);
    if (FOptions) {
      // Keep what was set before the final class was known. Nothing changes
      // on screen, so the copy does not ask for a repaint.
      FAdoptingOptions = true;
      // The guard clears the flag even if Assign throws; otherwise OwnerSettingsChanged would stay
      // silent for good.
      auto quiet = TScopeGuard([&] { FAdoptingOptions = false; });
      made->Assign(FOptions.get());
    }
    FOptions = std::move(made);
    FOptionsClass = wanted;
  }
  return *FOptions;
}

void TBaseHoloTree::SetTreeOptions(const TCustomHoloTreeOptions& Value) {
  if (&Value == FOptions.get()) return;
  TreeOptions().Assign(&Value);
}

namespace {
// The options class keeps the miscellaneous set protected; the tree reads it
// through an accessor class, as the options header suggests.
struct TMiscOptionsReader : TCustomHoloTreeOptions {
  // Naming the member through the derived class satisfies the protected access rule, while the
  // pointer still has the base class's type and so applies to any options object.
  static THTMiscOptions Of(const TCustomHoloTreeOptions& Options) {
    return (Options.*&TMiscOptionsReader::MiscOptions)();
  }
};
}  // namespace

THTMiscOptions TBaseHoloTree::MiscOptionsOf() const {
  // TreeOptions may have to create the object, hence the cast in a const method.
  return TMiscOptionsReader::Of(const_cast<TBaseHoloTree*>(this)->TreeOptions());
}

void TBaseHoloTree::OptionsChanged() {
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::OwnerSettingsChanged() {
  if (!FAdoptingOptions) OptionsChanged();
}

// Leaving multi-selection keeps only the focused node (or the first) selected.
void TBaseHoloTree::OwnerMultiSelectEnded() {
  if (FSelectedCount <= 1) return;
  // The node to keep is chosen before ClearSelection, after which GetFirstSelected would have
  // nothing to find. The focused node counts only if it is selected.
  PHoloNode keep = FFocusedNode;
  if (keep == nullptr || !Selected(keep)) keep = GetFirstSelected();
  ClearSelection();
  SetSelected(keep, true);
}

// Leave is applied before Enter, so a state in both sets ends up set.
void TBaseHoloTree::DoStateChange(THTTreeStates Enter, THTTreeStates Leave) { FStates = (FStates - Leave) + Enter; }

// ---- settings -------------------------------------------------------------------

void TBaseHoloTree::SetIndent(int Value) {
  // Clamping before the comparison makes -5 on an indent of 0 a non-change without a repaint.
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
  // Cleared before the early return: setting even the current colour explicitly ends the link to
  // the parent's colour.
  FParentColor = false;
  if (FColor == Value) return;
  FColor = Value;
  OptionsChanged();
}

// Turning this off keeps the current colour; only turning it on replaces it.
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
  // One list may serve both properties. Its notification is withdrawn only when the state images
  // don't use it, or FStateImages could be left dangling once the list is freed.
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
  // Both fields are tested because they may hold the same list. They are cleared directly, as the
  // setters would call RemoveFreeNotification on the component being removed.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FStateImages) FStateImages = nullptr;
}

void TBaseHoloTree::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  // The edit is ended while the tree still counts as enabled.
  if (!Value && IsEditing()) CancelEditNode();
  FEnabled = Value;
  OptionsChanged();
}

// ---- host -------------------------------------------------------------------

void TBaseHoloTree::SetHost(TTreeHost* Value) {
  if (FHost == Value) return;
  // The editor is closed while FHost is still the host it was opened under.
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
  // The order matters: the header may change column widths, ClampOffsets needs the resulting total
  // width, and the editor's place depends on the clamped offsets. OnResize then sees settled
  // geometry.
  if (FHeader.Options().Contains(hoAutoResize)) FHeader.Changed();
  ClampOffsets();
  UpdateEditorBounds();
  if (OnResize) OnResize(this);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetFocused(bool Value) {
  if (FFocused == Value) return;
  // Set before the events, so a handler that asks for the focus state gets the new one.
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
  // Inside a bracket any number of requests shrink to one flag, which EndUpdate turns into a
  // single repaint.
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingRepaint = true;
    return;
  }
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->Invalidate();
}

void TBaseHoloTree::Invalidate() { RequestRepaint(); }

void TBaseHoloTree::Repaint() {
  // A deferred immediate repaint loses its urgency: EndUpdate replays it through RequestRepaint,
  // not RepaintNow.
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingRepaint = true;
    return;
  }
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->RepaintNow();
}

void TBaseHoloTree::InvalidateNode(PHoloNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  // Only the general flag is kept, since the node's rectangle may change before the bracket
  // closes.
  if (FUpdateCount > 0) {
    FPendingRepaint = true;
    return;
  }
  if (!FullyVisible(Node)) return;
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->InvalidateRect(GetDisplayRect(Node, NoColumn, false));
}

void TBaseHoloTree::NotifyStructureChange(PHoloNode Node, THTChangeReason Reason) {
  DoStructureChange(Node, Reason);
  // The internal root is hidden from the host, which gets null for a change at the top level; the
  // hook above receives the root itself.
  if (FHost != nullptr) FHost->StructureChanged(Node == FRoot ? nullptr : Node);
}

void TBaseHoloTree::NotifyHostScroll() {
  if (FUpdateCount > 0 || FStates.Contains(tsDestroying)) {
    FPendingScrollBars = true;
    return;
  }
  // Offsets are brought into range before the host updates its scroll bars.
  ClampOffsets();
  if (FHost != nullptr) FHost->UpdateScrollBars();
}

void TBaseHoloTree::BeginUpdate() {
  // Only the outermost call enters the state and runs the hook; nested calls just count.
  if (FUpdateCount++ == 0) {
    FStates.Include(tsUpdating);
    DoUpdating(usBegin);
  }
}

void TBaseHoloTree::EndUpdate() {
  if (FUpdateCount == 0) return;  // unbalanced: ignore rather than underflow
  if (--FUpdateCount > 0) return;
  // By now the count is zero, so requests made by the usEnd hook go straight to the host.
  FStates.Exclude(tsUpdating);
  DoUpdating(usEnd);
  // The flags are copied and cleared before the host is called, so requests deferred by a new
  // bracket opened meanwhile are not wiped. Scrolling goes first because it may clamp the offsets
  // the repaint depends on.
  const bool repaint = FPendingRepaint;
  const bool scroll = FPendingScrollBars;
  FPendingRepaint = FPendingScrollBars = false;
  if (scroll) NotifyHostScroll();
  if (repaint) RequestRepaint();
  UpdateEditorBounds();
}

void TBaseHoloTree::ClampOffsets() {
  // With a total height of 500 and 200 for rows, maxY is 300 and an offset of 350 drops to 300.
  // The lower bound 0 covers content smaller than the view, where clamp would otherwise get
  // reversed limits.
  const int maxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  const int maxX = std::max(0, GetTotalWidth() - FClientWidth);
  FOffsetY = std::clamp(FOffsetY, 0, maxY);
  FOffsetX = std::clamp(FOffsetX, 0, maxX);
}

// ---- hints and images -------------------------------------------------------------

WideString TBaseHoloTree::GetNodeHint(PHoloNode Node, TColumnIndex Column) {
  if (Node == nullptr || Node == FRoot) return UTF8ToWide(FHint);
  // The node is initialized first, so the hook can rely on its data.
  InitNode(Node);
  return DoGetNodeHint(Node, Column);
}

int TBaseHoloTree::GetImageIndex(PHoloNode Node, THTImageKind Kind, TColumnIndex Column, bool& Ghosted) {
  // -1 stands unless the hook sets an index. Ghosted is not touched here for null or the root, so
  // the caller must preset it.
  int index = -1;
  if (Node == nullptr || Node == FRoot) return index;
  DoGetImageIndex(Node, Kind, Column, Ghosted, index);
  return index;
}

}  // namespace holo
