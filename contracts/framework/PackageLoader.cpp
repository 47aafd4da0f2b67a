// The package loader.
//
// A package's Initialize calls back into HoloInitializePackage with its unit
// table; the loader notes the table for the package it is loading (one load
// at a time, on the user-interface thread) and runs the initialisations. If
// one of them fails, those already run are finalised in reverse, the library
// is closed and the error names the file. Unloading runs Finalize (the
// finalisations in reverse), then removes the package's palette entries
// and the descriptions of its published properties before dlclose, so no
// registered factory or property accessor points into unloaded code.
#include "contracts/framework/PackageLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PublishedProperties.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

std::vector<std::unique_ptr<TPackage>>& Loaded() {
  static std::vector<std::unique_ptr<TPackage>> packages;
  return packages;
}

// The table handed over by the Initialize that is running now.
const THoloUnitTable* GInitializingTable = nullptr;
bool GInitializing = false;

String CanonicalName(const String& FileName) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(FileName), ec);
  return ec ? FileName : p.string();
}

String PackageNameOf(const String& FileName) {
  String stem = std::filesystem::path(FileName).filename().string();
  if (stem.rfind("lib", 0) == 0) stem = stem.substr(3);
  const size_t dot = stem.find('.');
  return dot == String::npos ? stem : stem.substr(0, dot);
}

void RunFinalizations(const THoloUnitTable* Table, uint32_t Count) {
  for (uint32_t i = Count; i-- > 0;)
    if (Table->Units[i].Finalization) Table->Units[i].Finalization();
}

}  // namespace

String HoloUnitRegisterSymbol(const String& Unit) { return "HoloUnit_" + Unit + "_Register"; }

TPackage::~TPackage() = default;

void* TPackage::FindExport(const String& Symbol) const { return FHandle ? dlsym(FHandle, Symbol.c_str()) : nullptr; }

void TPackage::Register() {
  if (FRegistered) return;
  FRegistered = true;
  // The published-property descriptions registered here point into this
  // package's code; unloading forgets them.
  TDescriptionOwnerScope owner(this);
  const std::vector<String> before = RegisteredClassNames();
  TScopeGuard noteOwnClasses([&] {
    for (const String& name : RegisteredClassNames())
      if (!std::binary_search(before.begin(), before.end(), name)) FOwnClassNames.push_back(name);
  });
  for (const auto& unit : FUnits) {
    // The start-up unit and the package's own unit hold no components (the
    // latter may share its name with a unit that does).
    if (unit.Flags & (ufNoCode | ufPackageUnit)) continue;
    auto proc = reinterpret_cast<THoloPackageProc>(FindExport(HoloUnitRegisterSymbol(unit.Name)));
    if (!proc) continue;  // a unit without components has no Register routine
    const size_t before = PaletteEntries().size();
    proc();
    const auto& after = PaletteEntries();
    for (size_t i = before; i < after.size(); ++i)
      FRegisteredClasses.push_back({unit.Name, after[i].Page, after[i].ClassName});
  }
}

TPackage* TPackageLoader::LoadPackage(const String& FileName) {
  const String canonical = CanonicalName(FileName);
  for (const auto& p : Loaded())
    if (CanonicalName(p->FFileName) == canonical) return p.get();

  if (!std::filesystem::exists(FileName)) throw EPackageError("Package file " + FileName + ": does not exist");
  // The resources first: a file that is no package is refused before any of
  // its code runs.
  TPackageResources resources = TPackageResources::ReadFromFile(FileName);

  std::unique_ptr<TPackage> package(new TPackage);
  package->FFileName = FileName;
  package->FName = PackageNameOf(FileName);
  package->FResources = std::move(resources);

  // A path without a slash would make dlopen search the library path.
  const String path = FileName.find('/') == String::npos ? "./" + FileName : FileName;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw EPackageError("Package file " + FileName + ": cannot be loaded (" + (why ? why : "unknown error") + ")");
  }
  TScopeGuard closeOnError([&] { dlclose(handle); });
  package->FHandle = handle;

  auto init = reinterpret_cast<THoloPackageProc>(dlsym(handle, PackageInitializeSymbol));
  auto fini = reinterpret_cast<THoloPackageProc>(dlsym(handle, PackageFinalizeSymbol));
  if (!init || !fini)
    throw EPackageError("Package file " + FileName + ": is not a package (it exports no " +
                        (init ? PackageFinalizeSymbol : PackageInitializeSymbol) + ")");
  package->FFinalize = fini;

  if (GInitializing) throw EPackageError("Package file " + FileName + ": loaded while another package initialises");
  GInitializing = true;
  GInitializingTable = nullptr;
  {
    TScopeGuard done([] { GInitializing = false; });
    try {
      init();
    } catch (const std::exception& e) {
      throw EPackageError("Package file " + FileName + ": its initialisation failed (" + e.what() + ")");
    }
  }
  const THoloUnitTable* table = GInitializingTable;
  GInitializingTable = nullptr;
  if (!table) throw EPackageError("Package file " + FileName + ": its Initialize handed over no unit table");
  for (uint32_t i = 0; i < table->Count; ++i)
    package->FUnits.push_back({table->Units[i].Name ? table->Units[i].Name : "", table->Units[i].Flags});
  package->FInitialized = true;

  closeOnError.Dismiss();
  Loaded().push_back(std::move(package));
  return Loaded().back().get();
}

void TPackageLoader::UnloadPackage(TPackage* Package) {
  auto& packages = Loaded();
  auto it = std::find_if(packages.begin(), packages.end(), [&](const auto& p) { return p.get() == Package; });
  if (it == packages.end()) throw EPackageError("UnloadPackage: the package is not loaded");
  std::unique_ptr<TPackage> owned = std::move(*it);
  packages.erase(it);
  // Whatever Finalize raises, the classes leave the palette and the library
  // is closed.
  TScopeGuard close([&] {
    std::vector<String> names;
    for (const auto& c : owned->FRegisteredClasses) names.push_back(c.ClassName);
    names.insert(names.end(), owned->FOwnClassNames.begin(), owned->FOwnClassNames.end());
    UnregisterClasses(names);
    ForgetPublishedPropertiesOf(owned.get());
    dlclose(owned->FHandle);
  });
  if (owned->FInitialized) owned->FFinalize();
}

const std::vector<TPackage*> TPackageLoader::LoadedPackages() {
  std::vector<TPackage*> result;
  for (const auto& p : Loaded()) result.push_back(p.get());
  return result;
}

}  // namespace holo

extern "C" void HoloInitializePackage(const THoloUnitTable* Table) {
  using namespace holo;
  if (!Table) return;
  if (GInitializing) GInitializingTable = Table;
  uint32_t done = 0;
  // A failing initialisation finalises the units already initialised.
  TScopeGuard undo([&] { RunFinalizations(Table, done); });
  for (; done < Table->Count; ++done)
    if (Table->Units[done].Initialization) Table->Units[done].Initialization();
  undo.Dismiss();
}

extern "C" void HoloFinalizePackage(const THoloUnitTable* Table) {
  if (Table) holo::RunFinalizations(Table, Table->Count);
}
