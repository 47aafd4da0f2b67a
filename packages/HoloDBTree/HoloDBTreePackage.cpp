// Package HoloDBTree: the database trees. Its unit table, Initialize and
// Finalize, and the Register routine of unit HoloDBTree.
#include "contracts/framework/ClassRegistry.h"
#include "dbtree/HoloDBTree.h"
#include "dbtree/HoloDBTreeProperties.h"
#include "packages/PackageExport.h"
#include "dbtree/DBCheckHoloDBTree.h"
#include "dbtree/CheckHoloDBTree.h"

using holo::ComponentClass;
using holo::package::NoUnitCode;

namespace {

// The unit table. The package's own unit is named as the package, like the
// unit of the database trees; its flag tells them apart.
const THoloPackageUnit Units[] = {
    {"PackageStart", ufNoCode, NoUnitCode, NoUnitCode},
    {"HoloDBTree", 0, NoUnitCode, NoUnitCode},
    {"HoloDBTree", ufPackageUnit, NoUnitCode, NoUnitCode},
};
const THoloUnitTable UnitTable = {sizeof(Units) / sizeof(Units[0]), Units};

}  // namespace

HOLO_PACKAGE_EXPORT void Initialize() { HoloInitializePackage(&UnitTable); }
HOLO_PACKAGE_EXPORT void Finalize() { HoloFinalizePackage(&UnitTable); }

HOLO_PACKAGE_EXPORT void HoloUnit_HoloDBTree_Register() {
  // the published properties of the family (and of the data components)
  holo::RegisterHoloDBTreeClasses();
  holo::RegisterComponents(holo::package::PalettePage,
                           {
                               ComponentClass<holo::THoloDBTree>("THoloDBTree"),
                               ComponentClass<holo::TDBCheckHoloDBTree>("TDBCheckHoloDBTree"),
                               ComponentClass<holo::TCheckHoloDBTree>("TCheckHoloDBTree"),
                           });
}
