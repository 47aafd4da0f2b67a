/*
 * Keeps the tree's columns, their display order and their widths, and tells the tree when they
 * change. Setters store a new value and report it through THTColumn::Changed to
 * THTHeader::Changed, which refits the auto-sized column and then notifies the owner. THTColumns
 * owns the column objects in index order, while each column carries a separate display position,
 * so moving a column leaves its index alone. Sort changes go straight to the owner without a new
 * layout.
 */
#include "contracts/holotrees/HTHeader.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

// ---- THTColumn --------------------------------------------------------------

THTColumn::THTColumn(THTHeader* AHeader, int AIndex) : FHeader(AHeader), FIndex(AIndex), FPosition(AIndex) {}

// Without a header there is nothing to lay out or notify, so such a column just keeps its new
// value.
void THTColumn::Changed() {
  if (FHeader != nullptr) FHeader->Changed();
}

void THTColumn::SetText(const WideString& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void THTColumn::SetWidth(int Value) {
  // The upper bound is lifted to FMinWidth if the maximum is smaller, because std::clamp needs
  // ordered bounds. With limits 10 and 100, 5 becomes 10 and 250 becomes 100.
  Value = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  if (FWidth == Value) return;
  FWidth = Value;
  // The layout runs before the owner hears of the resize. If this is the auto-sized column, the
  // width just stored is worked out anew there, except while loading.
  Changed();
  if (FHeader != nullptr && FHeader->FOwner != nullptr) FHeader->FOwner->OwnerColumnResized(FIndex);
}

// The new minimum is stored first because SetWidth clamps against it.
void THTColumn::SetMinWidth(int Value) {
  Value = std::max(0, Value);
  if (FMinWidth == Value) return;
  FMinWidth = Value;
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void THTColumn::SetMaxWidth(int Value) {
  // A maximum below the minimum is raised to it: with a minimum of 10, asking for 5 stores 10.
  Value = std::max(FMinWidth, Value);
  if (FMaxWidth == Value) return;
  FMaxWidth = Value;
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void THTColumn::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed();
}

TBiDiMode THTColumn::BiDiMode() const {
  if (FOptions.Contains(coParentBidiMode) && FHeader != nullptr && FHeader->FOwner != nullptr)
    return FHeader->FOwner->OwnerBiDiMode();
  return FBiDiMode;
}

void THTColumn::SetBiDiMode(TBiDiMode Value) {
  // An own mode stops following the tree's.
  if (FBiDiMode == Value && !FOptions.Contains(coParentBidiMode)) return;
  FBiDiMode = Value;
  FOptions.Exclude(coParentBidiMode);
  Changed();
}

void THTColumn::SetOptions(THTColumnOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  Changed();
}

// Moves this column and slides the ones in between by one place. With A, B, C, D at 0 to 3, moving
// A to 2 gives B 0, C 1 and A 2, while D stays. FPosition keeps its old value until the loop ends,
// since both tests compare against it.
void THTColumn::SetPosition(int Value) {
  if (FHeader == nullptr) return;
  THTColumns& cols = FHeader->Columns();
  Value = std::clamp(Value, 0, cols.Count() - 1);
  if (FPosition == Value) return;
  // Shift the others so that positions stay a permutation.
  for (int i = 0; i < cols.Count(); ++i) {
    THTColumn* c = cols.Items(i);
    if (c == this) continue;
    if (FPosition < Value && c->FPosition > FPosition && c->FPosition <= Value) --c->FPosition;
    if (FPosition > Value && c->FPosition >= Value && c->FPosition < FPosition) ++c->FPosition;
  }
  FPosition = Value;
  Changed();
}

void THTColumn::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const THTColumn*>(Source);
  if (s == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are written directly, so no layout or notice follows; THTHeader::Assign copies all
  // columns this way and reports once.
  FText = s->FText;
  FWidth = s->FWidth;
  FMinWidth = s->FMinWidth;
  FMaxWidth = s->FMaxWidth;
  FAlignment = s->FAlignment;
  FBiDiMode = s->FBiDiMode;
  FOptions = s->FOptions;
  FPosition = s->FPosition;
  FColor = s->FColor;
  FHint = s->FHint;
  FImageIndex = s->FImageIndex;
  FTag = s->FTag;
}

// Swaps two positions and leaves the rest: with A, B, C at 0 to 2, moving A to 2 gives C 0 and B
// stays at 1.
void THTColumn::ExchangePosition(int Value) {
  if (FHeader == nullptr) return;
  THTColumns& cols = FHeader->Columns();
  Value = std::clamp(Value, 0, cols.Count() - 1);
  if (FPosition == Value) return;
  for (int i = 0; i < cols.Count(); ++i) {
    THTColumn* c = cols.Items(i);
    if (c != this && c->FPosition == Value) c->FPosition = FPosition;
  }
  FPosition = Value;
  Changed();
}

void THTColumn::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // A color of its own ends the use of the parent's color.
  FOptions.Exclude(coParentColor);
  Changed();
}

void THTColumn::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed();
}

// Adds up the visible columns displayed before this one: with widths 50, 80 and 30, the third
// starts at 130.
int THTColumn::Left() const {
  if (FHeader == nullptr || !Visible()) return 0;
  int x = 0;
  for (THTColumn* c : FHeader->Columns().VisibleColumns()) {
    if (c == this) return x;
    x += c->Width();
  }
  return 0;
}

// ---- THTColumns -----------------------------------------------------------

THTColumn* THTColumns::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::IndexOutOfBounds(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

THTColumn* THTColumns::Add() {
  // Count is read before the insertion, so the new column gets the next index and the rightmost
  // position. The returned pointer stays valid when the vector grows, because the vector holds
  // only owning pointers.
  FItems.push_back(std::make_unique<THTColumn>(FHeader, Count()));
  FHeader->Changed();
  return FItems.back().get();
}

void THTColumns::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError::IndexOutOfBounds(Index);
  // The position is read before the erase destroys the column; the columns to its right then close
  // the gap. Deleting index 1 from positions 2, 0, 1 leaves 1, 0.
  const int pos = FItems[static_cast<std::size_t>(Index)]->FPosition;
  FItems.erase(FItems.begin() + Index);
  for (auto& c : FItems)
    if (c->FPosition > pos) --c->FPosition;
  // Indexes must match the places in FItems again before Changed looks up columns by index.
  Renumber();
  FHeader->Changed();
}

void THTColumns::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  FHeader->Changed();
}

void THTColumns::Renumber() {
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
}

// Builds a new list of borrowed pointers on each call; they are valid until the columns are
// deleted.
std::vector<THTColumn*> THTColumns::VisibleColumns() const {
  std::vector<THTColumn*> result;
  for (auto& c : FItems)
    if (c->Visible()) result.push_back(c.get());
  std::stable_sort(result.begin(), result.end(),
                   [](THTColumn* A, THTColumn* B) { return A->Position() < B->Position(); });
  return result;
}

// Each column covers its left edge but not its right one: with widths 50 and 80, x 49 hits the
// first, 50 the second and 130 none. The result is an index, not a position.
TColumnIndex THTColumns::ColumnFromPosition(int X) const {
  if (X < 0) return InvalidColumn;
  int left = 0;
  for (THTColumn* c : VisibleColumns()) {
    if (X >= left && X < left + c->Width()) return c->Index();
    left += c->Width();
  }
  return InvalidColumn;
}

int THTColumns::TotalWidth() const {
  int w = 0;
  for (auto& c : FItems)
    if (c->Visible()) w += c->Width();
  return w;
}

// ---- THTHeader --------------------------------------------------------------

THTHeader::THTHeader(TBaseHoloTree* AOwner) : FOwner(TreeOwnerOf(AOwner)), FColumns(this) {}

// The fallback leaves FMainColumn untouched, so a value set before the columns exist takes effect
// once there are enough.
TColumnIndex THTHeader::MainColumn() const {
  if (FColumns.Count() == 0) return NoColumn;
  if (FMainColumn < 0 || FMainColumn >= FColumns.Count()) return 0;
  return FMainColumn;
}

void THTHeader::SetMainColumn(TColumnIndex Value) {
  if (Value < 0) Value = 0;
  if (FMainColumn == Value) return;
  FMainColumn = Value;
  Changed();
}

void THTHeader::SetAutoSizeIndex(TColumnIndex Value) {
  if (FAutoSizeIndex == Value) return;
  // The index is not checked here; AutoSizedColumn tests it against the current columns on each
  // use.
  FAutoSizeIndex = Value;
  Changed();
}

void THTHeader::SetHeight(int Value) {
  Value = std::max(0, Value);
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}

void THTHeader::SetOptions(THTHeaderOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  Changed();
}

void THTHeader::SetSortColumn(TColumnIndex Value) {
  if (Value < NoColumn) Value = NoColumn;
  if (FSortColumn == Value) return;
  FSortColumn = Value;
  // Sorting affects no width, so this bypasses Changed.
  if (FOwner != nullptr) FOwner->OwnerSortChanged();
}

void THTHeader::SetSortDirection(TSortDirection Value) {
  if (FSortDirection == Value) return;
  FSortDirection = Value;
  if (FOwner != nullptr) FOwner->OwnerSortChanged();
}

void THTHeader::SetBackground(TColor Value) {
  if (FBackground == Value) return;
  FBackground = Value;
  Changed();
}

void THTHeader::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const THTHeader*>(Source);
  if (s == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // FItems is filled directly because Clear and Add would each run Changed on a half-copied
  // header.
  FColumns.FItems.clear();
  for (int i = 0; i < s->FColumns.Count(); ++i) {
    THTColumn* from = s->FColumns.Items(i);
    FColumns.FItems.push_back(std::make_unique<THTColumn>(this, i));
    THTColumn* to = FColumns.FItems.back().get();
    to->Assign(from);
  }
  FMainColumn = s->FMainColumn;
  FAutoSizeIndex = s->FAutoSizeIndex;
  FHeight = s->FHeight;
  FOptions = s->FOptions;
  FSortColumn = s->FSortColumn;
  FSortDirection = s->FSortDirection;
  FFont.Assign(&s->FFont);
  FBackground = s->FBackground;
  Changed();
}

bool THTColumn::AutoSized() const { return FHeader != nullptr && FHeader->AutoSizedColumn() == FIndex; }

// A valid AutoSizeIndex wins even if that column is hidden; otherwise the rightmost visible column
// is taken.
TColumnIndex THTHeader::AutoSizedColumn() const {
  if (!FOptions.Contains(hoAutoResize) || FColumns.Count() == 0) return NoColumn;
  if (FAutoSizeIndex >= 0 && FAutoSizeIndex < FColumns.Count()) return FAutoSizeIndex;
  auto visible = FColumns.VisibleColumns();
  return visible.empty() ? NoColumn : visible.back()->Index();
}

void THTHeader::Changed() {
  // The auto-size column takes what the others leave of the client width.
  // While a form is read the stored widths stand; the tree's Loaded sizes.
  TBaseHoloTree* tree = Treeview();
  const bool loading = tree != nullptr && tree->ComponentState().Contains(csLoading);
  if (!loading && FOwner != nullptr) {
    const TColumnIndex i = AutoSizedColumn();
    if (i >= 0) {
      THTColumn* c = FColumns.Items(i);
      // A hidden column is not part of TotalWidth, so its width must not be subtracted. With
      // client width 400 and visible widths 50, 80 and 60, the last being auto-sized, others is
      // 130 and the new width 270.
      const int others = FColumns.TotalWidth() - (c->Visible() ? c->FWidth : 0);
      const int w = std::clamp(FOwner->OwnerClientWidth() - others, c->FMinWidth, std::max(c->FMinWidth, c->FMaxWidth));
      // Written directly, because SetWidth would enter Changed again and report a column resize.
      c->FWidth = w;
    }
  }
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

}  // namespace holo
