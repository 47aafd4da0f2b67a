#pragma once
// The plan of an "every step fails once" run: every step that can fail (a
// read or write of the database file, a Post, a Delete, a cursor move)
// asks the plan, which fails exactly the N-th one. A run with no N counts
// the steps; then the scenario runs once per N.
#include <string>

#include "contracts/framework/Exceptions.h"

namespace holo::testing {

enum TFaultKind { fkRead, fkWrite, fkSync, fkPost, fkDelete, fkMove, fkKindCount };

inline const char* FaultKindName(TFaultKind Kind) {
  static const char* const names[] = {"read", "write", "sync", "Post", "Delete", "cursor move"};
  return names[Kind];
}

class TFaultPlan {
 public:
  // Fails the N-th step from now on (counting from 1); 0 fails none.
  void Arm(long N) {
    FFailAt = N;
    FCount = 0;
    FFired = false;
    for (long& k : FByKind) k = 0;
  }
  // While paused nothing counts (checks read the database through it too).
  void Pause(bool Value) { FPaused = Value; }
  bool Paused() const { return FPaused; }

  // True when this step is the one to fail; the caller then fails it its
  // own way (an SQLite I/O error code, an exception).
  bool ShouldFail(TFaultKind Kind) {
    if (FPaused) return false;
    ++FCount;
    ++FByKind[Kind];
    if (FCount != FFailAt) return false;
    FFired = true;
    FFiredKind = Kind;
    return true;
  }
  // Raises EDatabaseError when this step is the one to fail.
  void Step(TFaultKind Kind) {
    if (ShouldFail(Kind)) throw EDatabaseError(std::string("injected failure of a ") + FaultKindName(Kind));
  }

  long Count() const { return FCount; }
  long CountOf(TFaultKind Kind) const { return FByKind[Kind]; }
  bool Fired() const { return FFired; }
  TFaultKind FiredKind() const { return FFiredKind; }

 private:
  long FFailAt = 0;
  long FCount = 0;
  long FByKind[fkKindCount] = {};
  bool FFired = false;
  bool FPaused = false;
  TFaultKind FFiredKind = fkRead;
};

}  // namespace holo::testing
