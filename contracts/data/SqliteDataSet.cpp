/*
 * Loads the rows of a table or query into the record store and writes edits back through cached,
 * prepared statements that find a row by its key. Opening and refreshing follow one path: the
 * query is prepared under an authorizer, AnalyseSource picks the table that can be written and the
 * columns behind the fields, then ReadRows builds the fields, copies the rows and settles the key
 * index. That order matters, because ReadRows uses what AnalyseSource left in FColumns, FPkColumn
 * and FUpdateTable. Posting and deleting bind values to a cached statement and run it with
 * RunWrite inside AsOneWrite.
 */
#include "contracts/data/SqliteDataSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

// Collects the tables a statement reads while it is prepared.
int CollectTablesRead(void* context, int action, const char* table, const char*, const char*, const char*) {
  // SQLite reports a read for each column used, so "SELECT a, b FROM t" comes here twice for t and
  // must still leave one entry.
  if (action == SQLITE_READ && table) {
    auto* tables = static_cast<std::vector<String>*>(context);
    const String t = table;
    if (std::none_of(tables->begin(), tables->end(), [&](const String& x) { return SameText(x, t); }))
      tables->push_back(t);
  }
  // Another result would change the query: SQLITE_DENY fails the prepare and SQLITE_IGNORE makes
  // the column read as NULL.
  return SQLITE_OK;
}

// The field type for a declared column type, after SQLite's affinity rules.
// Numeric affinity (DECIMAL, DATE, BOOLEAN ...) reads as text, which loses
// nothing; ftUnknown when there is no declared type.
TFieldType TypeFromDecl(const char* decl) {
  if (!decl || !*decl) return ftUnknown;
  const String t = UpperCase(decl);
  auto has = [&](const char* part) { return t.find(part) != String::npos; };
  // The order of the tests is part of SQLite's rules: "FLOATING POINT" contains "INT" and so is an
  // integer type, although it also contains "FLOA".
  if (has("INT")) return ftInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return ftString;
  if (has("BLOB")) return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
  return ftString;
}

// NULL falls to the default along with text, so an untyped column whose first row is NULL becomes
// a string field.
TFieldType TypeFromValue(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return ftInteger;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
  }
}

// The type is checked before a value is fetched, because sqlite3_column_text may convert the cell
// and the reported type is undefined after that.
TFieldValue ColumnValue(sqlite3_stmt* stmt, int col, TFieldType type) {
  if (sqlite3_column_type(stmt, col) == SQLITE_NULL) return TFieldValue();
  switch (TRecordStore::StorageOf(type)) {
    case TRecordStore::stInteger:
      if (sqlite3_column_type(stmt, col) != SQLITE_INTEGER) {  // kept as stored, never truncated
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return TFieldValue(String(text ? text : ""));
      }
      return TFieldValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
    case TRecordStore::stFloat: return TFieldValue(sqlite3_column_double(stmt, col));
    case TRecordStore::stText: break;
  }
  if (type == ftBlob) {
    const void* p = sqlite3_column_blob(stmt, col);
    // The length is asked for after the pointer: it then belongs to the form just fetched, and
    // bytes after an embedded zero are kept.
    const int n = sqlite3_column_bytes(stmt, col);
    return TFieldValue(String(static_cast<const char*>(p), static_cast<size_t>(n)));
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  const int n = sqlite3_column_bytes(stmt, col);
  return TFieldValue(String(p, static_cast<size_t>(n)));
}

}  // namespace

TSqliteDataSet::TSqliteDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Closing has to happen here, while virtual calls still reach this class; from the base destructor
// they would no longer do so.
TSqliteDataSet::~TSqliteDataSet() {
  Close();
  SetConnection(nullptr);
}

void TSqliteDataSet::SetConnection(TSqliteConnection* Value) {
  if (Value == FConnection) return;
  // Close comes before the pointer changes, since the cached statements belong to the old
  // connection's handle.
  Close();
  if (FConnection) FConnection->RemoveDataSet(this);
  FConnection = Value;
  if (FConnection) FConnection->AddDataSet(this);
}

void TSqliteDataSet::SetTableName(const String& Value) {
  // Setting the value it already has returns before the check, so it is accepted on an open
  // dataset too.
  if (Value == FTableName) return;
  CheckInactive("change the table");
  FTableName = Value;
  // An empty name leaves the query alone; otherwise clearing one property would wipe the other.
  if (!Value.empty()) FSQL.clear();
}

void TSqliteDataSet::SetSQL(const String& Value) {
  if (Value == FSQL) return;
  CheckInactive("change the query");
  FSQL = Value;
  if (!Value.empty()) FTableName.clear();
}

void TSqliteDataSet::SetKeyFieldName(const String& Value) {
  if (Value == FKeyFieldName) return;
  CheckInactive("change the key field");
  FKeyFieldName = Value;
}

TField* TSqliteDataSet::KeyField() const { return Active() && FKeyIndex >= 0 ? Fields(FKeyIndex) : nullptr; }

// sqlite3_db_readonly gives 0 for writable, 1 for read-only and -1 for an unknown database name,
// so the test is for exactly 0.
bool TSqliteDataSet::InternalCanModify() const {
  return !FUpdateTable.empty() && FKeyIndex >= 0 && FConnection && FConnection->Handle() &&
         sqlite3_db_readonly(FConnection->Handle(), "main") == 0;
}

void TSqliteDataSet::ConnectionClosing() { Close(); }

bool TSqliteDataSet::InTransaction() const { return FConnection && FConnection->InTransaction(); }

void TSqliteDataSet::StartTransaction() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->StartTransaction();
}

void TSqliteDataSet::Commit() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->Commit();
}

void TSqliteDataSet::Rollback() {
  if (!FConnection) DatabaseError("No database connection");
  FConnection->Rollback();
}

void TSqliteDataSet::RolledBack() {
  if (!Active()) return;
  // The open edit is dropped first, because Refresh replaces the rows it was based on.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  Refresh();
}

// Both maps are emptied together: FWriteStatements holds pointers to statements that FStatements
// owns, and they would dangle after the finalize.
void TSqliteDataSet::FinalizeStatements() {
  FWriteStatements.clear();
  for (auto& [sql, stmt] : FStatements) sqlite3_finalize(stmt);
  FStatements.clear();
}

sqlite3_stmt* TSqliteDataSet::Prepare(const String& SQL) {
  auto it = FStatements.find(SQL);
  if (it != FStatements.end()) {
    // A reset alone keeps the old bindings, so they are cleared separately; a parameter left
    // unbound then reads as NULL instead of the previous row's value.
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(FConnection->Handle(), SQL.data(), static_cast<int>(SQL.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK)
    FConnection->RaiseError();
  // A statement gets into the map only after a successful prepare, so a failure leaves no null
  // entry to be found next time.
  FStatements.emplace(SQL, stmt);
  return stmt;
}

void TSqliteDataSet::InternalOpen() {
  if (!FConnection) DatabaseError("No database connection");
  if (FTableName.empty() && FSQL.empty()) DatabaseError("No table name or query given");
  FConnection->Open();
  sqlite3* db = FConnection->Handle();
  const String sql = FTableName.empty() ? FSQL : "SELECT * FROM " + QuoteIdentifier(FTableName);

  // Prepare with an authorizer that lists the tables the query reads: the
  // query is writable only when that is exactly one table.
  std::vector<String> tablesRead;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  sqlite3_set_authorizer(db, CollectTablesRead, &tablesRead);
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  // The authorizer is removed before the result is looked at. It points to a local vector, and a
  // later prepare on this connection would write to it after this method had been left by an
  // exception.
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (rc != SQLITE_OK) FConnection->RaiseError();
  TScopeGuard finalize([&stmt] { sqlite3_finalize(stmt); });
  // SQLite accepts a text of nothing but blanks or comments, returning SQLITE_OK and no statement.
  if (!stmt) DatabaseError("The query is empty");
  if (!IsBlankSQL(tail)) DatabaseError("The query must be a single statement");
  // The column count is needed as well: SQLite counts BEGIN as read-only, but it returns no
  // columns.
  if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0)
    DatabaseError("The query must be a statement that only reads rows");

  // A failure halfway must not leave part of the rows in the store; the statement itself is
  // finalized by the guard.
  try {
    AnalyseSource(stmt, tablesRead);
    ReadRows(stmt);
  } catch (...) {
    FStore.Clear();
    FinalizeStatements();
    throw;
  }
}

void TSqliteDataSet::AnalyseSource(sqlite3_stmt* Stmt, const std::vector<String>& TablesRead) {
  sqlite3* db = FConnection->Handle();
  const int n = sqlite3_column_count(Stmt);
  FColumns.assign(static_cast<size_t>(n), TColumnInfo());
  FWriteStatements.clear();  // the columns behind the fields may have changed
  // Cleared first and set again only at the end of the analysis. If a step in between raises, the
  // empty name makes InternalCanModify refuse writes.
  FUpdateTable.clear();
  FReadOnlyReason.clear();

  String table;
  if (!FTableName.empty()) {
    // A named table is taken as it is, whatever tables were read; a view given by name is caught
    // further down by its type in the schema.
    table = FTableName;
  } else if (TablesRead.size() != 1) {
    FReadOnlyReason = TablesRead.empty() ? "the query reads no table" : "the query reads more than one table";
  } else {
    table = TablesRead.front();
  }
  for (int i = 0; i < n; ++i) {
    // These give the real names behind aliases: for "SELECT name AS n" the origin is "name", which
    // is what a write has to use. SQLite offers them only when built with
    // SQLITE_ENABLE_COLUMN_METADATA.
    const char* t = sqlite3_column_table_name(Stmt, i);
    const char* c = sqlite3_column_origin_name(Stmt, i);
    TColumnInfo& info = FColumns[static_cast<size_t>(i)];
    if (t && c && !table.empty() && SameText(t, table)) info.Origin = c;
    else info.Computed = true;  // an expression, or a column of another table
  }
  if (!table.empty() && CompareText(table.substr(0, 7), "sqlite_") == 0) {
    FReadOnlyReason = "'" + table + "' is an internal table";
    // Clearing the name skips the two look-ups below, so FUpdateTable stays empty and the reason
    // just given stands.
    table.clear();
  }

  // The table's own columns: generated ones are read-only, and a single
  // INTEGER PRIMARY KEY is the default key.
  String pkColumn;
  if (!table.empty()) {
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &info, nullptr) !=
        SQLITE_OK)
      FConnection->RaiseError();
    TScopeGuard finalize([info] { sqlite3_finalize(info); });
    BindValue(info, 1, table);
    // a read error here must not pass for "not a view"
    const int rc = sqlite3_step(info);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) FConnection->RaiseError();
    if (rc == SQLITE_ROW && SameText(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)), "view")) {
      FReadOnlyReason = "'" + table + "' is a view";
      table.clear();
    }
  }
  if (!table.empty()) {
    sqlite3_stmt* info = nullptr;
    // table_xinfo is used rather than table_info because the latter leaves out generated columns;
    // xinfo marks those with 2 or 3 in "hidden".
    if (sqlite3_prepare_v2(db, "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1)", -1, &info, nullptr) !=
        SQLITE_OK)
      FConnection->RaiseError();
    TScopeGuard finalize([info] { sqlite3_finalize(info); });
    BindValue(info, 1, table);
    int pkCount = 0;
    String pkType;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
      const String name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
      const char* type = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      const int pk = sqlite3_column_int(info, 2);
      const int hidden = sqlite3_column_int(info, 3);
      // pk is the column's position within the primary key, counted from 1, and 0 outside it. A
      // key over (a, b) makes pkCount 2.
      if (pk > 0) {
        ++pkCount;
        pkColumn = name;
        pkType = type ? type : "";
      }
      if (hidden == 2 || hidden == 3)
        for (TColumnInfo& c : FColumns)
          if (SameText(c.Origin, name)) c.Computed = true;
    }
    // a read error must not pass for "no key" (a read-only table) or "not computed"
    if (rc != SQLITE_DONE) FConnection->RaiseError();
    // Only the exact type INTEGER makes the key an alias of the rowid. An "INT PRIMARY KEY" is an
    // ordinary column that may even hold NULL, so it is not taken as the default.
    if (pkCount != 1 || !SameText(pkType, "INTEGER")) pkColumn.clear();
    FUpdateTable = table;
  }
  // No key until ReadRows has the fields to look it up in; the dataset counts as read-only
  // meanwhile.
  FKeyIndex = -1;
  FPkColumn = pkColumn;
}

void TSqliteDataSet::ReadRows(sqlite3_stmt* Stmt) {
  // The first row is fetched before the fields are defined, because a column without a declared
  // type takes its type from that row.
  int rc = sqlite3_step(Stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) FConnection->RaiseError();
  const int n = sqlite3_column_count(Stmt);
  std::vector<TFieldDef> defs;
  for (int i = 0; i < n; ++i) {
    TFieldDef d;
    String name = sqlite3_column_name(Stmt, i);
    // a query may name two columns alike: the second becomes name_1
    String unique = name;
    // Each candidate is checked against the names already given, not just the original: for
    // columns a, a_1, a the third tries a_1, finds it taken and becomes a_2.
    for (int k = 1; std::any_of(defs.begin(), defs.end(), [&](const TFieldDef& x) { return SameText(x.Name, unique); });
         ++k)
      unique = name + "_" + IntToStr(k);
    d.Name = unique;
    const char* decl = sqlite3_column_decltype(Stmt, i);
    d.Type = TypeFromDecl(decl);
    {
      const String t = decl ? UpperCase(decl) : String();
      auto has = [&](const char* part) { return t.find(part) != String::npos; };
      // A DECIMAL or DATE column matches none of these and has numeric affinity: "1.50" bound as
      // text is stored as 1.5. WriteStatement reads such a column back after writing it.
      FColumns[static_cast<size_t>(i)].StoresAsBound = t.empty() || has("INT") || has("CHAR") || has("CLOB") ||
                                                       has("TEXT") || has("BLOB") || has("REAL") || has("FLOA") ||
                                                       has("DOUB");
    }
    // With no rows there is no value to judge by, and the field becomes text.
    if (d.Type == ftUnknown) d.Type = rc == SQLITE_ROW ? TypeFromValue(sqlite3_column_type(Stmt, i)) : ftString;
    d.Computed = FColumns[static_cast<size_t>(i)].Computed;
    defs.push_back(std::move(d));
  }
  SetFieldLayout(defs);
  // a refresh or a reopen usually finds about as many rows as last time
  if (FLastRowCount > 0) FStore.Reserve(static_cast<size_t>(FLastRowCount) + static_cast<size_t>(FLastRowCount) / 16);

  // The column addresses are looked up once, after the layout is set, and not again for each cell.
  std::vector<TRecordStore::TColumn*> cols;
  std::vector<bool> blob;
  for (int i = 0; i < n; ++i) {
    cols.push_back(&FStore.Column(i));
    blob.push_back(defs[static_cast<size_t>(i)].Type == ftBlob);
  }
  while (rc == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      TRecordStore::TColumn& c = *cols[static_cast<size_t>(i)];
      // One look-up of the cell, then its type and its value read from it:
      // the type check costs no second call into the statement.
      sqlite3_value* value = sqlite3_column_value(Stmt, i);
      const int type = sqlite3_value_type(value);
      switch (c.Storage) {
        case TRecordStore::stInteger: {
          if (type == SQLITE_INTEGER) {
            c.Ints.push_back(sqlite3_value_int64(value));
            // The number is a placeholder that keeps Ints and Nulls equally long. A stored 3.7
            // gives 0 in Ints, the mark kNotExact, and "3.7" in NotExact under this row's index,
            // which is RowCount() until the row is committed.
            c.Nulls.push_back(0);
          } else {
            // a REAL or a text in an integer column keeps its stored text:
            // reading it as an integer must raise, never truncate
            c.Ints.push_back(0);
            c.Nulls.push_back(type == SQLITE_NULL ? TRecordStore::kNull : TRecordStore::kNotExact);
            if (type != SQLITE_NULL) {
              const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
              c.NotExact.emplace(FStore.RowCount(),
                                 p ? String(p, static_cast<size_t>(sqlite3_value_bytes(value))) : String());
            }
          }
          break;
        }
        case TRecordStore::stFloat:
          c.Floats.push_back(type == SQLITE_NULL ? 0.0 : sqlite3_value_double(value));
          c.Nulls.push_back(type == SQLITE_NULL);
          break;
        case TRecordStore::stText: {
          // NULL and an empty text both add an empty string here; the mark in Nulls tells them
          // apart.
          if (type == SQLITE_NULL) {
            c.Texts.PushBack({});
            c.Nulls.push_back(TRecordStore::kNull);
            break;
          }
          const char* p = blob[static_cast<size_t>(i)] ? static_cast<const char*>(sqlite3_value_blob(value))
                                                       : reinterpret_cast<const char*>(sqlite3_value_text(value));
          // no pointer: an empty blob
          c.Texts.PushBack(p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(value)))
                             : std::string_view());
          c.Nulls.push_back(0);
          break;
        }
      }
    }
    // Comes after the inner loop, when each column has received its one value and one mark for the
    // row.
    FStore.CommitAppendedRow();
    rc = sqlite3_step(Stmt);
  }
  // The message is copied before other calls can replace it. The store is cleared here because
  // InternalRefresh, unlike InternalOpen, has no handler that does it.
  if (rc != SQLITE_DONE) {
    const String msg = sqlite3_errmsg(FConnection->Handle());
    FStore.Clear();
    throw EDatabaseError(msg);
  }
  FStore.ShrinkToFit();
  // Kept when the dataset closes, so that the next open can reserve room from it.
  FLastRowCount = FStore.RowCount();

  // the key field: named explicitly, or the table's INTEGER PRIMARY KEY
  FKeyIndex = -1;
  // KeyFieldName names a field, so an alias counts, while FPkColumn below is compared with the
  // origin column. For "SELECT id AS n" the explicit name is "n", yet the default key is found
  // through "id".
  if (!FKeyFieldName.empty()) {
    const TField* key = FieldByName(FKeyFieldName);
    if (FColumns[static_cast<size_t>(key->Index())].Computed)
      FReadOnlyReason = "the key field '" + FKeyFieldName + "' is not a column of the table";
    else FKeyIndex = key->Index();
  } else if (!FPkColumn.empty()) {
    // If the key column is selected twice, the last of the two fields is used; both hold the same
    // value.
    for (int i = 0; i < n; ++i)
      if (SameText(FColumns[static_cast<size_t>(i)].Origin, FPkColumn)) FKeyIndex = i;
    if (FKeyIndex < 0) FReadOnlyReason = "the key column '" + FPkColumn + "' is not selected";
  } else if (!FUpdateTable.empty()) {
    // Set only when there is a table to write to; otherwise the reason from AnalyseSource is kept.
    FReadOnlyReason = "the table has no INTEGER PRIMARY KEY and no key field is set";
  }
}

void TSqliteDataSet::InternalClose() {
  // SQLite cannot fully close a connection while it has unfinalized statements, so
  // ConnectionClosing relies on this.
  FinalizeStatements();
  FStore.Clear();
  FUpdateTable.clear();
  FKeyIndex = -1;
}

// Reads the rows again and returns the new index of the row that was current, found by its key, or
// -1 when it is gone or there was no key to look for.
int TSqliteDataSet::InternalRefresh() {
  TFieldValue key;
  const bool haveKey = FKeyIndex >= 0 && CurrentRow() >= 0;
  // Taken by value before ReadRows replaces the store's contents.
  if (haveKey) key = FStore.Get(CurrentRow(), FKeyIndex);
  sqlite3* db = FConnection ? FConnection->Handle() : nullptr;
  if (!db) DatabaseError("The database connection is not open");
  const String sql = FTableName.empty() ? FSQL : "SELECT * FROM " + QuoteIdentifier(FTableName);
  std::vector<String> tablesRead;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_set_authorizer(db, CollectTablesRead, &tablesRead);
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (rc != SQLITE_OK) FConnection->RaiseError();
  TScopeGuard finalize([&stmt] { sqlite3_finalize(stmt); });
  // The analysis is repeated because the schema may have changed since the open: a column may have
  // been added or the key altered.
  AnalyseSource(stmt, tablesRead);
  ReadRows(stmt);
  if (!haveKey || FKeyIndex < 0 || key.IsNull()) return -1;
  const TRecordStore::TColumn& c = FStore.Column(FKeyIndex);
  // A linear search in which the first match wins; a field set through KeyFieldName need not be
  // unique.
  for (int r = 0; r < FStore.RowCount(); ++r) {
    if (c.Nulls[static_cast<size_t>(r)]) continue;
    if (FStore.Get(r, FKeyIndex) == key) return r;
  }
  return -1;
}

void TSqliteDataSet::RunWrite(sqlite3_stmt* Stmt, std::vector<TFieldValue>* Returned, bool MustChangeOneRow) {
  sqlite3* db = FConnection->Handle();
  bool gotRow = false;
  int rc;
  // Stepping goes on to SQLITE_DONE even after the returned row has been copied, so that the
  // statement finishes and its errors show up.
  while ((rc = sqlite3_step(Stmt)) == SQLITE_ROW) {
    if (gotRow || !Returned) continue;
    gotRow = true;
    Returned->clear();
    for (int i = 0; i < sqlite3_column_count(Stmt); ++i) {
      const int type = sqlite3_column_type(Stmt, i);
      // Read by the type of the value itself, not of the field; InternalPost converts it
      // afterwards.
      Returned->push_back(ColumnValue(Stmt, i, TypeFromValue(type)));
    }
  }
  if (rc != SQLITE_DONE) {
    const String msg = sqlite3_errmsg(db);
    sqlite3_reset(Stmt);
    throw EDatabaseError(msg);
  }
  const int changes = sqlite3_changes(db);
  sqlite3_reset(Stmt);
  // A write that returns rows has missed its record when no row came back, one without RETURNING
  // when nothing changed. Raising here makes AsOneWrite roll back its own transaction.
  if (MustChangeOneRow && (Returned ? !gotRow : changes == 0))
    DatabaseError("The record is no longer in table '" + FUpdateTable + "' (changed or deleted elsewhere)");
  if (Returned && !gotRow) DatabaseError("The database did not store the new record");
}

namespace {

// One write as one transaction of its own. Inside the caller's transaction
// the single statement needs no savepoint: SQLite undoes a failing
// statement's changes by itself and keeps the transaction.
template <typename F>
void AsOneWrite(TSqliteConnection& conn, F&& write) {
  sqlite3* db = conn.Handle();
  // Autocommit is off inside a transaction. An exception then goes straight to the caller, who
  // decides whether to roll back.
  if (sqlite3_get_autocommit(db) == 0) {
    write();
    return;
  }
  // IMMEDIATE takes the write lock at once, so a busy database is reported before the write has
  // begun.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) conn.RaiseError();
  try {
    write();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) conn.RaiseError();
  } catch (...) {
    // Some errors, such as a full disk, may make SQLite roll back by itself. Autocommit is then on
    // again and a second ROLLBACK would fail.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

TSqliteDataSet::TWriteStatement& TSqliteDataSet::WriteStatement(const std::vector<bool>& Changed, bool Inserting) {
  // The statement depends only on the kind of write and the fields written:
  // found again by a short key of those, without building the SQL text.
  String key(1, Inserting ? 'I' : 'U');
  std::vector<int> writes;
  for (int i = 0; i < FieldCount(); ++i) {
    const TColumnInfo& c = FColumns[static_cast<size_t>(i)];
    if (c.Origin.empty() || !Changed[static_cast<size_t>(i)] || c.Computed) continue;
    writes.push_back(i);
    key += IntToStr(i);
    key += ',';
  }
  // The row as stored comes back: a new key, defaults, generated columns.
  // An update inside the caller's transaction (where many writes run) is
  // not read back when it cannot change what it wrote: no generated column,
  // every written column stores the value as bound. Reading back costs
  // twice the update itself.
  bool readBack = Inserting || sqlite3_get_autocommit(FConnection->Handle()) != 0;
  for (int i = 0; i < FieldCount() && !readBack; ++i) {
    const TColumnInfo& c = FColumns[static_cast<size_t>(i)];
    if (c.Origin.empty()) continue;
    if (c.Computed || (Changed[static_cast<size_t>(i)] && !c.StoresAsBound)) readBack = true;
  }
  // The same fields can need two statements, with and without RETURNING, so the shorter one gets
  // its own key, such as "U1,3,T".
  if (!readBack) key += 'T';
  auto found = FWriteStatements.find(key);
  if (found != FWriteStatements.end()) {
    sqlite3_reset(found->second.Stmt);
    sqlite3_clear_bindings(found->second.Stmt);
    return found->second;
  }
  TWriteStatement w;
  // Writes and Returned fix the order of the parameters and of the returned values; InternalPost
  // matches them by position.
  w.Writes = writes;
  for (int i = 0; i < FieldCount() && readBack; ++i)
    if (!FColumns[static_cast<size_t>(i)].Origin.empty()) w.Returned.push_back(i);
  const String table = QuoteIdentifier(FUpdateTable);
  String returning = w.Returned.empty() ? String() : String(" RETURNING ");
  for (size_t k = 0; k < w.Returned.size(); ++k)
    returning += (k ? ", " : "") + QuoteIdentifier(FColumns[static_cast<size_t>(w.Returned[k])].Origin);
  String sql;
  if (Inserting) {
    // SQL has no INSERT with an empty column list, so a new record with nothing set needs this
    // form.
    if (writes.empty()) {
      sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
      String names, params;
      for (size_t k = 0; k < writes.size(); ++k) {
        names += (k ? ", " : "") + QuoteIdentifier(FColumns[static_cast<size_t>(writes[k])].Origin);
        // Parameters are numbered by position in Writes, not by field: writing fields 1 and 3 uses
        // ?1 and ?2.
        params += (k ? ", ?" : "?") + IntToStr(static_cast<long long>(k + 1));
      }
      sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")";
    }
  } else {
    sql = "UPDATE " + table + " SET ";
    for (size_t k = 0; k < writes.size(); ++k)
      sql += (k ? ", " : "") + QuoteIdentifier(FColumns[static_cast<size_t>(writes[k])].Origin) + " = ?" +
             IntToStr(static_cast<long long>(k + 1));
    // The key comes after the written values; with two of them it is ?3.
    sql += " WHERE " + QuoteIdentifier(FColumns[static_cast<size_t>(FKeyIndex)].Origin) + " = ?" +
           IntToStr(static_cast<long long>(writes.size() + 1));
  }
  sql += returning;
  w.Stmt = Prepare(sql);
  // The reference stays valid when the map grows, but not after AnalyseSource or
  // FinalizeStatements clears it.
  return FWriteStatements.emplace(key, std::move(w)).first->second;
}

void TSqliteDataSet::InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                                  int Row) {
  if (!InternalCanModify()) DatabaseError("Cannot modify a read-only dataset");
  bool anyWrite = false;
  for (int i = 0; i < FieldCount() && !anyWrite; ++i) {
    const TColumnInfo& c = FColumns[static_cast<size_t>(i)];
    anyWrite = !c.Origin.empty() && Changed[static_cast<size_t>(i)] && !c.Computed;
  }
  if (!Inserting && !anyWrite) return;  // nothing was changed

  TFieldValue originalKey;
  if (!Inserting) {
    // The key comes from the stored row, not from Buffer: if the key field itself was edited, the
    // database still knows the row by the old value.
    originalKey = FStore.Get(Row, FKeyIndex);
    if (originalKey.IsNull()) DatabaseError("The record has no key and cannot be written");
  }
  // Has to come before AsOneWrite opens a transaction, because it reads the autocommit state to
  // decide whether the row is read back.
  const TWriteStatement& w = WriteStatement(Changed, Inserting);
  sqlite3_stmt* stmt = w.Stmt;
  for (size_t k = 0; k < w.Writes.size(); ++k) {
    const int i = w.Writes[k];
    BindValue(stmt, static_cast<int>(k + 1), Buffer[static_cast<size_t>(i)], Fields(i)->DataType() == ftBlob);
  }
  if (!Inserting) BindValue(stmt, static_cast<int>(w.Writes.size() + 1), originalKey);

  // Buffer is touched only after the write has succeeded, so a failing one leaves the user's
  // values as they were.
  std::vector<TFieldValue> values;
  AsOneWrite(*FConnection, [&] { RunWrite(stmt, w.Returned.empty() ? nullptr : &values, !Inserting); });
  // the row as the database stored it: its new key, defaults, generated columns
  for (size_t k = 0; k < w.Returned.size() && k < values.size(); ++k) {
    const int i = w.Returned[k];
    try {
      Buffer[static_cast<size_t>(i)] = Fields(i)->Coerce(values[k]);
    } catch (const EConvertError&) {
      // a value of another type than the column's declared one keeps the
      // value that was written
    }
  }
}

void TSqliteDataSet::InternalDelete(int Row) {
  if (!InternalCanModify()) DatabaseError("Cannot modify a read-only dataset");
  const TFieldValue key = FStore.Get(Row, FKeyIndex);
  if (key.IsNull()) DatabaseError("The record has no key and cannot be deleted");
  // One fixed key is enough, as the statement depends only on the table and key column, and
  // AnalyseSource empties the map when those may change.
  auto found = FWriteStatements.find("D");
  if (found == FWriteStatements.end()) {
    TWriteStatement w;
    w.Stmt = Prepare("DELETE FROM " + QuoteIdentifier(FUpdateTable) + " WHERE " +
                     QuoteIdentifier(FColumns[static_cast<size_t>(FKeyIndex)].Origin) + " = ?1");
    found = FWriteStatements.emplace("D", std::move(w)).first;
  } else {
    sqlite3_reset(found->second.Stmt);
    sqlite3_clear_bindings(found->second.Stmt);
  }
  sqlite3_stmt* stmt = found->second.Stmt;
  BindValue(stmt, 1, key);
  // The last argument makes a delete that finds no row raise instead of passing unnoticed.
  AsOneWrite(*FConnection, [&] { RunWrite(stmt, nullptr, true); });
}

}  // namespace holo
