// Registration of the nine components by the two packages: loading alone
// registers and creates nothing; the designer's Register calls put the nine
// on "Holo Controls" in order; the exports are found by name; the packages
// depend on the shared framework, base tree pack and data access, never on
// each other; unloading takes the classes off the palette.
#include <algorithm>
#include <memory>

#include "contracts/framework/Component.h"
#include "contracts/framework/PublishedProperties.h"
#include "contracts/framework/Version.h"
#include "tests/packages/PackageTestKit.h"

namespace holo::testing {
namespace {

class RegistrationTest : public PackageFixture {};

TEST_F(RegistrationTest, LoadingRegistersNothingAndCreatesNoComponent) {
  // A component of the program's own is on the palette before the packages come.
  RegisterComponents("Samples", {ComponentClass<TComponent>("TComponent")});
  const auto paletteBefore = PaletteEntries();
  TComponent alive;
  const long liveBefore = TComponent::LiveComponentCount();
  ASSERT_EQ(liveBefore, 1);

  TPackage* desc = TPackageLoader::LoadPackage(TreeDescFile);
  TPackage* db = TPackageLoader::LoadPackage(DBTreeFile);

  EXPECT_EQ(PaletteEntries(), paletteBefore);
  EXPECT_EQ(TComponent::LiveComponentCount(), liveBefore);
  EXPECT_EQ(FindComponentClass("THoloDBTree"), nullptr);
  EXPECT_TRUE(desc->RegisteredClasses().empty());
  EXPECT_TRUE(db->RegisteredClasses().empty());
  EXPECT_EQ(TPackageLoader::LoadedPackages().size(), 2u);
}

TEST_F(RegistrationTest, RegisterPutsTheNineComponentsOnHoloControlsInOrder) {
  TPackage* desc = TPackageLoader::LoadPackage(TreeDescFile);
  TPackage* db = TPackageLoader::LoadPackage(DBTreeFile);
  desc->Register();
  db->Register();

  std::vector<TPaletteEntry> expected;
  for (const auto& c : NineComponents) expected.push_back({"Holo Controls", c.ClassName});
  EXPECT_EQ(PaletteEntries(), expected);

  // Six from HoloTreeDesc and three from HoloDBTree, each by its unit.
  for (TPackage* p : {desc, db}) {
    std::vector<std::pair<std::string, std::string>> want, got;
    for (const auto& c : NineComponents)
      if (p->Name() == c.Package) want.emplace_back(c.Unit, c.ClassName);
    for (const auto& c : p->RegisteredClasses()) got.emplace_back(c.Unit, c.ClassName);
    EXPECT_EQ(got, want) << p->Name();
  }
  EXPECT_EQ(desc->RegisteredClasses().size(), 6u);
  EXPECT_EQ(db->RegisteredClasses().size(), 3u);

  // A second Register (a designer reopening the package) adds nothing.
  desc->Register();
  EXPECT_EQ(PaletteEntries().size(), expected.size());
}

TEST_F(RegistrationTest, EveryRegisteredClassCreatesItsComponent) {
  for (const char* file : {TreeDescFile.c_str(), DBTreeFile.c_str()}) TPackageLoader::LoadPackage(file)->Register();
  for (const auto& c : NineComponents) {
    SCOPED_TRACE(c.ClassName);
    const TComponentClass* cls = FindComponentClass(c.ClassName);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(PalettePageOf(c.ClassName), "Holo Controls");
    const long before = TComponent::LiveComponentCount();
    TComponent owner;
    TComponent* made = cls->Create(&owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), c.ClassName);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(TComponent::LiveComponentCount(), before + 2);
    delete made;
  }
}

TEST_F(RegistrationTest, BasesAndHelperClassesAreNotRegistered) {
  for (const char* file : {TreeDescFile.c_str(), DBTreeFile.c_str()}) TPackageLoader::LoadPackage(file)->Register();
  for (const char* name : {"TBaseHoloDBTree", "TCustomDBCheckHoloDBTree", "TCustomCheckHoloDBTree",
                           "THoloDBTreeDataLink", "THoloListViewItem", "THoloListViewItems", "TCustomHoloStringTree"})
    EXPECT_EQ(FindComponentClass(name), nullptr) << name;
}

std::string TypeInfoSymbol(const std::string& ClassName) {
  return "_ZTIN4holo" + std::to_string(ClassName.size()) + ClassName + "E";
}

TEST_F(RegistrationTest, ExportsAreFoundByName) {
  for (const char* file : {TreeDescFile.c_str(), DBTreeFile.c_str()}) {
    TPackage* p = TPackageLoader::LoadPackage(file);
    SCOPED_TRACE(p->Name());
    EXPECT_NE(p->FindExport("Initialize"), nullptr);
    EXPECT_NE(p->FindExport("Finalize"), nullptr);
    EXPECT_EQ(p->FindExport("HoloUnit_NoSuchUnit_Register"), nullptr);
    // Every unit that holds components exports its Register routine, and the
    // package exports the classes of its units.
    for (const auto& c : NineComponents) {
      if (p->Name() != c.Package) continue;
      EXPECT_NE(p->FindExport(HoloUnitRegisterSymbol(c.Unit)), nullptr) << c.Unit;
      EXPECT_NE(p->FindExport(TypeInfoSymbol(c.ClassName)), nullptr) << c.ClassName;
    }
  }
  EXPECT_EQ(HoloUnitRegisterSymbol("XMLTree"), "HoloUnit_XMLTree_Register");
}

TEST_F(RegistrationTest, UnitTablesAreInOrder) {
  struct TCase {
    const std::string& File;
    std::vector<TPackageInfo::TUnit> Units;
  };
  const TCase cases[] = {
      {TreeDescFile,
       {{"PackageStart", ufNoCode},
        {"XMLTree", 0},
        {"HoloIniTree", 0},
        {"HoloStringList", 0},
        {"HoloStringTreeData", 0},
        {"HoloTreeDesc", ufPackageUnit}}},
      {DBTreeFile, {{"PackageStart", ufNoCode}, {"HoloDBTree", 0}, {"HoloDBTree", ufPackageUnit}}},
  };
  for (const TCase& c : cases) {
    TPackage* p = TPackageLoader::LoadPackage(c.File);
    EXPECT_EQ(p->Units(), c.Units) << p->Name();
    // The table the package's code handed to the loader is the one its
    // resources describe.
    EXPECT_EQ(p->Resources().Info().Units, c.Units) << p->Name();
  }
}

TEST_F(RegistrationTest, UnloadTakesTheClassesOffAndLoadingAgainWorks) {
  RegisterComponents("Samples", {ComponentClass<TComponent>("TComponent")});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TPackage* desc = TPackageLoader::LoadPackage(TreeDescFile);
    TPackage* db = TPackageLoader::LoadPackage(DBTreeFile);
    // Loading the same file again gives the package already loaded.
    EXPECT_EQ(TPackageLoader::LoadPackage(DBTreeFile), db);
    desc->Register();
    db->Register();
    EXPECT_EQ(PaletteEntries().size(), 1 + NineComponents.size());
    // Registering describes the published properties, the data components' too.
    EXPECT_FALSE(ListPublishedProperties("THoloDBTree").empty());
    EXPECT_FALSE(ListPublishedProperties("TDataSource").empty());

    TPackageLoader::UnloadPackage(db);
    EXPECT_EQ(FindComponentClass("THoloDBTree"), nullptr);
    // Nothing registered from the package's code stays behind it.
    EXPECT_EQ(FindComponentClass("TDataSource"), nullptr);
    EXPECT_EQ(FindClassDescription("THoloDBTree"), nullptr);
    EXPECT_EQ(FindClassDescription("TDataSource"), nullptr);
    EXPECT_NE(FindClassDescription("THoloIniTree"), nullptr);
    EXPECT_NE(FindClassDescription("THTHeader"), nullptr) << "the package loaded first keeps the shared parts";
    EXPECT_NE(FindComponentClass("THoloIniTree"), nullptr);
    EXPECT_EQ(PaletteEntries().size(), 1 + 6u);
    TPackageLoader::UnloadPackage(desc);
    ASSERT_EQ(PaletteEntries().size(), 1u);
    EXPECT_EQ(PaletteEntries()[0].ClassName, "TComponent");
    EXPECT_TRUE(TPackageLoader::LoadedPackages().empty());
  }
  EXPECT_THROW(TPackageLoader::UnloadPackage(nullptr), EPackageError);
}

// "libholo_data.so.1" for the requirement holo_data.
std::string SonameOf(const std::string& Requirement) {
  return "lib" + Requirement + ".so." + std::to_string(HOLO_VERSION_MAJOR);
}

TEST_F(RegistrationTest, PackagesNeedTheSharedBaseLibrariesAndNotEachOther) {
  struct TCase {
    const std::string& File;
    std::vector<std::string> Requires;
    std::string Other;
  };
  const TCase cases[] = {
      {TreeDescFile, {"holo_framework", "holo_holotrees", "holo_dom"}, "libHoloDBTree"},
      {DBTreeFile, {"holo_framework", "holo_data", "holo_holotrees"}, "libHoloTreeDesc"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const auto requires_ = TPackageResources::ReadFromFile(c.File).Info().Requires;
    auto sortedRequires = requires_;
    auto sortedExpected = c.Requires;
    std::sort(sortedRequires.begin(), sortedRequires.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedRequires, sortedExpected);

    // The dynamic dependencies of the file are what the requires list says.
    std::vector<std::string> holoNeeded, wanted;
    for (const std::string& n : ReadElfNeeded(c.File)) {
      EXPECT_EQ(n.find(c.Other), std::string::npos) << n;
      if (n.rfind("libholo", 0) == 0 || n.rfind("libHolo", 0) == 0) holoNeeded.push_back(n);
    }
    for (const auto& r : requires_) wanted.push_back(SonameOf(r));
    std::sort(holoNeeded.begin(), holoNeeded.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(holoNeeded, wanted);
  }
}

}  // namespace
}  // namespace holo::testing
