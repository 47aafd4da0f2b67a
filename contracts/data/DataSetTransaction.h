#pragma once
// TDataSetTransaction: a scope guard for an operation that writes many
// records and must write all of them or none.
//
//   TDataSetTransaction transaction(dataSet);   // begins, or joins the caller's
//   ... Post / Delete many records ...
//   transaction.Commit();                       // not reached: the destructor rolls back
//
// When the dataset is already in a transaction (the caller's own), the guard
// joins it and leaves both commit and rollback to its owner. A rollback run
// by the destructor never raises: the operation's own exception is the one
// the caller hears.
#include "contracts/data/DataSet.h"

namespace holo {

class TDataSetTransaction {
 public:
  // Starts a transaction of DataSet unless one is active (then joins it).
  // DataSet may be nullptr: the guard then does nothing.
  explicit TDataSetTransaction(TDataSet* DataSet);
  ~TDataSetTransaction();
  TDataSetTransaction(const TDataSetTransaction&) = delete;
  TDataSetTransaction& operator=(const TDataSetTransaction&) = delete;

  // Commits the transaction this guard started (nothing when it joined one).
  // If the commit raises, the destructor still rolls back.
  void Commit();
  // Undoes the writes now and raises what the rollback raises.
  void Rollback();
  // Whether this guard started the transaction (and so ends it).
  bool OwnsTransaction() const { return FOwns; }

 private:
  TDataSet* FDataSet = nullptr;
  bool FOwns = false;
  bool FDone = false;
};

}  // namespace holo
