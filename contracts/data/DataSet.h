#pragma once
// TDataSet: a cursor over the records of a back end, with states, begin and
// end marks, an edit buffer, nestable DisableControls, Locate and the edit
// operations, notifying every data link of every data source that points
// at it.
//
// The rows live in memory (TRecordStore); back ends (TMemDataSet,
// TSqliteDataSet) fill them on Open and persist Post and Delete. The order
// of notifications is part of the contract (see README.md beside this file):
//   Open / Close            ActiveChanged
//   cursor moves, Locate    DataSetScrolled(distance), only when the cursor moved
//   Edit                    EditingChanged
//   Insert / Append         EditingChanged, DataSetChanged
//   field assignment        RecordChanged(field)
//   Post / Cancel           EditingChanged, DataSetChanged
//   Delete                  [EditingChanged when it was editing,] DataSetChanged;
//                           before them RecordDeleting, once the back end
//                           removed the row, also while controls are disabled
//   Refresh                 DataSetChanged (LayoutChanged when the columns changed)
// Moving the cursor, Locate and Refresh first post a modified edit (an
// untouched one is cancelled). While controls are disabled nothing is sent;
// the outermost EnableControls sends the state change and one DataSetChanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "contracts/data/Field.h"
#include "contracts/data/FieldValue.h"
#include "contracts/data/RecordStore.h"
#include "contracts/framework/Component.h"
#include "contracts/framework/Set.h"

namespace holo {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a dataset tells its data sources (and they their links).
enum TDataEvent { deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateState };

// Why a back end is asked about a row before it is touched (see RecordAccessed).
enum TRecordAccess { raMove, raRead };

// What one Post or Delete changed (see TDataSet::RecordChange).
enum TRecordChangeKind { rckUnknown, rckEdited, rckInserted, rckDeleted };
struct TRecordChange {
  TRecordChangeKind Kind = rckUnknown;
  // The row edited or inserted (the cursor stands on it), or the row the deleted record had.
  int Row = -1;
  // Every field of the record as it was before an edit or a delete; empty for an insert.
  std::vector<TFieldValue> OldValues;
};

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption, 8>;

// One column of a field layout that a back end sets up.
struct TFieldDef {
  String Name;
  TFieldType Type = ftString;
  bool ReadOnly = false;
  bool Computed = false;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner = nullptr);
  ~TDataSet() override;
  String ClassName() const override { return "TDataSet"; }

  // --- activity
  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool Value) { Value ? Open() : Close(); }
  TDataSetState State() const { return FState; }

  // --- fields
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int Index) const;
  // Case-insensitive; nullptr when there is none.
  TField* FindField(const String& FieldName) const;
  // Raises EDatabaseError "Field '<name>' not found" when there is none.
  TField* FieldByName(const String& FieldName) const;

  // --- cursor. RecNo counts from 1; 0 on an empty dataset, -1 while inserting.
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return FStore.RowCount() == 0; }
  int RecordCount() const;
  int RecNo() const;
  void SetRecNo(int Value);
  void First();
  void Last();
  // Next on the last record sets Eof without moving; Prior on the first sets Bof.
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to Distance records, stops at the ends (setting Eof or Bof when
  // it had to stop) and returns how far it moved.
  int MoveBy(int Distance);
  // Moves to the first record whose field equals Value; false (cursor kept)
  // when none does. Posts a pending edit first.
  bool Locate(const String& FieldName, const TFieldValue& Value, TLocateOptions Options = {});

  // --- editing
  void Edit();
  // A new empty record before the current one (Insert) or after the last (Append).
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Deletes, as one operation, the first record whose integer field equals
  // each of Values in turn (as Locate and Delete would, a value found no
  // more is skipped), with BeforeDelete and AfterDelete per record while the
  // cursor stands on it. The rows go in one pass and the links hear one
  // DataSetChanged: linear where Locate and Delete per record are not. If a
  // deletion fails, the records deleted before it are gone (a transaction
  // around the call undoes them) and the exception propagates. Returns the
  // number of records deleted. The cursor stays on its record, or goes to
  // the next one left.
  int DeleteRecords(const String& FieldName, const std::vector<std::int64_t>& Values);
  // Reads the back end again; keeps the cursor on the same record where it can.
  void Refresh();
  // Posts a modified edit, cancels an untouched one; nothing in browse state.
  void CheckBrowseMode();
  // Whether the edit buffer was changed since Edit or Insert.
  bool Modified() const { return FModified; }
  // Active, not ReadOnly, and the back end accepts changes.
  bool CanModify() const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // --- transactions. Every Post and Delete between StartTransaction and
  // Commit belongs to one transaction of the back end (for SQLite: of the
  // connection, which every dataset on it joins). Rollback cancels an open
  // edit and undoes every write since StartTransaction: afterwards the rows
  // are again what the back end holds, and the links hear one data change.
  // StartTransaction raises while one is active; Commit and Rollback raise
  // while none is. The in-memory default keeps a copy of the rows.
  virtual bool InTransaction() const { return FSnapshot != nullptr; }
  virtual void StartTransaction();
  virtual void Commit();
  virtual void Rollback();

  // --- notifications
  // Inside the DataSetChanged that a Post or Delete sends: the one record it
  // changed, so that a control may apply that change alone. rckUnknown in
  // every other notification and outside one, and whenever the links cannot
  // be told of a single change (controls disabled, another change made while
  // the links hear of this one or between the write and its notification).
  const TRecordChange& RecordChange() const { return FRecordChange; }
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // --- events (empty when unassigned). An exception from BeforePost or
  // BeforeDelete aborts the operation and leaves the dataset as it was.
  std::function<void(TDataSet* Sender)> BeforePost;
  std::function<void(TDataSet* Sender)> AfterPost;
  std::function<void(TDataSet* Sender)> BeforeDelete;
  std::function<void(TDataSet* Sender)> AfterDelete;
  // A new record was started; assignments made here set defaults and do not
  // count as a modification.
  std::function<void(TDataSet* Sender)> OnNewRecord;

 protected:
  // The back end's part. InternalOpen sets up the fields (SetFieldLayout or
  // AddFieldDef) and fills FStore; an exception leaves the dataset closed.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() {}
  // Reads the rows again (FStore may be refilled); returns the row the cursor
  // should stand on, or -1 to let the dataset keep the same position.
  virtual int InternalRefresh() { return -1; }
  // Persists a posted record before the dataset takes it. Buffer holds every
  // field's value and may be updated (a new key); Changed marks assigned
  // fields. An exception aborts the post, the edit state and buffer stay.
  virtual void InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                            int Row) {}
  // Persists the deletion of a row; an exception leaves the row in place.
  virtual void InternalDelete(int Row) {}
  virtual bool InternalCanModify() const { return true; }
  // Called before the cursor moves onto Row and before a value of Row is
  // read, when EnableRecordAccessHook(true) was called. May throw.
  virtual void RecordAccessed(int Row, TRecordAccess Access) {}
  void EnableRecordAccessHook(bool Value) { FAccessHook = Value; }

  // Field layout. SetFieldLayout keeps the field objects whose name and type
  // are unchanged, detaches the others and resets FStore to the new columns;
  // it returns whether the layout differs from the previous one.
  bool SetFieldLayout(const std::vector<TFieldDef>& Defs);
  // Adds one field at the end (rows read null in it); while active this is a
  // layout change.
  TField* AddFieldDef(const TFieldDef& Def);
  void CheckInactive(const char* Operation) const;
  void CheckActive() const;
  [[noreturn]] void DatabaseError(const String& Message) const;
  int CurrentRow() const { return FCur; }
  // Puts back the rows of an undone transaction: an open edit is dropped
  // without a write, the cursor keeps its row where it can, one data change.
  void RestoreRows(TRecordStore&& Rows);
  // Fills a field of the edit buffer without the field's checks or a
  // notification; for back ends that add records of their own.
  void SetBufferValue(int Index, const TFieldValue& Value);

  TRecordStore FStore;

 private:
  friend class TField;
  friend class TDataSource;

  // The value a field reads now: the edit buffer while editing, else the row
  // under the cursor; Null on an empty dataset.
  struct TCell {
    TRecordStore::TStorage Storage = TRecordStore::stText;
    bool Null = true;
    std::int64_t Int = 0;
    double Flt = 0.0;
    bool HasText = false;  // Text is set: stored as text, or a text in the edit buffer
    std::string_view Text;
  };
  TCell CurrentCell(const TField& Field) const;
  TCell EditCell(const TField& Field) const;
  // TField::PeekText: a text column in browse state is read straight from
  // the store, without building a whole cell.
  bool CurrentText(const TField& Field, std::string_view& Text) const;
  void CheckFieldOwner(const TField& Field) const;
  void AssignField(TField& Field, const TFieldValue& Value);

  void MoveCursorTo(int Row, bool Bof, bool Eof);
  // Tells every link that the record under the cursor, removed by the back
  // end, is being deleted (also while controls are disabled).
  void ReportRecordDeleting();
  void BeginNewRecord(int InsertAt);
  void SetState(TDataSetState Value);
  void DataEvent(TDataEvent Event, std::intptr_t Info = 0);
  // Sends DataSetChanged with Change told, unless a data change was sent
  // since SerialBefore or the change cannot reach the links alone.
  void SendRecordChange(TRecordChange&& Change, std::uint64_t SerialBefore);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  int FindRow(const TField& Field, const TFieldValue& Value, TLocateOptions Options) const;

  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<std::unique_ptr<TField>> FDetachedFields;
  std::vector<TDataSource*> FDataSources;

  TDataSetState FState = dsInactive;
  int FCur = -1;
  bool FBof = true;
  bool FEof = true;
  bool FReadOnly = false;
  bool FAccessHook = false;

  std::vector<TFieldValue> FBuffer;
  std::vector<bool> FChanged;
  bool FModified = false;
  bool FInNewRecord = false;
  int FInsertAt = 0;
  int FCurBeforeInsert = -1;

  // the rows as they were at StartTransaction (the in-memory default)
  std::unique_ptr<TRecordStore> FSnapshot;

  int FDisableCount = 0;
  // the change a Post or Delete tells while its DataSetChanged is delivered
  TRecordChange FRecordChange;
  std::uint64_t FDataChangeSerial = 0;  // data changes sent (or held back) so far
  int FDataChangeDepth = 0;             // data change notifications being delivered
  bool FPendingState = false;
  bool FPendingData = false;
  bool FPendingLayout = false;
};

// Inline: the load pass reads a few fields of every record.
inline TDataSet::TCell TDataSet::CurrentCell(const TField& Field) const {
  if (Field.FDataSet != this) CheckFieldOwner(Field);
  if (FState != dsBrowse) {
    CheckActive();
    return EditCell(Field);
  }
  TCell c;
  const int col = Field.FIndex;
  const TRecordStore::TColumn& column = FStore.ColumnAt(col);
  c.Storage = column.Storage;
  if (FCur < 0) return c;
  if (FAccessHook) const_cast<TDataSet*>(this)->RecordAccessed(FCur, raRead);
  const std::uint8_t mark = column.Nulls[static_cast<size_t>(FCur)];
  c.Null = mark == TRecordStore::kNull;
  if (c.Null) return c;
  if (mark == TRecordStore::kNotExact) {
    c.Storage = TRecordStore::stText;
    c.HasText = true;
    c.Text = column.NotExact.at(FCur);
    return c;
  }
  switch (c.Storage) {
    case TRecordStore::stInteger: c.Int = column.Ints[static_cast<size_t>(FCur)]; break;
    case TRecordStore::stFloat: c.Flt = column.Floats[static_cast<size_t>(FCur)]; break;
    case TRecordStore::stText:
      c.HasText = true;
      c.Text = column.Texts[static_cast<size_t>(FCur)];
      break;
  }
  return c;
}

inline bool TDataSet::CurrentText(const TField& Field, std::string_view& Text) const {
  if (Field.FDataSet == this && FState == dsBrowse && FCur >= 0) {
    const TRecordStore::TColumn& column = FStore.ColumnAt(Field.FIndex);
    // other columns read as text only where a value is not exact (the cell below says so)
    if (column.Storage == TRecordStore::stText) {
      if (FAccessHook) const_cast<TDataSet*>(this)->RecordAccessed(FCur, raRead);
      if (column.Nulls[static_cast<size_t>(FCur)] == TRecordStore::kNull) return false;
      Text = column.Texts[static_cast<size_t>(FCur)];
      return true;
    }
  }
  const TCell c = CurrentCell(Field);
  if (c.Null || c.Storage != TRecordStore::stText || !c.HasText) return false;
  Text = c.Text;
  return true;
}

}  // namespace holo
