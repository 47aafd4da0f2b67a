// THoloDBTree: the view field's text as node text.
#include "dbtree/HoloDBTree.h"

namespace holo {

THoloDBTree::THoloDBTree(TComponent* AOwner) : TBaseHoloDBTree(AOwner) {
  SetDBNodeDataSize(static_cast<int>(sizeof(TSimpleData)));
}

THoloDBTree::~THoloDBTree() {
  // the nodes go while this class's DoFreeNode still runs, so every text is released
  ShutDown();
  ReleaseText(RootNode());
}

void THoloDBTree::ReleaseText(PHoloNode Node) {
  PSimpleData data = TextData(Node);
  if (data != nullptr) data->Text.Release();
}

void THoloDBTree::SetNodeText(PHoloNode Node, const WideString& Text) {
  // a text of the caller's: a pass may find it differs from the record, a told change would not look
  NodeShownFromCaller();
  StoreText(Node, Text);
}

void THoloDBTree::StoreText(PHoloNode Node, std::u16string_view Text) {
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

WideString THoloDBTree::GetNodeText(PHoloNode Node) const {
  PSimpleData data = TextData(Node);
  return data != nullptr ? data->Text.Str() : WideString();
}

void THoloDBTree::DoFreeNode(PHoloNode Node) {
  ReleaseText(Node);
  TBaseHoloDBTree::DoFreeNode(Node);
}

void THoloDBTree::DoNodeCopied(PHoloNode Node) {
  PSimpleData data = TextData(Node);
  if (data != nullptr) data->Text.Copy();
  TBaseHoloDBTree::DoNodeCopied(Node);
}

void THoloDBTree::StoreFieldText(PHoloNode Node, TField* Field) {
  PSimpleData data = TextData(Node);
  if (data == nullptr) return;
  // the stored text is read in place and widened straight into the node's
  // block: the load pass makes no string of its own per record
  std::string_view stored;
  if (Field->PeekText(stored)) {
    data->Text.AssignUTF8(stored);
    if (!data->Text.Empty()) Node->States.Include(nsDataToFree);  // the tree calls DoFreeNode for this node
    return;
  }
  UTF8ToWide(Field->AsString(), FTextBuffer);
  StoreText(Node, FTextBuffer);
  if (FTextBuffer.capacity() > 4096) WideString().swap(FTextBuffer);  // one long text is not kept for good
}

void THoloDBTree::DoReadNodeFromDB(PHoloNode Node) {
  if (FViewField != nullptr) StoreFieldText(Node, FViewField);
  else StoreText(Node, {});
}

void THoloDBTree::DoNodeDataChanged(PHoloNode Node, TField* Field, bool& UpdateNode) {
  if (Field == nullptr || Field != FViewField) return;
  StoreFieldText(Node, Field);
  UpdateNode = true;
}

void THoloDBTree::DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) {
  if (Node == nullptr || Node == RootNode()) return;
  if (Column == Header().MainColumn() && TextType == ttNormal) Text = GetNodeText(Node);
  else TBaseHoloDBTree::DoGetText(Node, Column, TextType, Text);
}

void THoloDBTree::DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) {
  // Only into a record in edit or insert state (the edit hooks put it
  // there); a text that arrives for a record in browse state is dropped.
  if (Column != Header().MainColumn() || FViewField == nullptr) return;
  TDataSet* ds = DataSet();
  if (ds == nullptr || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
  FViewField->SetAsString(WideToUTF8(Text));
}

void THoloDBTree::DoWritingDataSet(PHoloNode Node, TColumnIndex Column, TDBHTChangeMode ChangeMode, bool& Allow) {
  if (ChangeMode != dbcmEdit) return;
  if (Column == Header().MainColumn()) TBaseHoloDBTree::DoWritingDataSet(Node, Column, ChangeMode, Allow);
  else Allow = false;
}

int THoloDBTree::DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) {
  if (Column != Header().MainColumn()) return 0;
  // code unit by code unit, a prefix being the smaller; equal texts give -1
  return GetNodeText(Node1).compare(GetNodeText(Node2)) > 0 ? 1 : -1;
}

}  // namespace holo
