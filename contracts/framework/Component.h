#pragma once
// TObject, TPersistent and TComponent: ownership, names, component state and
// notifications.
//
// A component created with an owner is destroyed by its owner; one without an
// owner belongs to whoever holds it (usually a std::unique_ptr). Destroying a
// component sends a remove notification to its owner, to the owner's other
// components and to every component that asked for a free notification.
#include <map>
#include <vector>

#include "contracts/framework/Set.h"
#include "contracts/framework/SysUtils.h"

namespace holo {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  virtual String ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  // Copies the state of Source. The base raises EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent* Source);
  String ClassName() const override { return "TPersistent"; }

 protected:
  // Lets a destination that knows the source's type do the copy instead.
  virtual void AssignTo(TPersistent* Dest) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateMember { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateMember, 8>;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  String ClassName() const override { return "TComponent"; }

  // Components alive in the process, of every class: what the package
  // loader's callers check to see that loading a package creates nothing.
  static long LiveComponentCount();

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  TComponent* FindComponent(const String& AName) const;

  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }

  TComponentState ComponentState() const { return FComponentState; }
  // The host (or a test) marks a component as living inside the form designer.
  void SetDesigning(bool Value);
  void SetLoading(bool Value);
  // Runs Loaded() after the loading flag is cleared, as streaming does.
  void EndLoading();

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Asks to be told (Notification with opRemove) when AComponent is destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  virtual void Notification(TComponent* AComponent, TOperation Operation) {}

  // The method name an event of this component was bound under by a form
  // (empty when the handler was assigned in code, or none is assigned).
  String BoundMethod(const String& EventName) const;
  void SetBoundMethod(const String& EventName, const String& MethodName);

 protected:
  virtual void Loaded() {}
  // Destroys every owned component; used by destructors that must free their
  // children before their own members go.
  void DestroyComponents();

 private:
  void NotifyAll(TComponent* AComponent, TOperation Operation);
  void AddFreeNotifier(TComponent* AComponent);
  void RemoveFreeNotifier(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  String FName;
  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::map<String, String> FBoundMethods;
};

}  // namespace holo
