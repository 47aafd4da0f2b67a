#pragma once
// TSqliteDataSet: the rows of a table, or of a SELECT, of a TSqliteConnection.
//
// Open reads every row with one prepared statement. Each Post and Delete is
// one transaction (a savepoint inside the caller's own transaction) of
// prepared statements with bound values and quoted identifiers; a new row's
// values, its key among them, come back from the database. A failing write
// raises EDatabaseError with SQLite's message, rolls back, and leaves the
// dataset in its edit state.
//
// Writes find their row by the key field: the table's INTEGER PRIMARY KEY,
// or KeyFieldName when set. Without one, and for a SELECT that reads more
// than one table, the dataset is read-only (ReadOnlyReason says why);
// computed and generated columns are read-only fields.
#include <unordered_map>
#include <vector>

#include "contracts/data/DataSet.h"
#include "contracts/data/SqliteConnection.h"

namespace holo {

class TSqliteDataSet : public TDataSet {
 public:
  explicit TSqliteDataSet(TComponent* AOwner = nullptr);
  ~TSqliteDataSet() override;
  String ClassName() const override { return "TSqliteDataSet"; }

  TSqliteConnection* Connection() const { return FConnection; }
  void SetConnection(TSqliteConnection* Value);
  // Either a table name or a query; setting one clears the other. Both raise
  // while the dataset is open.
  const String& TableName() const { return FTableName; }
  void SetTableName(const String& Value);
  // A single read-only statement (SELECT or WITH ... SELECT).
  const String& SQL() const { return FSQL; }
  void SetSQL(const String& Value);
  // The field that identifies a row for writes; empty: the table's INTEGER
  // PRIMARY KEY. Raises while open.
  const String& KeyFieldName() const { return FKeyFieldName; }
  void SetKeyFieldName(const String& Value);

  // While open: the table that writes go to (empty when read-only), the key
  // field in use (nullptr when none) and why the dataset is read-only.
  const String& UpdateTableName() const { return FUpdateTable; }
  TField* KeyField() const;
  const String& ReadOnlyReason() const { return FReadOnlyReason; }

  // The connection's transaction, which every dataset on it joins; a
  // rollback reads every open dataset of the connection again.
  bool InTransaction() const override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  int InternalRefresh() override;
  void InternalPost(std::vector<TFieldValue>& Buffer, const std::vector<bool>& Changed, bool Inserting,
                    int Row) override;
  void InternalDelete(int Row) override;
  bool InternalCanModify() const override;

 private:
  friend class TSqliteConnection;
  struct TColumnInfo {
    String Origin;  // the table column behind the field; empty for an expression
    bool Computed = false;
    // The column stores a value of the field's type as it is bound (no
    // numeric affinity turning text into a number).
    bool StoresAsBound = false;
  };
  sqlite3_stmt* Prepare(const String& SQL);
  // A prepared write, the fields it binds and the fields it reads back.
  struct TWriteStatement {
    sqlite3_stmt* Stmt = nullptr;  // owned by FStatements
    std::vector<int> Writes;
    std::vector<int> Returned;
  };
  TWriteStatement& WriteStatement(const std::vector<bool>& Changed, bool Inserting);
  void ReadRows(sqlite3_stmt* Stmt);
  void AnalyseSource(sqlite3_stmt* Stmt, const std::vector<String>& TablesRead);
  void RunWrite(sqlite3_stmt* Stmt, std::vector<TFieldValue>* Returned, bool MustChangeOneRow);
  void FinalizeStatements();
  void ConnectionClosing();
  // After the connection's rollback: drop an open edit, read the rows again.
  void RolledBack();

  TSqliteConnection* FConnection = nullptr;
  String FTableName;
  String FSQL;
  String FKeyFieldName;

  String FUpdateTable;
  String FReadOnlyReason;
  String FPkColumn;  // the table's INTEGER PRIMARY KEY column, if it has one
  int FKeyIndex = -1;
  int FLastRowCount = 0;
  std::vector<TColumnInfo> FColumns;
  std::unordered_map<String, sqlite3_stmt*> FStatements;
  // Writes by kind and fields written ("U1,3," ...; "D" for the delete).
  std::unordered_map<String, TWriteStatement> FWriteStatements;
};

}  // namespace holo
