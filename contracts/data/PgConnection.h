#pragma once
// TPgConnection: one session with a PostgreSQL server (libpq), which
// TPgDataSet components read and write.
//
// Every wait is bounded: connecting by ConnectTimeout, each statement by
// StatementTimeout on the server and by the same time (plus a margin) on
// this side, so that a server that stops answering raises instead of hanging.
// The server's messages come through as EPgError (an EDatabaseError) with
// the SQLSTATE code. A session that was lost is opened again by the next
// statement outside a transaction; inside one, the transaction is gone and
// the statement raises.
//
// Live following: a dataset with FollowChanges listens on the channel
// "holo_changes", on which the trigger installed by InstallChangeTrigger (or
// the one the application installs, see README.md) sends the table's oid
// after each statement that changed it. ProcessNotifications reads what has
// arrived and refreshes each dataset that heard of its table once, however
// many notifications came; the Qt host calls it when Socket() is readable.
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "contracts/data/FieldValue.h"
#include "contracts/framework/Component.h"
#include "contracts/framework/Exceptions.h"

struct pg_conn;
struct pg_result;

namespace holo {

class TPgDataSet;

// A failure the server (or libpq) reported. SqlState is the five-character
// SQLSTATE ("23505", "42P01" ...), empty when the failure came before the
// server answered (connection refused, lost, timed out).
class EPgError : public EDatabaseError {
 public:
  EPgError(const String& Message, String SqlState) : EDatabaseError(Message), FSqlState(std::move(SqlState)) {}
  const String& SqlState() const { return FSqlState; }

 private:
  String FSqlState;
};

// Owns one PGresult.
class TPgResult {
 public:
  TPgResult() = default;
  explicit TPgResult(pg_result* Result) : FResult(Result) {}
  ~TPgResult();
  TPgResult(TPgResult&& Other) noexcept : FResult(Other.FResult) { Other.FResult = nullptr; }
  TPgResult& operator=(TPgResult&& Other) noexcept;
  TPgResult(const TPgResult&) = delete;
  TPgResult& operator=(const TPgResult&) = delete;
  pg_result* Get() const { return FResult; }
  pg_result* Release() {
    pg_result* r = FResult;
    FResult = nullptr;
    return r;
  }
  int RowCount() const;
  int ColumnCount() const;
  bool IsNull(int Row, int Col) const;
  String Text(int Row, int Col) const;
  // The number of rows an INSERT, UPDATE or DELETE changed.
  int RowsAffected() const;

 private:
  pg_result* FResult = nullptr;
};

class TPgConnection : public TComponent {
 public:
  explicit TPgConnection(TComponent* AOwner = nullptr);
  ~TPgConnection() override;
  String ClassName() const override { return "TPgConnection"; }

  // A libpq connection string ("host=... dbname=..." or a postgresql:// URI),
  // and single parameters that override it (SetParam("password", ...)).
  // Both raise while connected.
  const String& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const String& Value);
  void SetParam(const String& Name, const String& Value);
  // What a form stores: the parameters as "name=value" lines and the
  // connection string, both without a password (a secret is never written
  // to a file; libpq's password file or PGPASSWORD, or SetParam after
  // loading, supply it). Setting the lines replaces every parameter but a
  // password set in code. A line without "=" raises.
  std::vector<String> StoredParams() const;
  void SetStoredParams(const std::vector<String>& Lines);
  String StoredConnectionString() const;
  // Seconds to wait for the server when connecting (10 by default).
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int Seconds);
  // Milliseconds a statement may run before the server cancels it (30000 by
  // default); this side waits as long plus a margin. 0 is not allowed: every
  // wait is bounded.
  int StatementTimeout() const { return FStatementTimeout; }
  void SetStatementTimeout(int Milliseconds);

  // Raises EPgError naming the server ("Cannot connect to 127.0.0.1:5432: ...").
  void Open();
  void Close();
  bool Connected() const { return FConn != nullptr; }
  void SetConnected(bool Value) { Value ? Open() : Close(); }

  // One or more statements of the program's own SQL text (a schema, a script).
  void ExecSQL(const String& SQL);
  // One statement with $1, $2 ... bound to Params, never spliced into the
  // text. Returns the number of rows changed.
  int ExecSQL(const String& SQL, const std::vector<TFieldValue>& Params);
  // One statement with bound parameters; the rows it returns, as text.
  TPgResult Query(const String& SQL, const std::vector<TFieldValue>& Params = {});

  // One transaction for every dataset on the connection. Rollback reads
  // every open dataset again (an open edit is dropped).
  bool InTransaction() const;
  void StartTransaction();
  void Commit();
  void Rollback();

  // "name" quoted by libpq; raises on a name it cannot quote.
  String QuoteIdentifier(const String& Name) const;

  // --- live following
  // Installs (or replaces) the function holo_notify_change() and a trigger
  // on Table that calls it after every statement changing the table.
  void InstallChangeTrigger(const String& Table);
  // Reads the notifications that have arrived without waiting and refreshes
  // each following dataset once. Returns how many notifications it read.
  int ProcessNotifications();
  // Waits up to Milliseconds for a notification to arrive, then processes
  // what came; returns the number read.
  int WaitForNotifications(int Milliseconds);
  // The session's socket (-1 while closed), to watch for readability. It
  // changes when a lost session is opened again: OnSocketChanged is called.
  int Socket() const;
  std::function<void(TPgConnection* Sender)> OnSocketChanged;

  // The raw handle, for callers that need libpq itself; nullptr while closed.
  pg_conn* Handle() const { return FConn; }

 private:
  friend class TPgDataSet;
  void CheckConnected() const;
  // Runs one statement (with parameters when Params is given) and waits for
  // its result within the time limit. Raises EPgError on any failure.
  TPgResult Execute(const String& SQL, const std::vector<TFieldValue>* Params,
                    const std::vector<bool>* Binary = nullptr);
  // Streams the rows of an open cursor with FetchSQL ("FETCH FORWARD n FROM
  // c"): OnBatch gets each batch, while the next FETCH is already on its way
  // (libpq's pipeline mode), so that the server reads ahead instead of
  // waiting. Stops after a batch of fewer than FetchSize rows.
  void FetchAll(const String& FetchSQL, int FetchSize, const std::function<void(pg_result*)>& OnBatch);
  // The next result within the time limit (nullptr at the end of a query's results).
  pg_result* NextResult(std::chrono::steady_clock::time_point Deadline);
  void GiveUpSession();
  // Sends, then collects every result; returns the last.
  TPgResult ExecuteMany(const String& SQL);
  TPgResult Collect(const String& SQL);
  int ReadNotifications(int WaitMs);
  bool WaitReadable(std::chrono::steady_clock::time_point Deadline);
  void EnsureSession();
  [[noreturn]] void RaiseConnectionError(const String& Context);
  [[noreturn]] void RaiseResultError(pg_result* Result, const String& SQL);
  void Listen();
  String BuildConnectionString() const;
  void AddDataSet(TPgDataSet* DataSet);
  void RemoveDataSet(TPgDataSet* DataSet);
  void FollowingChanged();

  String FConnectionString;
  std::map<String, String> FParams;
  int FConnectTimeout = 10;
  int FStatementTimeout = 30000;
  pg_conn* FConn = nullptr;
  bool FInTransaction = false;
  bool FSessionLost = false;  // given up after a silent server; reopened by the next statement
  bool FListening = false;
  std::vector<TPgDataSet*> FDataSets;
};

}  // namespace holo
