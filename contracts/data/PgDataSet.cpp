/*
 * Reads the rows of one table or query through a server-side cursor into an in-memory record
 * store, and writes posted and deleted records back one statement at a time. ReadRows does the
 * reading for both opening and refreshing: it fetches the first batch, has AnalyseSource work out
 * which table the columns come from, lays out the fields, appends the rows and ends with
 * ChooseKey. What those two find (FUpdateTableSQL, FColumns, FKeyIndex) decides whether
 * InternalPost and InternalDelete may write at all. Change notifications end in a refresh, which
 * is put off while the user is editing.
 */
#include "contracts/data/PgDataSet.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

// Type oids of the server's built-in types that map to other fields than text.
enum : unsigned {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701
};

// Numeric, dates and the other types read as text, which keeps every digit.
TFieldType TypeFromOid(unsigned Oid) {
  switch (Oid) {
    // Booleans are kept as integers: ReadValue and ReadRows turn the server's "t" into 1 and any
    // other text into 0.
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return ftInteger;
    case kFloat4:
    case kFloat8: return ftFloat;
    case kBytea: return ftBlob;
    default: return ftString;
  }
}

// Counted across all datasets of the process, so that two reads on one connection do not pick the
// same cursor name: holo_read_1, holo_read_2 and so on.
int gCursorSerial = 0;

// Looks at the state libpq has on record and sends nothing. The cleanup paths ask this first,
// because a rollback makes no sense on a session that is gone.
bool SessionUsable(TPgConnection& C) { return C.Handle() && PQstatus(C.Handle()) == CONNECTION_OK; }

}  // namespace

TPgDataSet::TPgDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TPgDataSet::~TPgDataSet() {
  // Closed here, while the overrides of this class still exist; by the time the base destructor
  // runs they are gone. Detaching afterwards takes this dataset off the connection's list, which
  // holds plain pointers.
  Close();
  SetConnection(nullptr);
}

void TPgDataSet::SetConnection(TPgConnection* Value) {
  if (Value == FConnection) return;
  // Rows, table oids and the quoted table name all belong to the old connection, so the dataset is
  // closed before it changes lists.
  Close();
  if (FConnection) FConnection->RemoveDataSet(this);
  FConnection = Value;
  if (FConnection) FConnection->AddDataSet(this);
}

void TPgDataSet::SetTableName(const String& Value) {
  if (Value == FTableName) return;
  CheckInactive("change the table");
  FTableName = Value;
  // A table name and a query exclude each other: setting one clears the other. Setting an empty
  // value leaves the other as it is.
  if (!Value.empty()) FSQL.clear();
}

void TPgDataSet::SetSQL(const String& Value) {
  if (Value == FSQL) return;
  CheckInactive("change the query");
  FSQL = Value;
  // ReadRows uses the query only while the table name is empty, so a name left here would win over
  // the new query.
  if (!Value.empty()) FTableName.clear();
}

void TPgDataSet::SetKeyFieldName(const String& Value) {
  if (Value == FKeyFieldName) return;
  CheckInactive("change the key field");
  FKeyFieldName = Value;
}

void TPgDataSet::SetFetchSize(int Value) {
  if (Value < 1) DatabaseError("The fetch size must be at least 1");
  FFetchSize = Value;
}

void TPgDataSet::SetFollowChanges(bool Value) {
  if (Value == FFollowChanges) return;
  FFollowChanges = Value;
  // A refresh still owed from earlier notifications is dropped with either change of the setting.
  // The connection is told only when following is switched on.
  FPendingRefresh = false;
  if (Value && FConnection) FConnection->FollowingChanged();
}

TField* TPgDataSet::KeyField() const { return Active() && FKeyIndex >= 0 ? Fields(FKeyIndex) : nullptr; }

bool TPgDataSet::InternalCanModify() const {
  // Three things must hold: AnalyseSource found one writable table, ChooseKey found a key column
  // that belongs to it, and the session is open. InternalPost and InternalDelete test this again
  // before building SQL.
  return !FUpdateTableSQL.empty() && FKeyIndex >= 0 && FConnection && FConnection->Connected();
}

void TPgDataSet::ConnectionClosing() { Close(); }

bool TPgDataSet::InTransaction() const { return FConnection && FConnection->InTransaction(); }

void TPgDataSet::StartTransaction() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->StartTransaction();
}

void TPgDataSet::Commit() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->Commit();
}

void TPgDataSet::Rollback() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->Rollback();
}

void TPgDataSet::RolledBack() {
  if (!Active()) return;
  // The edit is dropped before the rows are read again, since it started from rows that the
  // rollback may have undone.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  Refresh();
}

bool TPgDataSet::ReadsTableOf(const std::set<unsigned>& Tables) const {
  // FTablesRead holds the tables that supply a result column directly. A table that a query merely
  // filters on is not in it and does not match here.
  return std::any_of(FTablesRead.begin(), FTablesRead.end(), [&](unsigned t) { return Tables.count(t) != 0; });
}

void TPgDataSet::ChangeNotified() {
  // Any state but browsing only sets the flag, however many notifications arrive;
  // RunPendingRefresh later turns it into a single refresh.
  if (State() != dsBrowse) {
    FPendingRefresh = true;  // the user's edit comes first
    return;
  }
  FPendingRefresh = false;
  Refresh();
}

void TPgDataSet::RunPendingRefresh() {
  // Goes back through ChangeNotified, which clears the flag before it refreshes. Calling this with
  // nothing owed, or during an edit, does nothing.
  if (FPendingRefresh && Active() && State() == dsBrowse) ChangeNotified();
}

void TPgDataSet::InternalOpen() {
  if (!FConnection) DatabaseError("No database connection");
  if (FTableName.empty() && FSQL.empty()) DatabaseError("No table name or query given");
  FConnection->Open();
  try {
    // A read that fails half way may have filled the store and set the update table already. Both
    // are cleared so that the dataset does not look modifiable; the connection stays open.
    ReadRows();
  } catch (...) {
    FStore.Clear();
    FUpdateTable.clear();
    FUpdateTableSQL.clear();
    throw;
  }
}

void TPgDataSet::InternalClose() {
  FStore.Clear();
  FUpdateTable.clear();
  FUpdateTableSQL.clear();
  FTablesRead.clear();
  FKeyIndex = -1;
  FPendingRefresh = false;
}

// Returns the row where the record that was current now stands, found by its key, or -1 when there
// was no key or the record is gone.
int TPgDataSet::InternalRefresh() {
  TFieldValue key;
  const bool haveKey = FKeyIndex >= 0 && CurrentRow() >= 0;
  // The key must be copied out now, because the store is moved away below.
  if (haveKey) key = FStore.Get(CurrentRow(), FKeyIndex);
  if (!FConnection || !FConnection->Connected()) DatabaseError("The database connection is not open");
  // The rows read before stay aside: a read that fails part way puts them
  // back, and they tell which records changed.
  TRecordStore before = std::move(FStore);
  // Starts from a fresh store instead of relying on what the move left behind.
  FStore = TRecordStore();
  // ReadRows lays out the fields anew, and they can differ from before, for instance when a column
  // was added to a table read with SELECT *. Old and new rows may be compared or swapped only
  // while the layout is the same.
  const auto layout = CurrentLayout();
  try {
    ReadRows();
  } catch (...) {
    // The old rows go back only if they still fit the fields. If the layout had already changed
    // when the read failed, the store is left empty.
    if (CurrentLayout() == layout) FStore = std::move(before);
    else FStore.Clear();
    throw;
  }
  if (OnRecordsChanged && FKeyIndex >= 0 && CurrentLayout() == layout) {
    const std::vector<TFieldValue> changed = ChangedKeys(before);
    if (!changed.empty()) OnRecordsChanged(this, changed);
  }
  // FKeyIndex is tested again because ReadRows has chosen the key anew and may have found none.
  if (!haveKey || FKeyIndex < 0 || key.IsNull()) return -1;
  // Integer keys are looked up directly in the integer column; other keys take the loop below,
  // which builds a value for each row it compares.
  if (key.IsInteger() && FStore.ColumnAt(FKeyIndex).Storage == TRecordStore::stInteger)
    return FStore.FindFirstInteger(FKeyIndex, key.Integer());
  for (int r = 0; r < FStore.RowCount(); ++r)
    if (!FStore.IsNull(r, FKeyIndex) && FStore.Get(r, FKeyIndex) == key) return r;
  return -1;
}

std::vector<std::pair<String, TFieldType>> TPgDataSet::CurrentLayout() const {
  std::vector<std::pair<String, TFieldType>> defs;
  for (int i = 0; i < FieldCount(); ++i) defs.emplace_back(Fields(i)->FieldName(), Fields(i)->DataType());
  return defs;
}

// Finds the records present in both reads whose values differ. With rows (1, a), (2, b) before and
// (1, a), (2, c), (3, d) now, the result holds just key 2. Deleted records are not reported. The
// caller must have checked that the layout is unchanged, since one FKeyIndex serves both stores.
std::vector<TFieldValue> TPgDataSet::ChangedKeys(const TRecordStore& Before) const {
  std::vector<TFieldValue> keys;
  if (Before.ColumnCount() != FStore.ColumnCount()) return keys;
  const bool intKey = FStore.ColumnAt(FKeyIndex).Storage == TRecordStore::stInteger;
  // Old rows are indexed by key first, so that each new row needs one lookup instead of a scan.
  // Text and other non-integer keys are compared through their string form.
  std::unordered_map<std::int64_t, int> oldRows;
  std::map<String, int> oldTextRows;
  for (int r = 0; r < Before.RowCount(); ++r) {
    if (Before.IsNull(r, FKeyIndex)) continue;
    // emplace keeps the first row when a key occurs twice, so later duplicates are compared with
    // that first one.
    if (intKey) oldRows.emplace(Before.Integer(r, FKeyIndex), r);
    else oldTextRows.emplace(Before.Get(r, FKeyIndex).ToString(), r);
  }
  for (int r = 0; r < FStore.RowCount(); ++r) {
    if (FStore.IsNull(r, FKeyIndex)) continue;
    int old = -1;
    if (intKey) {
      auto it = oldRows.find(FStore.Integer(r, FKeyIndex));
      if (it != oldRows.end()) old = it->second;
    } else {
      auto it = oldTextRows.find(FStore.Get(r, FKeyIndex).ToString());
      if (it != oldTextRows.end()) old = it->second;
    }
    if (old < 0) continue;  // a new record: the view reads it anyway
    for (int c = 0; c < FStore.ColumnCount(); ++c)
      if (!(Before.Get(old, c) == FStore.Get(r, c))) {
        keys.push_back(FStore.Get(r, FKeyIndex));
        break;
      }
  }
  return keys;
}

// Converts one value from the server's text format. SQL NULL becomes an empty TFieldValue, tested
// first because libpq returns an empty string for it, which would otherwise look like a real
// value.
TFieldValue TPgDataSet::ReadValue(pg_result* Result, int Row, int Col) const {
  if (PQgetisnull(Result, Row, Col)) return TFieldValue();
  const char* text = PQgetvalue(Result, Row, Col);
  const int len = PQgetlength(Result, Row, Col);
  const unsigned type = PQftype(Result, Col);
  switch (TypeFromOid(type)) {
    case ftInteger: {
      if (type == kBool) return TFieldValue(static_cast<std::int64_t>(text[0] == 't'));
      std::int64_t v = 0;
      std::from_chars(text, text + len, v);
      return TFieldValue(v);
    }
    case ftFloat: return TFieldValue(std::strtod(text, nullptr));
    case ftBlob: {
      size_t n = 0;
      // Turns the escaped text back into raw bytes. The length comes from n, as the data may
      // contain zero bytes, and the buffer is libpq's, to be released with PQfreemem once it has
      // been copied.
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      if (!bytes) DatabaseError("Cannot read a binary value: out of memory");
      TFieldValue v(String(reinterpret_cast<const char*>(bytes), n));
      PQfreemem(bytes);
      return v;
    }
    default: return TFieldValue(String(text, static_cast<size_t>(len)));
  }
}

// Works out from the first batch where each column comes from and whether the rows can be written
// back. It narrows the source to a single table oid, asks the catalog for that table's kind, name
// and columns, then fills FColumns. Wherever it gives up, FUpdateTableSQL stays empty and the
// dataset is read-only.
void TPgDataSet::AnalyseSource(pg_result* Description) {
  TPgConnection& c = *FConnection;
  const int n = PQnfields(Description);
  FColumns.assign(static_cast<size_t>(n), TColumnInfo());
  FUpdateTable.clear();
  FUpdateTableSQL.clear();
  FReadOnlyReason.clear();
  FPkColumn.clear();
  FTablesRead.clear();
  for (int i = 0; i < n; ++i) {
    // PQftable gives 0 for an expression. Each table is listed once, however many of its columns
    // are selected.
    const unsigned t = PQftable(Description, i);
    if (t != 0 && std::find(FTablesRead.begin(), FTablesRead.end(), t) == FTablesRead.end()) FTablesRead.push_back(t);
  }

  unsigned table = 0;
  if (FTablesRead.size() == 1) table = FTablesRead.front();
  if (!FSQL.empty() && table != 0) {
    // the plan names every table the query reads, joined or filtered on
    const std::vector<TFieldValue> none;
    // EXPLAIN without ANALYZE plans the query but does not run it. The result columns alone are
    // not enough: a query can select from one table and join another.
    TPgResult plan = c.Execute("EXPLAIN (FORMAT JSON) " + FSQL, &none);
    const String json = plan.RowCount() > 0 ? plan.Text(0, 0) : String();
    std::set<String> names;
    const String marker = "\"Relation Name\": \"";
    // Collects the text after each marker, so "Relation Name": "orders" yields orders. A set is
    // used because one table can occur in several plan nodes, as in a self-join, and must count
    // once.
    for (size_t at = json.find(marker); at != String::npos; at = json.find(marker, at + 1)) {
      const size_t start = at + marker.size();
      // The scan steps over a backslash and the character after it together, so that an escaped
      // quote does not end the name early.
      size_t end = start;
      while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      names.insert(json.substr(start, end - start));
    }
    if (names.size() > 1) {
      FReadOnlyReason = "the query reads more than one table";
      table = 0;
    }
  } else if (!FSQL.empty()) {
    FReadOnlyReason = FTablesRead.empty() ? "the query reads no table" : "the query reads more than one table";
  }

  std::vector<String> attNames;  // by attribute number
  std::vector<bool> generated;
  if (table != 0) {
    const std::vector<TFieldValue> oid = {static_cast<std::int64_t>(table)};
    // The regclass cast yields the name already quoted, and with its schema where the search path
    // needs it. That form goes into the SQL of the writes as it stands; the plain relname serves
    // for messages.
    TPgResult rel = c.Execute("SELECT relkind, relname, $1::oid::regclass::text FROM pg_class WHERE oid = $1", &oid);
    if (rel.RowCount() == 1) {
      const String kind = rel.Text(0, 0);
      if (kind == "v" || kind == "m") {
        FReadOnlyReason = "'" + rel.Text(0, 1) + "' is a view";
      } else if (kind == "r" || kind == "p" || kind == "f") {
        // Ordinary, partitioned and foreign tables can be written; this is the one place that sets
        // the update table.
        FUpdateTable = rel.Text(0, 1);
        FUpdateTableSQL = rel.Text(0, 2);
      } else {
        FReadOnlyReason = "'" + rel.Text(0, 1) + "' is not a table";
      }
    }
  }
  if (!FUpdateTableSQL.empty()) {
    const std::vector<TFieldValue> oid = {static_cast<std::int64_t>(table)};
    // One row per live column: its number, name, whether it is generated, whether it is in the
    // primary key, and how many columns that key's index has.
    TPgResult cols = c.Execute("SELECT attnum, attname, attgenerated <> '', "
                               "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
                               "AND a.attnum = ANY (i.indkey)), "
                               "(SELECT i.indnatts FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary) "
                               "FROM pg_attribute a WHERE attrelid = $1 AND attnum > 0 AND NOT attisdropped",
                               &oid);
    for (int r = 0; r < cols.RowCount(); ++r) {
      const int num = std::atoi(cols.Text(r, 0).c_str());
      // Numbers start at 1 and have gaps where columns were dropped. With columns 1, 2 and 4 the
      // lists grow to five entries, and entries 0 and 3 stay empty.
      if (num >= static_cast<int>(attNames.size())) {
        attNames.resize(static_cast<size_t>(num) + 1);
        generated.resize(static_cast<size_t>(num) + 1);
      }
      attNames[static_cast<size_t>(num)] = cols.Text(r, 1);
      generated[static_cast<size_t>(num)] = cols.Text(r, 2) == "t";
      // A key of two or more columns leaves FPkColumn empty, because the writes find their row by
      // one column.
      if (cols.Text(r, 3) == "t" && cols.Text(r, 4) == "1") FPkColumn = cols.Text(r, 1);
    }
  }
  for (int i = 0; i < n; ++i) {
    TColumnInfo& info = FColumns[static_cast<size_t>(i)];
    const int num = PQftablecol(Description, i);
    // Expressions have column number 0 and system columns negative ones. Neither gets an Origin,
    // so InternalPost leaves them out.
    if (!FUpdateTableSQL.empty() && PQftable(Description, i) == table && num > 0 &&
        num < static_cast<int>(attNames.size())) {
      info.Origin = attNames[static_cast<size_t>(num)];
      info.Computed = generated[static_cast<size_t>(num)];
    } else {
      info.Computed = true;  // an expression, or a column of another table
    }
  }
}

// Picks the column that identifies a record in UPDATE and DELETE: the key field that was set, else
// the primary key. Without either, FKeyIndex stays -1 and FReadOnlyReason tells why. It needs the
// fields and FColumns of the current read, so it runs after both are set.
void TPgDataSet::ChooseKey() {
  FKeyIndex = -1;
  const int n = FieldCount();
  if (!FKeyFieldName.empty()) {
    const TField* key = FieldByName(FKeyFieldName);
    if (FColumns[static_cast<size_t>(key->Index())].Origin.empty())
      FReadOnlyReason = "the key field '" + FKeyFieldName + "' is not a column of the table";
    else FKeyIndex = key->Index();
  } else if (!FPkColumn.empty()) {
    // Compares the table's column name, not the field name, so a primary key selected under an
    // alias is still found.
    for (int i = 0; i < n; ++i)
      if (FColumns[static_cast<size_t>(i)].Origin == FPkColumn) FKeyIndex = i;
    if (FKeyIndex < 0) FReadOnlyReason = "the key column '" + FPkColumn + "' is not selected";
  } else if (!FUpdateTableSQL.empty()) {
    FReadOnlyReason = "the table has no single-column primary key and no key field is set";
  }
}

// Reads all rows through a cursor, within a transaction of its own or, if the caller has one open,
// within a savepoint, so that a failed read leaves the caller's transaction usable.
void TPgDataSet::ReadRows() {
  TPgConnection& c = *FConnection;
  const String source = FTableName.empty() ? FSQL : "SELECT * FROM " + c.QuoteIdentifier(FTableName);
  const bool own = !c.InTransaction();
  const String cursor = "holo_read_" + IntToStr(static_cast<long long>(++gCursorSerial));
  const std::vector<TFieldValue> none;
  // A query given as text runs read-only when the dataset owns the
  // transaction: a function it calls cannot write either.
  c.Execute(own ? (FSQL.empty() ? "BEGIN" : "BEGIN READ ONLY") : "SAVEPOINT holo_read", &none);
  bool finished = false;
  // Undoes the transaction or savepoint on every way out before finished is set, including a
  // failure of the final COMMIT. A lost session is skipped, as the server has dropped its
  // transaction with it.
  TScopeGuard undo([&] {
    if (finished || !SessionUsable(c)) return;
    try {
      if (own) {
        c.Execute("ROLLBACK", &none);
      } else {
        c.Execute("ROLLBACK TO SAVEPOINT holo_read", &none);
        c.Execute("RELEASE SAVEPOINT holo_read", &none);
      }
    } catch (...) {
      // the failure that brought us here is the one to report
    }
  });
  // The cursor lives only as long as the transaction, hence the BEGIN above even for plain
  // reading. Rows are taken strictly forward, which NO SCROLL tells the server.
  c.Execute("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + source, &none);
  const String fetch = "FETCH FORWARD " + IntToStr(static_cast<long long>(FFetchSize)) + " FROM " + cursor;

  // The first batch is fetched on its own because its description defines the fields, even when it
  // has no rows. The pointer first belongs to batch, which must keep its result until these rows
  // are appended.
  TPgResult batch = c.Execute(fetch, &none);
  pg_result* first = batch.Get();
  const int n = PQnfields(first);
  AnalyseSource(first);
  std::vector<TFieldDef> defs;
  std::vector<unsigned> types;
  for (int i = 0; i < n; ++i) {
    TFieldDef d;
    const String name = PQfname(first, i);
    String unique = name;
    // Field names must be unique, while a query may return the same name repeatedly: id, id, id
    // become id, id_1, id_2.
    for (int k = 1; std::any_of(defs.begin(), defs.end(), [&](const TFieldDef& x) { return SameText(x.Name, unique); });
         ++k)
      unique = name + "_" + IntToStr(k);
    d.Name = unique;
    types.push_back(PQftype(first, i));
    d.Type = TypeFromOid(types.back());
    d.Computed = FColumns[static_cast<size_t>(i)].Computed;
    defs.push_back(std::move(d));
  }
  SetFieldLayout(defs);
  // Makes room for the last row count plus a sixteenth, to allow for growth: 1600 rows last time
  // reserve 1700 now.
  if (FLastRowCount > 0) FStore.Reserve(static_cast<size_t>(FLastRowCount) + static_cast<size_t>(FLastRowCount) / 16);
  std::vector<TRecordStore::TColumn*> cols;
  for (int i = 0; i < n; ++i) cols.push_back(&FStore.Column(i));

  auto append = [&](pg_result* r) {
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
      for (int i = 0; i < n; ++i) {
        TRecordStore::TColumn& col = *cols[static_cast<size_t>(i)];
        const bool null = PQgetisnull(r, row, i) != 0;
        col.Nulls.push_back(null);
        const char* text = PQgetvalue(r, row, i);
        const int len = PQgetlength(r, row, i);
        switch (col.Storage) {
          case TRecordStore::stInteger: {
            std::int64_t v = 0;
            if (!null) {
              if (types[static_cast<size_t>(i)] == kBool) v = text[0] == 't';
              else std::from_chars(text, text + len, v);
            }
            col.Ints.push_back(v);
            break;
          }
          case TRecordStore::stFloat: col.Floats.push_back(null ? 0.0 : std::strtod(text, nullptr)); break;
          case TRecordStore::stText:
            if (null) col.Texts.PushBack({});
            else if (types[static_cast<size_t>(i)] == kBytea) col.Texts.PushBack(ReadValue(r, row, i).Str());
            else col.Texts.PushBack(std::string_view(text, static_cast<size_t>(len)));
            break;
        }
      }
      FStore.CommitAppendedRow();
    }
  };
  append(batch.Get());
  // the rest streams, the next batch always on its way
  if (PQntuples(batch.Get()) == FFetchSize) {
    // Frees the first result before the rest streams in; first must not be used from here on.
    batch = TPgResult();
    c.FetchAll(fetch, FFetchSize, append);
  }
  batch = TPgResult();
  c.Execute("CLOSE " + cursor, &none);
  if (own) c.Execute("COMMIT", &none);
  else c.Execute("RELEASE SAVEPOINT holo_read", &none);
  // Set only after the transaction or savepoint has ended, since from here the guard does nothing.
  finished = true;
  FStore.ShrinkToFit();
  FLastRowCount = FStore.RowCount();
  ++FReadCount;
  FPendingRefresh = false;  // the rows are fresh
  ChooseKey();
}

TPgResult TPgDataSet::Write(const String& SQL, const std::vector<TFieldValue>& Params,
                            const std::vector<bool>& Binary) {
  TPgConnection& c = *FConnection;
  // Without an open transaction the statement commits or fails by itself, so no savepoint is
  // needed.
  if (!c.InTransaction()) return c.Execute(SQL, &Params, &Binary);
  // Inside the caller's transaction a failed statement would spoil the
  // whole transaction: a savepoint keeps the failure to this write.
  const std::vector<TFieldValue> none;
  c.Execute("SAVEPOINT holo_write", &none);
  try {
    TPgResult r = c.Execute(SQL, &Params, &Binary);
    c.Execute("RELEASE SAVEPOINT holo_write", &none);
    return r;
  } catch (...) {
    // Rolling back to a savepoint keeps it in place, so it is released as well. Errors during this
    // cleanup are swallowed, so that the caller sees why the write itself failed.
    if (SessionUsable(c) && c.InTransaction()) {
      try {
        c.Execute("ROLLBACK TO SAVEPOINT holo_write", &none);
        c.Execute("RELEASE SAVEPOINT holo_write", &none);
      } catch (...) {}
    }
    throw;
  }
}

// Writes the changed columns of one record and reads the stored row back into Buffer through
// RETURNING, which saves a second query. Buffer is altered only after the server has accepted the
// write.
void TPgDataSet::InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                              int Row) {
  if (!InternalCanModify()) DatabaseError("Cannot modify a read-only dataset");
  TPgConnection& c = *FConnection;
  std::vector<int> writes;
  std::vector<int> returned;
  for (int i = 0; i < FieldCount(); ++i) {
    const TColumnInfo& col = FColumns[static_cast<size_t>(i)];
    if (col.Origin.empty()) continue;
    // Every column of the table is read back, even an unchanged or generated one, as the server
    // may have altered it. The list is not empty here: the key column has an Origin.
    returned.push_back(i);
    if (Changed[static_cast<size_t>(i)] && !col.Computed) writes.push_back(i);
  }
  // An insert goes on even with nothing filled in and becomes INSERT ... DEFAULT VALUES.
  if (!Inserting && writes.empty()) return;  // nothing was changed

  String returning = " RETURNING ";
  for (size_t k = 0; k < returned.size(); ++k)
    returning += (k ? ", " : "") + c.QuoteIdentifier(FColumns[static_cast<size_t>(returned[k])].Origin);

  std::vector<TFieldValue> params;
  std::vector<bool> binary;
  for (int i : writes) {
    params.push_back(Buffer[static_cast<size_t>(i)]);
    binary.push_back(Fields(i)->DataType() == ftBlob);
  }
  String sql;
  if (Inserting) {
    if (writes.empty()) {
      sql = "INSERT INTO " + FUpdateTableSQL + " DEFAULT VALUES";
    } else {
      String names, values;
      for (size_t k = 0; k < writes.size(); ++k) {
        names += (k ? ", " : "") + c.QuoteIdentifier(FColumns[static_cast<size_t>(writes[k])].Origin);
        values += (k ? ", $" : "$") + IntToStr(static_cast<long long>(k + 1));
      }
      sql = "INSERT INTO " + FUpdateTableSQL + " (" + names + ") VALUES (" + values + ")";
    }
  } else {
    // The key comes from the stored row, not from Buffer, so a record whose key was edited is
    // still found under its old key. With two changed columns the SET list takes $1 and $2, and
    // the key is $3.
    const TFieldValue key = FStore.Get(Row, FKeyIndex);
    if (key.IsNull()) DatabaseError("The record has no key and cannot be written");
    sql = "UPDATE " + FUpdateTableSQL + " SET ";
    for (size_t k = 0; k < writes.size(); ++k)
      sql += (k ? ", " : "") + c.QuoteIdentifier(FColumns[static_cast<size_t>(writes[k])].Origin) + " = $" +
             IntToStr(static_cast<long long>(k + 1));
    sql += " WHERE " + c.QuoteIdentifier(FColumns[static_cast<size_t>(FKeyIndex)].Origin) + " = $" +
           IntToStr(static_cast<long long>(writes.size() + 1));
    params.push_back(key);
    binary.push_back(Fields(FKeyIndex)->DataType() == ftBlob);
  }
  sql += returning;
  TPgResult r = Write(sql, params, binary);
  // An UPDATE that matches no row is no error to the server, so the missing RETURNING row is what
  // shows that the record has gone or has another key.
  if (r.RowCount() == 0) {
    if (Inserting) DatabaseError("The database did not store the new record");
    DatabaseError("The record is no longer in table '" + FUpdateTable + "' (changed or deleted elsewhere)");
  }
  // the row as the server stored it: its new key, defaults, generated columns
  for (size_t k = 0; k < returned.size(); ++k) {
    // Result column k belongs to field returned[k]; the two differ once an expression stands among
    // the selected columns.
    const int i = returned[k];
    try {
      Buffer[static_cast<size_t>(i)] = Fields(i)->Coerce(ReadValue(r.Get(), 0, static_cast<int>(k)));
    } catch (const EConvertError&) {
      // keep the value that was written
    }
  }
}

void TPgDataSet::InternalDelete(int Row) {
  if (!InternalCanModify()) DatabaseError("Cannot modify a read-only dataset");
  TPgConnection& c = *FConnection;
  // As with an update, the row is addressed by its stored key. A NULL key is refused up front,
  // because a comparison with NULL matches no row.
  const TFieldValue key = FStore.Get(Row, FKeyIndex);
  if (key.IsNull()) DatabaseError("The record has no key and cannot be deleted");
  const String sql = "DELETE FROM " + FUpdateTableSQL + " WHERE " +
                     c.QuoteIdentifier(FColumns[static_cast<size_t>(FKeyIndex)].Origin) + " = $1";
  TPgResult r = Write(sql, {key}, {Fields(FKeyIndex)->DataType() == ftBlob});
  // No RETURNING here, so the affected row count tells whether the record was still there.
  if (r.RowsAffected() == 0)
    DatabaseError("The record is no longer in table '" + FUpdateTable + "' (changed or deleted elsewhere)");
}

}  // namespace holo
