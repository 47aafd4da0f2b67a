#pragma once
// What every package source includes: the loader's contract and the macro
// that exports a routine with C linkage under its plain name.
#include "contracts/framework/PackageFormat.h"

#define HOLO_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace holo::package {

// The initialisation and finalisation of every unit of the packages: they
// do nothing, so loading a package creates no object and registers nothing.
inline void NoUnitCode() {}

// The page every component of both packages is registered on.
inline constexpr const char* PalettePage = "Holo Controls";

}  // namespace holo::package
