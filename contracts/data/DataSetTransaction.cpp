#include "contracts/data/DataSetTransaction.h"

namespace holo {

TDataSetTransaction::TDataSetTransaction(TDataSet* DataSet) : FDataSet(DataSet) {
  if (!FDataSet || FDataSet->InTransaction()) return;
  FDataSet->StartTransaction();
  FOwns = true;
}

TDataSetTransaction::~TDataSetTransaction() {
  if (!FOwns || FDone) return;
  try {
    Rollback();
  } catch (...) {
    // the exception that brought us here is the one to report
  }
}

void TDataSetTransaction::Commit() {
  if (!FOwns || FDone) return;
  FDataSet->Commit();
  FDone = true;
}

void TDataSetTransaction::Rollback() {
  if (!FOwns || FDone) return;
  FDone = true;
  if (FDataSet->InTransaction()) {
    FDataSet->Rollback();
  } else if (FDataSet->Active()) {
    // the back end ended the transaction itself (SQLite does on some
    // errors): what it holds is the state before, read it again
    if (FDataSet->State() != dsBrowse) FDataSet->Cancel();
    FDataSet->Refresh();
  }
}

}  // namespace holo
