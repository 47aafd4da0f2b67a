#pragma once
// The library's version, written once. The build reads these three lines for
// the project version (shared-library names, the installed package
// configuration, the pkg-config files) and for the packages' version blocks,
// so every place that shows a version agrees with this file.
#define HOLO_VERSION_MAJOR 1
#define HOLO_VERSION_MINOR 0
#define HOLO_VERSION_PATCH 0
// The fourth field of a package's file and product version.
#define HOLO_VERSION_BUILD 0
#define HOLO_VERSION_STRING "1.0.0"

namespace holo {

struct TLibraryVersion {
  int Major, Minor, Patch, Build;
};

// The version the library was built as (the same numbers as the macros above,
// read from the shared framework, so an application can compare the two).
TLibraryVersion LibraryVersion();

}  // namespace holo
