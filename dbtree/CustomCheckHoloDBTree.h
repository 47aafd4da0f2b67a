#pragma once
// TCustomCheckHoloDBTree: a database tree that keeps its check marks in a
// sorted string list of keys (CheckList), one decimal key per checked node.
// A node's mark is stored when it changes and restored from the list when
// the node is read from its record, so marks survive reloads; deleting a
// record through the dataset drops its key, so a record that later gets
// the same key does not come back checked. The tree shows and takes check
// marks and does not follow the cursor or the changes of its dataset.
#include <memory>
#include <utility>
#include <vector>

#include "contracts/framework/StringList.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

class TCustomCheckHoloDBTree : public TBaseHoloDBTree {
 public:
  explicit TCustomCheckHoloDBTree(TComponent* AOwner = nullptr);
  ~TCustomCheckHoloDBTree() override;
  String ClassName() const override { return "TCustomCheckHoloDBTree"; }

  // A copy of the keys of the checked nodes, in the list's sorted order
  // (text order: "10" before "9"); the copy is not sorted and belongs to the caller.
  std::unique_ptr<TStringList> GetCheckList() const;
  // Replaces the keys by those of Value (sorted, each once) and reloads the
  // tree, so that every node takes its mark from the new list.
  void SetCheckList(const TStrings& Value);
  // The list itself, for reading.
  const TStringList& CheckListKeys() const { return *FCheckList; }

 protected:
  void DoReadNodeFromDB(PHoloNode Node) override;
  void StoreMark(PHoloNode Node) override;
  void CheckActionStarted() override;
  void CheckActionFailed() override;
  void DataLinkRecordDeleting(TDataSet* DataSet) override;
  // A node marked for deletion (its record goes with it) loses its mark.
  void DoFreeNode(PHoloNode Node) override;

 private:

  std::unique_ptr<TStringList> FCheckList;
  // the keys the running check action added (true) or removed (false)
  std::vector<std::pair<String, bool>> FActionKeys;
};

}  // namespace holo
