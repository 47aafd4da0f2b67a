/*
 * Keeps a collection of items and the nodes of a tree in step. An item reaches its node through
 * the pointer FNode, while a node holds only the item's ID; painting goes from node to item by
 * that ID, state queries go from item to node by the pointer. Creating methods add the item first,
 * because the node is made with its ID, and MakeNode then binds the two. Deleting runs the other
 * way: the tree reports each freed node through DoFreeNode, which clears the pointers to it before
 * the items themselves are deleted.
 */
#include "listdata/HoloStringTreeData.h"

#include <vector>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- THoloListViewItem -------------------------------------------------------

THoloListViewItem::THoloListViewItem(TCollection* Collection)
    : TCollectionItem(Collection), FSubItems(std::make_unique<TStringList>()) {
  // A sub-item changed through SubItems() shows on the next paint of the row.
  FSubItems->OnChange = [this](TObject*) {
    // The texts can change before the item has a node or while it belongs to no tree; then there
    // is nothing to repaint.
    if (THoloStringTreeData* tree = Tree(); tree && FNode) tree->InvalidateNode(FNode);
  };
}

THoloListViewItem::~THoloListViewItem() {
  // Without this FSharedBindings would keep a pointer to a dead item, and NodeFreed would later
  // read through it.
  if (THoloListViewItems* items = Items()) items->ItemGoes(this);
}

THoloListViewItems* THoloListViewItem::Items() const { return dynamic_cast<THoloListViewItems*>(Collection()); }

THoloStringTreeData* THoloListViewItem::Tree() const {
  THoloListViewItems* items = Items();
  return items ? items->FHoloTree : nullptr;
}

void THoloListViewItem::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const THoloListViewItem*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);  // raises the conversion error
    return;
  }
  if (src == this) return;
  FSubItems->Assign(src->FSubItems.get());
  FCaption = src->FCaption;
  THoloStringTreeData* tree = Tree();
  // The binding is copied even when the source has no node: this item then has none either, while
  // its former node stays in the tree and still holds its ID.
  if (tree && src->Tree() == tree) Items()->Bind(this, src->FNode);
  // the tree repaints at once, not on the host's next frame
  if (tree) tree->Repaint();
}

void THoloListViewItem::SetCaption(const String& S) {
  if (S == FCaption) return;
  FCaption = S;
  if (THoloStringTreeData* tree = Tree(); tree && FNode) tree->InvalidateNode(FNode);
}

void THoloListViewItem::SetSubItems(const TStrings* Value) {
  if (Value) FSubItems->Assign(Value);
}

bool THoloListViewItem::Checked() const { return Tree() && FNode && FNode->CheckState == csChecked; }

void THoloListViewItem::SetChecked(bool Value) {
  THoloStringTreeData* tree = Tree();
  if (!tree || !FNode) return;
  tree->SetCheckState(FNode, Value ? csChecked : csUnchecked);
  FNode->CheckType = ctCheckBox;
  // Adds the one option and keeps the others. From then on CheckBox gives nodes made by the
  // collection a check box too.
  tree->SetMiscOptions(tree->MiscOptions() + THTMiscOptions{moCheckSupport});
}

int THoloListViewItem::Count() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode ? static_cast<int>(tree->ChildCount(FNode)) : -1;
}

bool THoloListViewItem::Expanded() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode && tree->Expanded(FNode);
}

void THoloListViewItem::SetExpanded(bool Value) {
  if (THoloStringTreeData* tree = Tree(); tree && FNode) tree->SetExpanded(FNode, Value);
}

bool THoloListViewItem::HasChildren() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode && tree->HasChildren(FNode);
}

int THoloListViewItem::Level() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode ? tree->GetNodeLevel(FNode) : -1;
}

THoloListViewItem* THoloListViewItem::Parent() const {
  THoloStringTreeData* tree = Tree();
  if (!tree || !FNode || tree->GetNodeLevel(FNode) <= 0) return nullptr;
  // The parent is looked up by the ID in its node, so when several items share that node the one
  // the ID names is returned.
  const int index = Items()->Locate(FNode->Parent);
  return index < 0 ? nullptr : Items()->GetItem(index);
}

bool THoloListViewItem::Focused() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode && tree->FocusedNode() == FNode;
}

void THoloListViewItem::SetFocussed(bool Value) {
  THoloStringTreeData* tree = Tree();
  if (!tree || !FNode) return;
  if (Value) tree->SetFocusedNode(FNode);
  else if (tree->FocusedNode() == FNode) tree->SetFocusedNode(nullptr);
}

bool THoloListViewItem::Selected() const {
  THoloStringTreeData* tree = Tree();
  return tree && FNode && tree->Selected(FNode);
}

void THoloListViewItem::SetSelected(bool Value) {
  if (THoloStringTreeData* tree = Tree(); tree && FNode) tree->SetSelected(FNode, Value);
}

void THoloListViewItem::SetNode(PHoloNode Node) {
  // Bind keeps FSharedBindings in line with the new node; an item outside a THoloListViewItems has
  // no such record, so the bare pointer is enough.
  if (THoloListViewItems* items = Items()) items->Bind(this, Node);
  else FNode = Node;
}

// ---- THoloListViewItems ------------------------------------------------------

THoloListViewItems::THoloListViewItems(THoloStringTreeData* AOwner)
    : TOwnedCollection(AOwner, CollectionItemClass<THoloListViewItem>()) {}

THoloListViewItems::~THoloListViewItems() {
  // Free the items while this is still a THoloListViewItems (they unregister
  // here), without change notifications.
  TCollection::BeginUpdate();
  // The base Clear is named on purpose: the Clear of this class would also empty the tree, which
  // frees its nodes itself after the items are gone.
  TCollection::Clear();
}

void THoloListViewItems::Bind(THoloListViewItem* Item, PHoloNode Node) {
  Item->FNode = Node;
  // An item with ID 7 that takes over the node of item 3 finds 3 in the node's data, so it is
  // recorded here. Binding it to a node that holds 7, or to null, removes the record again.
  if (Node && FHoloTree && FHoloTree->NodeID(Node) != Item->ID()) FSharedBindings.insert(Item);
  else FSharedBindings.erase(Item);
}

void THoloListViewItems::ItemGoes(THoloListViewItem* Item) { FSharedBindings.erase(Item); }

void THoloListViewItems::NodeFreed(PHoloNode Node) {
  // The ID leads to one item at most, and that item may since have been bound to another node,
  // hence the comparison. Other items sharing the node can't be found by ID, so the loop below
  // searches the recorded ones.
  if (THoloListViewItem* item = ItemOfNode(Node); item && item->FNode == Node) item->FNode = nullptr;
  for (auto it = FSharedBindings.begin(); it != FSharedBindings.end();) {
    if ((*it)->FNode == Node) {
      (*it)->FNode = nullptr;
      it = FSharedBindings.erase(it);
    } else {
      ++it;
    }
  }
}

PHoloNode THoloListViewItems::NodeOf(const THoloListViewItem* Item) const {
  // Unlike Item->Node(), this gives null for an item of another collection, whose node must not be
  // used in this tree.
  return Item && FHoloTree && Item->Collection() == this ? Item->FNode : nullptr;
}

void THoloListViewItems::CheckOwn(const THoloListViewItem* Item) const {
  // Null passes, since the adding methods take it as the top level.
  if (Item && Item->Collection() != this) throw Exception("THoloListViewItems: the item belongs to another collection");
}

template <typename F>
void THoloListViewItems::MakeNode(THoloListViewItem* Item, F Make) {
  PHoloNode node = nullptr;
  try {
    node = Make(*FHoloTree);
  } catch (...) {
    // The callers hold the same pointer, but the exception carries them past any further use of
    // it.
    delete Item;  // no item without the node it was made for
    throw;
  }
  Bind(Item, node);
  CheckBox(node);
}

THoloListViewItem* THoloListViewItems::Add() {
  auto* item = static_cast<THoloListViewItem*>(TCollection::Add());
  if (FHoloTree) MakeNode(item, [&](THoloStringTreeData& tree) { return tree.AddChild(nullptr, item->ID()); });
  return item;
}

THoloListViewItem* THoloListViewItems::Insert(int Index) {
  THoloListViewItem* old = GetItem(Index);  // an index outside the items fails here, before any change
  THoloListViewItem* item = nullptr;
  {
    TCollection::BeginUpdate();
    // The guard ends the update on every way out, including an exception passed on by MakeNode.
    auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
    PHoloNode oldNode = NodeOf(old);
    item = static_cast<THoloListViewItem*>(TCollection::Insert(Index));
    // Collection and tree order differ afterwards: with top-level items A and B, Insert(0) gives
    // X, A, B in the collection but A, X, B in the tree.
    if (oldNode)
      MakeNode(item, [&](THoloStringTreeData& tree) { return tree.InsertNode(oldNode, amInsertAfter, item->ID()); });
  }
  if (item->FNode) FHoloTree->InvalidateNode(item->FNode);
  return item;
}

THoloListViewItem* THoloListViewItems::Insert(THoloListViewItem* Item, const String& S) {
  // Null can't mean the top level here, because the new item needs an index to go to; it is
  // reported as index -1.
  if (!Item) throw EListError::IndexOutOfBounds(-1);
  CheckOwn(Item);
  THoloListViewItem* item = nullptr;
  {
    TCollection::BeginUpdate();
    auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
    TCollectionItem* found = FindItemID(Item->ID());
    // The inner Insert opens its own update bracket inside this one, so the caption is set before
    // the outer bracket closes.
    item = Insert(found->Index());
    item->SetCaption(S);
  }
  if (item->FNode) FHoloTree->InvalidateNode(item->FNode);
  return item;
}

THoloListViewItem* THoloListViewItems::AddNode(THoloListViewItem* Item, const String& S) {
  CheckOwn(Item);
  TCollection::BeginUpdate();
  auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
  auto* item = static_cast<THoloListViewItem*>(TCollection::Add());
  // The field is written directly because there is no node to repaint yet.
  item->FCaption = S;
  if (!FHoloTree) return item;
  if (!Item) MakeNode(item, [&](THoloStringTreeData& tree) { return tree.AddChild(nullptr, item->ID()); });
  else if (PHoloNode ref = NodeOf(Item))
    MakeNode(item, [&](THoloStringTreeData& tree) { return tree.InsertNode(ref, amInsertAfter, item->ID()); });
  return item;
}

template <typename F>
THoloListViewItem* THoloListViewItems::AddBeside(THoloListViewItem* Item, const String& S, bool CaptionAfterNode,
                                                 F Attach) {
  CheckOwn(Item);
  TCollection::BeginUpdate();
  auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
  auto* item = static_cast<THoloListViewItem*>(TCollection::Add());
  if (!CaptionAfterNode) item->FCaption = S;
  PHoloNode ref = NodeOf(Item);
  // A null ref has two meanings: with a null Item it stands for the top level, with a real Item it
  // means that Item has no node here, and then no node is made.
  if (FHoloTree && (!Item || ref))
    MakeNode(item, [&](THoloStringTreeData& tree) { return Attach(tree, ref, item->ID()); });
  // Set this late, the caption goes through SetCaption, which also invalidates the new node; set
  // early, it is already in place when Attach runs.
  if (CaptionAfterNode) item->SetCaption(S);
  return item;
}

THoloListViewItem* THoloListViewItems::AddChild(THoloListViewItem* Item, const String& S) {
  return AddBeside(Item, S, true,
                   [](THoloStringTreeData& tree, PHoloNode ref, int id) { return tree.AddChild(ref, id); });
}

THoloListViewItem* THoloListViewItems::AddChildFirst(THoloListViewItem* Item, const String& S) {
  return AddBeside(Item, S, false, [](THoloStringTreeData& tree, PHoloNode ref, int id) {
    return tree.InsertNode(ref, amAddChildFirst, id);
  });
}

THoloListViewItem* THoloListViewItems::AddFirst(THoloListViewItem* Item, const String& S) {
  return AddBeside(Item, S, false, [](THoloStringTreeData& tree, PHoloNode ref, int id) {
    // nil parent: the root node, so the new node becomes the first top-level node
    return tree.InsertNode(ref ? tree.NodeParent(ref) : nullptr, amAddChildFirst, id);
  });
}

void THoloListViewItems::DeleteBranch(THoloListViewItem* Item, PHoloNode Node) {
  // The items below Node, found through their nodes' IDs, each once; an item
  // bound to no node of the branch is left alone.
  std::vector<THoloListViewItem*> below;
  if (Node && FHoloTree) {
    // Item starts out as seen because it is deleted separately at the end; meeting its ID again in
    // the branch would otherwise delete it twice.
    std::unordered_set<THoloListViewItem*> seen{Item};
    // The items have to be collected before DeleteNode, since the IDs that lead to them go away
    // with the nodes.
    FHoloTree->IterateSubtree(
        Node,
        [&](TBaseHoloTree*, PHoloNode N, void*, bool&) {
          THoloListViewItem* i = ItemOfNode(N);
          if (i && seen.insert(i).second) below.push_back(i);
        },
        nullptr, {}, false, true);
    FHoloTree->DeleteNode(Node);  // the whole branch; every freed node unbinds its items
  }
  for (auto it = below.rbegin(); it != below.rend(); ++it) delete *it;
  delete Item;
}

void THoloListViewItems::Delete(int Index) {
  THoloListViewItem* item = GetItem(Index);  // an index outside the items fails here, before any change
  TCollection::BeginUpdate();
  auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
  // More than one index can vanish: deleting an item whose node has two childless children removes
  // three items, so a loop over indexes must read Count again.
  DeleteBranch(item, NodeOf(item));
}

void THoloListViewItems::DeleteNode(THoloListViewItem* Item) {
  if (!Item) return;
  // The index of an item from another collection would pick an unrelated item of this one.
  CheckOwn(Item);
  Delete(Item->Index());
}

void THoloListViewItems::Clear() {
  {
    TCollection::BeginUpdate();
    auto update = TScopeGuard([this] { TCollection::EndUpdate(); });
    // Emptying the tree first lets NodeFreed unbind the items while they still exist.
    if (FHoloTree) FHoloTree->Clear();
  }
  TCollection::Clear();
}

THoloListViewItem* THoloListViewItems::GetFirstNode() const {
  return FHoloTree ? ItemOfNode(FHoloTree->GetFirst()) : nullptr;
}

THoloListViewItem* THoloListViewItems::GetItem(int Index) const {
  return static_cast<THoloListViewItem*>(TCollection::Items(Index));
}

void THoloListViewItems::SetItem(int Index, THoloListViewItem* Item) { TCollection::SetItem(Index, Item); }

void THoloListViewItems::CheckBox(PHoloNode Node) const {
  if (!Node || !FHoloTree) return;
  Node->CheckType = FHoloTree->MiscOptions().Contains(moCheckSupport) ? ctCheckBox : ctNone;
}

THoloListViewItem* THoloListViewItems::ItemOfNode(PHoloNode Node) const {
  // The root node is not made for any item, so its data must not be looked up as an ID.
  if (!Node || !FHoloTree || Node == FHoloTree->RootNode()) return nullptr;
  return static_cast<THoloListViewItem*>(FindItemID(FHoloTree->NodeID(Node)));
}

int THoloListViewItems::Locate(PHoloNode Node) const {
  THoloListViewItem* item = ItemOfNode(Node);
  return item ? item->Index() : -1;
}

// ---- THoloStringTreeData -----------------------------------------------------

THoloStringTreeData::THoloStringTreeData(TComponent* AOwner) : THoloDisplayView<TCustomHoloStringTree>(AOwner) {
  SetNodeDataSize(static_cast<int>(sizeof(std::int32_t)));
  FData = std::make_unique<THoloListViewItems>(this);
  // Set only after the collection is built; while FHoloTree is null, the adding methods make items
  // without nodes.
  FData->FHoloTree = this;
}

THoloStringTreeData::~THoloStringTreeData() {
  // The items go first; the base then frees the nodes.
  FData.reset();
}

std::int32_t THoloStringTreeData::NodeID(PHoloNode Node) const {
  const auto* id = GetNodeData<std::int32_t>(Node);
  return id ? *id : -1;
}

THTTreeOptionsClass THoloStringTreeData::GetOptionsClass() { return TStringTreeOptions::Class(); }

THTMiscOptions THoloStringTreeData::MiscOptions() { return MiscOptionsOf(); }

void THoloStringTreeData::SetMiscOptions(THTMiscOptions Value) {
  // The cast relies on GetOptionsClass naming TStringTreeOptions; with options of another type the
  // call does nothing.
  if (auto* options = dynamic_cast<TStringTreeOptions*>(&TreeOptions())) options->SetMiscOptions(Value);
}

void THoloStringTreeData::DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) {
  // Found through the ID in the node, never through the node's position.
  const int i = FData->Locate(Node);
  if (i < 0 || i >= FData->Count()) return;
  const THoloListViewItem* item = FData->GetItem(i);
  if (Column <= 0) {
    Text = UTF8ToWide(item->Caption());
  } else if (item->SubItems()->Count() >= Column) {
    // Column 0 is the caption, so column 2 shows sub-item 1 and needs at least two sub-items; with
    // fewer the cell is blank.
    Text = UTF8ToWide(item->SubItems()->Get(Column - 1));
  } else {
    Text.clear();
  }
}

void THoloStringTreeData::DoFreeNode(PHoloNode Node) {
  TCustomHoloStringTree::DoFreeNode(Node);
  // FData is null once the destructor has reset it, and then there are no items left to unbind.
  if (FData) FData->NodeFreed(Node);
}

}  // namespace holo
