#include "contracts/holotrees/HTHeader.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"

namespace holo {

// ---- THTColumn --------------------------------------------------------------

THTColumn::THTColumn(THTHeader* AHeader, int AIndex) : FHeader(AHeader), FIndex(AIndex), FPosition(AIndex) {}

void THTColumn::Changed() {
  if (FHeader != nullptr) FHeader->Changed();
}

void THTColumn::SetText(const WideString& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void THTColumn::SetWidth(int Value) {
  Value = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
  if (FHeader != nullptr && FHeader->FOwner != nullptr) FHeader->FOwner->OwnerColumnResized(FIndex);
}

void THTColumn::SetMinWidth(int Value) {
  Value = std::max(0, Value);
  if (FMinWidth == Value) return;
  FMinWidth = Value;
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void THTColumn::SetMaxWidth(int Value) {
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

void THTColumn::SetPosition(int Value) {
  if (FHeader == nullptr) return;
  THTColumns& Cols = FHeader->Columns();
  Value = std::clamp(Value, 0, Cols.Count() - 1);
  if (FPosition == Value) return;
  // Shift the others so that positions stay a permutation.
  for (int i = 0; i < Cols.Count(); ++i) {
    THTColumn* C = Cols.Items(i);
    if (C == this) continue;
    if (FPosition < Value && C->FPosition > FPosition && C->FPosition <= Value) --C->FPosition;
    if (FPosition > Value && C->FPosition >= Value && C->FPosition < FPosition) ++C->FPosition;
  }
  FPosition = Value;
  Changed();
}

void THTColumn::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FOptions.Exclude(coParentColor);
  Changed();
}

void THTColumn::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed();
}

int THTColumn::Left() const {
  if (FHeader == nullptr || !Visible()) return 0;
  int X = 0;
  for (THTColumn* C : FHeader->Columns().VisibleColumns()) {
    if (C == this) return X;
    X += C->Width();
  }
  return 0;
}

// ---- THTColumns -----------------------------------------------------------

THTColumn* THTColumns::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::IndexOutOfBounds(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

THTColumn* THTColumns::Add() {
  FItems.push_back(std::make_unique<THTColumn>(FHeader, Count()));
  FHeader->Changed();
  return FItems.back().get();
}

void THTColumns::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError::IndexOutOfBounds(Index);
  const int Pos = FItems[static_cast<std::size_t>(Index)]->FPosition;
  FItems.erase(FItems.begin() + Index);
  for (auto& C : FItems)
    if (C->FPosition > Pos) --C->FPosition;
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
  std::vector<THTColumn*> Result;
  for (auto& C : FItems)
    if (C->Visible()) Result.push_back(C.get());
  std::stable_sort(Result.begin(), Result.end(),
                   [](THTColumn* A, THTColumn* B) { return A->Position() < B->Position(); });
  return Result;
}

TColumnIndex THTColumns::ColumnFromPosition(int X) const {
  if (X < 0) return InvalidColumn;
  int Left = 0;
  for (THTColumn* C : VisibleColumns()) {
    if (X >= Left && X < Left + C->Width()) return C->Index();
    Left += C->Width();
  }
  return InvalidColumn;
}

int THTColumns::TotalWidth() const {
  int W = 0;
  for (auto& C : FItems)
    if (C->Visible()) W += C->Width();
  return W;
}

// ---- THTHeader --------------------------------------------------------------

THTHeader::THTHeader(TBaseHoloTree* AOwner) : FOwner(TreeOwnerOf(AOwner)), FColumns(this) {}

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
  auto* S = dynamic_cast<const THTHeader*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  FColumns.FItems.clear();
  for (int i = 0; i < S->FColumns.Count(); ++i) {
    THTColumn* From = S->FColumns.Items(i);
    FColumns.FItems.push_back(std::make_unique<THTColumn>(this, i));
    THTColumn* To = FColumns.FItems.back().get();
    *To = *From;
    To->FHeader = this;
  }
  FMainColumn = S->FMainColumn;
  FAutoSizeIndex = S->FAutoSizeIndex;
  FHeight = S->FHeight;
  FOptions = S->FOptions;
  FSortColumn = S->FSortColumn;
  FSortDirection = S->FSortDirection;
  FFont.Assign(&S->FFont);
  FBackground = S->FBackground;
  Changed();
}

void THTHeader::Changed() {
  // The auto-size column takes what the others leave of the client width.
  if (FOptions.Contains(hoAutoResize) && FColumns.Count() > 0 && FOwner != nullptr) {
    TColumnIndex I = FAutoSizeIndex;
    if (I < 0 || I >= FColumns.Count()) {
      auto Visible = FColumns.VisibleColumns();
      I = Visible.empty() ? NoColumn : Visible.back()->Index();
    }
    if (I >= 0) {
      THTColumn* C = FColumns.Items(I);
      const int Others = FColumns.TotalWidth() - (C->Visible() ? C->FWidth : 0);
      const int W = std::clamp(FOwner->OwnerClientWidth() - Others, C->FMinWidth, std::max(C->FMinWidth, C->FMaxWidth));
      C->FWidth = W;
    }
  }
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

}  // namespace holo
