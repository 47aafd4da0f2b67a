#pragma once
// What the package suites share: the package files of this build, the nine
// components as the two packages must register them, and a fixture that
// unloads whatever a test left loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PackageLoader.h"

namespace holo::testing {

inline const std::string TreeDescFile = HOLO_TREEDESC_FILE;
inline const std::string DBTreeFile = HOLO_DBTREE_FILE;

struct TExpectedComponent {
  const char* Package;
  const char* Unit;
  const char* ClassName;
};

// Page "Holo Controls", in registration order: HoloTreeDesc's units in
// unit-table order, then HoloDBTree's.
inline const std::vector<TExpectedComponent> NineComponents = {
    {"HoloTreeDesc", "XMLTree", "TXMLTree"},
    {"HoloTreeDesc", "HoloIniTree", "THoloIniTree"},
    {"HoloTreeDesc", "HoloStringList", "THoloMemo"},
    {"HoloTreeDesc", "HoloStringList", "THoloNumberedMemo"},
    {"HoloTreeDesc", "HoloStringList", "THoloList"},
    {"HoloTreeDesc", "HoloStringTreeData", "THoloStringTreeData"},
    {"HoloDBTree", "HoloDBTree", "THoloDBTree"},
    {"HoloDBTree", "HoloDBTree", "TDBCheckHoloDBTree"},
    {"HoloDBTree", "HoloDBTree", "TCheckHoloDBTree"},
};

inline const std::string& FileOf(const std::string& Package) {
  return Package == "HoloDBTree" ? DBTreeFile : TreeDescFile;
}

}  // namespace holo::testing

namespace holo {
inline void PrintTo(const TPaletteEntry& e, std::ostream* os) { *os << e.Page << "/" << e.ClassName; }
}  // namespace holo

namespace holo::testing {

class PackageFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TPackage* p : TPackageLoader::LoadedPackages()) TPackageLoader::UnloadPackage(p);
    ClearRegistry();
  }
};

}  // namespace holo::testing
