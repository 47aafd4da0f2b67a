/*
 * Runs one libpq session on behalf of a list of datasets: it opens the session, sends statements,
 * turns failures into EPgError and passes change notifications on. Statements first go through
 * EnsureSession, which reopens a lost session unless a transaction was running; the answer is then
 * read against a deadline by Collect, or batch by batch by FetchAll. FSessionLost, FInTransaction
 * and FListening describe the current session and must be kept in step with it. The datasets in
 * FDataSets are told of closing, rollbacks and table changes, and OnSocketChanged tells the owner
 * to ask for the socket again.
 */
#include "contracts/data/PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <set>

#include "contracts/data/PgDataSet.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

// The channel the change trigger sends on; the payload is the table's oid.
const char* const kChangeChannel = "holo_changes";
// How long this side waits beyond the server's own statement timeout, for
// the server's cancel to arrive, before it gives the session up.
constexpr int kAnswerMarginMs = 5000;
// A burst of notifications is read as one: after the first, reading goes on
// while more arrive within this gap (and at most for kBurstMaxMs).
constexpr int kBurstGapMs = 3;
constexpr int kBurstMaxMs = 25;

// libpq ends its messages with a line break, which would split the sentences they are put into. A
// null text becomes the empty string.
String Trimmed(const char* Text) {
  String s = Text ? Text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// ------------------------------------------------------------- TPgResult

TPgResult::~TPgResult() {
  if (FResult) PQclear(FResult);
}

TPgResult& TPgResult::operator=(TPgResult&& Other) noexcept {
  if (this != &Other) {
    // The result held so far is freed before the other one is taken over, and the source is
    // emptied so that only one object clears it.
    if (FResult) PQclear(FResult);
    FResult = Other.FResult;
    Other.FResult = nullptr;
  }
  return *this;
}

int TPgResult::RowCount() const { return FResult ? PQntuples(FResult) : 0; }
int TPgResult::ColumnCount() const { return FResult ? PQnfields(FResult) : 0; }
bool TPgResult::IsNull(int Row, int Col) const { return PQgetisnull(FResult, Row, Col) != 0; }
String TPgResult::Text(int Row, int Col) const {
  return String(PQgetvalue(FResult, Row, Col), static_cast<size_t>(PQgetlength(FResult, Row, Col)));
}
int TPgResult::RowsAffected() const {
  // PQcmdTuples returns an empty text for commands that have no row count, such as SET; these
  // count as 0.
  const char* n = FResult ? PQcmdTuples(FResult) : "";
  return n && *n ? std::atoi(n) : 0;
}

// ---------------------------------------------------------- TPgConnection

TPgConnection::TPgConnection(TComponent* AOwner) : TComponent(AOwner) {}

TPgConnection::~TPgConnection() {
  // Closing comes first, while the datasets are still listed and can be told. The loop after it
  // runs until the list is empty, so SetConnection(nullptr) has to take the dataset out of
  // FDataSets.
  Close();
  while (!FDataSets.empty()) FDataSets.back()->SetConnection(nullptr);
}

void TPgConnection::CheckConnected() const {
  if (!FConn) throw EDatabaseError("The database connection is not open");
}

void TPgConnection::SetConnectionString(const String& Value) {
  // Assigning the same string again is accepted even on an open connection; only a real change
  // raises.
  if (Value == FConnectionString) return;
  if (Connected()) throw EDatabaseError("Cannot change the server of an open connection");
  FConnectionString = Value;
}

void TPgConnection::SetParam(const String& Name, const String& Value) {
  if (Connected()) throw EDatabaseError("Cannot change the parameters of an open connection");
  FParams[Name] = Value;
}

namespace {
bool IsSecretKeyword(const String& Name) { return SameText(Name, "password"); }
}  // namespace

std::vector<String> TPgConnection::StoredParams() const {
  std::vector<String> lines;
  for (const auto& [name, value] : FParams)
    if (!IsSecretKeyword(name)) lines.push_back(name + "=" + value);
  return lines;
}

void TPgConnection::SetStoredParams(const std::vector<String>& Lines) {
  // The new set is built aside, so a malformed line raises with FParams unchanged.
  std::map<String, String> params;
  for (const String& line : Lines) {
    // Only the first equals sign splits the line: "options=-c a=b" gives the name "options" and
    // the value "-c a=b".
    const size_t eq = line.find('=');
    if (eq == String::npos || eq == 0) throw EDatabaseError("A connection parameter must read name=value: " + line);
    params[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // A password set in code stays; one named in the lines is taken too.
  for (const auto& [name, value] : FParams)
    if (IsSecretKeyword(name) && !params.count(name)) params[name] = value;
  // Compared before the connection is checked, so loading the settings already in force does not
  // raise while connected.
  if (params == FParams) return;
  if (Connected()) throw EDatabaseError("Cannot change the parameters of an open connection");
  FParams = std::move(params);
}

String TPgConnection::StoredConnectionString() const {
  if (FConnectionString.empty()) return FConnectionString;
  char* error = nullptr;
  // libpq does the parsing, so both the keyword form and the URI form are understood. Without a
  // password the original string is returned unchanged; otherwise it is rebuilt in keyword form
  // from the parsed options.
  PQconninfoOption* options = PQconninfoParse(FConnectionString.c_str(), &error);
  // Runs on each way out, the throw below included; the message has copied the error text by then.
  auto freeAll = TScopeGuard([&] {
    if (options) PQconninfoFree(options);
    if (error) PQfreemem(error);
  });
  if (!options) {
    // Unreadable: stored as it is unless it may hold a secret.
    if (LowerCase(FConnectionString).find("password") == String::npos) return FConnectionString;
    throw EDatabaseError("The connection string cannot be read, and it is not stored because it may hold a password: " +
                         Trimmed(error));
  }
  bool secret = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (IsSecretKeyword(o->keyword) && o->val) secret = true;
  if (!secret) return FConnectionString;
  // Written again as keyword='value' pairs, the password left out.
  String out;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // A null val marks a keyword that the string did not set.
    if (!o->val || IsSecretKeyword(o->keyword)) continue;
    String quoted = "'";
    for (const char* c = o->val; *c; ++c) {
      // Inside quotes libpq treats the backslash and the quote as special, so each gets a
      // backslash in front: the database a'b is written dbname='a\'b'.
      if (*c == '\\' || *c == '\'') quoted += '\\';
      quoted += *c;
    }
    quoted += "'";
    if (!out.empty()) out += ' ';
    out += String(o->keyword) + "=" + quoted;
  }
  return out;
}

void TPgConnection::SetConnectTimeout(int Seconds) {
  if (Seconds < 1) throw EDatabaseError("The connect timeout must be at least one second");
  FConnectTimeout = Seconds;
}

void TPgConnection::SetStatementTimeout(int Milliseconds) {
  if (Milliseconds < 1) throw EDatabaseError("The statement timeout must be at least one millisecond");
  FStatementTimeout = Milliseconds;
  // An open session gets the new limit at once. Otherwise Open or EnsureSession sends it later.
  // The waits on this side use the same field plus kAnswerMarginMs, so with 30000 ms they end
  // after 35000 ms.
  if (FConn && PQstatus(FConn) == CONNECTION_OK)
    Execute("SET statement_timeout = " + IntToStr(static_cast<long long>(FStatementTimeout)), nullptr);
}

void TPgConnection::Open() {
  if (FConn) return;
  // The connection string first, our own settings after it: later keywords
  // override what the string says.
  std::vector<String> keys = {"dbname",          "connect_timeout", "client_encoding",     "application_name",
                              "keepalives",      "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout"};
  std::vector<String> values = {FConnectionString,
                                IntToStr(static_cast<long long>(FConnectTimeout)),
                                "UTF8",
                                "holo",
                                "1",
                                "5",
                                "2",
                                "3",
                                "10000"};
  // Added last, so a parameter set by name wins over both the connection string and the settings
  // above.
  for (const auto& [name, value] : FParams) {
    keys.push_back(name);
    values.push_back(value);
  }
  // These hold pointers into keys and values, which must not change from here until the connect
  // call returns. libpq finds the end of the arrays by the null entry.
  std::vector<const char*> k, v;
  for (size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].c_str());
    v.push_back(values[i].c_str());
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  // The final 1 makes libpq expand the first dbname entry as a whole connection string; with 0 it
  // would be taken as a plain database name.
  PGconn* conn = PQconnectdbParams(k.data(), v.data(), 1);
  if (!conn) throw EPgError("Cannot connect to the database server: out of memory", "");
  if (PQstatus(conn) != CONNECTION_OK) {
    // Host, port and message belong to conn, so they are copied into strings before PQfinish frees
    // them.
    const char* host = PQhost(conn);
    const char* port = PQport(conn);
    const String where =
        String(host && *host ? host : "the database server") + (port && *port ? ":" + String(port) : "");
    const String msg = Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    // a refused password is 28P01, an unknown database 3D000; libpq gives
    // only the text at this stage
    String state = "08001";
    if (msg.find("password authentication failed") != String::npos) state = "28P01";
    else if (msg.find("does not exist") != String::npos) state = "3D000";
    throw EPgError("Cannot connect to " + where + ": " + msg, state);
  }
  // The server's notices (a cascade, an implicit index) are not errors.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // Has to be set before Execute below, which works on FConn. The flags start afresh because they
  // describe the session, not this object.
  FConn = conn;
  FSessionLost = false;
  FInTransaction = false;
  FListening = false;
  try {
    Execute("SET statement_timeout = " + IntToStr(static_cast<long long>(FStatementTimeout)), nullptr);
    FollowingChanged();
  } catch (...) {
    // If the set-up statements fail, the session is closed again and FConn returns to null, so
    // Open can be called once more instead of returning early.
    PQfinish(FConn);
    FConn = nullptr;
    throw;
  }
}

void TPgConnection::Close() {
  if (!FConn) return;
  // Works on a copy, because a dataset may leave FDataSets while it is being told. The datasets
  // hear of it while FConn is still there.
  const std::vector<TPgDataSet*> sets = FDataSets;
  for (TPgDataSet* ds : sets) ds->ConnectionClosing();
  PQfinish(FConn);
  FConn = nullptr;
  FInTransaction = false;
  FListening = false;
  // Called last, when Socket() already returns -1.
  if (OnSocketChanged) OnSocketChanged(this);
}

int TPgConnection::Socket() const {
  // A session given up after a timeout may still look healthy to libpq, which is why FSessionLost
  // is tested as well. A reopened session can have another descriptor, so the value must be read
  // again after OnSocketChanged.
  return FConn && !FSessionLost && PQstatus(FConn) == CONNECTION_OK ? PQsocket(FConn) : -1;
}

void TPgConnection::EnsureSession() {
  CheckConnected();
  if (!FSessionLost && PQstatus(FConn) == CONNECTION_OK) return;
  // The session was lost. Inside a transaction its writes are gone with it:
  // every statement says so, rather than carry on in a new session as if
  // nothing happened, until the owner ends the transaction (Rollback then
  // reads the datasets again).
  if (FInTransaction) throw EPgError("The connection to the server was lost; the transaction was rolled back", "08006");
  // PQreset reconnects with the parameters of the first connect and keeps the same handle, so
  // FConn stays valid.
  PQreset(FConn);
  // Cleared before the Execute below, which calls EnsureSession itself: left set, it would reset
  // the connection again without end. If the reset failed, PQstatus still reports it and the next
  // statement tries again.
  FSessionLost = false;
  if (PQstatus(FConn) != CONNECTION_OK)
    throw EPgError(
        "The connection to the server was lost and cannot be opened again: " + Trimmed(PQerrorMessage(FConn)), "08006");
  // LISTEN belongs to the server session and ended with the old one; clearing the flag lets
  // FollowingChanged send it again.
  FListening = false;
  Execute("SET statement_timeout = " + IntToStr(static_cast<long long>(FStatementTimeout)), nullptr);
  FollowingChanged();
  if (OnSocketChanged) OnSocketChanged(this);
  // What changed while the session was down is unknown: the following
  // datasets read again at the next ProcessNotifications (not here, in the
  // middle of some dataset's own statement).
  for (TPgDataSet* ds : FDataSets)
    if (ds->Active() && ds->FollowChanges()) ds->FPendingRefresh = true;
}

// Always throws. The SQLSTATE tells callers the two cases apart: 08006 when the session is gone,
// empty when it still stands and only this call failed. Rollback relies on that difference.
void TPgConnection::RaiseConnectionError(const String& Context) {
  const String msg = Trimmed(PQerrorMessage(FConn));
  if (PQstatus(FConn) != CONNECTION_OK) {
    FListening = false;
    if (OnSocketChanged) OnSocketChanged(this);
    throw EPgError("The connection to the server was lost" + (msg.empty() ? String() : ": " + msg), "08006");
  }
  throw EPgError(Context + (msg.empty() ? String() : ": " + msg), "");
}

// Takes over Result and always throws. The message is built as primary text, detail in brackets,
// then the code, for instance "[SQLSTATE 23505]" for a duplicate key.
void TPgConnection::RaiseResultError(pg_result* Result, const String& SQL) {
  const char* state = PQresultErrorField(Result, PG_DIAG_SQLSTATE);
  const char* primary = PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY);
  const char* detail = PQresultErrorField(Result, PG_DIAG_MESSAGE_DETAIL);
  String msg = primary ? String(primary) : Trimmed(PQresultErrorMessage(Result));
  if (detail && *detail) msg += " (" + String(detail) + ")";
  const String code = state ? state : "";
  if (!code.empty()) msg += " [SQLSTATE " + code + "]";
  // The field pointers above point into Result, so everything needed from them has been copied by
  // now.
  PQclear(Result);
  if (PQstatus(FConn) != CONNECTION_OK) {
    FListening = false;
    if (OnSocketChanged) OnSocketChanged(this);
    throw EPgError("The connection to the server was lost: " + msg, code.empty() ? "08006" : code);
  }
  throw EPgError(msg, code);
}

// Returns false when the deadline passes or poll fails. True only means that there is something to
// read, which can also be a closed connection; PQconsumeInput then reports that.
bool TPgConnection::WaitReadable(std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{PQsocket(FConn), POLLIN, 0};
    const int rc = poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    // A signal only interrupts the wait: the loop goes round and works out the time left anew, so
    // the deadline does not move.
    if (rc < 0 && errno != EINTR) return false;
  }
}

void TPgConnection::GiveUpSession() {
  // The server neither answered nor cancelled: the session is no longer
  // trustworthy. The next statement opens it again; the datasets keep
  // their rows.
  FSessionLost = true;
  // FConn is kept and PQstatus may still say OK, so it is FSessionLost that makes EnsureSession
  // reconnect. The 57014 thrown below is also the code the server uses for a cancelled statement,
  // so callers handle both timeouts alike.
  FListening = false;
  if (OnSocketChanged) OnSocketChanged(this);
  throw EPgError("The server did not answer within " +
                     IntToStr(static_cast<long long>(FStatementTimeout + kAnswerMarginMs)) + " ms",
                 "57014");
}

pg_result* TPgConnection::NextResult(std::chrono::steady_clock::time_point Deadline) {
  // PQgetResult would block while the answer is incomplete, without regard to the deadline. A null
  // return is no failure: it marks the end of one statement's results.
  while (PQisBusy(FConn)) {
    if (!WaitReadable(Deadline)) GiveUpSession();
    if (!PQconsumeInput(FConn)) RaiseConnectionError("Cannot read the server's answer");
  }
  return PQgetResult(FConn);
}

// Reads a cursor to its end by repeating FetchSQL in pipeline mode, with one request always sent
// ahead to save a round trip per batch. With FetchSize 100 and 250 rows the batches are 100, 100
// and 50; the short one ends the loop, and the fourth FETCH, already sent, is read and dropped.
void TPgConnection::FetchAll(const String& FetchSQL, int FetchSize, const std::function<void(pg_result*)>& OnBatch) {
  EnsureSession();
  if (!PQenterPipelineMode(FConn)) RaiseConnectionError("Cannot start reading the rows");
  int inFlight = 0;
  auto send = [&] {
    // Each FETCH gets its own sync, so an error makes the server skip no further than that point,
    // and receive can tell where one answer ends.
    if (!PQsendQueryParams(FConn, FetchSQL.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) || !PQpipelineSync(FConn))
      RaiseConnectionError("Cannot ask for the rows");
    ++inFlight;
  };
  // One FETCH's results: its rows (or its error), the end mark, the sync.
  auto receive = [&]() -> TPgResult {
    // The deadline is set per batch, so a long read may take longer in total than the statement
    // timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FStatementTimeout + kAnswerMarginMs);
    TPgResult rows(NextResult(deadline));
    // Nulls are passed over until the sync arrives. The limit of three keeps the loop from running
    // on when no sync comes, as after a broken connection.
    for (int ends = 0; ends < 3;) {
      pg_result* r = NextResult(deadline);
      if (!r) {
        ++ends;
        continue;
      }
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    --inFlight;
    return rows;
  };
  try {
    send();
    for (;;) {
      send();  // the next batch, while this one is read
      TPgResult batch = receive();
      const ExecStatusType st = PQresultStatus(batch.Get());
      if (st != PGRES_TUPLES_OK) {
        while (inFlight > 0) receive();
        // libpq refuses to leave pipeline mode while answers are outstanding, hence the loop
        // before this.
        PQexitPipelineMode(FConn);
        pg_result* failed = batch.Release();
        // PQresultStatus reports PGRES_FATAL_ERROR for a null result too, so the pointer is tested
        // first. RaiseResultError frees the result, which is why it was released from batch.
        if (failed && st == PGRES_FATAL_ERROR) RaiseResultError(failed, FetchSQL);
        if (failed) PQclear(failed);
        RaiseConnectionError("Reading the rows failed");
      }
      // The rows belong to batch and are freed at the end of this round, so the callback has to
      // copy what it wants to keep.
      OnBatch(batch.Get());
      if (PQntuples(batch.Get()) < FetchSize) break;
    }
    while (inFlight > 0) receive();
    if (!PQexitPipelineMode(FConn)) RaiseConnectionError("Cannot end reading the rows");
  } catch (...) {
    // An exception from OnBatch leaves a requested batch unread. It is read here and pipeline mode
    // is left, so that ordinary statements can follow. An error during this clean-up is swallowed
    // to let the first one through.
    if (FConn && PQstatus(FConn) == CONNECTION_OK) {
      try {
        while (inFlight > 0) receive();
      } catch (...) {}
      PQexitPipelineMode(FConn);
    }
    throw;
  }
}

// Reads every result of the statement just sent, as libpq requires before the next can be sent.
// The first error wins over later ones and over good results; without an error the last result is
// returned, so "a; b; c" gives that of c.
TPgResult TPgConnection::Collect(const String& SQL) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(FStatementTimeout + kAnswerMarginMs);
  pg_result* failed = nullptr;
  pg_result* last = nullptr;
  // Owns both results until they are handed on. Each pointer is therefore set to null at the
  // hand-over, or the result would be freed twice.
  TScopeGuard drop([&] {
    if (failed) PQclear(failed);
    if (last) PQclear(last);
  });
  for (;;) {
    while (PQisBusy(FConn)) {
      if (!WaitReadable(deadline)) GiveUpSession();
      if (!PQconsumeInput(FConn)) RaiseConnectionError("Cannot read the server's answer");
    }
    pg_result* r = PQgetResult(FConn);
    if (!r) break;
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR) {
      if (!failed) failed = r;
      else PQclear(r);
    } else {
      if (last) PQclear(last);
      last = r;
    }
  }
  if (failed) {
    pg_result* f = failed;
    failed = nullptr;
    RaiseResultError(f, SQL);
  }
  // A session can break without leaving an error result, so its state is checked before the answer
  // is taken as success.
  if (PQstatus(FConn) != CONNECTION_OK) RaiseConnectionError("The statement failed");
  TPgResult out(last);
  last = nullptr;
  return out;
}

TPgResult TPgConnection::Execute(const String& SQL, const std::vector<TFieldValue>* Params,
                                 const std::vector<bool>* Binary) {
  EnsureSession();
  std::vector<String> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  if (Params) {
    texts.reserve(Params->size());
    for (size_t i = 0; i < Params->size(); ++i) {
      const TFieldValue& p = (*Params)[i];
      const bool binary = Binary && i < Binary->size() && (*Binary)[i];
      texts.push_back(p.IsNull() ? String() : p.IsString() ? p.Str() : p.ToString());
      // SQL null travels as a null pointer and the empty string as a pointer to an empty text,
      // which keeps the two apart on the server.
      values.push_back(p.IsNull() ? nullptr : texts.back().c_str());
      lengths.push_back(static_cast<int>(texts.back().size()));
      formats.push_back(binary ? 1 : 0);
    }
    // libpq reads a text parameter up to its first NUL and ignores the length given, so the rest
    // would be lost silently. Binary parameters are sent by length and may hold any byte. The
    // check comes before anything is sent.
    for (size_t i = 0; i < texts.size(); ++i)
      if (formats[i] == 0 && texts[i].find('\0') != String::npos)
        throw EDatabaseError("A text value cannot contain a NUL character");
  }
  // re-point after the vector has its final size
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i]) values[i] = texts[i].c_str();
  // No parameter types are given, so the server infers them from the statement; the last 0 asks
  // for results as text.
  if (!PQsendQueryParams(FConn, SQL.c_str(), static_cast<int>(values.size()), nullptr, values.data(), lengths.data(),
                         formats.data(), 0))
    RaiseConnectionError("Cannot send the statement");
  return Collect(SQL);
}

TPgResult TPgConnection::ExecuteMany(const String& SQL) {
  EnsureSession();
  // PQsendQuery accepts several statements in one string but no parameters. PostgreSQL runs them
  // as one transaction unless the string itself contains transaction commands.
  if (!PQsendQuery(FConn, SQL.c_str())) RaiseConnectionError("Cannot send the statements");
  return Collect(SQL);
}

void TPgConnection::ExecSQL(const String& SQL) {
  CheckConnected();
  ExecuteMany(SQL);
}

int TPgConnection::ExecSQL(const String& SQL, const std::vector<TFieldValue>& Params) {
  CheckConnected();
  return Execute(SQL, &Params).RowsAffected();
}

TPgResult TPgConnection::Query(const String& SQL, const std::vector<TFieldValue>& Params) {
  CheckConnected();
  return Execute(SQL, &Params);
}

// Needs an open connection because libpq quotes according to its encoding. The name a"b becomes
// "a""b". The whole text is one name, so a dot in it does not separate schema and table.
String TPgConnection::QuoteIdentifier(const String& Name) const {
  CheckConnected();
  if (Name.find('\0') != String::npos) throw EDatabaseError("Invalid name: it contains a NUL character");
  char* q = PQescapeIdentifier(FConn, Name.data(), Name.size());
  if (!q) throw EPgError("Invalid name '" + Name + "': " + Trimmed(PQerrorMessage(FConn)), "");
  String out = q;
  PQfreemem(q);
  return out;
}

bool TPgConnection::InTransaction() const { return FConn && FInTransaction; }

void TPgConnection::StartTransaction() {
  CheckConnected();
  if (FInTransaction) throw EDatabaseError("A transaction is already active");
  Execute("BEGIN", nullptr);
  // Set only after BEGIN succeeded, so a failed start leaves no transaction to end.
  FInTransaction = true;
}

void TPgConnection::Commit() {
  CheckConnected();
  if (!FInTransaction) throw EDatabaseError("No transaction is active");
  // A failed COMMIT (a deferred constraint) has ended the transaction too.
  TScopeGuard ended([this] { FInTransaction = false; });
  // The flag is still set while this runs, so after a lost session EnsureSession raises instead of
  // sending COMMIT to a new session that knows nothing of the writes.
  Execute("COMMIT", nullptr);
}

void TPgConnection::Rollback() {
  CheckConnected();
  if (!FInTransaction) throw EDatabaseError("No transaction is active");
  {
    // The inner block ends before the datasets are told: by then the flag is clear, and their
    // reads may reopen a lost session, which EnsureSession refuses during a transaction.
    TScopeGuard ended([this] { FInTransaction = false; });
    try {
      Execute("ROLLBACK", nullptr);
    } catch (const EPgError& e) {
      // a lost session took its transaction with it: rolled back all the same
      if (e.SqlState() != "08006" && e.SqlState() != "57014") throw;
    }
  }
  std::exception_ptr failure;
  const std::vector<TPgDataSet*> sets = FDataSets;
  for (TPgDataSet* ds : sets) {
    // RolledBack on one dataset may remove another from the connection, so each pointer in the
    // copy is looked up in the live list before it is used.
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) continue;
    try {
      ds->RolledBack();
    } catch (...) {
      // The other datasets are still told; the first error is raised once all have had their turn.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ----------------------------------------------------------- live following

void TPgConnection::InstallChangeTrigger(const String& Table) {
  // The trigger fires once per statement, not per row, and sends the table's oid, which
  // ReadNotifications compares with the tables of each dataset. The channel name in the function
  // text must equal kChangeChannel. Replacing the function and dropping the old trigger first lets
  // the method be called again for the same table.
  CheckConnected();
  const String table = QuoteIdentifier(Table);
  ExecSQL("CREATE OR REPLACE FUNCTION holo_notify_change() RETURNS trigger LANGUAGE plpgsql AS $holo$ "
          "BEGIN PERFORM pg_notify('holo_changes', TG_RELID::text); RETURN NULL; END $holo$");
  ExecSQL("DROP TRIGGER IF EXISTS holo_notify_change ON " + table);
  ExecSQL("CREATE TRIGGER holo_notify_change AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
          " FOR EACH STATEMENT EXECUTE FUNCTION holo_notify_change()");
}

void TPgConnection::FollowingChanged() {
  // Sends LISTEN at most once per session, and only when some dataset follows changes. The flag is
  // set after the statement succeeded, so a failure is tried again at the next call.
  if (!FConn || FListening || PQstatus(FConn) != CONNECTION_OK) return;
  const bool any = std::any_of(FDataSets.begin(), FDataSets.end(), [](TPgDataSet* d) { return d->FollowChanges(); });
  if (!any) return;
  Execute(String("LISTEN ") + kChangeChannel, nullptr);
  FListening = true;
}

int TPgConnection::ProcessNotifications() { return ReadNotifications(0); }

int TPgConnection::WaitForNotifications(int Milliseconds) { return ReadNotifications(std::max(0, Milliseconds)); }

// Gathers the oids of changed tables in a set, so many notifications for one table refresh a
// dataset once. The returned count includes this session's own notifications, which refresh
// nothing.
int TPgConnection::ReadNotifications(int WaitMs) {
  if (!FConn || FSessionLost || PQstatus(FConn) != CONNECTION_OK) return 0;
  std::set<unsigned> tables;
  int count = 0;
  const int self = PQbackendPID(FConn);
  auto drain = [&] {
    if (!PQconsumeInput(FConn)) {
      FListening = false;
      if (OnSocketChanged) OnSocketChanged(this);
      return false;
    }
    // PQnotifies hands over one notification at a time and null when none is left; the caller has
    // to free each.
    while (PGnotify* n = PQnotifies(FConn)) {
      ++count;
      // our own writes are in our rows already
      if (n->be_pid != self && String(n->relname) == kChangeChannel)
        tables.insert(static_cast<unsigned>(std::strtoul(n->extra, nullptr, 10)));
      PQfreemem(n);
    }
    return true;
  };
  // libpq may hold notifications that came with an earlier answer: read
  // those before waiting on the socket
  if (!drain()) return count;
  if (count == 0 && WaitMs > 0) {
    if (WaitReadable(std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs)) && !drain()) return count;
  }
  if (count > 0) {
    // the rest of a burst: keep reading while it comes
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBurstMaxMs);
    for (;;) {
      // With notifications at 0, 2 and 4 ms, reading goes on until about 7 ms; a steady stream is
      // cut off after 25 ms.
      const auto gapEnd = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(kBurstGapMs));
      const int before = count;
      // Input that brought no notification also ends the burst.
      if (!WaitReadable(gapEnd) || !drain() || count == before) break;
    }
  }
  std::exception_ptr failure;
  // Reached even with a count of 0, because datasets marked by EnsureSession after a reconnect
  // wait for this pass. As in Rollback, a copy is walked and each entry looked up again.
  const std::vector<TPgDataSet*> sets = FDataSets;
  for (TPgDataSet* ds : sets) {
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) continue;
    try {
      if (ds->Active() && ds->FollowChanges() && ds->ReadsTableOf(tables)) ds->ChangeNotified();
      else ds->RunPendingRefresh();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return count;
}

void TPgConnection::AddDataSet(TPgDataSet* DataSet) {
  // Adding a dataset twice keeps one entry, so it is notified once. The list does not own the
  // datasets.
  if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end()) FDataSets.push_back(DataSet);
}

void TPgConnection::RemoveDataSet(TPgDataSet* DataSet) {
  // Does nothing for a dataset that is not in the list.
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

}  // namespace holo
