// Every form of operator new and delete, replaced for this test binary.
// Allocations are counted only while armed; the armed one throws.
#include "tests/faults/CountingNew.h"

#include <cstdlib>
#include <new>

namespace {

// Position, counted from 1, of the allocation that fails; 0 means disarmed. All three variables
// have constant initialisers, so they are already valid when operator new runs during static
// initialisation, before main.
long gFailAt = 0;
long gCount = 0;
bool gFired = false;

// Compares with equality, so one allocation fails per arming and later ones succeed, which lets
// the code handling the failure allocate again. After Arm(3), calls 1 and 2 return false, call 3
// sets gFired and returns true, and call 4 returns false.
bool InjectFailure() {
  if (gFailAt == 0) return false;
  if (++gCount != gFailAt) return false;
  gFired = true;
  return true;
}

void* Allocate(std::size_t n) {
  if (InjectFailure()) throw std::bad_alloc();
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t al) {
  if (InjectFailure()) throw std::bad_alloc();
  const auto a = static_cast<std::size_t>(al);
  // aligned_alloc expects a size that is a multiple of the alignment, so n is rounded up: 20 bytes
  // at alignment 16 give 35 / 16 * 16 = 32.
  void* p = std::aligned_alloc(a, (n + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace holo::testing {

// Restarting gCount makes N relative to this call. A negative N counts allocations without failing
// one, because gCount only grows from zero.
void TAllocationFaults::Arm(long N) {
  gFailAt = N;
  gCount = 0;
  gFired = false;
}
void TAllocationFaults::Disarm() { gFailAt = 0; }
long TAllocationFaults::Count() { return gCount; }
bool TAllocationFaults::Fired() { return gFired; }

}  // namespace holo::testing

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the process, so an injected failure and a
  // real one both become nullptr here.
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, al);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, al);
  } catch (...) {
    return nullptr;
  }
}

// Memory from malloc and from aligned_alloc is both released by free, so every form below can
// ignore its size and alignment arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
