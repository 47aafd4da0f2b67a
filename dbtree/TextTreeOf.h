#pragma once
// TTextTreeOf<TBase>: the node text of the ready-to-use database trees on
// top of any database tree base. Every node shows, in the main column, the
// text of its record's view field (a TSimpleData after the tree's own
// record); text typed into the main column is written into the view field;
// sorting by the main column orders by that text. The check-list trees use
// it over their custom bases; DoReadNodeFromDB stores the text first and
// then runs the base's (which raises OnReadNodeFromDB and restores a mark).
// With RootText false the root node's text always reads empty (the key-list
// tree never reads the root's data).
#include <utility>

#include "dbtree/HoloDBTree.h"

namespace holo {

template <typename TBase, bool RootText = true>
class TTextTreeOf : public TBase {
 public:
  explicit TTextTreeOf(TComponent* AOwner = nullptr) : TBase(AOwner) {
    this->SetDBNodeDataSize(static_cast<int>(sizeof(TSimpleData)));
  }
  ~TTextTreeOf() override {
    // the nodes go while this class's DoFreeNode still runs, so every text is released
    this->ShutDown();
    ReleaseText(this->RootNode());
  }

  // Replaces the node's text with a copy (nothing for nil).
  void SetNodeText(PHoloNode Node, const WideString& Text) { StoreText(Node, WideString(Text)); }
  // A copy of the node's text; empty for nil.
  WideString GetNodeText(PHoloNode Node) const {
    if constexpr (!RootText) {
      if (Node == this->RootNode()) return WideString();
    }
    PSimpleData data = TextData(Node);
    return data != nullptr ? data->Text.Str() : WideString();
  }

 protected:
  int DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) override {
    if (Column != this->Header().MainColumn()) return 0;
    // code unit by code unit, a prefix being the smaller; equal texts give -1
    return GetNodeText(Node1).compare(GetNodeText(Node2)) > 0 ? 1 : -1;
  }
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override {
    if (Node == nullptr || Node == this->RootNode()) return;
    if (Column == this->Header().MainColumn() && TextType == ttNormal) Text = GetNodeText(Node);
    else TBase::DoGetText(Node, Column, TextType, Text);
  }
  void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) override {
    if (Column == this->Header().MainColumn() && this->FViewField != nullptr)
      this->FViewField->SetAsString(WideToUTF8(Text));
  }
  void DoNodeDataChanged(PHoloNode Node, TField* Field, bool& UpdateNode) override {
    if (Field == nullptr || Field != this->FViewField) return;
    StoreText(Node, UTF8ToWide(Field->AsString()));
    UpdateNode = true;
  }
  void DoReadNodeFromDB(PHoloNode Node) override {
    StoreText(Node, this->FViewField != nullptr ? UTF8ToWide(this->FViewField->AsString()) : WideString());
    TBase::DoReadNodeFromDB(Node);
  }
  void DoWritingDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode, bool& Allow) override {
    if (ChangeMode != dbcmEdit) return;
    if (Column == this->Header().MainColumn()) TBase::DoWritingDataSet(Node, Column, ChangeMode, Allow);
    else Allow = false;
  }
  void DoFreeNode(PHoloNode Node) override {
    ReleaseText(Node);
    TBase::DoFreeNode(Node);
  }
  // A copied node gets a text of its own (the bytes copied name the source's).
  void DoNodeCopied(PHoloNode Node) override {
    PSimpleData data = TextData(Node);
    if (data != nullptr) data->Text.Copy();
    TBase::DoNodeCopied(Node);
  }

 private:
  PSimpleData TextData(PHoloNode Node) const { return static_cast<PSimpleData>(this->GetDBNodeData(Node)); }
  void ReleaseText(PHoloNode Node) {
    PSimpleData data = TextData(Node);
    if (data != nullptr) data->Text.Release();
  }
  void StoreText(PHoloNode Node, WideString&& Text) {
    PSimpleData data = TextData(Node);
    if (data == nullptr) return;
    if (Text.empty()) {
      ReleaseText(Node);
      return;
    }
    data->Text.Assign(Text);
    // the tree calls DoFreeNode for this node, initialised or not
    Node->States.Include(nsDataToFree);
  }
};

}  // namespace holo
