#pragma once
// The fuzz targets' property check: a property that does not hold stops the
// run with the failing condition and its line, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#define Check(condition)                                                             \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "property failed: %s (line %d)\n", #condition, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
