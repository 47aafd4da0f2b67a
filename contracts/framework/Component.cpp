/*
 * Implements copying between objects and the ownership tree of components. A component enters its
 * owner's list when constructed, and an owner deletes the children it still has when it goes.
 * Inserts and removals are announced to the owner and its other components, while FreeNotification
 * links components that need not share an owner. Destruction tells the linked components first,
 * then deletes the children and last leaves the owner.
 */
#include "contracts/framework/Component.h"

#include <algorithm>
#include <atomic>

#include "contracts/framework/Exceptions.h"

namespace holo {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    // The source is asked to write itself into this object. The base AssignTo throws, so a pair
    // that neither class handles ends in EConvertError.
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest->ClassName());
}

namespace {
std::atomic<long> GLiveComponents{0};
}

long TComponent::LiveComponentCount() { return GLiveComponents.load(); }

TComponent::TComponent(TComponent* AOwner) {
  // Only the base part exists at this point, so a Notification handler must not use the new
  // component as its derived class.
  if (AOwner) AOwner->InsertComponent(this);
  ++GLiveComponents;
}

TComponent::~TComponent() {
  --GLiveComponents;
  FComponentState.Include(csDestroying);
  // Tell everyone who asked; each of them may unsubscribe while we iterate.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    // Both sides of the link are cut before the call, so the other component keeps no entry for
    // this one after it is gone.
    FFreeNotifies.pop_back();
    other->RemoveFreeNotifier(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    // The child removes itself from FComponents through RemoveComponent.
    delete child;
  }
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError::IndexOutOfBounds(Index);
  return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const String& AName) const {
  // Components without a name would otherwise match an empty search.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->Name(), AName)) return c;
  return nullptr;
}

void TComponent::SetDesigning(bool Value) {
  if (Value) FComponentState.Include(csDesigning);
  else FComponentState.Exclude(csDesigning);
  for (TComponent* c : FComponents) c->SetDesigning(Value);
}

void TComponent::SetLoading(bool Value) {
  if (Value) FComponentState.Include(csLoading);
  else FComponentState.Exclude(csLoading);
}

String TComponent::BoundMethod(const String& EventName) const {
  auto it = FBoundMethods.find(EventName);
  return it == FBoundMethods.end() ? String() : it->second;
}

void TComponent::SetBoundMethod(const String& EventName, const String& MethodName) {
  // An empty name removes the entry, which BoundMethod reports as an empty string.
  if (MethodName.empty()) FBoundMethods.erase(EventName);
  else FBoundMethods[EventName] = MethodName;
}

void TComponent::EndLoading() {
  // Cleared first, so that Loaded runs with csLoading no longer set.
  SetLoading(false);
  Loaded();
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  NotifyAll(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  // Sent while the component is still listed and still has its owner, so handlers can look both
  // up.
  NotifyAll(AComponent, opRemove);
  // NotifyAll may have changed the list; search again.
  it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void TComponent::NotifyAll(TComponent* AComponent, TOperation Operation) {
  // The owner and its components hear of every insert and remove.
  Notification(AComponent, Operation);
  // Handlers may add or delete components, which would upset a loop over the live list. A
  // component that has left the list meanwhile is skipped by comparing pointers, without touching
  // it.
  const std::vector<TComponent*> snapshot = FComponents;
  for (TComponent* c : snapshot) {
    if (c == AComponent) continue;
    if (std::find(FComponents.begin(), FComponents.end(), c) == FComponents.end()) continue;
    c->Notification(AComponent, Operation);
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // Both sides remember the link so that whichever goes first tells the other.
  AddFreeNotifier(AComponent);
  AComponent->AddFreeNotifier(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  // Drops the link in both directions, even if the other component had asked for it as well.
  RemoveFreeNotifier(AComponent);
  AComponent->RemoveFreeNotifier(this);
}

void TComponent::AddFreeNotifier(TComponent* AComponent) {
  // A link is stored once however often it is requested, so a single removal ends it.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
}

void TComponent::RemoveFreeNotifier(TComponent* AComponent) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
}

}  // namespace holo
