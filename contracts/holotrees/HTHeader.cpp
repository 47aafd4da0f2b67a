#include "contracts/holotrees/HTHeader.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"

namespace holo {

// ---- THTColumn --------------------------------------------------------------

THTColumn::THTColumn(THTHeader* aHeader, int aIndex) : FHeader(aHeader), FIndex(aIndex), FPosition(aIndex) {}

void THTColumn::Changed() {
  if (FHeader != nullptr) FHeader->Changed();
}

void THTColumn::SetText(const WideString& value) {
  if (FText == value) return;
  FText = value;
  Changed();
}

void THTColumn::SetWidth(int value) {
  value = std::clamp(value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  if (FWidth == value) return;
  FWidth = value;
  Changed();
  if (FHeader != nullptr && FHeader->FOwner != nullptr) FHeader->FOwner->OwnerColumnResized(FIndex);
}

void THTColumn::SetMinWidth(int value) {
  value = std::max(0, value);
  if (FMinWidth == value) return;
  FMinWidth = value;
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void THTColumn::SetMaxWidth(int value) {
  value = std::max(FMinWidth, value);
  if (FMaxWidth == value) return;
  FMaxWidth = value;
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void THTColumn::SetAlignment(TAlignment value) {
  if (FAlignment == value) return;
  FAlignment = value;
  Changed();
}

TBiDiMode THTColumn::BiDiMode() const {
  if (FOptions.Contains(coParentBidiMode) && FHeader != nullptr && FHeader->FOwner != nullptr)
    return FHeader->FOwner->OwnerBiDiMode();
  return FBiDiMode;
}

void THTColumn::SetBiDiMode(TBiDiMode value) {
  // An own mode stops following the tree's.
  if (FBiDiMode == value && !FOptions.Contains(coParentBidiMode)) return;
  FBiDiMode = value;
  FOptions.Exclude(coParentBidiMode);
  Changed();
}

void THTColumn::SetOptions(THTColumnOptions value) {
  if (FOptions == value) return;
  FOptions = value;
  Changed();
}

void THTColumn::SetPosition(int value) {
  if (FHeader == nullptr) return;
  THTColumns& cols = FHeader->Columns();
  value = std::clamp(value, 0, cols.Count() - 1);
  if (FPosition == value) return;
  // Shift the others so that positions stay a permutation.
  for (int i = 0; i < cols.Count(); ++i) {
    THTColumn* c = cols.Items(i);
    if (c == this) continue;
    if (FPosition < value && c->FPosition > FPosition && c->FPosition <= value) --c->FPosition;
    if (FPosition > value && c->FPosition >= value && c->FPosition < FPosition) ++c->FPosition;
  }
  FPosition = value;
  Changed();
}

void THTColumn::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  FOptions.Exclude(coParentColor);
  Changed();
}

void THTColumn::SetImageIndex(int value) {
  if (FImageIndex == value) return;
  FImageIndex = value;
  Changed();
}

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

THTColumn* THTColumns::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
  return FItems[static_cast<std::size_t>(index)].get();
}

THTColumn* THTColumns::Add() {
  FItems.push_back(std::make_unique<THTColumn>(FHeader, Count()));
  FHeader->Changed();
  return FItems.back().get();
}

void THTColumns::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
  const int pos = FItems[static_cast<std::size_t>(index)]->FPosition;
  FItems.erase(FItems.begin() + index);
  for (auto& c : FItems)
    if (c->FPosition > pos) --c->FPosition;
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

std::vector<THTColumn*> THTColumns::VisibleColumns() const {
  std::vector<THTColumn*> result;
  for (auto& c : FItems)
    if (c->Visible()) result.push_back(c.get());
  std::stable_sort(result.begin(), result.end(),
                   [](THTColumn* a, THTColumn* b) { return a->Position() < b->Position(); });
  return result;
}

TColumnIndex THTColumns::ColumnFromPosition(int x) const {
  if (x < 0) return InvalidColumn;
  int left = 0;
  for (THTColumn* c : VisibleColumns()) {
    if (x >= left && x < left + c->Width()) return c->Index();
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

THTHeader::THTHeader(TBaseHoloTree* aOwner) : FOwner(TreeOwnerOf(aOwner)), FColumns(this) {}

TColumnIndex THTHeader::MainColumn() const {
  if (FColumns.Count() == 0) return NoColumn;
  if (FMainColumn < 0 || FMainColumn >= FColumns.Count()) return 0;
  return FMainColumn;
}

void THTHeader::SetMainColumn(TColumnIndex value) {
  if (value < 0) value = 0;
  if (FMainColumn == value) return;
  FMainColumn = value;
  Changed();
}

void THTHeader::SetAutoSizeIndex(TColumnIndex value) {
  if (FAutoSizeIndex == value) return;
  FAutoSizeIndex = value;
  Changed();
}

void THTHeader::SetHeight(int value) {
  value = std::max(0, value);
  if (FHeight == value) return;
  FHeight = value;
  Changed();
}

void THTHeader::SetOptions(THTHeaderOptions value) {
  if (FOptions == value) return;
  FOptions = value;
  Changed();
}

void THTHeader::SetSortColumn(TColumnIndex value) {
  if (value < NoColumn) value = NoColumn;
  if (FSortColumn == value) return;
  FSortColumn = value;
  if (FOwner != nullptr) FOwner->OwnerSortChanged();
}

void THTHeader::SetSortDirection(TSortDirection value) {
  if (FSortDirection == value) return;
  FSortDirection = value;
  if (FOwner != nullptr) FOwner->OwnerSortChanged();
}

void THTHeader::SetBackground(TColor value) {
  if (FBackground == value) return;
  FBackground = value;
  Changed();
}

void THTHeader::Assign(const TPersistent* source) {
  auto* s = dynamic_cast<const THTHeader*>(source);
  if (s == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  FColumns.FItems.clear();
  for (int i = 0; i < s->FColumns.Count(); ++i) {
    THTColumn* from = s->FColumns.Items(i);
    FColumns.FItems.push_back(std::make_unique<THTColumn>(this, i));
    THTColumn* to = FColumns.FItems.back().get();
    *to = *from;
    to->FHeader = this;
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

void THTHeader::Changed() {
  // The auto-size column takes what the others leave of the client width.
  if (FOptions.Contains(hoAutoResize) && FColumns.Count() > 0 && FOwner != nullptr) {
    TColumnIndex i = FAutoSizeIndex;
    if (i < 0 || i >= FColumns.Count()) {
      auto visible = FColumns.VisibleColumns();
      i = visible.empty() ? NoColumn : visible.back()->Index();
    }
    if (i >= 0) {
      THTColumn* c = FColumns.Items(i);
      const int others = FColumns.TotalWidth() - (c->Visible() ? c->FWidth : 0);
      const int w = std::clamp(FOwner->OwnerClientWidth() - others, c->FMinWidth, std::max(c->FMinWidth, c->FMaxWidth));
      c->FWidth = w;
    }
  }
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

}  // namespace holo
