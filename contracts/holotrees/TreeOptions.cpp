#include "contracts/holotrees/TreeOptions.h"

#include <memory>

namespace holo {

namespace {
std::unique_ptr<TCustomHoloTreeOptions> MakeCustomOptions(TBaseHoloTree* Owner) {
  return std::make_unique<TCustomHoloTreeOptions>(Owner);
}
std::unique_ptr<TCustomHoloTreeOptions> MakeCustomStringOptions(TBaseHoloTree* Owner) {
  return std::make_unique<TCustomStringTreeOptions>(Owner);
}
std::unique_ptr<TCustomHoloTreeOptions> MakeStringOptions(TBaseHoloTree* Owner) {
  return std::make_unique<TStringTreeOptions>(Owner);
}
}  // namespace

TCustomHoloTreeOptions::TCustomHoloTreeOptions(TBaseHoloTree* AOwner) : FOwner(TreeOwnerOf(AOwner)) {}

THTTreeOptionsClass TCustomHoloTreeOptions::Class() { return {"TCustomHoloTreeOptions", &MakeCustomOptions}; }
THTTreeOptionsClass TCustomStringTreeOptions::Class() { return {"TCustomStringTreeOptions", &MakeCustomStringOptions}; }
THTTreeOptionsClass TStringTreeOptions::Class() { return {"TStringTreeOptions", &MakeStringOptions}; }

void TCustomHoloTreeOptions::Changed() {
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

void TCustomHoloTreeOptions::SetPaintOptions(THTPaintOptions Value) {
  if (FPaintOptions == Value) return;
  FPaintOptions = Value;
  Changed();
}

void TCustomHoloTreeOptions::SetSelectionOptions(THTSelectionOptions Value) {
  if (FSelectionOptions == Value) return;
  const bool lostMulti = FSelectionOptions.Contains(soMultiSelect) && !Value.Contains(soMultiSelect);
  FSelectionOptions = Value;
  // Leaving multi-selection keeps only the focused node (or the first) selected.
  if (lostMulti && FOwner != nullptr) FOwner->OwnerMultiSelectEnded();
  Changed();
}

void TCustomHoloTreeOptions::SetMiscOptions(THTMiscOptions Value) {
  if (FMiscOptions == Value) return;
  FMiscOptions = Value;
  Changed();
}

void TCustomHoloTreeOptions::SetAutoOptions(THTAutoOptions Value) {
  if (FAutoOptions == Value) return;
  FAutoOptions = Value;
  Changed();
}

void TCustomHoloTreeOptions::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TCustomHoloTreeOptions*>(Source)) {
    FPaintOptions = s->FPaintOptions;
    FSelectionOptions = s->FSelectionOptions;
    FMiscOptions = s->FMiscOptions;
    FAutoOptions = s->FAutoOptions;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TCustomStringTreeOptions::SetStringOptions(THTStringOptions Value) {
  if (FStringOptions == Value) return;
  FStringOptions = Value;
  Changed();
}

void TCustomStringTreeOptions::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TCustomStringTreeOptions*>(Source)) FStringOptions = s->FStringOptions;
  TCustomHoloTreeOptions::Assign(Source);
}

}  // namespace holo
