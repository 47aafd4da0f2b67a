#pragma once
// THoloDBTree: the ready-to-use database tree. Every node shows, in the main
// column, the text of the view field of its record; text typed into the
// main column is written back into the view field; sorting by the main
// column orders nodes by that text.
#include "dbtree/BaseHoloDBTree.h"
#include "dbtree/NodeText.h"

namespace holo {

// The text record that follows TDBHTData in every node's data. All-zero
// bytes read as the empty text; the text lives in one heap block that is
// released when its node is freed.
struct TSimpleData {
  TNodeText Text;  // one block per text (dbtree/NodeText.h)
};
using PSimpleData = TSimpleData*;

class THoloDBTree : public TBaseHoloDBTree {
 public:
  explicit THoloDBTree(TComponent* AOwner = nullptr);
  ~THoloDBTree() override;
  String ClassName() const override { return "THoloDBTree"; }

  // Replaces the node's text with a copy (nothing for nil).
  void SetNodeText(PHoloNode Node, const WideString& Text);
  // A copy of the node's text; empty for nil.
  WideString GetNodeText(PHoloNode Node) const;

 protected:
  int DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) override;
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override;
  void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) override;
  void DoNodeDataChanged(PHoloNode Node, TField* Field, bool& UpdateNode) override;
  void DoReadNodeFromDB(PHoloNode Node) override;
  void DoWritingDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode, bool& Allow) override;
  // Releases the node's text.
  void DoFreeNode(PHoloNode Node) override;
  // A copied node gets a text of its own (the bytes copied name the source's).
  void DoNodeCopied(PHoloNode Node) override;

 private:
  PSimpleData TextData(PHoloNode Node) const { return static_cast<PSimpleData>(GetDBNodeData(Node)); }
  void ReleaseText(PHoloNode Node);
  void StoreText(PHoloNode Node, std::u16string_view Text);
  // Stores the view field's current text as the node's text.
  void StoreFieldText(PHoloNode Node, TField* Field);

  // The view text converted, kept from record to record: a load pass pays
  // no temporary string per record.
  WideString FTextBuffer;
};

}  // namespace holo
