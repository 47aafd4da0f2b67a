/*
 * Owns a list of items and keeps the order, the lookup by ID and the position cached in each item
 * in step. Items join and leave through their own constructor and destructor, so deleting an item
 * is what takes it out of the list. Structural changes end in Changed, which reports at once or,
 * between BeginUpdate and EndUpdate, leaves a single report to the outermost EndUpdate. A change
 * that shifts positions only marks the numbering stale, and the next request for an index rebuilds
 * it.
 */
#include "contracts/framework/Collection.h"

#include <algorithm>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  if (!FCollection->FIndexValid) FCollection->Renumber();
  return FIndex;
}

void TCollectionItem::SetIndex(int Value) {
  if (FCollection) FCollection->MoveItem(this, Value);
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(std::move(ItemClass)) {}

TCollection::~TCollection() {
  FUpdateCount = 1;  // no change events while going away
  while (!FItems.empty()) delete FItems.back();
}

void TCollection::InsertItem(TCollectionItem* Item) {
  Item->FCollection = this;
  // An item coming from another collection gets a new ID here, as its old one may be taken.
  Item->FID = FNextID++;
  Item->FIndex = Count();
  FItems.push_back(Item);
  FByID.emplace(Item->FID, Item);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // The cached index finds the item without a scan (Clear deletes from the
  // back, which keeps the numbering valid).
  auto it =
      FIndexValid && Item->FIndex >= 0 && Item->FIndex < Count() && FItems[static_cast<size_t>(Item->FIndex)] == Item
          ? FItems.begin() + Item->FIndex
          : std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  // Removing the last of five items leaves 0 to 3 correct; removing the second shifts all after
  // it.
  if (it + 1 != FItems.end()) FIndexValid = false;
  FItems.erase(it);
  FByID.erase(Item->FID);
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex) {
  const int old = Item->Index();
  // Out-of-range positions are clamped, not refused: among three items, 7 means 2 and -4 means 0.
  if (NewIndex < 0) NewIndex = 0;
  if (NewIndex >= Count()) NewIndex = Count() - 1;
  if (old == NewIndex) return;
  // NewIndex is the final position: moving A to 2 in A B C D gives B C D, then B C A D.
  FItems.erase(FItems.begin() + old);
  FItems.insert(FItems.begin() + NewIndex, Item);
  FIndexValid = false;
  Changed();
}

void TCollection::Renumber() const {
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
  FIndexValid = true;
}

void TCollection::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::IndexOutOfBounds(Index);
}

TCollectionItem* TCollection::Add() {
  // Nothing is stored here, because the item's constructor has already inserted it.
  TCollectionItem* item = FItemClass ? FItemClass(this) : new TCollectionItem(this);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  // The item is appended, then moved, so outside an update bracket listeners may hear two changes.
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  CheckIndex(Index);
  delete FItems[static_cast<size_t>(Index)];
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  auto update = TScopeGuard([this] { EndUpdate(); });
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItem(int Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

TCollectionItem* TCollection::FindItemID(int ID) const {
  auto it = FByID.find(ID);
  return it == FByID.end() ? nullptr : it->second;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
    // Reset before reporting, so a handler that opens a bracket of its own starts with a clear
    // flag.
    FChangedWhileUpdating = false;
    Changed();
  }
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
  else FChangedWhileUpdating = true;
}

void TCollection::Update(TCollectionItem* Item) {
  if (OnChange) OnChange(this, Item);
}

void TCollection::Assign(const TPersistent* Source) {
  if (const auto* src = dynamic_cast<const TCollection*>(Source)) {
    // Without this test Clear would delete the very items about to be copied.
    if (src == this) return;
    BeginUpdate();
    auto update = TScopeGuard([this] { EndUpdate(); });
    Clear();
    // The copies are made by this collection's own item class and get new IDs.
    for (TCollectionItem* item : src->FItems) Add()->Assign(item);
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace holo
