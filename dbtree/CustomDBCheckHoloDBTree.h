#pragma once
// TCustomDBCheckHoloDBTree: a database tree that keeps its check marks in a
// second dataset, the check dataset reached through CheckDataSource: one
// record per checked node, whose result field (ResultFieldName) holds the
// node's key. A mark is written when it changes (never a second record for
// a key) and read back when the node is read from its record; deleting a
// record of the main dataset deletes its check record. The marks of one
// check action (a branch checked with its children, UnCheckAll) are written
// all or nothing. The tree loads nothing while the result field is unbound.
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "contracts/data/DataSetTransaction.h"
#include "contracts/framework/StringList.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

class TCustomDBCheckHoloDBTree : public TBaseHoloDBTree {
 public:
  explicit TCustomDBCheckHoloDBTree(TComponent* AOwner = nullptr);
  ~TCustomDBCheckHoloDBTree() override;
  String ClassName() const override { return "TCustomDBCheckHoloDBTree"; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

  TDataSource* CheckDataSource() const { return GetCheckDataSource(); }
  TDataSource* GetCheckDataSource() const;
  void SetCheckDataSource(TDataSource* Value);
  const String& ResultFieldName() const { return FResultFieldName; }
  void SetResultFieldName(const String& Value);
  // The bound result field of the check dataset; nullptr while unbound.
  TField* ResultField() const { return FResultField; }
  THoloDBTreeDataLink* CheckDataLink() const { return FCheckDataLink.get(); }
  // A new list, owned by the caller, of the keys of the checked nodes in tree order.
  std::unique_ptr<TStringList> GetCheckList() const;

 protected:
  bool DoChecking(PHoloNode Node, TCheckState& NewCheckState) override;
  void DoOpeningDataSet(bool& Allow) override;
  void DoReadNodeFromDB(PHoloNode Node) override;
  void StoreMark(PHoloNode Node) override;
  void CheckActionStarted() override;
  void CheckActionFinished() override;
  void CheckActionFailed() override;
  void DataLinkRecordDeleting(TDataSet* DataSet) override;
  // A node marked for deletion (its record goes with it) loses its mark.
  void DoFreeNode(PHoloNode Node) override;
  // The check dataset opened or closed, or ResultFieldName changed: binds the
  // result field and reloads.
  virtual void CheckDataLinkActiveChanged();

 private:
  class TCheckDataLink;
  TDataSet* CheckDataSet() const;
  // Deletes every check record of the key; returns how many went.
  int DeleteCheckRecords(std::int32_t Key);
  void InsertCheckRecord(std::int32_t Key);
  // Check records of deleted records that could not be removed at once.
  void RemoveOrphanedMarks();
  // For an action that stores many marks: the stored keys read once, and the
  // records of unchecked keys deleted in one walk when the action ends.
  void ReadStoredKeys();
  void DeletePendingRecords();
  void ForgetActionKeys();

  std::unique_ptr<THoloDBTreeDataLink> FCheckDataLink;
  TField* FResultField = nullptr;
  String FResultFieldName;
  // the check dataset's transaction of the running action
  std::unique_ptr<TDataSetTransaction> FTransaction;
  std::vector<std::int32_t> FOrphanedKeys;
  // the running action: how many marks it stored, the keys that have a
  // check record (once read), the keys whose records go at its end
  int FActionMarks = 0;
  bool FStoredKeysRead = false;
  std::unordered_set<std::int32_t> FStoredKeys;
  std::unordered_set<std::int32_t> FPendingDeletes;
};

}  // namespace holo
