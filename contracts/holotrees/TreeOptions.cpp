/*
 * Stores a tree's option sets and tells the owning tree when they change. Each setter returns
 * early on an equal value, otherwise stores it and then notifies, so the owner reads the new set
 * during the callback. The factories let a tree create the options class it names without knowing
 * the concrete type.
 */
#include "contracts/holotrees/TreeOptions.h"

#include <memory>

namespace holo {

namespace {
// Each class needs its own factory, because THTTreeOptionsClass compares only the Create pointer,
// not the name.
std::unique_ptr<TCustomHoloTreeOptions> MakeCustomOptions(TBaseHoloTree* owner) {
  return std::make_unique<TCustomHoloTreeOptions>(owner);
}
std::unique_ptr<TCustomHoloTreeOptions> MakeCustomStringOptions(TBaseHoloTree* owner) {
  return std::make_unique<TCustomStringTreeOptions>(owner);
}
std::unique_ptr<TCustomHoloTreeOptions> MakeStringOptions(TBaseHoloTree* owner) {
  return std::make_unique<TStringTreeOptions>(owner);
}
}  // namespace

TCustomHoloTreeOptions::TCustomHoloTreeOptions(TBaseHoloTree* aOwner) : FOwner(TreeOwnerOf(aOwner)) {}

THTTreeOptionsClass TCustomHoloTreeOptions::Class() { return {"TCustomHoloTreeOptions", &MakeCustomOptions}; }
THTTreeOptionsClass TCustomStringTreeOptions::Class() {
  return {"TCustomStringTreeOptions", &MakeCustomStringOptions};
}
THTTreeOptionsClass TStringTreeOptions::Class() { return {"TStringTreeOptions", &MakeStringOptions}; }

void TCustomHoloTreeOptions::Changed() {
  if (FOwner != nullptr) FOwner->OwnerSettingsChanged();
}

void TCustomHoloTreeOptions::SetPaintOptions(THTPaintOptions value) {
  if (FPaintOptions == value) return;
  FPaintOptions = value;
  Changed();
}

void TCustomHoloTreeOptions::SetSelectionOptions(THTSelectionOptions value) {
  if (FSelectionOptions == value) return;
  // Must be computed before the store below, which would make both sets equal and the result
  // false. Going from {soMultiSelect, soFullRowSelect} to {soFullRowSelect} gives true.
  const bool lostMulti = FSelectionOptions.Contains(soMultiSelect) && !value.Contains(soMultiSelect);
  FSelectionOptions = value;
  // Leaving multi-selection keeps only the focused node (or the first) selected.
  if (lostMulti && FOwner != nullptr) FOwner->OwnerMultiSelectEnded();
  Changed();
}

void TCustomHoloTreeOptions::SetMiscOptions(THTMiscOptions value) {
  if (FMiscOptions == value) return;
  FMiscOptions = value;
  Changed();
}

void TCustomHoloTreeOptions::SetAutoOptions(THTAutoOptions value) {
  if (FAutoOptions == value) return;
  FAutoOptions = value;
  Changed();
}

void TCustomHoloTreeOptions::Assign(const TPersistent* source) {
  if (auto* s = dynamic_cast<const TCustomHoloTreeOptions*>(source)) {
    // Writes the fields directly, so four groups cause one notification, sent even when nothing
    // differs.
    FPaintOptions = s->FPaintOptions;
    FSelectionOptions = s->FSelectionOptions;
    FMiscOptions = s->FMiscOptions;
    FAutoOptions = s->FAutoOptions;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TCustomStringTreeOptions::SetStringOptions(THTStringOptions value) {
  if (FStringOptions == value) return;
  FStringOptions = value;
  Changed();
}

void TCustomStringTreeOptions::Assign(const TPersistent* source) {
  // Copied before the base call, whose notification then finds every group updated. A source
  // without string options leaves this set unchanged.
  if (auto* s = dynamic_cast<const TCustomStringTreeOptions*>(source)) FStringOptions = s->FStringOptions;
  TCustomHoloTreeOptions::Assign(source);
}

}  // namespace holo
