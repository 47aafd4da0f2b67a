#include "contracts/data/DataLink.h"

#include "contracts/data/DataSource.h"

namespace holo {

TDataLink::~TDataLink() {
  // No notification from a destructor: the derived part is already gone.
  if (FDataSource) FDataSource->RemoveLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) {
    FDataSource->RemoveLink(this);
    FDataSource = nullptr;
    UpdateState();
  }
  if (Value) {
    Value->AddLink(this);  // may fail (memory): then the link stays unbound, never half-bound
    FDataSource = Value;
    UpdateState();
  }
}

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  UpdateState();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FActive && DataSet()) DataSet()->Edit();
  return FEditing;
}

void TDataLink::UpdateState() {
  // One change at a time, re-reading the state after each notification, since
  // a reaction may itself change the source or the dataset. Editing is left
  // before activity is lost and entered after it is gained.
  for (int guard = 0; guard < 8; ++guard) {
    const TDataSet* ds = DataSet();
    const bool active = FDataSource && FDataSource->Enabled() && ds && ds->Active();
    const bool editing = active && !FReadOnly && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (!active && FEditing) {
      FEditing = false;
      EditingChanged();
    } else if (active != FActive) {
      FActive = active;
      ActiveChanged();
    } else if (editing != FEditing) {
      FEditing = editing;
      EditingChanged();
    } else {
      return;
    }
  }
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange: RecordChanged(reinterpret_cast<TField*>(Info)); break;
    case deRecordChange: RecordChanged(nullptr); break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(static_cast<int>(Info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateState: break;
  }
}

}  // namespace holo
