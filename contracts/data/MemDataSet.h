#pragma once
// TMemDataSet: a dataset whose fields are defined in code and whose rows
// live in memory; they survive Close and Open.
//
// An ftAutoInc field gets the next number (one above the largest so far)
// when a new record is posted with it null. OnRecordAccess lets a caller
// make the cursor's moves or the reads of a given record fail, to show that
// whatever walks the dataset stays consistent when the dataset raises.
#include <functional>
#include <vector>

#include "contracts/data/DataSet.h"

namespace holo {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* AOwner = nullptr);
  ~TMemDataSet() override;
  String ClassName() const override { return "TMemDataSet"; }

  // A new field at the end; while open this is a layout change (the rows
  // read null in it). Raises on an empty or duplicate name, or while editing.
  TField* AddField(const String& Name, TFieldType Type, bool ReadOnly = false);

  // One record, values in field order (fewer values leave the rest null).
  // While closed it is stored directly; while open it is appended and posted
  // like any new record (BeforePost, notifications), also into read-only
  // fields. Raises when there are more values than fields.
  void AppendRecord(const std::vector<TFieldValue>& Values);
  // Removes every row; while open this is a data change.
  void EmptyDataSet();

  // The stored value of a row (from 0) without moving the cursor, whatever
  // the state: for checks of what a post or delete really stored.
  TFieldValue StoredValue(int Row, const String& FieldName) const;
  int StoredRowCount() const { return FStore.RowCount(); }

  // A rollback also gives back the numbers the undone inserts took.
  void StartTransaction() override;
  void Rollback() override;

  // Called with the row (from 0) before the cursor moves onto it (raMove)
  // and before a field value of the current row is read (raRead). An
  // exception raised here leaves the cursor where it was.
  std::function<void(TMemDataSet* Sender, int Row, TRecordAccess Access)> OnRecordAccess;

 protected:
  void InternalOpen() override {}
  void InternalClose() override {}
  void InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                    int Row) override;
  void RecordAccessed(int Row, TRecordAccess Access) override;

 private:
  std::int64_t NextAutoInc(int Col);
  std::vector<std::int64_t> FAutoIncLast;  // per field; -1 until first needed
  std::vector<std::int64_t> FAutoIncAtStart;
};

}  // namespace holo
