#pragma once
// The list-view item tree: THoloStringTreeData is a string tree whose rows
// are the items of a collection it owns (THoloListViewItems of
// THoloListViewItem). Each item keeps its caption and sub-item texts; its
// check mark, expansion, focus, selection, children and level live in the
// tree node it is bound to. The collection's operations create and delete
// an item together with its node, and the node's four data bytes hold the
// item's ID, which is how a node finds its item.
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "contracts/framework/Collection.h"
#include "contracts/framework/StringList.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "contracts/holotrees/HoloDisplayView.h"

namespace holo {

class THoloStringTreeData;
class THoloListViewItems;

class THoloListViewItem : public TCollectionItem {
 public:
  explicit THoloListViewItem(TCollection* Collection);
  ~THoloListViewItem() override;
  String ClassName() const override { return "THoloListViewItem"; }

  // Takes Source's caption, sub-items and node (both items then share the
  // node) and repaints the tree. A source item of another tree lends only
  // its texts: its node is no node of this tree.
  void Assign(const TPersistent* Source) override;

  // ---- texts (kept in the item) --------------------------------------------
  const String& Caption() const { return FCaption; }
  // Repaints the node when the caption really changes.
  void SetCaption(const String& S);
  // A second name of Caption.
  const String& Text() const { return FCaption; }
  void SetText(const String& S) { SetCaption(S); }
  TStrings* SubItems() const { return FSubItems.get(); }
  // Copies the strings of Value; null is ignored.
  void SetSubItems(const TStrings* Value);

  // ---- node state (kept in the bound node) -----------------------------------
  // Without a node: -1 for Count and Level, false for the flags, null Parent.
  bool Checked() const;
  // Gives the node a check box and switches check support on for the tree.
  void SetChecked(bool Value);
  int Count() const;
  bool Expanded() const;
  void SetExpanded(bool Value);
  bool HasChildren() const;
  int Level() const;
  THoloListViewItem* Parent() const;
  bool Focused() const;
  // True focuses the node; false takes the focus away when the node has it.
  void SetFocussed(bool Value);
  void SetFocused(bool Value) { SetFocussed(Value); }
  bool Selected() const;
  void SetSelected(bool Value);

  // ---- binding ------------------------------------------------------------------
  PHoloNode Node() const { return FNode; }
  void SetNode(PHoloNode Node);
  // The collection (THoloListViewItems) and tree the item belongs to.
  THoloListViewItems* Items() const;
  THoloStringTreeData* Tree() const;

 private:
  friend class THoloListViewItems;
  std::unique_ptr<TStringList> FSubItems;
  String FCaption;
  PHoloNode FNode = nullptr;
};

class THoloListViewItems : public TOwnedCollection {
 public:
  explicit THoloListViewItems(THoloStringTreeData* AOwner);
  ~THoloListViewItems() override;
  String ClassName() const override { return "THoloListViewItems"; }

  // ---- creating operations: each makes the item and its node -------------------
  // Node as the last top-level node; empty caption.
  THoloListViewItem* Add();
  // Item at Index (the old one moves to Index + 1); its node goes right
  // after the old item's node. Index must name an existing item.
  THoloListViewItem* Insert(int Index);
  // Insert at Item's index, caption S.
  THoloListViewItem* Insert(THoloListViewItem* Item, const String& S);
  // Appended to the collection; node right after Item's node.
  THoloListViewItem* AddNode(THoloListViewItem* Item, const String& S);
  // Node as the last / the first child of Item's node.
  THoloListViewItem* AddChild(THoloListViewItem* Item, const String& S);
  THoloListViewItem* AddChildFirst(THoloListViewItem* Item, const String& S);
  // Node as the first child of the parent of Item's node.
  THoloListViewItem* AddFirst(THoloListViewItem* Item, const String& S);
  // A null Item stands for the top level in AddNode, AddChild,
  // AddChildFirst and AddFirst. An Item without a node, or one that has
  // no node in this collection's tree, gives a new item without a node.

  // ---- deleting ----------------------------------------------------------------
  // Deletes the item at Index, every item below it in the tree and their nodes.
  void Delete(int Index);
  void DeleteNode(THoloListViewItem* Item);
  // Deletes all nodes and all items.
  void Clear();

  // ---- lookup --------------------------------------------------------------------
  // The item bound to the tree's first node (null when there is none).
  THoloListViewItem* GetFirstNode() const;
  THoloListViewItem* GetItem(int Index) const;
  THoloListViewItem* operator[](int Index) const { return GetItem(Index); }
  void SetItem(int Index, THoloListViewItem* Item);
  // Sets a new node's check type from the tree's check support.
  void CheckBox(PHoloNode Node) const;
  // Index of the item whose ID the node's data holds; -1 when none has it.
  int Locate(PHoloNode Node) const;
  // The item whose ID the node's data holds (null when none has it).
  THoloListViewItem* ItemOfNode(PHoloNode Node) const;

  THoloStringTreeData* HoloTree() const { return FHoloTree; }

 private:
  friend class THoloStringTreeData;
  friend class THoloListViewItem;

  // The tree frees Node (by any operation): no item may keep it.
  void NodeFreed(PHoloNode Node);
  // Stores Node in Item, keeping the record of items bound to a node whose
  // data holds another item's ID.
  void Bind(THoloListViewItem* Item, PHoloNode Node);
  void ItemGoes(THoloListViewItem* Item);
  // Item's node when it is a node of this collection's tree, else null.
  PHoloNode NodeOf(const THoloListViewItem* Item) const;
  void CheckOwn(const THoloListViewItem* Item) const;
  // Makes a node for Item with Make (given the tree) and binds it.
  template <typename F>
  void MakeNode(THoloListViewItem* Item, F Make);
  // The shared steps of AddChild, AddChildFirst and AddFirst: a new item at
  // the end of the collection, its node made by Attach(tree, Item's node)
  // when Item has one (or is null: the top level), the caption set before
  // or after the node, all inside the update bracket.
  template <typename F>
  THoloListViewItem* AddBeside(THoloListViewItem* Item, const String& S, bool CaptionAfterNode, F Attach);
  void DeleteBranch(THoloListViewItem* Item, PHoloNode Node);

  THoloStringTreeData* FHoloTree = nullptr;
  // Items whose node's data names another item (after Assign or SetNode);
  // normally empty.
  std::unordered_set<THoloListViewItem*> FSharedBindings;
};

class THoloStringTreeData : public THoloDisplayView<TCustomHoloStringTree> {
 public:
  explicit THoloStringTreeData(TComponent* AOwner = nullptr);
  ~THoloStringTreeData() override;
  String ClassName() const override { return "THoloStringTreeData"; }

  // The item collection; three names of the same object, kept for the
  // tree's whole life.
  THoloListViewItems* Data() const { return FData.get(); }
  THoloListViewItems* Items() const { return FData.get(); }
  THoloListViewItems* Nodes() const { return FData.get(); }

  // The item ID a node's data holds.
  std::int32_t NodeID(PHoloNode Node) const;

 protected:
  THTTreeOptionsClass GetOptionsClass() override;
  // Caption in the first column (and without columns), sub-item Column - 1
  // in the others; a node whose ID names no item keeps the text it got.
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override;
  // Items bound to a freed node lose the binding.
  void DoFreeNode(PHoloNode Node) override;

 private:
  friend class THoloListViewItems;
  friend class THoloListViewItem;
  THTMiscOptions MiscOptions();
  void SetMiscOptions(THTMiscOptions Value);

  std::unique_ptr<THoloListViewItems> FData;
};

}  // namespace holo
