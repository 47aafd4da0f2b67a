#pragma once
// The entry point of a fuzz target. Built as a libFuzzer target it is
// LLVMFuzzerTestOneInput; built into a test suite (HOLO_FUZZ_AS_TEST) it is
// an ordinary function of the given name, so the seed corpus runs as a test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef HOLO_FUZZ_AS_TEST
#define HOLO_FUZZ_TARGET(Name) int Name(const std::uint8_t* data, std::size_t size)
#else
#define HOLO_FUZZ_TARGET(Name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif

// A broken property: says which and stops, so the fuzzer keeps the input.
#define HOLO_FUZZ_CHECK(cond)                                                   \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
