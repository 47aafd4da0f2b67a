#pragma once
// The package loader: loads a package file (a shared library of components),
// runs its unit initialisations in the order of its unit table, and on
// unloading the finalisations in reverse. Loading registers nothing and
// creates no component: only Register(), the call a form designer makes,
// runs the units' Register routines and so fills the palette.
//
// The export names a package provides are in PackageFormat.h. Every failure
// raises EPackageError with a message that names the file.
#include <memory>
#include <vector>

#include "contracts/framework/PackageResources.h"

namespace holo {

class TPackage {
 public:
  ~TPackage();
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  const String& FileName() const { return FFileName; }
  // "libHoloDBTree.so" is the package HoloDBTree.
  const String& Name() const { return FName; }
  const TPackageResources& Resources() const { return FResources; }
  // The unit table the package handed to the loader, in table order.
  const std::vector<TPackageInfo::TUnit>& Units() const { return FUnits; }

  // An exported symbol of the package, or nullptr.
  void* FindExport(const String& Symbol) const;

  // What a designer does after loading: calls every unit's Register routine,
  // in unit-table order. Calling it again does nothing. The classes that
  // land on the palette are remembered and leave it when the package is
  // unloaded.
  void Register();
  bool Registered() const { return FRegistered; }
  // The classes this package put on the palette, in registration order,
  // each with the unit whose Register routine put it there.
  struct TRegisteredClass {
    String Unit;
    String Page;
    String ClassName;
  };
  const std::vector<TRegisteredClass>& RegisteredClasses() const { return FRegisteredClasses; }

 private:
  friend class TPackageLoader;
  TPackage() = default;

  String FFileName;
  String FName;
  TPackageResources FResources;
  std::vector<TPackageInfo::TUnit> FUnits;
  void* FHandle = nullptr;
  THoloPackageProc FFinalize = nullptr;
  bool FInitialized = false;
  bool FRegistered = false;
  std::vector<TRegisteredClass> FRegisteredClasses;
  // Every class its Register routines added to the registry, with or without
  // a palette entry: their factories are code of this package.
  std::vector<String> FOwnClassNames;
};

class TPackageLoader {
 public:
  // Loads FileName and runs Initialize. A package already loaded from the
  // same file is returned as it is (it is not initialised twice).
  static TPackage* LoadPackage(const String& FileName);
  // Runs Finalize, takes the package's classes off the palette and unloads
  // the library. Package must come from LoadPackage; it is invalid afterwards.
  static void UnloadPackage(TPackage* Package);
  static const std::vector<TPackage*> LoadedPackages();
};

// "HoloUnit_<Unit>_Register": the exported Register routine of a unit.
String HoloUnitRegisterSymbol(const String& Unit);

}  // namespace holo
