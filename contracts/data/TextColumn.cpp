/*
 * Stores a column of texts as small fixed-size cells, with texts longer than InlineSize kept in
 * one shared buffer that the cells refer to by offset. Replacing or erasing such a text leaves a
 * gap in the buffer, and CompactIfWasteful closes the gaps once they add up.
 */
#include "contracts/data/TextColumn.h"

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace holo {

std::uint32_t TTextColumn::CheckedSize(std::size_t Size) {
  if (Size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a text of 4 GiB or more in a column");
  return static_cast<std::uint32_t>(Size);
}

void TTextColumn::AppendChars(std::string_view Text) {
  // std::less orders unrelated pointers reliably, which a plain < does not promise.
  const std::less<const char*> before;
  if (!FChars.empty() && !before(Text.data(), FChars.data()) && before(Text.data(), FChars.data() + FChars.size())) {
    // a text of this column itself: growing the buffer would move it away
    const std::string copy(Text);
    FChars.insert(FChars.end(), copy.begin(), copy.end());
    return;
  }
  FChars.insert(FChars.end(), Text.begin(), Text.end());
}

void TTextColumn::Set(std::size_t Row, std::string_view Text) {
  const TCell cell = MakeCell(Text);  // first: Text may be a view of this column
  Forget(FCells[Row]);
  FCells[Row] = cell;
  CompactIfWasteful();
}

void TTextColumn::Insert(std::size_t At, std::string_view Text) {
  const TCell cell = MakeCell(Text);
  FCells.insert(FCells.begin() + static_cast<std::ptrdiff_t>(At), cell);
}

void TTextColumn::Erase(std::size_t Row) {
  Forget(FCells[Row]);
  FCells.erase(FCells.begin() + static_cast<std::ptrdiff_t>(Row));
  CompactIfWasteful();
}

// Closes the gaps in one pass, so Rows must be ascending without duplicates. Erasing rows 1 and 3
// of five moves cell 2 to 1 and cell 4 to 2, leaving three.
void TTextColumn::EraseRows(const std::vector<int>& Rows) {
  if (Rows.empty()) return;
  std::size_t out = static_cast<std::size_t>(Rows.front());
  std::size_t next = 0;
  for (std::size_t in = out; in < FCells.size(); ++in) {
    if (next < Rows.size() && static_cast<std::size_t>(Rows[next]) == in) {
      ++next;
      Forget(FCells[in]);
      continue;
    }
    FCells[out++] = FCells[in];
  }
  FCells.resize(out);
  CompactIfWasteful();
}

void TTextColumn::Clear() {
  FCells.clear();
  FChars.clear();
  FUnused = 0;
}

void TTextColumn::Reserve(std::size_t Rows) { FCells.reserve(Rows); }

void TTextColumn::ShrinkToFit() {
  ShrinkIfWasteful(FCells);
  ShrinkIfWasteful(FChars);
}

// With 10000 characters, 5000 unused ones trigger the pass and 4999 do not. It moves the texts, so
// views taken earlier become invalid.
void TTextColumn::CompactIfWasteful() {
  // small buffers are not worth a pass; large ones at most double the live bytes
  if (FUnused < 4096 || FUnused < FChars.size() / 2) return;
  std::vector<char> chars;
  chars.reserve(FChars.size() - FUnused);
  for (TCell& c : FCells) {
    if (c.Size <= InlineSize) continue;
    std::uint64_t offset = 0;
    // Copied bytewise, since the offset inside the cell need not be aligned for a 64-bit read.
    std::memcpy(&offset, c.Bytes + 4, sizeof offset);
    const std::uint64_t moved = chars.size();
    chars.insert(chars.end(), FChars.begin() + static_cast<std::ptrdiff_t>(offset),
                 FChars.begin() + static_cast<std::ptrdiff_t>(offset + c.Size));
    std::memcpy(c.Bytes + 4, &moved, sizeof moved);
  }
  FChars.swap(chars);
  FUnused = 0;
}

}  // namespace holo
