#pragma once
// TPgDataSet: the rows of a table, or of one SELECT, of a TPgConnection.
//
// Open streams the rows through a server-side cursor in batches of
// FetchSize, so a large table is never held twice (once in a libpq result,
// once in the dataset). Each Post and Delete is one statement with bound
// parameters (a savepoint inside the caller's own transaction); names are
// quoted by libpq, and a new row's key, defaults and generated columns come
// back through RETURNING. A write the server refuses raises EPgError with
// the server's message and SQLSTATE, changes no row, and leaves the dataset
// in its edit state so that a corrected Post works.
//
// Writes find their row by the key field: the table's single-column primary
// key, or KeyFieldName when set. Without one, for a view, and for a query
// that reads more than one table, the dataset is read-only (ReadOnlyReason
// says why); expressions and generated columns are computed fields.
//
// With FollowChanges the dataset refreshes itself when another session
// changes its table (see TPgConnection::ProcessNotifications); a refresh
// that arrives during an edit waits until the edit is posted or cancelled.
#include <functional>
#include <set>
#include <vector>

#include "contracts/data/DataSet.h"
#include "contracts/data/PgConnection.h"

namespace holo {

class TPgDataSet : public TDataSet {
 public:
  explicit TPgDataSet(TComponent* AOwner = nullptr);
  ~TPgDataSet() override;
  String ClassName() const override { return "TPgDataSet"; }

  TPgConnection* Connection() const { return FConnection; }
  void SetConnection(TPgConnection* Value);
  // Either a table name (one name, quoted as it is: "my table" is a table
  // with a blank in its name) or a query; setting one clears the other.
  // Both raise while the dataset is open.
  const String& TableName() const { return FTableName; }
  void SetTableName(const String& Value);
  // A single statement that only reads (SELECT, VALUES, WITH ... SELECT).
  const String& SQL() const { return FSQL; }
  void SetSQL(const String& Value);
  // The field that identifies a row for writes; empty: the primary key.
  const String& KeyFieldName() const { return FKeyFieldName; }
  void SetKeyFieldName(const String& Value);
  // Rows read per round trip while opening (5000 by default: smaller batches
  // keep the server and this side busy at the same time).
  int FetchSize() const { return FFetchSize; }
  void SetFetchSize(int Value);
  // Refresh when another session changes the table (needs the change
  // trigger on the table: TPgConnection::InstallChangeTrigger).
  bool FollowChanges() const { return FFollowChanges; }
  void SetFollowChanges(bool Value);

  // While open: the table that writes go to (empty when read-only), the key
  // field in use (nullptr when none) and why the dataset is read-only.
  const String& UpdateTableName() const { return FUpdateTable; }
  TField* KeyField() const;
  const String& ReadOnlyReason() const { return FReadOnlyReason; }
  // How many times the rows were read (Open and every refresh).
  int ReadCount() const { return FReadCount; }

  // Called by a refresh after the rows were read and before the links hear
  // of it, with the keys of the records that are still there but whose
  // values changed (another user's rename, re-parenting ...): a view that
  // keeps what it read from a record learns what to read again.
  std::function<void(TPgDataSet* Sender, const std::vector<TFieldValue>& Keys)> OnRecordsChanged;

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
  friend class TPgConnection;
  struct TColumnInfo {
    String Origin;  // the table column behind the field; empty for an expression
    bool Computed = false;
  };
  void ReadRows();
  std::vector<std::pair<String, TFieldType>> CurrentLayout() const;
  std::vector<TFieldValue> ChangedKeys(const TRecordStore& Before) const;
  void AnalyseSource(pg_result* Description);
  void ChooseKey();
  // One write statement, alone or as a savepoint inside the caller's
  // transaction. Returns the rows RETURNING gave.
  TPgResult Write(const String& SQL, const std::vector<TFieldValue>& Params, const std::vector<bool>& Binary);
  TFieldValue ReadValue(pg_result* Result, int Row, int Col) const;
  void ConnectionClosing();
  void RolledBack();
  bool ReadsTableOf(const std::set<unsigned>& Tables) const;
  void ChangeNotified();
  void RunPendingRefresh();

  TPgConnection* FConnection = nullptr;
  String FTableName;
  String FSQL;
  String FKeyFieldName;
  int FFetchSize = 5000;
  bool FFollowChanges = false;

  String FUpdateTable;     // the table's name, for messages
  String FUpdateTableSQL;  // the same quoted (and qualified) for statements
  String FReadOnlyReason;
  String FPkColumn;
  int FKeyIndex = -1;
  int FLastRowCount = 0;
  int FReadCount = 0;
  bool FPendingRefresh = false;
  std::vector<TColumnInfo> FColumns;
  std::vector<unsigned> FTablesRead;
};

}  // namespace holo
