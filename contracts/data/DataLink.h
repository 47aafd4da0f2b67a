#pragma once
// TDataLink: what a control attaches to a data source to hear of its dataset.
//
// Notifications arrive synchronously inside the dataset call that causes
// them, and only while the link is active (ActiveChanged itself excepted).
// Active and Editing are the values last reported to the link: while the
// dataset's controls are disabled they keep their old values until the
// outermost EnableControls delivers the change.
#include <cstdint>

#include "contracts/data/DataSet.h"
#include "contracts/framework/Component.h"

namespace holo {

class TDataSource;

class TDataLink : public TObject {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  String ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return FDataSource; }
  // Re-evaluates the link's activity; sends ActiveChanged when it changes.
  void SetDataSource(TDataSource* Value);
  // The source's dataset (also while it is closed); nullptr without a source.
  TDataSet* DataSet() const;

  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // Active and the dataset in edit or insert state, and the link not read-only.
  bool Editing() const { return FEditing; }
  // A read-only link refuses changes: Edit() does nothing and it never
  // reports Editing.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Puts the dataset into edit state unless the link is read-only; returns Editing.
  bool Edit();

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled(int Distance) {}
  virtual void EditingChanged() {}
  // A change of the dataset's field layout; arrives as DataSetChanged.
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field of the current record changed; nullptr means the whole record.
  virtual void RecordChanged(TField* Field) {}
  // The current record is being deleted: the back end has removed it and the
  // dataset still stands on it, so its fields read the deleted values. Sent
  // also while controls are disabled (it is a fact about the data, not a
  // request to repaint); DataSetChanged follows as usual. A reaction must
  // not move the cursor.
  virtual void RecordDeleting() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
};

}  // namespace holo
