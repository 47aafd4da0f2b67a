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
constexpr unsigned AlignUp(unsigned v, unsigned a) { return (v + a - 1) / a * a; }
}  // namespace

THTTreeOwner* TreeOwnerOf(TBaseHoloTree* tree) { return tree; }

std::size_t TBaseHoloTree::NodePoolBytes() const { return FPool->BytesHeld(); }

std::size_t TBaseHoloTree::NodePoolMappedBytes() const { return FPool->MappedBytes(); }

// ---- construction -----------------------------------------------------------

TBaseHoloTree::TBaseHoloTree(TComponent* aOwner)
    : TComponent(aOwner), FHeader(this), FColors(this) {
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
  FPositions.SetRoot(FRoot);
}

unsigned TBaseHoloTree::AllocateInternalDataArea(unsigned size) {
  HoloAssert(FTotalCount == 0, "AllocateInternalDataArea: the tree must not have nodes yet");
  const unsigned offset = HoloNodeHeaderSize + FInternalDataSize;
  FInternalDataSize += AlignUp(size, 8);
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
  return offset;
}

void TBaseHoloTree::SetNodeDataSize(int value) {
  if (value < 0) value = 0;
  if (FNodeDataSize == value) return;
  if (FTotalCount > 0) Clear();
  FNodeDataSize = value;
  FPool = std::make_unique<TNodePool>(NodeAllocationSize());
  ReallocateRoot();
}

void* TBaseHoloTree::GetNodeData(PHoloNode node) const {
  if (node == nullptr || FNodeDataSize == 0) return nullptr;
  return reinterpret_cast<char*>(node) + HoloNodeHeaderSize + FInternalDataSize;
}

THTTreeOptionsClass TBaseHoloTree::GetOptionsClass() { return TCustomHoloTreeOptions::Class(); }

TCustomHoloTreeOptions& TBaseHoloTree::TreeOptions() {
  const THTTreeOptionsClass wanted = GetOptionsClass();
  if (!FOptions || !(FOptionsClass == wanted)) {
    std::unique_ptr<TCustomHoloTreeOptions> made = wanted.Create(this);
    if (FOptions) {
      // Keep what was set before the final class was known. Nothing changes
      // on screen, so the copy does not ask for a repaint.
      FAdoptingOptions = true;
      auto quiet = TScopeGuard([&] { FAdoptingOptions = false; });
      made->Assign(FOptions.get());
    }
    FOptions = std::move(made);
    FOptionsClass = wanted;
  }
  return *FOptions;
}

void TBaseHoloTree::SetTreeOptions(const TCustomHoloTreeOptions& value) {
  if (&value == FOptions.get()) return;
  TreeOptions().Assign(&value);
}

namespace {
// The options class keeps the miscellaneous set protected; the tree reads it
// through an accessor class, as the options header suggests.
struct TMiscOptionsReader : TCustomHoloTreeOptions {
  static THTMiscOptions Of(const TCustomHoloTreeOptions& options) {
    return (options.*&TMiscOptionsReader::MiscOptions)();
  }
};
}  // namespace

THTMiscOptions TBaseHoloTree::MiscOptionsOf() const {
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
  PHoloNode keep = FFocusedNode;
  if (keep == nullptr || !Selected(keep)) keep = GetFirstSelected();
  ClearSelection();
  SetSelected(keep, true);
}

void TBaseHoloTree::DoStateChange(THTTreeStates enter, THTTreeStates leave) {
  FStates = (FStates - leave) + enter;
}

// ---- settings -------------------------------------------------------------------

void TBaseHoloTree::SetIndent(int value) {
  value = std::max(0, value);
  if (FIndent == value) return;
  FIndent = value;
  OptionsChanged();
}

void TBaseHoloTree::SetMargin(int value) {
  value = std::max(0, value);
  if (FMargin == value) return;
  FMargin = value;
  OptionsChanged();
}

void TBaseHoloTree::SetTextMargin(int value) {
  value = std::max(0, value);
  if (FTextMargin == value) return;
  FTextMargin = value;
  OptionsChanged();
}

void TBaseHoloTree::SetLineMode(THTLineMode value) {
  if (FLineMode == value) return;
  FLineMode = value;
  OptionsChanged();
}

void TBaseHoloTree::SetLineStyle(THTLineStyle value) {
  if (FLineStyle == value) return;
  FLineStyle = value;
  OptionsChanged();
}

void TBaseHoloTree::SetButtonStyle(THTButtonStyle value) {
  if (FButtonStyle == value) return;
  FButtonStyle = value;
  OptionsChanged();
}

void TBaseHoloTree::SetColor(TColor value) {
  FParentColor = false;
  if (FColor == value) return;
  FColor = value;
  OptionsChanged();
}

void TBaseHoloTree::SetParentColor(bool value) {
  if (FParentColor == value) return;
  FParentColor = value;
  // Without a parent control the parent's colour is the window colour.
  if (value) FColor = clWindow;
  OptionsChanged();
}

void TBaseHoloTree::SetFont(const TFont& value) {
  if (FFont == value) return;
  FFont.Assign(&value);
  OptionsChanged();
}

void TBaseHoloTree::SetBiDiMode(TBiDiMode value) {
  if (FBiDiMode == value) return;
  FBiDiMode = value;
  OptionsChanged();
}

void TBaseHoloTree::SetImages(TCustomImageList* value) {
  if (FImages == value) return;
  if (FImages != nullptr && FImages != FStateImages) FImages->RemoveFreeNotification(this);
  FImages = value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  OptionsChanged();
}

void TBaseHoloTree::SetStateImages(TCustomImageList* value) {
  if (FStateImages == value) return;
  if (FStateImages != nullptr && FStateImages != FImages) FStateImages->RemoveFreeNotification(this);
  FStateImages = value;
  if (FStateImages != nullptr) FStateImages->FreeNotification(this);
  OptionsChanged();
}

void TBaseHoloTree::Notification(TComponent* aComponent, TOperation operation) {
  TComponent::Notification(aComponent, operation);
  if (operation != opRemove) return;
  if (aComponent == FImages) FImages = nullptr;
  if (aComponent == FStateImages) FStateImages = nullptr;
}

void TBaseHoloTree::SetEnabled(bool value) {
  if (FEnabled == value) return;
  if (!value && IsEditing()) CancelEditNode();
  FEnabled = value;
  OptionsChanged();
}

// ---- host -------------------------------------------------------------------

void TBaseHoloTree::SetHost(TTreeHost* value) {
  if (FHost == value) return;
  if (IsEditing()) CloseEditorFor(FEditNode);
  FHost = value;
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetClientSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == FClientWidth && height == FClientHeight) return;
  FClientWidth = width;
  FClientHeight = height;
  if (FHeader.Options().Contains(hoAutoResize)) FHeader.Changed();
  ClampOffsets();
  UpdateEditorBounds();
  if (OnResize) OnResize(this);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetFocused(bool value) {
  if (FFocused == value) return;
  FFocused = value;
  if (value) {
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

void TBaseHoloTree::InvalidateNode(PHoloNode node) {
  if (node == nullptr || node == FRoot) return;
  if (FUpdateCount > 0) {
    FPendingRepaint = true;
    return;
  }
  if (!FullyVisible(node)) return;
  ++FInvalidateCount;
  if (FHost != nullptr) FHost->InvalidateRect(GetDisplayRect(node, NoColumn, false));
}

void TBaseHoloTree::NotifyStructureChange(PHoloNode node, THTChangeReason reason) {
  DoStructureChange(node, reason);
  if (FHost != nullptr) FHost->StructureChanged(node == FRoot ? nullptr : node);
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
  const bool repaint = FPendingRepaint;
  const bool scroll = FPendingScrollBars;
  FPendingRepaint = FPendingScrollBars = false;
  if (scroll) NotifyHostScroll();
  if (repaint) RequestRepaint();
  UpdateEditorBounds();
}

void TBaseHoloTree::ClampOffsets() {
  const int maxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  const int maxX = std::max(0, GetTotalWidth() - FClientWidth);
  FOffsetY = std::clamp(FOffsetY, 0, maxY);
  FOffsetX = std::clamp(FOffsetX, 0, maxX);
}

// ---- hints and images -------------------------------------------------------------

WideString TBaseHoloTree::GetNodeHint(PHoloNode node, TColumnIndex column) {
  if (node == nullptr || node == FRoot) return UTF8ToWide(FHint);
  InitNode(node);
  return DoGetNodeHint(node, column);
}

int TBaseHoloTree::GetImageIndex(PHoloNode node, THTImageKind kind, TColumnIndex column, bool& ghosted) {
  int index = -1;
  if (node == nullptr || node == FRoot) return index;
  DoGetImageIndex(node, kind, column, ghosted, index);
  return index;
}

}  // namespace holo
