/*
 * Keeps a dataset's rows in memory and numbers its ftAutoInc fields. FAutoIncLast holds one
 * counter per field: AddField makes room for it, NextAutoInc starts it from the stored rows,
 * InternalPost moves it, and Rollback puts it back. While open, AppendRecord goes through Append
 * and Post; while closed, it converts the values and calls InternalPost itself before storing the
 * row.
 */
#include "contracts/data/MemDataSet.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"

namespace holo {

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) { EnableRecordAccessHook(true); }

TMemDataSet::~TMemDataSet() { Close(); }

TField* TMemDataSet::AddField(const String& Name, TFieldType Type, bool ReadOnly) {
  TFieldDef def;
  def.Name = Name;
  def.Type = Type == ftUnknown ? ftString : Type;
  def.ReadOnly = ReadOnly;
  TField* f = AddFieldDef(def);
  FAutoIncLast.resize(static_cast<size_t>(FieldCount()), -1);
  return f;
}

void TMemDataSet::RecordAccessed(int Row, TRecordAccess Access) {
  if (OnRecordAccess) OnRecordAccess(this, Row, Access);
}

std::int64_t TMemDataSet::NextAutoInc(int Col) {
  std::int64_t& last = FAutoIncLast[static_cast<size_t>(Col)];
  // Counting starts lazily from the rows: with 3 and 7 stored the first call returns 8, with no
  // rows 1.
  if (last < 0) {
    last = 0;
    for (int r = 0; r < FStore.RowCount(); ++r)
      if (!FStore.IsNull(r, Col)) last = std::max(last, FStore.Integer(r, Col));
  }
  return ++last;
}

void TMemDataSet::InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                               int Row) {
  for (int i = 0; i < FieldCount(); ++i) {
    if (Fields(i)->DataType() != ftAutoInc) continue;
    TFieldValue& v = Buffer[static_cast<size_t>(i)];
    if (Inserting && v.IsNull()) {
      v = TFieldValue(NextAutoInc(i));
    } else if (v.IsInteger()) {
      // an explicit key moves the counter past it
      std::int64_t& last = FAutoIncLast[static_cast<size_t>(i)];
      // A counter at 8 moves to 20 when 20 is posted, and stays at 8 for a 5. One still at -1 is
      // left alone, because NextAutoInc will scan the rows anyway.
      if (last >= 0) last = std::max(last, v.Integer());
    }
  }
}

void TMemDataSet::AppendRecord(const std::vector<TFieldValue>& Values) {
  if (static_cast<int>(Values.size()) > FieldCount())
    DatabaseError(Format("A record of %d values for %d fields", static_cast<int>(Values.size()), FieldCount()));
  if (Active()) {
    Append();
    try {
      for (size_t i = 0; i < Values.size(); ++i) SetBufferValue(static_cast<int>(i), Values[i]);
      Post();
    } catch (...) {
      // Gives up the half-filled new record, so a value or post that fails does not leave the
      // dataset inserting.
      Cancel();
      throw;
    }
    return;
  }
  std::vector<TFieldValue> row(static_cast<size_t>(FieldCount()));
  for (size_t i = 0; i < Values.size(); ++i) row[i] = Fields(static_cast<int>(i))->Coerce(Values[i]);
  std::vector<bool> changed(row.size(), true);
  InternalPost(row, changed, true, FStore.RowCount());
  FStore.InsertRow(FStore.RowCount(), row);
}

void TMemDataSet::EmptyDataSet() {
  if (Active()) {
    CheckBrowseMode();
    FStore.Clear();
    Refresh();  // puts the cursor on the empty set and tells the links
    return;
  }
  FStore.Clear();
}

void TMemDataSet::StartTransaction() {
  TDataSet::StartTransaction();
  FAutoIncAtStart = FAutoIncLast;
}

void TMemDataSet::Rollback() {
  TDataSet::Rollback();
  FAutoIncLast = FAutoIncAtStart;
  // Fields added since StartTransaction have no saved counter; -1 makes NextAutoInc scan the rows
  // for them.
  FAutoIncLast.resize(static_cast<size_t>(FieldCount()), -1);
}

TFieldValue TMemDataSet::StoredValue(int Row, const String& FieldName) const {
  const TField* f = FieldByName(FieldName);
  if (Row < 0 || Row >= FStore.RowCount()) throw EListError::IndexOutOfBounds(Row);
  return FStore.Get(Row, f->Index());
}

}  // namespace holo
