#pragma once
// Runs a callable when the scope ends, also when an exception passes: every
// status bit, update bracket or disabled-controls count is released this way.
#include <utility>

namespace holo {

template <typename F>
class TScopeGuard {
 public:
  explicit TScopeGuard(F f) : FAction(std::move(f)) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  ~TScopeGuard() {
    if (FActive) FAction();
  }
  void Dismiss() { FActive = false; }

 private:
  F FAction;
  bool FActive = true;
};

// Calls Begin() now and End() when the scope ends: BeginUpdate/EndUpdate,
// DisableControls/EnableControls and the like.
template <typename T>
[[nodiscard]] auto Bracket(T& object, void (T::*begin)(), void (T::*end)()) {
  (object.*begin)();
  return TScopeGuard([&object, end] { (object.*end)(); });
}

}  // namespace holo
