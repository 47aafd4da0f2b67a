#pragma once
// The resources a package file carries (description, package information,
// palette bitmaps, icon, version block), read straight from the file's
// resource section without loading the package. Every failure is an
// EPackageError whose message names the file.
#include <cstdint>
#include <vector>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/PackageFormat.h"
#include "contracts/framework/SysUtils.h"

namespace holo {

class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

struct TPackageResource {
  TPackageResourceType Type;
  String Name;
  std::vector<uint8_t> Data;
};

// "BITMAP", "ICON", "RCDATA", "VERSION" (or the number for another type).
String ResourceTypeName(uint16_t Type);

// What a package's PACKAGEINFO resource lists.
struct TPackageInfo {
  std::vector<String> Requires;  // libraries the package loads, by target name
  struct TUnit {
    String Name;
    uint32_t Flags = 0;
    bool operator==(const TUnit&) const = default;
  };
  std::vector<TUnit> Units;  // in the order of the unit table
};

// The fixed part of a version block.
struct TVersionInfo {
  uint16_t File[4] = {};
  uint16_t Product[4] = {};
  // Descriptive strings in stored order (name, value).
  std::vector<std::pair<String, String>> Strings;
};

class TPackageResources {
 public:
  // Reads the resources of FileName; raises EPackageError naming the file
  // when it cannot be read, is no ELF shared object, has no resource section
  // or the section is damaged.
  static TPackageResources ReadFromFile(const String& FileName);
  // Parses a resource section's bytes; Source names them in errors.
  static TPackageResources Parse(const std::vector<uint8_t>& Section, const String& Source);

  const std::vector<TPackageResource>& Items() const { return FItems; }
  // The resource of that type and name (names compare without case), or nullptr.
  const TPackageResource* Find(TPackageResourceType Type, const String& Name) const;
  // As Find, but raises EPackageError when it is missing.
  const TPackageResource& Get(TPackageResourceType Type, const String& Name) const;

  // The DESCRIPTION resource (UTF-16) as UTF-8.
  String Description() const;
  TPackageInfo Info() const;
  TVersionInfo Version() const;
  const String& Source() const { return FSource; }

 private:
  String FSource;
  std::vector<TPackageResource> FItems;
};

// A bitmap resource as the bytes of a .bmp file (the resource behind a
// 14-byte file header); raises EPackageError when it has no bitmap header.
std::vector<uint8_t> BitmapFileOf(const TPackageResource& Bitmap);

// Reads the bytes of a named section of an ELF file (empty when the file has
// no such section). Raises EPackageError naming the file when it cannot be
// read or is no ELF file.
std::vector<uint8_t> ReadElfSection(const String& FileName, const String& SectionName, bool& Found);
// The DT_NEEDED entries of an ELF shared object, in order.
std::vector<String> ReadElfNeeded(const String& FileName);

}  // namespace holo
