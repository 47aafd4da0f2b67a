// Package HoloTreeDesc: the XML tree, the INI tree, the string-list views and
// the list-view tree. Its unit table, Initialize and Finalize, and the
// Register routine of each unit that holds components.
#include "contracts/framework/ClassRegistry.h"
#include "listdata/HoloStringTreeData.h"
#include "packages/PackageExport.h"
#include "listdata/HoloStringTreeDataProperties.h"
#include "views/HoloIniTree.h"
#include "views/HoloStringList.h"
#include "views/HoloViewsProperties.h"
#include "xmltree/XMLTree.h"
#include "xmltree/XMLTreeProperties.h"

using holo::ComponentClass;
using holo::RegisterComponents;
using holo::package::NoUnitCode;
using holo::package::PalettePage;

namespace {

// The unit table, in the order the loader initialises it.
const THoloPackageUnit Units[] = {
    {"PackageStart", ufNoCode, NoUnitCode, NoUnitCode}, {"XMLTree", 0, NoUnitCode, NoUnitCode},
    {"HoloIniTree", 0, NoUnitCode, NoUnitCode},         {"HoloStringList", 0, NoUnitCode, NoUnitCode},
    {"HoloStringTreeData", 0, NoUnitCode, NoUnitCode},  {"HoloTreeDesc", ufPackageUnit, NoUnitCode, NoUnitCode},
};
const THoloUnitTable UnitTable = {sizeof(Units) / sizeof(Units[0]), Units};

}  // namespace

HOLO_PACKAGE_EXPORT void Initialize() { HoloInitializePackage(&UnitTable); }
HOLO_PACKAGE_EXPORT void Finalize() { HoloFinalizePackage(&UnitTable); }

HOLO_PACKAGE_EXPORT void HoloUnit_XMLTree_Register() {
  holo::RegisterXMLTreeClasses();
  RegisterComponents(PalettePage, {ComponentClass<holo::TXMLTree>("TXMLTree")});
}

HOLO_PACKAGE_EXPORT void HoloUnit_HoloIniTree_Register() {
  holo::RegisterHoloViewClasses();
  RegisterComponents(PalettePage, {ComponentClass<holo::THoloIniTree>("THoloIniTree")});
}

HOLO_PACKAGE_EXPORT void HoloUnit_HoloStringList_Register() {
  holo::RegisterHoloViewClasses();
  RegisterComponents(PalettePage, {ComponentClass<holo::THoloMemo>("THoloMemo"),
                                   ComponentClass<holo::THoloNumberedMemo>("THoloNumberedMemo"),
                                   ComponentClass<holo::THoloList>("THoloList")});
}

HOLO_PACKAGE_EXPORT void HoloUnit_HoloStringTreeData_Register() {
  holo::RegisterHoloStringTreeDataClasses();
  RegisterComponents(PalettePage, {ComponentClass<holo::THoloStringTreeData>("THoloStringTreeData")});
}
