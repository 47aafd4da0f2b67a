/*
 * Holds a dataset's rows in FStore, with a cursor FCur, one edit buffer and a state, and reports
 * changes to the attached data sources. Edit and BeginNewRecord fill FBuffer; Post passes it to
 * the back end through InternalPost and only then writes it to FStore, so a refused write leaves
 * the rows alone. Navigation, searching and Refresh first settle an open edit through
 * CheckBrowseMode. Notifications go through DataEvent, which delivers them at once or, while
 * controls are disabled, keeps flags that EnableControls turns into events.
 */
#include "contracts/data/DataSet.h"

#include <algorithm>
#include <cmath>

#include "contracts/data/DataSource.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

// The loop relies on SetDataSet(nullptr) taking the source out of FDataSources.
TDataSet::~TDataSet() {
  // Back ends close themselves in their own destructors; what is left here is
  // to let every source (and so every link) know the dataset is gone.
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  for (auto& f : FFields) f->FDataSet = nullptr;
}

void TDataSet::DatabaseError(const String& Message) const {
  throw EDatabaseError(Name().empty() ? Message : Name() + ": " + Message);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive(const char* Operation) const {
  if (Active()) DatabaseError(String("Cannot ") + Operation + " on an open dataset");
}

// ---------------------------------------------------------------- activity

void TDataSet::Open() {
  if (Active()) return;
  InternalOpen();  // an exception leaves the dataset closed
  // An opened dataset with rows stands on row 0 with FBof set; an empty one has FCur -1 and both
  // flags set.
  FCur = FStore.RowCount() > 0 ? 0 : -1;
  FBof = true;
  FEof = FStore.RowCount() == 0;
  FModified = false;
  // Comes last, so links that wake up on the state event already find the cursor placed.
  SetState(dsBrowse);
}

void TDataSet::Close() {
  if (!Active()) return;
  // an edit in progress is discarded: closing writes nothing
  FBuffer.clear();
  FChanged.clear();
  FModified = false;
  // Set directly rather than through SetState, so that sources hear of the closing only after
  // InternalClose has run. If that throws, the state stays inactive and the sources are still
  // told.
  FState = dsInactive;
  try {
    InternalClose();
  } catch (...) {
    DataEvent(deUpdateState);
    throw;
  }
  FCur = -1;
  FBof = FEof = true;
  DataEvent(deUpdateState);
}

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  DataEvent(deUpdateState);
}

// ---------------------------------------------------------------- fields

TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount()) throw EListError::IndexOutOfBounds(Index);
  return FFields[static_cast<size_t>(Index)].get();
}

// Names compare without regard to case, and the first match in field order wins.
TField* TDataSet::FindField(const String& FieldName) const {
  for (const auto& f : FFields)
    if (SameText(f->FieldName(), FieldName)) return f.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const String& FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) DatabaseError("Field '" + FieldName + "' not found");
  return f;
}

// Reuses the TField objects whose name and type match, so pointers held elsewhere stay good across
// a reopen or refresh. Returns true when fields were added, dropped or moved: going from (id,
// name) to (name, id) keeps both objects but swaps their indexes, which counts as a change.
bool TDataSet::SetFieldLayout(const std::vector<TFieldDef>& Defs) {
  bool changed = Defs.size() != FFields.size();
  std::vector<std::unique_ptr<TField>> fields;
  for (size_t i = 0; i < Defs.size(); ++i) {
    const TFieldDef& d = Defs[i];
    std::unique_ptr<TField> f;
    // Fields already taken over leave a null slot behind, so an old object is reused at most once.
    // The name must match exactly here, unlike in FindField.
    for (auto& old : FFields)
      if (old && old->FieldName() == d.Name && old->DataType() == d.Type) {
        f = std::move(old);
        break;
      }
    if (!f) f.reset(new TField(this, d.Name, d.Type, 0));
    // A new field is created with index 0, so at position 0 this test misses it; the size
    // comparison above or the leftover loop below catches that case.
    if (f->FIndex != static_cast<int>(i)) changed = true;
    f->FIndex = static_cast<int>(i);
    f->FComputed = d.Computed;
    // The flag is only ever added: a reused field that was already read-only stays so.
    if (d.ReadOnly) f->FReadOnly = true;
    fields.push_back(std::move(f));
  }
  for (auto& old : FFields)
    if (old) {
      changed = true;
      old->FDataSet = nullptr;
      old->FIndex = -1;
      // Detached fields are kept alive, not freed, so that a stale pointer can still be recognised
      // by its null FDataSet.
      FDetachedFields.push_back(std::move(old));
    }
  FFields = std::move(fields);
  std::vector<TFieldType> types;
  for (const auto& f : FFields) types.push_back(f->DataType());
  FStore.Reset(types);
  return changed;
}

// Refused during an edit because FBuffer and FChanged are sized to the fields that existed when
// the edit began.
TField* TDataSet::AddFieldDef(const TFieldDef& Def) {
  if (Def.Name.empty()) DatabaseError("A field needs a name");
  if (FindField(Def.Name)) DatabaseError("Duplicate field name '" + Def.Name + "'");
  if (State() == dsEdit || State() == dsInsert) DatabaseError("Cannot change the fields while editing");
  // FieldCount() is read before the field joins FFields, so it is the index of the new last
  // column.
  auto* f = new TField(this, Def.Name, Def.Type, FieldCount());
  f->FReadOnly = Def.ReadOnly;
  f->FComputed = Def.Computed;
  FFields.emplace_back(f);
  FStore.AddColumn(Def.Type);
  if (Active()) DataEvent(deLayoutChange);
  return f;
}

// Catches a field that SetFieldLayout has detached, before its index of -1 can be used on the
// buffer or the store.
void TDataSet::CheckFieldOwner(const TField& Field) const {
  if (Field.FDataSet != this) throw EDatabaseError("Field '" + Field.FieldName() + "' no longer belongs to a dataset");
}

// Presents a buffered value in the form of a store cell. Storage follows the field's type, while
// the filled member follows the kind of the value itself; a null fills none.
TDataSet::TCell TDataSet::EditCell(const TField& Field) const {
  TCell c;
  c.Storage = TRecordStore::StorageOf(Field.DataType());
  const TFieldValue& v = FBuffer[static_cast<size_t>(Field.FIndex)];
  c.Null = v.IsNull();
  if (v.IsInteger()) c.Int = v.Integer();
  else if (v.IsFloat()) c.Flt = v.Float();
  else if (v.IsString()) {
    c.HasText = true;
    c.Text = v.Str();
  }
  return c;
}

void TDataSet::AssignField(TField& Field, const TFieldValue& Value) {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) DatabaseError("Dataset not in edit or insert mode");
  if (Field.ReadOnly() || Field.Computed()) DatabaseError("Field '" + Field.FieldName() + "' cannot be modified");
  // Conversion comes before the buffer is touched, so a value that cannot be converted leaves the
  // edit as it was.
  TFieldValue v = Field.Coerce(Value);
  const auto col = static_cast<size_t>(Field.FIndex);
  FBuffer[col] = std::move(v);
  FChanged[col] = true;
  // Defaults set inside OnNewRecord do not count as a modification, so CheckBrowseMode cancels a
  // new record nobody has filled in instead of posting it.
  if (!FInNewRecord) FModified = true;
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&Field));
}

// Unlike AssignField, this accepts read-only and computed fields and sends no field event. Index
// must be a valid field position.
void TDataSet::SetBufferValue(int Index, const TFieldValue& Value) {
  if (FState != dsEdit && FState != dsInsert) DatabaseError("Dataset not in edit or insert mode");
  const auto col = static_cast<size_t>(Index);
  FBuffer[col] = FFields[col]->Coerce(Value);
  FChanged[col] = true;
  FModified = true;
}

// ---------------------------------------------------------------- cursor

int TDataSet::RecordCount() const {
  CheckActive();
  return FStore.RowCount();
}

// Counts from 1; an empty dataset gives 0 because FCur is -1, and a record being inserted gives
// -1.
int TDataSet::RecNo() const {
  CheckActive();
  if (FState == dsInsert) return -1;
  return FCur + 1;
}

void TDataSet::SetRecNo(int Value) {
  CheckActive();
  if (Value < 1 || Value > FStore.RowCount())
    DatabaseError(Format("Record number %d is out of range (1..%d)", Value, FStore.RowCount()));
  // The range was checked first, so a bad number leaves an open edit untouched.
  CheckBrowseMode();
  MoveCursorTo(Value - 1, false, false);
}

// Both flags are set even when the row stays the same, but the access hook and the scroll event
// need a real move. The distance is signed: from row 5 to row 2 it is -3.
void TDataSet::MoveCursorTo(int Row, bool Bof, bool Eof) {
  const int distance = Row - FCur;
  if (distance != 0 && FAccessHook) RecordAccessed(Row, raMove);  // may throw: nothing moved
  FCur = Row;
  FBof = Bof;
  FEof = Eof;
  if (distance != 0) DataEvent(deDataSetScroll, distance);
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  if (IsEmpty()) {
    FBof = FEof = true;
    return;
  }
  MoveCursorTo(0, true, false);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  if (IsEmpty()) {
    FBof = FEof = true;
    return;
  }
  MoveCursorTo(FStore.RowCount() - 1, false, true);
}

// Returns the distance really moved, which may be shorter than asked. With 5 rows and FCur 3,
// MoveBy(4) wants row 7, stops at 4, sets FEof and returns 1; MoveBy(1) also lands on 4 but leaves
// FEof false, since it did not try to pass the end.
int TDataSet::MoveBy(int Distance) {
  CheckActive();
  CheckBrowseMode();
  const int n = FStore.RowCount();
  if (n == 0) {
    FBof = FEof = true;
    return 0;
  }
  if (Distance == 0) return 0;
  // Read after CheckBrowseMode, because posting a pending insert moves the cursor.
  const int start = FCur;
  if (Distance > 0) {
    // The sum is formed in 64 bits, so a huge Distance cannot overflow before it is clamped.
    const long long want = static_cast<long long>(start) + Distance;
    const int target = static_cast<int>(std::min<long long>(want, n - 1));
    MoveCursorTo(target, false, want > n - 1);
  } else {
    const long long want = static_cast<long long>(start) + Distance;
    const int target = static_cast<int>(std::max<long long>(want, 0));
    MoveCursorTo(target, want < 0, false);
  }
  return FCur - start;
}

namespace {

bool TextMatches(std::string_view cell, const String& wanted, TLocateOptions options) {
  if (options.Contains(loPartialKey)) {
    // Without this test the view below would reach past the end of a shorter cell. An empty search
    // text matches any cell.
    if (cell.size() < wanted.size()) return false;
    const std::string_view head(cell.data(), wanted.size());
    return options.Contains(loCaseInsensitive) ? SameText(head, wanted) : head == wanted;
  }
  return options.Contains(loCaseInsensitive) ? SameText(cell, wanted) : cell == wanted;
}

}  // namespace

// Returns the first matching row or -1 and does not move the cursor. The column's storage decides
// how Value is compared; Options affect text columns only.
int TDataSet::FindRow(const TField& Field, const TFieldValue& Value, TLocateOptions Options) const {
  const int n = FStore.RowCount();
  const int col = Field.Index();
  const TRecordStore::TColumn& c = FStore.ColumnAt(col);
  if (Value.IsNull()) {
    // Only cells marked exactly kNull match, while the float and text scans below skip any cell
    // with a non-zero mark.
    for (int r = 0; r < n; ++r)
      if (c.Nulls[r] == TRecordStore::kNull) return r;
    return -1;
  }
  switch (c.Storage) {
    case TRecordStore::stInteger: {
      std::int64_t want = 0;
      if (Value.IsInteger()) want = Value.Integer();
      else if (Value.IsFloat()) {
        // A fraction cannot equal an integer: 2.5 finds nothing, while 2.0 is searched as 2.
        if (std::floor(Value.Float()) != Value.Float()) return -1;
        want = static_cast<std::int64_t>(Value.Float());
      } else if (!TryStrToInt64(Value.Str(), want)) return -1;
      return FStore.FindFirstInteger(col, want);
    }
    case TRecordStore::stFloat: {
      double want = 0;
      if (Value.IsInteger()) want = static_cast<double>(Value.Integer());
      else if (Value.IsFloat()) want = Value.Float();
      else {
        // Text that does not convert cannot match a number, so the failure means "not found"
        // rather than an error.
        try {
          want = Field.Coerce(Value).Float();
        } catch (const EConvertError&) {
          return -1;
        }
      }
      for (int r = 0; r < n; ++r)
        if (!c.Nulls[r] && c.Floats[r] == want) return r;
      return -1;
    }
    case TRecordStore::stText: {
      const String want = Value.ToString();
      for (int r = 0; r < n; ++r)
        if (!c.Nulls[r] && TextMatches(c.Texts[static_cast<std::size_t>(r)], want, Options)) return r;
      return -1;
    }
  }
  return -1;
}

bool TDataSet::Locate(const String& FieldName, const TFieldValue& Value, TLocateOptions Options) {
  CheckActive();
  TField* field = FieldByName(FieldName);
  // Comes after the name check, so an unknown field throws with the edit still open, and before
  // the search, so that freshly posted values can be found.
  CheckBrowseMode();
  const int row = FindRow(*field, Value, Options);
  if (row < 0) return false;
  MoveCursorTo(row, false, false);
  return true;
}

// ---------------------------------------------------------------- editing

bool TDataSet::CanModify() const { return Active() && !FReadOnly && InternalCanModify(); }

void TDataSet::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  // Post does not ask CanModify again, so the switch has to be refused while an edit is open.
  if (Value && (FState == dsEdit || FState == dsInsert))
    DatabaseError("Cannot make a dataset read-only while it is editing");
  FReadOnly = Value;
}

// Settles an open edit before the caller goes on: a modified record is posted, an untouched one
// cancelled. When Post throws, the caller's operation stops too and the edit stays open.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  if (FModified) Post();
  else Cancel();
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  if (IsEmpty()) DatabaseError("Cannot edit: the dataset has no records");
  FBuffer.resize(FFields.size());
  // The whole record is copied, so unassigned fields keep their values on Post; FChanged
  // separately tells the back end which ones were assigned.
  for (size_t i = 0; i < FFields.size(); ++i) FBuffer[i] = FStore.Get(FCur, static_cast<int>(i));
  FChanged.assign(FFields.size(), false);
  FModified = false;
  SetState(dsEdit);
}

// Starts a record that lives only in FBuffer: FStore gets no row until Post. FInsertAt remembers
// where it will go and FCurBeforeInsert where Cancel returns to.
void TDataSet::BeginNewRecord(int InsertAt) {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  FBuffer.assign(FFields.size(), TFieldValue());
  FChanged.assign(FFields.size(), false);
  FModified = false;
  FInsertAt = InsertAt;
  FCurBeforeInsert = FCur;
  // Must precede OnNewRecord, since AssignField accepts values only in edit or insert state.
  SetState(dsInsert);
  if (OnNewRecord) {
    FInNewRecord = true;
    TScopeGuard notInNewRecord([this] { FInNewRecord = false; });
    try {
      OnNewRecord(this);
    } catch (...) {
      // a failing default leaves no half-made record behind
      FInNewRecord = false;
      FBuffer.clear();
      FChanged.clear();
      FCur = FCurBeforeInsert;
      SetState(dsBrowse);
      throw;
    }
  }
  DataEvent(deDataSetChange);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  // The new record goes in front of the current one, or to row 0 when there is none.
  BeginNewRecord(FCur < 0 ? 0 : FCur);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  // The row count is read after CheckBrowseMode: with 3 rows and a modified insert pending, that
  // one is posted first and the new record aims at row 4.
  BeginNewRecord(FStore.RowCount());
}

void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  if (BeforePost) BeforePost(this);
  const bool inserting = FState == dsInsert;
  // Taken after BeforePost, so data changes made by that handler do not count; those made from
  // here on keep SendRecordChange from describing this as the only change.
  const std::uint64_t serial = FDataChangeSerial;
  // The back end goes first: if it throws, the buffer, the state and the store all stay as they
  // are, and the user can correct the record and post again.
  InternalPost(FBuffer, FChanged, inserting, inserting ? FInsertAt : FCur);
  TRecordChange change;
  change.Kind = inserting ? rckInserted : rckEdited;
  if (inserting) {
    FStore.InsertRow(FInsertAt, FBuffer);
    FCur = FInsertAt;
  } else {
    change.OldValues.reserve(FBuffer.size());
    for (size_t i = 0; i < FBuffer.size(); ++i) {
      // The old value has to be read before the next line overwrites it.
      change.OldValues.push_back(FStore.Get(FCur, static_cast<int>(i)));
      FStore.Set(FCur, static_cast<int>(i), FBuffer[i]);
    }
  }
  change.Row = FCur;
  FBof = FEof = false;
  FBuffer.clear();
  FChanged.clear();
  FModified = false;
  SetState(dsBrowse);
  SendRecordChange(std::move(change), serial);
  if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  if (FState == dsInsert) FCur = FCurBeforeInsert;
  FBuffer.clear();
  FChanged.clear();
  FModified = false;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

// During an insert this merely cancels the new record. During an edit the unposted values are
// dropped along with the record.
void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) DatabaseError("Cannot perform this operation on an empty dataset");
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  if (BeforeDelete) BeforeDelete(this);
  const std::uint64_t serial = FDataChangeSerial;
  InternalDelete(FCur);  // an exception leaves the record (and an edit) in place
  TRecordChange change;
  change.Kind = rckDeleted;
  change.Row = FCur;
  change.OldValues.reserve(FFields.size());
  for (size_t i = 0; i < FFields.size(); ++i) change.OldValues.push_back(FStore.Get(FCur, static_cast<int>(i)));
  ReportRecordDeleting();
  FStore.EraseRow(FCur);
  const int n = FStore.RowCount();
  const bool wasLast = FCur >= n;
  if (n == 0) {
    FCur = -1;
    FBof = FEof = true;
  } else {
    // The cursor stays on its row number and so meets the next record. Deleting row 2 of 3 has no
    // next one: FCur becomes 1 and FEof is set.
    if (wasLast) FCur = n - 1;
    FBof = false;
    FEof = wasLast;
  }
  FBuffer.clear();
  FChanged.clear();
  FModified = false;
  SetState(dsBrowse);
  SendRecordChange(std::move(change), serial);
  if (AfterDelete) AfterDelete(this);
}

void TDataSet::ReportRecordDeleting() {
  // the links that keep something per record hear of it while it can still be read
  const std::vector<TDataSource*> sources = FDataSources;
  // Walks a copy, because a reaction may attach or detach sources; one detached in the meantime is
  // skipped.
  for (TDataSource* s : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end()) s->RecordDeleting();
}

// Deletes one record for each listed value and skips values not found. The back end deletes at
// once, but the rows stay in FStore until the end, so row numbers hold throughout the loop and the
// links get a single deDataSetChange. Returns the number of records deleted.
int TDataSet::DeleteRecords(const String& FieldName, const std::vector<std::int64_t>& Values) {
  CheckActive();
  const TField* field = FieldByName(FieldName);
  CheckBrowseMode();
  if (Values.empty()) return 0;
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  const int col = field->Index();
  const TRecordStore::TColumn& column = FStore.ColumnAt(col);
  if (column.Storage != TRecordStore::stInteger) DatabaseError("Field '" + FieldName + "' is not an integer field");
  const int before = FCur;
  std::vector<int> rows;
  rows.reserve(Values.size());
  std::vector<std::uint8_t> gone(static_cast<std::size_t>(FStore.RowCount()), 0);
  // The rows deleted so far leave the store even when a later one fails.
  auto erase = TScopeGuard([&] {
    // The loop may have moved FCur for a record that was then refused, so the cursor goes back;
    // nothing changed, so no event is sent.
    if (rows.empty()) {
      FCur = before;
      return;
    }
    std::sort(rows.begin(), rows.end());
    int kept = 0;  // rows before the old cursor that stay
    bool cursorGone = false;
    for (int r : rows) {
      if (r < before) ++kept;
      if (r == before) cursorGone = true;
    }
    FStore.EraseRows(rows);
    const int n = FStore.RowCount();
    if (n == 0) {
      FCur = -1;
      FBof = FEof = true;
    } else {
      // Here kept is the number of deleted rows in front of the old cursor. With 8 rows, cursor 5
      // and rows 1, 3 and 5 deleted, kept is 2 and FCur becomes 3, the record that followed the
      // old one.
      FCur = before - kept;
      const bool pastEnd = FCur >= n;
      if (pastEnd) FCur = n - 1;
      FBof = false;
      FEof = pastEnd && cursorGone;
    }
    DataEvent(deDataSetChange);
  });
  for (std::int64_t value : Values) {
    // Deleted rows are still in the store, so a repeated value finds the same row again. For
    // values 7, 7 with 7 in rows 2 and 5, the second pass gets row 2, sees it marked in gone and
    // searches on to row 5.
    int row = FStore.FindFirstInteger(col, value);
    if (row >= 0 && gone[static_cast<std::size_t>(row)]) {
      // a value asked for again: its next record still there
      for (row = row + 1; row < FStore.RowCount(); ++row)
        if (!gone[static_cast<std::size_t>(row)] && !column.Nulls[static_cast<std::size_t>(row)] &&
            column.Ints[static_cast<std::size_t>(row)] == value)
          break;
      if (row >= FStore.RowCount()) row = -1;
    }
    if (row < 0) continue;
    // Puts the cursor on the doomed record without a scroll event, so that the handlers and
    // RecordDeleting read its fields.
    FCur = row;
    if (BeforeDelete) BeforeDelete(this);
    InternalDelete(row);
    ReportRecordDeleting();
    // Marked only after InternalDelete has succeeded, so a refused record is not erased from the
    // store.
    gone[static_cast<std::size_t>(row)] = 1;
    rows.push_back(row);
    if (AfterDelete) AfterDelete(this);
  }
  return static_cast<int>(rows.size());
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  const int before = FieldCount();
  // Field objects are compared by address, which reveals a replaced field even when the count is
  // the same. Detached fields stay allocated, so a new one cannot turn up at an old address.
  const std::vector<TField*> fieldsBefore = [&] {
    std::vector<TField*> v;
    for (auto& f : FFields) v.push_back(f.get());
    return v;
  }();
  const int row = InternalRefresh();
  bool layout = FieldCount() != before;
  for (int i = 0; !layout && i < FieldCount(); ++i)
    layout = FFields[static_cast<size_t>(i)].get() != fieldsBefore[static_cast<size_t>(i)];
  const int n = FStore.RowCount();
  if (n == 0) {
    FCur = -1;
    FBof = FEof = true;
  } else {
    // The row returned by InternalRefresh is used if it exists; otherwise the old position is
    // clamped: FCur 9 with 4 rows left becomes 3.
    FCur = row >= 0 && row < n ? row : std::clamp(FCur, 0, n - 1);
    FBof = FEof = false;
  }
  DataEvent(layout ? deLayoutChange : deDataSetChange);
}

// ---------------------------------------------------------------- transactions

void TDataSet::StartTransaction() {
  CheckActive();
  if (InTransaction()) DatabaseError("A transaction is already active");
  // Copies the complete store, so the cost grows with the number of rows.
  FSnapshot = std::make_unique<TRecordStore>(FStore);
}

void TDataSet::Commit() {
  if (!InTransaction()) DatabaseError("No transaction is active");
  FSnapshot.reset();
}

void TDataSet::Rollback() {
  if (!InTransaction()) DatabaseError("No transaction is active");
  // The snapshot is taken out before any notification goes out, so reactions no longer find it in
  // FSnapshot.
  std::unique_ptr<TRecordStore> rows = std::move(FSnapshot);
  if (!Active()) {
    FStore = std::move(*rows);  // the rows of a closed in-memory dataset stay
    return;
  }
  RestoreRows(std::move(*rows));
}

void TDataSet::RestoreRows(TRecordStore&& Rows) {
  // an open edit belongs to the undone work: dropped without a write
  if (FState == dsEdit || FState == dsInsert) {
    if (FState == dsInsert) FCur = FCurBeforeInsert;
    FBuffer.clear();
    FChanged.clear();
    FModified = false;
    SetState(dsBrowse);
  }
  FStore = std::move(Rows);
  const int n = FStore.RowCount();
  if (n == 0) {
    FCur = -1;
    FBof = FEof = true;
  } else {
    // The cursor keeps its row number, not its record, which may now stand elsewhere.
    FCur = std::clamp(FCur, 0, n - 1);
    FBof = FEof = false;
  }
  DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- notifications

void TDataSet::DisableControls() { ++FDisableCount; }

// Calls nest, and only the outermost one delivers; a call without a matching DisableControls is
// ignored.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  // Copied and cleared before delivery, since a reaction may disable the controls again and
  // collect new events.
  const bool state = FPendingState, data = FPendingData, layout = FPendingLayout;
  FPendingState = FPendingData = FPendingLayout = false;
  // State goes first because an inactive link ignores data events. A layout change then stands in
  // for a pending data change.
  if (state) DataEvent(deUpdateState);
  if (layout) DataEvent(deLayoutChange);
  else if (data) DataEvent(deDataSetChange);
}

// Attaches the description of a single changed record to the event, but only if nothing else
// changed the data since SerialBefore. If the serial was 10 and a reaction to the state change
// refreshed the dataset, it is now 11 and the links get a plain deDataSetChange.
void TDataSet::SendRecordChange(TRecordChange&& Change, std::uint64_t SerialBefore) {
  if (FDisableCount == 0 && FDataChangeDepth == 0 && FDataChangeSerial == SerialBefore && !FDataSources.empty())
    FRecordChange = std::move(Change);
  DataEvent(deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  const bool dataChange = Event == deDataSetChange || Event == deLayoutChange;
  if (dataChange) {
    // Counted even while controls are disabled or no source is attached, so that the comparison in
    // SendRecordChange misses no change.
    ++FDataChangeSerial;
    // a change made while the links hear of another: theirs is no longer the only one
    if (FDataChangeDepth > 0) FRecordChange = TRecordChange();
  }
  if (FDisableCount > 0) {
    // Everything except state and layout, including scrolls and field changes, collapses into one
    // pending data change.
    if (Event == deUpdateState) FPendingState = true;
    else if (Event == deLayoutChange) FPendingLayout = true;
    else FPendingData = true;
    return;
  }
  if (FDataSources.empty()) return;
  if (dataChange) ++FDataChangeDepth;
  // Runs even when a reaction throws. FRecordChange is valid only during delivery and is cleared
  // when the outermost one ends.
  TScopeGuard delivered([this, dataChange] {
    if (dataChange && --FDataChangeDepth == 0) FRecordChange = TRecordChange();
  });
  // a reaction may attach or detach sources; deliver to those still attached
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* s : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end()) s->DataEvent(Event, Info);
}

// Adding a source twice has no effect, so it gets each event once.
void TDataSet::AddDataSource(TDataSource* Source) {
  if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end()) FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source), FDataSources.end());
}

}  // namespace holo
