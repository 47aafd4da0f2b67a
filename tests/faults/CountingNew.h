#pragma once
// A counting operator new for the binary that links CountingNew.cpp: once
// armed with N, the N-th allocation through operator new fails with
// std::bad_alloc (nullptr for the nothrow forms). Memory comes from malloc,
// so the sanitizer build still sees every leak.
namespace holo::testing {

class TAllocationFaults {
 public:
  static void Arm(long N);
  // Stops failing; Count and Fired keep telling what the armed time saw.
  static void Disarm();
  static long Count();  // allocations since Arm
  static bool Fired();
};

// Arms for the scope, disarms at its end (also when the exception passes).
class TArmedAllocations {
 public:
  explicit TArmedAllocations(long N) { TAllocationFaults::Arm(N); }
  ~TArmedAllocations() { TAllocationFaults::Disarm(); }
  TArmedAllocations(const TArmedAllocations&) = delete;
  TArmedAllocations& operator=(const TArmedAllocations&) = delete;
};

}  // namespace holo::testing
