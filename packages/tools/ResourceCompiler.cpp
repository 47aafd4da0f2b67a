// holo_rescomp: builds a package's resource section from its sources.
//
//   holo_rescomp OUT.cpp --description TEXT --requires NAME... --unit NAME:FLAGS...
//                --palette FILE --depth 4|8 --bitmap CLASS=FILE... --icon FILE
//                --version A.B.C.D
//
// Pictures are pixel text: one character per pixel from the palette file
// ("c RRGGBB" lines), rows top to bottom, '#' lines are comments. A palette
// bitmap becomes an uncompressed device-independent bitmap (40-byte header,
// a full colour table of 2^depth entries, rows bottom-up padded to four
// bytes) named by the class in capitals; the icon becomes a 16-colour icon
// image (header of double height, colour table, colour rows, AND mask) where
// the palette's first character is transparent. The output is a C++ file
// that places the records (format in contracts/framework/PackageFormat.h) in
// the ELF section ".holo.resources" of the package.
//
// Any fault in the sources stops the build with a message naming the file
// and line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Ends the process at once with status 1. The output file is opened only after all sources have
// been read and checked, so a fault in them leaves an earlier output as it was.
[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "holo_rescomp: %s\n", message.c_str());
  std::exit(1);
}

// Appends the low 16 bits, low byte first. All multi-byte numbers of the section are built from
// this routine, apart from the patched length in VersionNode.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Pads with zeros to a multiple of four, counted from the start of this buffer. A block built on
// its own therefore stays aligned only if it is later inserted at a multiple of four.
void Pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

// Returns all lines, comments and empty ones included, so that callers can count them for their
// messages.
std::vector<std::string> ReadLines(const std::string& file) {
  std::ifstream in(file);
  if (!in) Die(file + ": cannot be opened");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of a CR LF line end; otherwise it would count as one more pixel or
    // spoil the length test of a palette line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Index gives the position of a character's colour in Colors. That position is the pixel value
// written to the images, so the order of the palette file matters, above all which colour is
// first.
struct TPalette {
  std::vector<uint32_t> Colors;  // 0x00RRGGBB
  std::map<char, int> Index;
};

TPalette ReadPalette(const std::string& file) {
  TPalette p;
  int lineNo = 0;
  for (const std::string& line : ReadLines(file)) {
    // Counted before comments and empty lines are skipped, so the number in a message is the line
    // in the file.
    ++lineNo;
    // A line starting with '#' is taken as a comment, so '#' cannot be defined as a colour
    // character.
    if (line.empty() || line[0] == '#') continue;
    unsigned rgb = 0;
    char hex[7] = {};
    // A valid line has exactly eight characters, as in "a FF8000". The scan stops at the first
    // character that is not a hex digit, so "a 12G456" yields only "12" and fails the length test
    // that follows.
    if (line.size() != 8 || line[1] != ' ' || std::sscanf(line.c_str() + 2, "%6[0-9A-Fa-f]", hex) != 1 ||
        std::string(hex).size() != 6)
      Die(file + ":" + std::to_string(lineNo) + ": expected \"<char> RRGGBB\"");
    rgb = unsigned(std::strtoul(hex, nullptr, 16));
    if (p.Index.count(line[0])) Die(file + ":" + std::to_string(lineNo) + ": colour character given twice");
    // Taken before the colour is appended, so the size is the index the new colour is about to
    // get.
    p.Index[line[0]] = int(p.Colors.size());
    p.Colors.push_back(rgb);
  }
  // Sixteen is the limit because a pixel of a 4-bit image holds the values 0 to 15. It applies at
  // depth 8 too, as the icon is made from the same palette.
  if (p.Colors.empty() || p.Colors.size() > 16) Die(file + ": a palette has 1 to 16 colours");
  return p;
}

// Pixel indices, top row first.
std::vector<std::vector<int>> ReadPicture(const std::string& file, const TPalette& palette, int size) {
  std::vector<std::vector<int>> rows;
  int lineNo = 0;
  for (const std::string& line : ReadLines(file)) {
    ++lineNo;
    // Only comment lines are skipped. An empty line is taken as a row of no pixels and stops the
    // build, even at the end of the file.
    if (!line.empty() && line[0] == '#') continue;
    if (int(line.size()) != size)
      Die(file + ":" + std::to_string(lineNo) + ": a row has " + std::to_string(size) + " pixels, this one " +
          std::to_string(line.size()));
    std::vector<int> row;
    for (char c : line) {
      auto it = palette.Index.find(c);
      if (it == palette.Index.end())
        Die(file + ":" + std::to_string(lineNo) + ": '" + std::string(1, c) + "' is not a palette colour");
      row.push_back(it->second);
    }
    rows.push_back(row);
  }
  // With the row test above, this guarantees a full square, which the pixel writers rely on when
  // they index rows without further checks.
  if (int(rows.size()) != size)
    Die(file + ": a picture has " + std::to_string(size) + " rows, this one " + std::to_string(rows.size()));
  return rows;
}

// Writes the 40 bytes in front of the colour table. The height is positive, which means rows
// stored from the bottom up, so it has to agree with PutPixelRows.
void PutInfoHeader(Bytes& b, int width, int height, int depth, int colors, uint32_t imageSize) {
  Put32(b, 40);
  Put32(b, uint32_t(width));
  Put32(b, uint32_t(height));
  Put16(b, 1);  // planes
  Put16(b, uint32_t(depth));
  Put32(b, 0);  // uncompressed
  Put32(b, imageSize);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, uint32_t(colors));
  Put32(b, 0);
}

// Writes the full number of entries whatever the palette holds, four bytes each: 64 bytes for 16
// entries and 1024 for 256. The pixels start after that fixed length.
void PutColorTable(Bytes& b, const TPalette& palette, int entries) {
  for (int i = 0; i < entries; ++i) {
    // Entries beyond the palette's own colours are black; no pixel refers to them.
    const uint32_t rgb = i < int(palette.Colors.size()) ? palette.Colors[i] : 0;
    b.push_back(uint8_t(rgb));        // blue
    b.push_back(uint8_t(rgb >> 8));   // green
    b.push_back(uint8_t(rgb >> 16));  // red
    b.push_back(0);
  }
}

// Rounds a row up to whole 32-bit words. 24 pixels at 4 bits are 96 bits, which gives 3 words or
// 12 bytes; 32 pixels at 1 bit give 4 bytes.
int RowBytes(int width, int depth) { return ((width * depth + 31) / 32) * 4; }

// Needs at least one row, as the width comes from the first; ReadPicture has made sure of that.
void PutPixelRows(Bytes& b, const std::vector<std::vector<int>>& rows, int depth) {
  const int width = int(rows[0].size());
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {  // bottom-up
    // The line starts as zeros, which supplies the padding and lets the 4-bit case below combine
    // two pixels with OR.
    Bytes line(size_t(RowBytes(width, depth)), 0);
    for (int x = 0; x < width; ++x) {
      const int v = (*row)[size_t(x)];
      if (depth == 8) {
        line[size_t(x)] = uint8_t(v);
      } else {
        // Two pixels share a byte, the left one in the high half: values 3 and 10 become 0x3A.
        line[size_t(x / 2)] |= uint8_t(x % 2 ? v : v << 4);
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
}

// Builds a 24 by 24 palette picture. At depth 4 it takes 40 + 64 + 288 = 392 bytes, at depth 8 it
// takes 40 + 1024 + 576 = 1640.
Bytes PaletteBitmap(const std::string& file, const TPalette& palette, int depth) {
  const auto rows = ReadPicture(file, palette, 24);
  Bytes b;
  const int entries = 1 << depth;
  PutInfoHeader(b, 24, 24, depth, entries, uint32_t(RowBytes(24, depth) * 24));
  PutColorTable(b, palette, entries);
  PutPixelRows(b, rows, depth);
  return b;
}

// Builds the 32 by 32 icon at 4 bits whatever --depth says, since that option is passed only to
// PaletteBitmap.
Bytes IconImage(const std::string& file, const TPalette& palette) {
  const auto rows = ReadPicture(file, palette, 32);
  Bytes b;
  const uint32_t maskRow = uint32_t(RowBytes(32, 1));
  // The height of 64 covers 32 colour rows and 32 mask rows. The image size is 16 * 32 + 4 * 32 =
  // 640 bytes, without header and colour table.
  PutInfoHeader(b, 32, 64, 4, 0, uint32_t(RowBytes(32, 4) * 32) + maskRow * 32);
  PutColorTable(b, palette, 16);
  PutPixelRows(b, rows, 4);
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // A mask bit is set where the pixel has palette index 0. The leftmost pixel is the highest
    // bit, so pixel 10 sets 0x20 in byte 1. The rows run bottom-up like the colour rows.
    Bytes line(maskRow, 0);
    for (int x = 0; x < 32; ++x)
      if ((*row)[size_t(x)] == 0) line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

// Turns UTF-8 into UTF-16 units. The loop has no step of its own; each pass moves on by the length
// of the character it has read.
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = uint8_t(s[i]);
    uint32_t cp;
    int n;
    // The leading bits of the first byte give the number of bytes and the bits it contributes. C3
    // A9 is a two-byte character: 3 shifted by six, plus 0x29, gives 0xE9. A byte that cannot
    // start a character stops the build.
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else if ((c >> 3) == 30) cp = c & 0x07, n = 4;
    else Die("the description is not UTF-8");
    // A character cut off by the end of the text is refused before its remaining bytes are read.
    if (i + size_t(n) > s.size()) Die("the description is not UTF-8");
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    // Characters above 0xFFFF need two units. For 0x1F600 the remainder is 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// Appends the text as 16-bit units with a closing zero unit.
void PutWide(Bytes& b, const std::string& s) {
  for (char16_t c : ToUtf16(s)) Put16(b, c);
  Put16(b, 0);
}

// One node of a version block: its length is patched once the children are in.
Bytes VersionNode(const std::string& key, const Bytes& value, uint16_t valueLength, bool text,
                  const std::vector<Bytes>& children) {
  Bytes b;
  Put16(b, 0);  // length, patched below
  // The caller states this length because its unit differs: characters for text, bytes for binary
  // values.
  Put16(b, valueLength);
  Put16(b, text ? 1 : 0);
  PutWide(b, key);
  // The value has to start at a multiple of four from the start of the node, and the key's length
  // varies.
  Pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    // Padding goes before each child and not after the last one, so the node's length ends with
    // its last real byte.
    Pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  // The length covers the header, the key, the value and all the children. For the key "Comments"
  // with an empty string it is 6 + 18 + 2 = 26.
  b[0] = uint8_t(b.size());
  b[1] = uint8_t(b.size() >> 8);
  return b;
}

// Builds the tree from the leaves up, because a node copies its children and their lengths must be
// final by then.
Bytes VersionBlock(const std::string& version) {
  unsigned v[4] = {};
  if (std::sscanf(version.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4)
    Die("--version wants A.B.C.D, not " + version);
  Bytes fixed;
  Put32(fixed, 0xFEEF04BD);  // signature
  Put32(fixed, 0x00010000);  // structure version
  for (int twice = 0; twice < 2; ++twice) {  // file, then product version
    Put32(fixed, (v[0] << 16) | v[1]);
    Put32(fixed, (v[2] << 16) | v[3]);
  }
  Put32(fixed, 0x3F);  // flags mask
  Put32(fixed, 0);     // flags
  Put32(fixed, 0);     // operating system: not stated
  Put32(fixed, 2);     // file type: a library
  Put32(fixed, 0);     // subtype
  Put32(fixed, 0);     // date
  Put32(fixed, 0);
  // The descriptive strings are all empty.
  std::vector<Bytes> strings;
  for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                           "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"}) {
    Bytes empty;
    // An empty string is still stored as its closing zero unit, hence the value length of 1
    // character below.
    Put16(empty, 0);
    strings.push_back(VersionNode(name, empty, 1, true, {}));
  }
  Bytes table = VersionNode("040904E4", {}, 0, true, strings);
  Bytes stringInfo = VersionNode("StringFileInfo", {}, 0, true, {table});
  Bytes translation;
  // These two numbers repeat the digits of the string table's key "040904E4". They name the same
  // table, so a change to one needs the same change to the other.
  Put16(translation, 0x0409);
  Put16(translation, 0x04E4);
  Bytes var = VersionNode("Translation", translation, 4, false, {});
  Bytes varInfo = VersionNode("VarFileInfo", {}, 0, true, {var});
  // The fixed part is 52 bytes long and binary, so its length is given in bytes.
  return VersionNode("VS_VERSION_INFO", fixed, uint16_t(fixed.size()), false, {stringInfo, varInfo});
}

// One record before it is laid out. Type goes into the section as the plain number, and Name is
// stored by length without a closing zero.
struct TResource {
  uint16_t Type;
  std::string Name;
  Bytes Data;
};

// The cast keeps characters above 127 from reaching toupper as negative values, for which its
// behaviour is undefined.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Die("usage: holo_rescomp OUT.cpp --description TEXT ... (see the source)");
  const std::string out = argv[1];
  std::string description, paletteFile, iconFile, version;
  std::vector<std::string> requiresList, units, bitmaps;
  int depth = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes exactly one value, so an option at the end of the line is refused, known
    // or not. The value is taken as it stands, even if it starts with dashes.
    if (i + 1 >= argc) Die(arg + " wants a value");
    const std::string value = argv[++i];
    // A single-valued option given twice keeps the last value, while --requires, --unit and
    // --bitmap collect theirs in command-line order. That order carries over to the package
    // information and the resource list.
    if (arg == "--description") description = value;
    else if (arg == "--requires") requiresList.push_back(value);
    else if (arg == "--unit") units.push_back(value);
    else if (arg == "--palette") paletteFile = value;
    else if (arg == "--depth") depth = std::atoi(value.c_str());
    else if (arg == "--bitmap") bitmaps.push_back(value);
    else if (arg == "--icon") iconFile = value;
    else if (arg == "--version") version = value;
    else Die("unknown option " + arg);
  }
  if (depth != 4 && depth != 8) Die("--depth is 4 or 8");
  // --requires and --bitmap may be left out: a package can do without either.
  if (description.empty() || paletteFile.empty() || iconFile.empty() || version.empty() || units.empty())
    Die("--description, --unit, --palette, --icon and --version are required");
  const TPalette palette = ReadPalette(paletteFile);

  std::vector<TResource> resources;
  Bytes text;
  for (char16_t c : ToUtf16(description)) Put16(text, c);
  Put16(text, 0);
  resources.push_back({10, "DESCRIPTION", text});
  std::string info;
  for (const auto& r : requiresList) info += "requires " + r + "\n";
  for (const auto& u : units) {
    const size_t colon = u.find(':');
    // A unit without a colon gets flags 0, so "XMLTree" and "XMLTree:0" both give the line "unit
    // XMLTree 0".
    info += "unit " + u.substr(0, colon) + " " + (colon == std::string::npos ? "0" : u.substr(colon + 1)) + "\n";
  }
  resources.push_back({10, "PACKAGEINFO", Bytes(info.begin(), info.end())});
  for (const auto& b : bitmaps) {
    const size_t eq = b.find('=');
    if (eq == std::string::npos) Die("--bitmap wants CLASS=FILE, not " + b);
    // The name is the class in capitals: THoloMemo becomes THOLOMEMO. All bitmaps of a package
    // share one palette and one depth.
    resources.push_back({2, Upper(b.substr(0, eq)), PaletteBitmap(b.substr(eq + 1), palette, depth)});
  }
  resources.push_back({3, "MAINICON", IconImage(iconFile, palette)});
  resources.push_back({16, "1", VersionBlock(version)});

  Bytes section = {'H', 'O', 'L', 'O', 'R', 'E', 'S', '1'};
  // Mark and record count take 12 bytes together, so the first record starts at a multiple of
  // four; the padding below keeps that true for the next ones.
  Put32(section, uint32_t(resources.size()));
  for (const TResource& r : resources) {
    Put16(section, r.Type);
    Put16(section, uint32_t(r.Name.size()));
    // Both stored sizes leave out the padding, so whoever reads the section must round up to four
    // after the name and after the data.
    Put32(section, uint32_t(r.Data.size()));
    section.insert(section.end(), r.Name.begin(), r.Name.end());
    Pad4(section);
    section.insert(section.end(), r.Data.begin(), r.Data.end());
    Pad4(section);
  }

  std::ostringstream cpp;
  cpp << "// Generated by holo_rescomp from packages/bitmaps and the package's build\n"
         "// description; edit those, not this file.\n"
         "namespace {\n"
         "[[gnu::section(\".holo.resources\"), gnu::used, gnu::aligned(8)]]\n"
         "const unsigned char HoloPackageResources[" << section.size() << "] = {";
  // Sixteen numbers go on a line. The separator stands before each number; for the very first one
  // the pointer is moved by 1 to skip the comma and keep the line break.
  for (size_t i = 0; i < section.size(); ++i) cpp << (i % 16 ? "," : ",\n  ") + (i == 0 ? 1 : 0) << int(section[i]);
  cpp << "};\n}  // namespace\n";
  std::ofstream o(out, std::ios::trunc);
  o << cpp.str();
  // Covers a file that could not be opened as well as a failed write, since both leave the stream
  // in a failed state.
  if (!o) Die(out + ": cannot be written");
  return 0;
}
