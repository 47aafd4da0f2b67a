#pragma once
// TSqliteConnection: one SQLite database (a file or ":memory:") that
// TSqliteDataSet components read and write.
//
// Opening checks that the file really is a database, turns foreign keys on
// and sets the busy timeout. Closing the connection closes its datasets
// first; destroying it detaches them.
#include <vector>

#include "contracts/data/FieldValue.h"
#include "contracts/framework/Component.h"

struct sqlite3;
struct sqlite3_stmt;

namespace holo {

class TSqliteDataSet;

class TSqliteConnection : public TComponent {
 public:
  explicit TSqliteConnection(TComponent* AOwner = nullptr);
  ~TSqliteConnection() override;
  String ClassName() const override { return "TSqliteConnection"; }

  // The file name, or ":memory:". Raises while connected.
  const String& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const String& Value);
  // Open read-only: every dataset on it is then read-only too.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Whether Open creates a missing file (true by default, as SQLite does).
  bool CreateIfMissing() const { return FCreateIfMissing; }
  void SetCreateIfMissing(bool Value);
  // How long a write waits for another connection's lock, in milliseconds.
  int BusyTimeout() const { return FBusyTimeout; }
  void SetBusyTimeout(int Milliseconds);

  // Raises EDatabaseError with SQLite's reason ("Cannot open database
  // '<name>': file is not a database").
  void Open();
  void Close();
  bool Connected() const { return FDb != nullptr; }
  void SetConnected(bool Value) { Value ? Open() : Close(); }

  // Runs one or more statements of the program's own SQL text (a schema, a
  // script). Values from outside go through the bound form below.
  void ExecSQL(const String& SQL);
  // One statement with ?1, ?2 ... bound to Params, never spliced into the
  // text (more than one statement raises). Returns the number of rows changed.
  int ExecSQL(const String& SQL, const std::vector<TFieldValue>& Params);

  // One transaction for every dataset on the connection. Rollback reads
  // every open dataset again (an open edit is dropped), so that their rows
  // equal the database.
  bool InTransaction() const;
  void StartTransaction();
  void Commit();
  void Rollback();

  // The raw handle, for callers that need SQLite itself; nullptr while closed.
  sqlite3* Handle() const { return FDb; }

  // Raises EDatabaseError with the connection's last SQLite message.
  [[noreturn]] void RaiseError(const String& Context = String()) const;

 private:
  friend class TSqliteDataSet;
  void CheckConnected() const;
  void AddDataSet(TSqliteDataSet* DataSet);
  void RemoveDataSet(TSqliteDataSet* DataSet);

  String FDatabaseName;
  bool FReadOnly = false;
  bool FCreateIfMissing = true;
  int FBusyTimeout = 5000;
  sqlite3* FDb = nullptr;
  std::vector<TSqliteDataSet*> FDataSets;
};

// Binds a value to parameter Index (from 1) of a statement; text is bound as
// text, or as a blob when AsBlob is set.
void BindValue(sqlite3_stmt* Stmt, int Index, const TFieldValue& Value, bool AsBlob = false);

// Whether what is left of an SQL text after a statement is only blanks,
// semicolons and comments.
bool IsBlankSQL(const char* Tail);

// "name" with inner quotes doubled: the only way a name enters SQL text.
// Raises EDatabaseError on a name with a NUL byte.
String QuoteIdentifier(const String& Name);

}  // namespace holo
