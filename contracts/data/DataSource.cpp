/*
 * Passes a dataset's events on to the data links and keeps the last state it told them. State
 * changes go through UpdateLinks even while the source is disabled, and other events stop at
 * FEnabled. Both walk a copy of FLinks, since a handler may attach or detach links during the
 * walk.
 */
#include "contracts/data/DataSource.h"

#include <algorithm>

#include "contracts/data/DataLink.h"

namespace holo {

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Each link hears that it is no longer active; the remove notification to
  // the components that asked for one follows in the base destructor.
  while (!FLinks.empty()) FLinks.back()->SetDataSource(nullptr);
  // The dataset holds a bare pointer to this source, so it has to be dropped before the source is
  // gone.
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = nullptr;
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    // Cleared before UpdateLinks so that State() gives dsInactive. Between two browsing datasets
    // OnStateChange thus fires twice, for dsInactive and then dsBrowse.
    FDataSet = nullptr;
    UpdateLinks();
  }
  if (Value) {
    FDataSet = Value;
    Value->AddDataSource(this);
    UpdateLinks();
  }
}

void TDataSource::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateLinks();
}

TDataSetState TDataSource::State() const {
  return FEnabled && FDataSet ? FDataSet->State() : dsInactive;
}

void TDataSource::UpdateLinks() {
  const TDataSetState now = State();
  if (now != FLastState) {
    FLastState = now;
    if (OnStateChange) OnStateChange(this);
  }
  const std::vector<TDataLink*> links = FLinks;
  // HasLink compares addresses only, so a link removed by an earlier one is skipped without being
  // dereferenced.
  for (TDataLink* l : links)
    if (HasLink(l)) l->UpdateState();
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateLinks();
    return;
  }
  if (!FEnabled) return;
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* l : links)
    if (HasLink(l)) l->DataEvent(Event, Info);
  // Info is a field pointer only for deFieldChange; for other events the handler gets nullptr.
  if (OnDataChange && Event != deUpdateState)
    OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
}

void TDataSource::RecordDeleting() {
  if (!FEnabled) return;
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* l : links)
    if (HasLink(l) && l->Active()) l->RecordDeleting();
}

void TDataSource::AddLink(TDataLink* Link) {
  if (!HasLink(Link)) FLinks.push_back(Link);
}

void TDataSource::RemoveLink(TDataLink* Link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Link), FLinks.end());
}

bool TDataSource::HasLink(const TDataLink* Link) const {
  return std::find(FLinks.begin(), FLinks.end(), Link) != FLinks.end();
}

}  // namespace holo
