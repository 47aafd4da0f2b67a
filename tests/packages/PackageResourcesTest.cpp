// The resources inside each package file, read by name: the description in
// UTF-16, a palette bitmap per registered class in the exact format of its
// package (header fields, colour table, rows bottom-up and padded, the
// pixels of its pixel-text source), the icon and the version block; and
// damaged resource sections refused with the file's name.
#include <cstring>
#include <fstream>
#include <map>

#include "contracts/framework/Version.h"
#include "tests/packages/PackageTestKit.h"

namespace holo::testing {
namespace {

// Reads little-endian whatever the host's byte order, so bytes 28 00 00 00 give 40. The checked
// at() throws when the data is too short, which fails the test instead of reading past the end.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
         (uint32_t(b.at(at + 3)) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }

// The cast to unsigned char matters: toupper has no defined result for a negative char.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The picture a bitmap was generated from, as RGB values top row first.
std::vector<std::vector<uint32_t>> SourcePicture(const std::string& Name) {
  const std::string dir = std::string(HOLO_SOURCE_DIR) + "/packages/bitmaps/";
  std::map<char, uint32_t> colors;
  std::ifstream palette(dir + "palette.txt");
  std::string line;
  // The first character of a palette line is the pixel's key, the second is skipped and the rest
  // is read as hex: "a FF8000" would map 'a' to 0xFF8000.
  while (std::getline(palette, line))
    if (!line.empty() && line[0] != '#') colors[line[0]] = uint32_t(std::stoul(line.substr(2), nullptr, 16));
  std::vector<std::vector<uint32_t>> rows;
  std::ifstream pix(dir + Name + ".pix");
  // Only an EXPECT, since ASSERT needs a void function. A missing file yields no rows, and the
  // caller's check for 24 rows then stops the test.
  EXPECT_TRUE(pix.good()) << Name;
  while (std::getline(pix, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::vector<uint32_t> row;
    // A character that the palette lacks throws here. Lines starting with '#' never get this far,
    // so '#' cannot be the first pixel of a row.
    for (char c : line) row.push_back(colors.at(c));
    rows.push_back(row);
  }
  return rows;
}

// The sizes follow from the depth. At 4 bits a row takes 12 bytes, so 24 rows take 288, and 40 + 4
// * 16 + 288 = 392. At 8 bits a row takes 24 bytes, so 576, and 40 + 4 * 256 + 576 = 1640.
struct TFormat {
  const char* Package;
  int Bits;
  size_t ColorEntries;
  size_t PixelBytes;
  size_t ResourceSize;
};
// 24 x 24 pixels; 4 bits for HoloTreeDesc, 8 bits for HoloDBTree.
const TFormat Formats[] = {
    {"HoloTreeDesc", 4, 16, 288, 392},
    {"HoloDBTree", 8, 256, 576, 1640},
};

TEST(PackageResourcesTest, EveryRegisteredClassHasItsPaletteBitmap) {
  for (const TFormat& f : Formats) {
    const TPackageResources res = TPackageResources::ReadFromFile(FileOf(f.Package));
    // Counts the bitmaps of the whole package. As each class must also have its own, equal counts
    // at the end rule out an extra one.
    size_t bitmaps = 0;
    for (const auto& r : res.Items()) bitmaps += r.Type == rtBitmap;
    size_t classes = 0;
    for (const auto& c : NineComponents) {
      if (f.Package != std::string(c.Package)) continue;
      ++classes;
      SCOPED_TRACE(c.ClassName);
      const TPackageResource* r = res.Find(rtBitmap, Upper(c.ClassName));
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Name, Upper(c.ClassName));  // stored in capitals
      const auto& d = r->Data;
      // Must be an ASSERT: the pixel loop below indexes the data unchecked and relies on this
      // exact size.
      ASSERT_EQ(d.size(), f.ResourceSize);
      EXPECT_EQ(U32(d, 0), 40u);              // header size
      EXPECT_EQ(int32_t(U32(d, 4)), 24);      // width
      EXPECT_EQ(int32_t(U32(d, 8)), 24);      // positive height: rows bottom-up
      EXPECT_EQ(U16(d, 12), 1);               // planes
      EXPECT_EQ(U16(d, 14), f.Bits);          // depth
      EXPECT_EQ(U32(d, 16), 0u);              // uncompressed
      // Rows are rounded up to whole 32-bit words: (24 * 4 + 31) / 32 = 3 words or 12 bytes, and
      // (24 * 8 + 31) / 32 = 6 words or 24 bytes.
      const size_t rowBytes = ((24 * size_t(f.Bits) + 31) / 32) * 4;
      EXPECT_EQ(rowBytes % 4, 0u);
      EXPECT_EQ(rowBytes * 24, f.PixelBytes);
      // A zero in this header field means the full table for the depth, so 1 << 4 = 16 colours at
      // 4 bits.
      const uint32_t used = U32(d, 32) ? U32(d, 32) : (1u << f.Bits);
      EXPECT_EQ(used, f.ColorEntries);
      EXPECT_EQ(40 + 4 * f.ColorEntries + f.PixelBytes, d.size());  // colour table length

      // The pixels are the source picture, last row first.
      const auto picture = SourcePicture(c.ClassName);
      ASSERT_EQ(picture.size(), 24u);
      const size_t pixels = 40 + 4 * f.ColorEntries;
      for (size_t y = 0; y < 24; ++y) {
        for (size_t x = 0; x < 24; ++x) {
          // Picture row 0 is stored last. At 4 bits the pixels start at 40 + 64 = 104, so that row
          // starts at 104 + 23 * 12 = 380.
          const size_t row = pixels + (23 - y) * rowBytes;
          // At 4 bits a byte holds two pixels, the left one in the high half: 0x3A gives 3 for
          // even x and 10 for odd x.
          const unsigned index =
              f.Bits == 8 ? d[row + x] : (x % 2 ? d[row + x / 2] & 0x0F : d[row + x / 2] >> 4);
          ASSERT_LT(index, f.ColorEntries);
          const size_t entry = 40 + 4 * index;
          // A table entry holds blue, green, red and an unused byte, so it is turned round to
          // match the RGB values of the palette file.
          const uint32_t rgb = (uint32_t(d[entry + 2]) << 16) | (uint32_t(d[entry + 1]) << 8) | d[entry];
          ASSERT_EQ(rgb, picture[y][x]) << "pixel " << x << "," << y;
        }
      }
    }
    // No bitmap for a class the package does not register.
    EXPECT_EQ(bitmaps, classes) << f.Package;
  }
}

TEST(PackageResourcesTest, DescriptionIsUtf16WithTheGivenText) {
  const std::pair<const std::string*, std::u16string> cases[] = {
      {&TreeDescFile, u"Holo TreeView Descendants Components"},
      {&DBTreeFile, u"Holo DB Tree Component"},
  };
  for (const auto& [file, text] : cases) {
    const TPackageResources res = TPackageResources::ReadFromFile(*file);
    const auto& raw = res.Get(rtRCData, "DESCRIPTION").Data;
    std::vector<uint8_t> expected;
    // The stored text includes its terminating zero, and each unit goes low byte first, so 'H' is
    // 48 00. Description() must return the text without that zero.
    for (char16_t c : text + u'\0') {
      expected.push_back(uint8_t(c));
      expected.push_back(uint8_t(c >> 8));
    }
    EXPECT_EQ(raw, expected) << *file;
    EXPECT_EQ(UTF8ToWide(res.Description()), text);
  }
}

TEST(PackageResourcesTest, IconIsA32By32SixteenColourImage) {
  for (const std::string* file : {&TreeDescFile, &DBTreeFile}) {
    const TPackageResources res = TPackageResources::ReadFromFile(*file);
    const auto& d = res.Get(rtIcon, "MAINICON").Data;
    // 40 + 64 + 512 + 128 = 744 bytes: 32 rows of 16 bytes at 4 bits per pixel, then 32 mask rows
    // of 4 bytes at one bit per pixel. The header's height counts both sets of rows, hence 64
    // below.
    ASSERT_EQ(d.size(), 40 + 16 * 4 + 32 * 16 + 32 * 4u) << *file;  // header, colours, pixels, mask
    EXPECT_EQ(U32(d, 4), 32u);
    EXPECT_EQ(U32(d, 8), 64u);  // colour rows and mask rows
    EXPECT_EQ(U16(d, 14), 4);
  }
}

TEST(PackageResourcesTest, VersionBlockAgreesWithTheLibraryVersion) {
  const TLibraryVersion lib = LibraryVersion();
  EXPECT_EQ(lib.Major, HOLO_VERSION_MAJOR);
  EXPECT_EQ(lib.Minor, HOLO_VERSION_MINOR);
  EXPECT_EQ(lib.Patch, HOLO_VERSION_PATCH);
  EXPECT_EQ(std::to_string(lib.Major) + "." + std::to_string(lib.Minor) + "." + std::to_string(lib.Patch),
            HOLO_VERSION_STRING);
  for (const std::string* file : {&TreeDescFile, &DBTreeFile}) {
    SCOPED_TRACE(*file);
    const TVersionInfo v = TPackageResources::ReadFromFile(*file).Version();
    const uint16_t want[4] = {uint16_t(lib.Major), uint16_t(lib.Minor), uint16_t(lib.Patch), uint16_t(lib.Build)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v.File[i], want[i]) << i;
      EXPECT_EQ(v.Product[i], want[i]) << i;
    }
    // Without this check the loop below would pass on a block that has no strings at all.
    ASSERT_FALSE(v.Strings.empty());
    for (const auto& [key, value] : v.Strings) EXPECT_EQ(value, "") << key;
    // The shared-library file is versioned as the library.
    EXPECT_TRUE(file->ends_with(".so." HOLO_VERSION_STRING)) << *file;
  }
}

TEST(PackageResourcesTest, ResourcesAreFoundByNameWithoutCase) {
  const TPackageResources res = TPackageResources::ReadFromFile(DBTreeFile);
  // The stored name is in capitals, so finding it in small letters shows that case is ignored.
  EXPECT_NE(res.Find(rtBitmap, "tholodbtree"), nullptr);
  EXPECT_EQ(res.Find(rtIcon, "THOLODBTREE"), nullptr);  // the type counts
  try {
    // Find answers null for a missing resource, while Get throws, and its message must name both
    // the file and the resource.
    res.Get(rtBitmap, "TNOSUCHCLASS");
    FAIL() << "a missing resource was found";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find(DBTreeFile), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("TNOSUCHCLASS"), std::string::npos) << e.what();
  }
}

// A damaged section: each case spoils a well-formed one and names what the
// error must say.
TEST(PackageResourcesTest, DamagedSectionsAreRefusedNamingTheSource) {
  bool found = false;
  const std::vector<uint8_t> good = ReadElfSection(DBTreeFile, PackageResourceSection, found);
  ASSERT_TRUE(found);
  // The untouched section has to parse first, otherwise the failures below could come from
  // something other than the damage.
  ASSERT_NO_THROW(TPackageResources::Parse(good, "good"));
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Says;
  };
  // Each call changes its own copy of the good section, so the damage of one case does not carry
  // over to the next.
  auto with = [&](auto change) {
    auto b = good;
    change(b);
    return b;
  };
  // Byte 7 is the last of the eight signature bytes. The cut at 40 bytes and the changes from byte
  // 8 on leave the signature whole, so those cases get past that check and must fail on the
  // lengths instead.
  const TCase cases[] = {
      {"empty", {}, "bad signature"},
      {"signature", with([](auto& b) { b[7] = 'X'; }), "bad signature"},
      {"cut in a record", std::vector<uint8_t>(good.begin(), good.begin() + 40), "cut off"},
      {"more records than bytes", with([](auto& b) { b[8] = 0xFF; }), "cut off"},
      {"huge size", with([](auto& b) { b[16] = b[17] = b[18] = b[19] = 0xFF; }), "cut off"},
  };
  for (const TCase& c : cases) {
    try {
      // Parse is given bytes and no file, so the name passed here is the one its error must
      // repeat.
      TPackageResources::Parse(c.Bytes, std::string("section-") + c.Name);
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const EPackageError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("section-") + c.Name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << c.Name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace holo::testing
