#pragma once
// TXMLPtr: the counted reference to a DOM object.
//
// It is one raw pointer and nothing else, so a reference stored in memory that
// was zero-filled and never constructed (the node data of a tree control) is a
// valid null reference. Copying takes a reference (AddRef), destruction and
// reassignment give it back (Release).
#include <cstddef>
#include <type_traits>
#include <utility>

namespace holo {

template <typename T>
class TXMLPtr {
 public:
  TXMLPtr() noexcept = default;
  TXMLPtr(std::nullptr_t) noexcept {}
  // Takes a new reference on a raw object (which may be null).
  TXMLPtr(T* object) noexcept : FPtr(object) {
    if (FPtr) FPtr->AddRef();
  }
  TXMLPtr(const TXMLPtr& other) noexcept : TXMLPtr(other.FPtr) {}
  TXMLPtr(TXMLPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TXMLPtr(const TXMLPtr<U>& other) noexcept : TXMLPtr(static_cast<T*>(other.get())) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TXMLPtr(TXMLPtr<U>&& other) noexcept : FPtr(static_cast<T*>(other.Detach())) {}
  ~TXMLPtr() { Reset(); }

  TXMLPtr& operator=(const TXMLPtr& other) noexcept {
    TXMLPtr(other).Swap(*this);
    return *this;
  }
  TXMLPtr& operator=(TXMLPtr&& other) noexcept {
    TXMLPtr(std::move(other)).Swap(*this);
    return *this;
  }
  TXMLPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Gives the reference back; the pointer is null afterwards.
  void Reset() noexcept {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  // Adopts a reference that the caller already holds (no AddRef).
  static TXMLPtr Attach(T* object) noexcept {
    TXMLPtr result;
    result.FPtr = object;
    return result;
  }
  // Hands the reference over to the caller (no Release).
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void Swap(TXMLPtr& other) noexcept { std::swap(FPtr, other.FPtr); }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

  friend bool operator==(const TXMLPtr& a, const TXMLPtr& b) noexcept { return a.FPtr == b.FPtr; }
  friend bool operator==(const TXMLPtr& a, std::nullptr_t) noexcept { return a.FPtr == nullptr; }

 private:
  T* FPtr = nullptr;
};

}  // namespace holo
