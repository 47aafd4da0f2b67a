#pragma once
// The binary contract between a package (a shared library of components) and
// the framework's package loader. Plain C so that it does not depend on how a
// package was compiled.
//
// Exported routines of a package, all with C linkage:
//   Initialize                  hands the package's unit table to the loader,
//                               which runs each unit's initialisation in order
//   Finalize                    hands it to the unloader, which runs the
//                               finalisations in reverse order
//   HoloUnit_<Unit>_Register    one per unit that holds components; puts them
//                               on their palette page (RegisterComponents)
// HoloUnitRegisterSymbol() spells the last name for a unit.
//
// Resources travel in the package file itself, in the ELF section
// ".holo.resources", so they can be read without loading (running) the
// package. The section is a sequence of records, each aligned to 4 bytes:
//   char[8]  "HOLORES1"                      (once, at the start)
//   uint32   record count                    (once)
//   per record: uint16 type, uint16 name length, uint32 data size,
//               name bytes (ASCII, no terminator), padding to 4,
//               data bytes, padding to 4
// All integers are little-endian.
#include <stdint.h>

extern "C" {

// One unit of a package, in the package's unit table.
struct THoloPackageUnit {
  const char* Name;
  uint32_t Flags;  // THoloUnitFlag bits
  void (*Initialization)();
  void (*Finalization)();
};

enum THoloUnitFlag : uint32_t {
  ufNoCode = 1,       // the unit brings no code of its own (start-up unit)
  ufPackageUnit = 2,  // the package's own unit, named as the package
};

struct THoloUnitTable {
  uint32_t Count;
  const THoloPackageUnit* Units;
};

// Provided by the framework; a package's Initialize and Finalize call them.
void HoloInitializePackage(const THoloUnitTable* Table);
void HoloFinalizePackage(const THoloUnitTable* Table);

typedef void (*THoloPackageProc)();

}  // extern "C"

namespace holo {

inline constexpr const char* PackageResourceSection = ".holo.resources";
inline constexpr char PackageResourceMagic[8] = {'H', 'O', 'L', 'O', 'R', 'E', 'S', '1'};
inline constexpr const char* PackageInitializeSymbol = "Initialize";
inline constexpr const char* PackageFinalizeSymbol = "Finalize";

// Resource types, numbered as the resource formats of the palette bitmaps and
// icons number them.
enum TPackageResourceType : uint16_t {
  rtBitmap = 2,
  rtIcon = 3,
  rtRCData = 10,
  rtVersion = 16,
};

}  // namespace holo
