#pragma once
// TDataSource: the component between a dataset and its data links.
//
// Links see a dataset only through a source. Destroying the source detaches
// its links (each hears ActiveChanged if it was active) and then, as every
// component does, sends the remove notification to the components that
// asked for a free notification.
#include <cstdint>
#include <functional>
#include <vector>

#include "contracts/data/DataSet.h"
#include "contracts/framework/Component.h"

namespace holo {

class TDataLink;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner = nullptr);
  ~TDataSource() override;
  String ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return FDataSet; }
  // Switching from one dataset to another takes the links through inactive
  // and back, so that each rebinds to the new dataset.
  void SetDataSet(TDataSet* Value);
  // A disabled source passes nothing on; its links are inactive.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The dataset's state; dsInactive without a dataset or while disabled.
  TDataSetState State() const;

  int DataLinkCount() const { return static_cast<int>(FLinks.size()); }

  std::function<void(TDataSource* Sender)> OnStateChange;
  std::function<void(TDataSource* Sender, TField* Field)> OnDataChange;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  // The dataset's current record is being deleted (see TDataLink::RecordDeleting).
  void RecordDeleting();
  void UpdateLinks();
  void AddLink(TDataLink* Link);
  void RemoveLink(TDataLink* Link);
  bool HasLink(const TDataLink* Link) const;

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FLastState = dsInactive;
  std::vector<TDataLink*> FLinks;
};

}  // namespace holo
