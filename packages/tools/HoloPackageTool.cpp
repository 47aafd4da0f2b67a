// holo-package: looks into component packages.
//
//   holo-package info FILE          description, requires, units in order,
//                                   registered classes, resources (type, size)
//   holo-package palette FILE...    loads the packages as a designer does and
//                                   prints each palette page with its components
//   holo-package bitmaps FILE DIR   writes every bitmap resource as DIR/NAME.bmp
//                                   and the icon as DIR/MAINICON.ico
//
// Errors go to standard error as "holo-package: <message>" (the message names
// the file) with exit status 1; a wrong command line gives status 2.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PackageLoader.h"
#include "contracts/framework/PublishedProperties.h"

using namespace holo;

namespace {

// Reads four bytes, lowest first, so 28 00 00 00 (hex) gives 40. A read that would run past the
// end gives 0 instead of failing, so a short resource shows up as zero fields in the callers.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
// The two-byte counterpart of U32, with the same byte order and the same 0 for a read past the
// end.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 > b.size() ? 0 : uint16_t(b[at] | (b[at + 1] << 8));
}

// "24x24, 8 bits, 256 colours" from a bitmap's or icon's info header.
String DescribeImage(const TPackageResource& r) {
  const auto& d = r.Data;
  // The header's first field holds its own length. Data that is shorter than 40 bytes or starts
  // with another number is reported in words, and no field is read from it.
  if (d.size() < 40 || U32(d, 0) != 40) return "no bitmap header";
  const int32_t width = int32_t(U32(d, 4));
  int32_t height = int32_t(U32(d, 8));
  const unsigned bits = U16(d, 14);
  unsigned colors = U32(d, 32);
  // A colour count of zero stands for the full table of the depth, so 4 bits give 16 and 8 bits
  // give 256. Deeper images have no implied table and keep the zero.
  if (colors == 0 && bits <= 8) colors = 1u << bits;
  if (r.Type == rtIcon) height /= 2;  // colour rows and mask rows
  return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(bits) + " bits, " +
         std::to_string(colors) + " colours";
}

// A class's published properties in published order, one line each:
// name, type, access and default (from the class's description).
std::vector<String> PublishedPropertiesOf(const String& ClassName) {
  std::vector<String> lines;
  for (const TPublishedPropertyRow& r : ListPublishedProperties(ClassName)) {
    String line = r.Name + ": " + r.Type + ", " + r.Access;
    // A property without a default text gets no default part, so the line ends after the access.
    if (!r.Default.empty()) line += ", default " + r.Default;
    lines.push_back(line);
  }
  return lines;
}

// Gives the remark printed after a unit's name. The no-code flag is tested first and wins if both
// flags are set; a unit with neither gets an empty note.
String UnitNote(uint32_t flags) {
  if (flags & ufNoCode) return "  (start-up unit, no code)";
  if (flags & ufPackageUnit) return "  (the package's own unit)";
  return {};
}

// Prints the report of one package. Nothing is caught here: a failure while loading or registering
// travels up to main, which turns it into the message and exit status 1.
int Info(const String& file) {
  TPackage* p = TPackageLoader::LoadPackage(file);
  // Registration comes before the class list and the published properties are asked for, as both
  // describe registered classes.
  p->Register();
  const TPackageResources& res = p->Resources();
  const TPackageInfo info = res.Info();
  std::printf("Package %s (%s)\n", p->Name().c_str(), file.c_str());
  std::printf("Description: %s\n", res.Description().c_str());
  std::printf("Requires:\n");
  for (const String& r : info.Requires) std::printf("  %s\n", r.c_str());
  std::printf("Units (in unit-table order):\n");
  int n = 0;
  for (const auto& u : p->Units()) std::printf("  %d %s%s\n", ++n, u.Name.c_str(), UnitNote(u.Flags).c_str());
  std::printf("Registered classes:\n");
  for (const auto& c : p->RegisteredClasses()) {
    std::printf("  %-20s unit %-18s page \"%s\"\n", c.ClassName.c_str(), c.Unit.c_str(), c.Page.c_str());
    for (const String& prop : PublishedPropertiesOf(c.ClassName)) std::printf("      %s\n", prop.c_str());
  }
  const TVersionInfo v = res.Version();
  std::printf("Version: file %u.%u.%u.%u, product %u.%u.%u.%u\n", v.File[0], v.File[1], v.File[2], v.File[3],
              v.Product[0], v.Product[1], v.Product[2], v.Product[3]);
  for (const auto& [key, value] : v.Strings) std::printf("  %s = \"%s\"\n", key.c_str(), value.c_str());
  std::printf("Resources:\n");
  for (const TPackageResource& r : res.Items()) {
    String note;
    // Only these two types start with an image header that DescribeImage can read; other resources
    // are listed with type, name and size alone.
    if (r.Type == rtBitmap || r.Type == rtIcon) note = "  (" + DescribeImage(r) + ")";
    std::printf("  %-8s %-20s %6zu bytes%s\n", ResourceTypeName(r.Type).c_str(), r.Name.c_str(), r.Data.size(),
                note.c_str());
  }
  return 0;
}

// Loads and registers every file first and prints afterwards, so a page shared by several packages
// appears once, with the components of all of them.
int Palette(const std::vector<String>& files) {
  std::map<String, String> packageOf;
  for (const String& f : files) {
    TPackage* p = TPackageLoader::LoadPackage(f);
    p->Register();
    // Remembers which package brought each class, because the palette entries are only asked for
    // page and class name below. If two files register the same class name, the later file is the
    // one shown.
    for (const auto& c : p->RegisteredClasses()) packageOf[c.ClassName] = p->Name();
  }
  // A vector searched linearly keeps the pages in the order in which they first appear among the
  // entries; a set would sort them by name.
  std::vector<String> pages;
  for (const auto& e : PaletteEntries())
    if (std::find(pages.begin(), pages.end(), e.Page) == pages.end()) pages.push_back(e.Page);
  for (const String& page : pages) {
    int count = 0;
    // The comparison adds 1 for an entry on this page and 0 for any other.
    for (const auto& e : PaletteEntries()) count += e.Page == page;
    std::printf("Page \"%s\" (%d components)\n", page.c_str(), count);
    for (const auto& e : PaletteEntries())
      if (e.Page == page) std::printf("  %-20s %s\n", e.ClassName.c_str(), packageOf[e.ClassName].c_str());
  }
  return 0;
}

// Appends a number lowest byte first, the order U32 reads.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Takes a 32-bit argument but stores only its low 16 bits.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Replaces any existing file of that name and reports the path and size once the bytes are handed
// over.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test after the write also
  // catches a path that cannot be opened.
  if (!out) throw EPackageError("cannot write " + path.string());
  std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
}

// Works from the resource section alone: the package is neither loaded nor registered, so none of
// its classes are needed to extract the pictures.
int Bitmaps(const String& file, const String& dir) {
  const TPackageResources res = TPackageResources::ReadFromFile(file);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A folder that already exists is no error; the error code is set only when the folder cannot be
  // made.
  if (ec) throw EPackageError("cannot create the folder " + dir + " (" + ec.message() + ")");
  for (const TPackageResource& r : res.Items()) {
    if (r.Type == rtBitmap) {
      const std::vector<uint8_t> bmp = BitmapFileOf(r);
      WriteFile(std::filesystem::path(dir) / (r.Name + ".bmp"), bmp);
    } else if (r.Type == rtIcon) {
      // An .ico file: the directory of one image, then the image.
      std::vector<uint8_t> ico;
      Put16(ico, 0);
      Put16(ico, 1);  // an icon
      Put16(ico, 1);  // one image
      // The stored height counts colour rows and mask rows together, so half of it is the visible
      // height: 64 becomes 32.
      const uint32_t width = U32(r.Data, 4), height = U32(r.Data, 8) / 2;
      const unsigned bits = U16(r.Data, 14);
      // Width and height have one byte each in the directory. A size of 256 wraps to 0, which is
      // how the icon format writes 256.
      ico.push_back(uint8_t(width));
      ico.push_back(uint8_t(height));
      ico.push_back(uint8_t(bits == 4 ? 16 : 0));
      ico.push_back(0);
      Put16(ico, 1);
      Put16(ico, bits);
      Put32(ico, uint32_t(r.Data.size()));
      // The image starts right after the 6-byte directory head and its single 16-byte entry, at
      // offset 22. A second image would need another entry and would move this offset.
      Put32(ico, 6 + 16);
      // The image goes in unchanged, still with its double height and its mask rows, as the icon
      // format expects.
      ico.insert(ico.end(), r.Data.begin(), r.Data.end());
      WriteFile(std::filesystem::path(dir) / (r.Name + ".ico"), ico);
    }
  }
  return 0;
}

// Prints the command forms to standard error and returns the status for a wrong command line, so
// callers can return its result directly.
int Usage() {
  std::fprintf(stderr, "usage: holo-package info FILE\n"
                       "       holo-package palette FILE...\n"
                       "       holo-package bitmaps FILE DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs at least one operand, so with fewer than three arguments there is nothing
  // to try.
  if (argc < 3) return Usage();
  const String command = argv[1];
  try {
    // A known command with the wrong number of operands matches none of these lines and falls
    // through to Usage, just like an unknown command. Only palette takes a variable number of
    // files.
    if (command == "info" && argc == 3) return Info(argv[2]);
    if (command == "palette") return Palette(std::vector<String>(argv + 2, argv + argc));
    if (command == "bitmaps" && argc == 4) return Bitmaps(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "holo-package: %s\n", e.what());
    return 1;
  }
  return Usage();
}
