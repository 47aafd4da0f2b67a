#pragma once
// TCollection, TOwnedCollection and TCollectionItem.
//
// Items get IDs from 0 upwards that are never reused while the collection
// lives. FindItemID is a hash lookup; an item's Index comes from a cached
// numbering that is rebuilt once after a change, so both are constant time
// between structural changes.
#include <functional>
#include <unordered_map>
#include <vector>

#include "contracts/framework/Component.h"

namespace holo {

class TCollection;
class TCollectionItem;

// Makes a new item of the collection's item class; the item's constructor
// adds it to the collection.
using TCollectionItemClass = std::function<TCollectionItem*(TCollection*)>;

template <typename T>
TCollectionItemClass CollectionItemClass() {
  return [](TCollection* c) -> TCollectionItem* { return new T(c); };
}

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;
  String ClassName() const override { return "TCollectionItem"; }

  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* Value);
  int ID() const { return FID; }
  int Index() const;
  void SetIndex(int Value);

 protected:
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
  mutable int FIndex = -1;
};

class TCollection : public TPersistent {
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;
  String ClassName() const override { return "TCollection"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* Items(int Index) const;
  void SetItem(int Index, TCollectionItem* Value);
  TCollectionItem* FindItemID(int ID) const;
  int NextID() const { return FNextID; }

  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void Assign(const TPersistent* Source) override;
  virtual TPersistent* GetOwner() const { return nullptr; }

  // Raised after every change outside an update bracket, once at the end of one.
  std::function<void(TCollection* Sender, TCollectionItem* Item)> OnChange;

 protected:
  // Called with the changed item, or nullptr when the whole collection changed.
  virtual void Update(TCollectionItem* Item);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(TCollectionItem* Item, int NewIndex);
  void Renumber() const;
  void CheckIndex(int Index) const;

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  std::unordered_map<int, TCollectionItem*> FByID;
  int FNextID = 0;
  int FUpdateCount = 0;
  bool FChangedWhileUpdating = false;
  mutable bool FIndexValid = true;
};

class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
      : TCollection(std::move(ItemClass)), FOwner(AOwner) {}
  String ClassName() const override { return "TOwnedCollection"; }
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

}  // namespace holo
