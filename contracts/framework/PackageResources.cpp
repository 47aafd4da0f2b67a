// Reading a package file's resources.
//
// The resources sit in one ELF section (the record format is in
// PackageFormat.h). The ELF reader here understands just enough of 64-bit
// little-endian ELF to find a section by name and the dynamic section's
// DT_NEEDED entries; every offset and size it reads is checked against the
// file's length before use, so a truncated or hostile file gives an error,
// never a read outside the buffer.
#include "contracts/framework/PackageResources.h"

#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace holo {

namespace {

// Marked noreturn so that a failed check needs no dummy return after it; control leaves by the
// exception.
[[noreturn]] void Fail(const String& Source, const String& What) {
  throw EPackageError("Package file " + Source + ": " + What);
}

std::vector<uint8_t> ReadWholeFile(const String& FileName) {
  std::error_code ec;
  // On Linux a folder can be opened like a file and fails only when read, so it is refused first,
  // with a message that says why.
  if (std::filesystem::is_directory(FileName, ec)) Fail(FileName, "cannot be read (it is a folder)");
  std::ifstream in(FileName, std::ios::binary);
  if (!in) {
    // errno is saved before the message is built, because the string work may overwrite it.
    const int err = errno;
    Fail(FileName, String("cannot be opened (") + std::strerror(err) + ")");
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception& e) {
    Fail(FileName, String("cannot be read (") + e.what() + ")");
  }
  if (in.bad()) Fail(FileName, "cannot be read");
  return bytes;
}

// A bounds-checked view of the file's bytes.
struct TElfImage {
  // Both members are references, so an image must not outlive the file name and the buffer it was
  // built from.
  const String& Source;
  const std::vector<uint8_t>& Bytes;
  Elf64_Ehdr Header{};
  std::vector<Elf64_Shdr> Sections;

  // Copies a T out of the file with memcpy, because a file offset need not be aligned for T. The
  // test subtracts once Offset is known to lie in the buffer; adding sizeof(T) to a huge Offset
  // could wrap round and pass.
  template <typename T>
  T At(uint64_t Offset) const {
    if (Offset > Bytes.size() || Bytes.size() - Offset < sizeof(T)) Fail(Source, "is truncated");
    T v;
    std::memcpy(&v, Bytes.data() + Offset, sizeof(T));
    return v;
  }

  void CheckRange(uint64_t Offset, uint64_t Size) const {
    if (Offset > Bytes.size() || Bytes.size() - Offset < Size) Fail(Source, "is truncated");
  }

  // The order of checks matters: the identification bytes must be present before class and byte
  // order are indexed, and those must fit before the bytes are read as an Elf64_Ehdr.
  TElfImage(const String& source, const std::vector<uint8_t>& bytes) : Source(source), Bytes(bytes) {
    if (Bytes.size() < EI_NIDENT || std::memcmp(Bytes.data(), ELFMAG, SELFMAG) != 0)
      Fail(Source, "is not a shared library (no ELF header)");
    if (Bytes[EI_CLASS] != ELFCLASS64 || Bytes[EI_DATA] != ELFDATA2LSB)
      Fail(Source, "is not a 64-bit little-endian shared library");
    Header = At<Elf64_Ehdr>(0);
    if (Header.e_type != ET_DYN) Fail(Source, "is not a shared library");
    if (Header.e_shentsize != sizeof(Elf64_Shdr)) Fail(Source, "has a damaged section table");
    // e_shnum has 16 bits, so the widened product cannot overflow. Once the range passes, the
    // offsets formed in the loop below stay inside the file.
    CheckRange(Header.e_shoff, uint64_t(Header.e_shnum) * sizeof(Elf64_Shdr));
    for (unsigned i = 0; i < Header.e_shnum; ++i)
      Sections.push_back(At<Elf64_Shdr>(Header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr)));
    // Find indexes Sections with this value unchecked and relies on this test. A file without
    // sections fails here too, since even index 0 is then out of range.
    if (Header.e_shstrndx >= Sections.size()) Fail(Source, "has a damaged section table");
  }

  // Index is relative to the table's start. A string without a terminator ends with the table,
  // because strnlen is capped at the bytes left after Index.
  String StringAt(const Elf64_Shdr& Table, uint64_t Index) const {
    if (Index >= Table.sh_size) Fail(Source, "has a damaged string table");
    CheckRange(Table.sh_offset, Table.sh_size);
    const char* begin = reinterpret_cast<const char*>(Bytes.data() + Table.sh_offset + Index);
    const size_t limit = Table.sh_size - Index;
    return String(begin, strnlen(begin, limit));
  }

  // Returns the first match as a pointer into Sections, valid as long as the image lives. A
  // damaged name offset met before the match raises an error instead of being skipped.
  const Elf64_Shdr* Find(const String& Name) const {
    const Elf64_Shdr& names = Sections[Header.e_shstrndx];
    for (const Elf64_Shdr& s : Sections)
      if (StringAt(names, s.sh_name) == Name) return &s;
    return nullptr;
  }
};

// Neither U16 nor U32 checks its index: the caller must already know that the two or four bytes
// from at lie within b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The bytes are widened first, since a top byte of 0x80 or more, shifted by 24 as an int, would
  // reach the sign bit.
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
// Rounds up to a multiple of 4: 31 becomes 32, and 32 stays 32.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

bool SameText(const String& a, const String& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

// One node of a version block: length, value length, type, key, value, children.
struct TVersionNode {
  String Key;
  // These offsets count from the start of the whole version block, not from the node.
  size_t ValueAt = 0, ValueSize = 0;  // ValueSize in bytes
  bool Text = false;
  size_t ChildrenAt = 0, End = 0;
};

// Decodes the six-byte header and the zero-terminated key, then works out where value and children
// lie without reading them. The limit passed for a child is its parent's end, so a child cannot
// claim bytes beyond its parent.
TVersionNode ReadVersionNode(const std::vector<uint8_t>& b, size_t at, size_t limit, const String& Source) {
  if (at + 6 > limit) Fail(Source, "has a damaged version block");
  TVersionNode n;
  const size_t length = U16(b, at);
  const size_t valueLength = U16(b, at + 2);
  n.Text = U16(b, at + 4) == 1;
  // A node must at least cover its own header; a length of 0 would keep the loop in
  // ReadVersionStrings at the same spot forever.
  if (length < 6 || at + length > limit) Fail(Source, "has a damaged version block");
  n.End = at + length;
  size_t p = at + 6;
  WideString key;
  for (;;) {
    if (p + 2 > n.End) Fail(Source, "has a damaged version block");
    const char16_t c = U16(b, p);
    p += 2;
    if (c == 0) break;
    key.push_back(c);
  }
  n.Key = WideToUTF8(key);
  n.ValueAt = Align4(p);
  // Text values give their length in UTF-16 units, others in bytes: a text length of 5 means 10
  // bytes.
  n.ValueSize = n.Text ? valueLength * 2 : valueLength;
  if (n.ValueAt + n.ValueSize > n.End) Fail(Source, "has a damaged version block");
  // For a leaf, rounding may put this past End; ReadVersionStrings then finds no room for a header
  // and its loop does not run.
  n.ChildrenAt = Align4(n.ValueAt + n.ValueSize);
  return n;
}

// Walks the sibling nodes between at and end. Depth 0 enters only StringFileInfo, depth 1 enters
// the string tables, and depth 2 collects the strings. Several tables are appended one after
// another, so a name can occur more than once.
void ReadVersionStrings(const std::vector<uint8_t>& b, size_t at, size_t end, int depth, TVersionInfo& info,
                        const String& Source) {
  while (Align4(at) + 6 <= end) {
    at = Align4(at);
    TVersionNode n = ReadVersionNode(b, at, end, Source);
    if (depth == 2) {  // StringFileInfo / string table / strings
      WideString value;
      for (size_t p = n.ValueAt; p + 1 < n.ValueAt + n.ValueSize; p += 2) {
        const char16_t c = U16(b, p);
        if (c == 0) break;
        value.push_back(c);
      }
      info.Strings.emplace_back(n.Key, WideToUTF8(value));
    } else if (depth < 2 && (depth > 0 || n.Key == "StringFileInfo")) {
      ReadVersionStrings(b, n.ChildrenAt, n.End, depth + 1, info, Source);
    }
    // Advances by the node's stated length, so nodes that were not entered are passed over
    // together with their children.
    at = n.End;
  }
}

}  // namespace

String ResourceTypeName(uint16_t Type) {
  switch (Type) {
    case rtBitmap: return "BITMAP";
    case rtIcon: return "ICON";
    case rtRCData: return "RCDATA";
    case rtVersion: return "VERSION";
  }
  return std::to_string(Type);
}

std::vector<uint8_t> BitmapFileOf(const TPackageResource& Bitmap) {
  const auto& d = Bitmap.Data;
  if (d.size() < 40 || U32(d, 0) != 40) throw EPackageError("Resource " + Bitmap.Name + ": no bitmap header");
  const unsigned bits = U16(d, 14);
  uint32_t colors = U32(d, 32);
  // A zero count means a full palette at 8 bits or less. At 4 bits that is 16 colours of 4 bytes,
  // so the pixels start at 14 + 40 + 64 = 118; at 24 bits with a zero count they start at 54.
  if (colors == 0 && bits <= 8) colors = 1u << bits;
  const uint64_t pixels = 14 + 40 + uint64_t(colors) * 4;
  if (pixels > 14 + d.size()) throw EPackageError("Resource " + Bitmap.Name + ": the colour table is cut off");
  std::vector<uint8_t> file = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  // Total size, a zero field and the pixel offset complete the 14-byte header begun by the two
  // signature bytes.
  put32(uint32_t(14 + d.size()));
  put32(0);
  put32(uint32_t(pixels));
  file.insert(file.end(), d.begin(), d.end());
  return file;
}

// Found tells a missing section from an empty one, as both return an empty vector.
std::vector<uint8_t> ReadElfSection(const String& FileName, const String& SectionName, bool& Found) {
  const std::vector<uint8_t> bytes = ReadWholeFile(FileName);
  TElfImage image(FileName, bytes);
  const Elf64_Shdr* s = image.Find(SectionName);
  Found = s != nullptr;
  if (!s) return {};
  image.CheckRange(s->sh_offset, s->sh_size);
  return std::vector<uint8_t>(bytes.begin() + s->sh_offset, bytes.begin() + s->sh_offset + s->sh_size);
}

std::vector<String> ReadElfNeeded(const String& FileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(FileName);
  TElfImage image(FileName, bytes);
  std::vector<String> needed;
  for (const Elf64_Shdr& s : image.Sections) {
    if (s.sh_type != SHT_DYNAMIC) continue;
    // A dynamic section's sh_link is the index of its string table, and DT_NEEDED values are
    // offsets into that table.
    if (s.sh_link >= image.Sections.size()) Fail(FileName, "has a damaged dynamic section");
    const Elf64_Shdr& strings = image.Sections[s.sh_link];
    image.CheckRange(s.sh_offset, s.sh_size);
    for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= s.sh_size; off += sizeof(Elf64_Dyn)) {
      const auto d = image.At<Elf64_Dyn>(s.sh_offset + off);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED) needed.push_back(image.StringAt(strings, d.d_un.d_val));
    }
  }
  return needed;
}

TPackageResources TPackageResources::ReadFromFile(const String& FileName) {
  bool found = false;
  std::vector<uint8_t> section = ReadElfSection(FileName, PackageResourceSection, found);
  if (!found) Fail(FileName, "carries no package resources (no " + String(PackageResourceSection) + " section)");
  return Parse(section, FileName);
}

// The cursor starts after 12 bytes of signature and count. Padding is counted from the section's
// start: in the first record an 11-character name runs from 20 to 31, so its data begin at 32.
TPackageResources TPackageResources::Parse(const std::vector<uint8_t>& b, const String& Source) {
  TPackageResources r;
  r.FSource = Source;
  if (b.size() < 12 || std::memcmp(b.data(), PackageResourceMagic, 8) != 0)
    Fail(Source, "has damaged package resources (bad signature)");
  const uint32_t count = U32(b, 8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.size() - at < 8) Fail(Source, "has damaged package resources (record " + std::to_string(i) + " is cut off)");
    TPackageResource item;
    item.Type = TPackageResourceType(U16(b, at));
    const size_t nameLength = U16(b, at + 2);
    const size_t size = U32(b, at + 4);
    at += 8;
    if (b.size() - at < nameLength) Fail(Source, "has damaged package resources (record " + std::to_string(i) + " is cut off)");
    item.Name.assign(reinterpret_cast<const char*>(b.data() + at), nameLength);
    at = Align4(at + nameLength);
    // Rounding up may carry the cursor past the end. That is tested before subtracting, as the
    // unsigned difference would wrap to a huge value.
    if (at > b.size() || b.size() - at < size)
      Fail(Source, "has damaged package resources (" + item.Name + " is cut off)");
    item.Data.assign(b.begin() + at, b.begin() + at + size);
    at = Align4(at + size);
    r.FItems.push_back(std::move(item));
  }
  return r;
}

// With duplicate type and name, the first record in stored order wins.
const TPackageResource* TPackageResources::Find(TPackageResourceType Type, const String& Name) const {
  for (const TPackageResource& item : FItems)
    if (item.Type == Type && SameText(item.Name, Name)) return &item;
  return nullptr;
}

const TPackageResource& TPackageResources::Get(TPackageResourceType Type, const String& Name) const {
  const TPackageResource* item = Find(Type, Name);
  if (!item) Fail(FSource, "has no " + ResourceTypeName(Type) + " resource " + Name);
  return *item;
}

String TPackageResources::Description() const {
  const auto& d = Get(rtRCData, "DESCRIPTION").Data;
  if (d.size() % 2) Fail(FSource, "has a damaged DESCRIPTION (odd length for UTF-16)");
  WideString text;
  for (size_t i = 0; i < d.size(); i += 2) {
    const char16_t c = U16(d, i);
    // Text ends at the first zero unit, or at the end of the data when there is none.
    if (c == 0) break;
    text.push_back(c);
  }
  return WideToUTF8(text);
}

TPackageInfo TPackageResources::Info() const {
  // Lines "requires NAME" and "unit NAME FLAGS", in order.
  const auto& d = Get(rtRCData, "PACKAGEINFO").Data;
  TPackageInfo info;
  String text(d.begin(), d.end());
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == String::npos) end = text.size();
    const String line = text.substr(pos, end - pos);
    // Also ends the loop when the last line has no newline, as pos then passes text.size(). Blank
    // lines are skipped below but still counted for the error message.
    pos = end + 1;
    ++lineNo;
    if (line.empty()) continue;
    const size_t sp = line.find(' ');
    const String word = line.substr(0, sp);
    const String rest = sp == String::npos ? String() : line.substr(sp + 1);
    if (word == "requires" && !rest.empty()) {
      info.Requires.push_back(rest);
    } else if (word == "unit" && !rest.empty()) {
      const size_t sp2 = rest.find(' ');
      TPackageInfo::TUnit unit{rest.substr(0, sp2), 0};
      // For "unit Main 3", rest is "Main 3", sp2 is 4 and the flags are 3. Flags that are missing
      // or not a number give 0.
      if (sp2 != String::npos) unit.Flags = uint32_t(std::strtoul(rest.c_str() + sp2 + 1, nullptr, 10));
      info.Units.push_back(unit);
    } else {
      Fail(FSource, "has a damaged PACKAGEINFO (line " + std::to_string(lineNo) + ")");
    }
  }
  return info;
}

TVersionInfo TPackageResources::Version() const {
  const auto& b = Get(rtVersion, "1").Data;
  TVersionNode root = ReadVersionNode(b, 0, b.size(), FSource);
  // The size test must precede the reads below, since U32 checks nothing; ReadVersionNode has
  // already placed the whole value inside the block.
  if (root.Key != "VS_VERSION_INFO" || root.ValueSize != 52 || U32(b, root.ValueAt) != 0xFEEF04BD)
    Fail(FSource, "has a damaged version block (no fixed version information)");
  TVersionInfo info;
  const uint32_t fileMS = U32(b, root.ValueAt + 8), fileLS = U32(b, root.ValueAt + 12);
  const uint32_t prodMS = U32(b, root.ValueAt + 16), prodLS = U32(b, root.ValueAt + 20);
  // High half before low half: fileMS 0x00020005 with fileLS 0x00010007 gives 2, 5, 1, 7.
  const uint16_t file[4] = {uint16_t(fileMS >> 16), uint16_t(fileMS), uint16_t(fileLS >> 16), uint16_t(fileLS)};
  const uint16_t prod[4] = {uint16_t(prodMS >> 16), uint16_t(prodMS), uint16_t(prodLS >> 16), uint16_t(prodLS)};
  std::copy(file, file + 4, info.File);
  std::copy(prod, prod + 4, info.Product);
  ReadVersionStrings(b, root.ChildrenAt, root.End, 0, info, FSource);
  return info;
}

}  // namespace holo
