/*
 * Wraps one SQLite handle and keeps a list of the datasets that use it, without owning them. Open
 * publishes the handle only after every check has passed, so FDb being set means a usable
 * connection, and the other methods test it first. Statements run either as a script or as a
 * single prepared statement with bound values. Close and Rollback pass the event on to the listed
 * datasets, working on a copy of the list because a dataset may leave it meanwhile.
 */
#include "contracts/data/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// For example, a"b becomes "a""b" inside the outer quotes. A NUL is refused because SQL passed as
// a C string would end there.
String QuoteIdentifier(const String& Name) {
  if (Name.find('\0') != String::npos) throw EDatabaseError("Invalid name: it contains a NUL character");
  String out = "\"";
  for (char c : Name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Skips blanks, semicolons and both comment forms until something else turns up: "; -- done" is
// blank, "; SELECT 1" is not. A null Tail counts as blank.
bool IsBlankSQL(const char* Tail) {
  const char* p = Tail;
  while (p && *p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (!end) return true;  // an unterminated comment runs to the end
      p = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

TSqliteConnection::TSqliteConnection(TComponent* AOwner) : TComponent(AOwner) {}

TSqliteConnection::~TSqliteConnection() {
  // Closing comes first, while the datasets are still attached. The loop after it ends only
  // because SetConnection(nullptr) has to take the dataset off FDataSets.
  Close();
  while (!FDataSets.empty()) FDataSets.back()->SetConnection(nullptr);
}

void TSqliteConnection::CheckConnected() const {
  if (!FDb) throw EDatabaseError("The database connection is not open");
}

void TSqliteConnection::SetDatabaseName(const String& Value) {
  // Setting the same name again is accepted even while connected; only a real change raises.
  if (Value == FDatabaseName) return;
  if (Connected()) throw EDatabaseError("Cannot change the database of an open connection");
  FDatabaseName = Value;
}

void TSqliteConnection::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  if (Connected()) throw EDatabaseError("Cannot change the open mode of an open connection");
  FReadOnly = Value;
}

void TSqliteConnection::SetCreateIfMissing(bool Value) {
  if (Value == FCreateIfMissing) return;
  if (Connected()) throw EDatabaseError("Cannot change the open mode of an open connection");
  FCreateIfMissing = Value;
}

void TSqliteConnection::SetBusyTimeout(int Milliseconds) {
  // A negative time counts as 0, which means no waiting. An open handle takes the new value at
  // once, a closed one gets it in Open.
  FBusyTimeout = std::max(0, Milliseconds);
  if (FDb) sqlite3_busy_timeout(FDb, FBusyTimeout);
}

void TSqliteConnection::RaiseError(const String& Context) const {
  // The message belongs to the handle and is replaced by later SQLite calls, so raise directly
  // after the call that failed.
  const String msg = FDb ? sqlite3_errmsg(FDb) : "the database connection is not open";
  throw EDatabaseError(Context.empty() ? msg : Context + ": " + msg);
}

void TSqliteConnection::Open() {
  if (FDb) return;
  if (FDatabaseName.empty()) throw EDatabaseError("No database file name given");
  int flags = FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // SQLite accepts the create flag only together with read-write, so CreateIfMissing has no effect
  // on a read-only connection.
  if (!FReadOnly && FCreateIfMissing) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use this
  // handle at the same time.
  const int rc = sqlite3_open_v2(FDatabaseName.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Taking reason as a String copies SQLite's message before the close frees the handle that owns
  // it. A failed open may still return a handle, which has to be closed as well.
  auto fail = [&](const String& reason) {
    sqlite3_close_v2(db);
    throw EDatabaseError("Cannot open database '" + FDatabaseName + "': " + reason);
  };
  if (rc != SQLITE_OK) fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, FBusyTimeout);
  // SQLite reads the file lazily: read the schema now, so that a file that
  // is not a database fails here and not at the first query.
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &check, nullptr) != SQLITE_OK) {
    const String reason = sqlite3_errmsg(db);
    fail(reason);
  }
  const int step = sqlite3_step(check);
  // Finalized before the result is tested, so that a failure does not close the handle with a
  // statement still open.
  sqlite3_finalize(check);
  if (step != SQLITE_ROW) fail(sqlite3_errmsg(db));
  // SQLite keeps this setting per connection and not in the file, so each Open has to make it
  // again.
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  FDb = db;
}

void TSqliteConnection::Close() {
  if (!FDb) return;
  const std::vector<TSqliteDataSet*> sets = FDataSets;
  // The datasets are told while FDb is still valid, so that they can release what they hold on it.
  for (TSqliteDataSet* ds : sets) ds->ConnectionClosing();
  sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TSqliteConnection::ExecSQL(const String& SQL) {
  CheckConnected();
  char* err = nullptr;
  if (sqlite3_exec(FDb, SQL.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // SQLite allocates err for the caller; the text is copied so that it can be freed before the
    // throw.
    const String msg = err ? err : sqlite3_errmsg(FDb);
    sqlite3_free(err);
    throw EDatabaseError(msg);
  }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so Value need not outlive the call.
void BindValue(sqlite3_stmt* Stmt, int Index, const TFieldValue& Value, bool AsBlob) {
  if (Value.IsNull()) sqlite3_bind_null(Stmt, Index);
  else if (Value.IsInteger()) sqlite3_bind_int64(Stmt, Index, Value.Integer());
  else if (Value.IsFloat()) sqlite3_bind_double(Stmt, Index, Value.Float());
  else if (AsBlob) sqlite3_bind_blob64(Stmt, Index, Value.Str().data(), Value.Str().size(), SQLITE_TRANSIENT);
  else sqlite3_bind_text64(Stmt, Index, Value.Str().data(), Value.Str().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int TSqliteConnection::ExecSQL(const String& SQL, const std::vector<TFieldValue>& Params) {
  CheckConnected();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(FDb, SQL.data(), static_cast<int>(SQL.size()), &stmt, &tail) != SQLITE_OK) RaiseError();
  // Set up before the checks below, so that each throw from here on still finalizes the statement;
  // finalizing a null one does nothing.
  TScopeGuard finalize([stmt] { sqlite3_finalize(stmt); });
  // Text of only blanks or comments prepares without an error but gives no statement.
  if (!stmt) throw EDatabaseError("No statement to run");
  if (!IsBlankSQL(tail)) throw EDatabaseError("Only one statement can run with bound parameters");
  for (size_t i = 0; i < Params.size(); ++i) BindValue(stmt, static_cast<int>(i + 1), Params[i]);
  int rc;
  // Rows the statement returns are discarded, but it has to be stepped to the end to complete its
  // work.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
  if (rc != SQLITE_DONE) RaiseError();
  return sqlite3_changes(FDb);
}

// Asks SQLite instead of keeping a flag, so transactions begun or ended through ExecSQL, or rolled
// back by SQLite after an error, are seen too.
bool TSqliteConnection::InTransaction() const { return FDb && !sqlite3_get_autocommit(FDb); }

void TSqliteConnection::StartTransaction() {
  CheckConnected();
  if (InTransaction()) throw EDatabaseError("A transaction is already active");
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
  // first write.
  ExecSQL("BEGIN IMMEDIATE");
}

void TSqliteConnection::Commit() {
  CheckConnected();
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  ExecSQL("COMMIT");
}

void TSqliteConnection::Rollback() {
  CheckConnected();
  if (!InTransaction()) throw EDatabaseError("No transaction is active");
  ExecSQL("ROLLBACK");
  // The datasets joined the transaction: their rows must show the database
  // again. Every one is read, the first failure is raised afterwards.
  std::exception_ptr failure;
  const std::vector<TSqliteDataSet*> sets = FDataSets;
  for (TSqliteDataSet* ds : sets) {
    // Re-reading one dataset may have removed another from the list, perhaps by destroying it; the
    // copied pointer is used only if it is still listed.
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) continue;
    try {
      ds->RolledBack();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TSqliteConnection::AddDataSet(TSqliteDataSet* DataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end()) FDataSets.push_back(DataSet);
}

void TSqliteConnection::RemoveDataSet(TSqliteDataSet* DataSet) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

}  // namespace holo
