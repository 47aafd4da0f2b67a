#pragma once
// TTextColumn: the texts of one column of a record store, 16 bytes a cell.
//
// A text of up to 12 bytes sits in its own cell; a longer one goes to the
// column's shared character buffer and the cell keeps its offset. Loading a
// row then allocates nothing, writes 16 bytes instead of a 32-byte string
// object, and the cells are plain bytes, so that growing the column moves
// them with one copy. A text read is a view into the column, valid until the
// column changes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace holo {

/// Gives a vector's spare room back only when more than an eighth is unused:
/// a shrink copies the whole vector, which costs more than it saves on a
/// nearly full one.
template <typename V>
void ShrinkIfWasteful(V& Vector) {
  if (Vector.capacity() - Vector.size() > Vector.capacity() / 8) Vector.shrink_to_fit();
}

class TTextColumn {
 public:
  /// Texts of at most this many bytes need no room in the shared buffer.
  static constexpr std::size_t InlineSize = 12;

  std::size_t Size() const { return FCells.size(); }
  bool Empty() const { return FCells.empty(); }

  /// The text of Row, a view into the column.
  std::string_view operator[](std::size_t Row) const {
    const TCell& c = FCells[Row];
    if (c.Size <= InlineSize) return {c.Bytes, c.Size};
    std::uint64_t offset = 0;
    std::memcpy(&offset, c.Bytes + 4, sizeof offset);
    return {FChars.data() + offset, c.Size};
  }

  /// Appends a row holding Text.
  void PushBack(std::string_view Text) { FCells.push_back(MakeCell(Text)); }
  /// Appends Count rows holding the empty text.
  void AppendEmpty(std::size_t Count) { FCells.resize(FCells.size() + Count, TCell{}); }
  /// Replaces the text of Row.
  void Set(std::size_t Row, std::string_view Text);
  /// Inserts a row holding Text before row At.
  void Insert(std::size_t At, std::string_view Text);
  void Erase(std::size_t Row);
  /// Erases many rows in one pass; Rows ascending, distinct.
  void EraseRows(const std::vector<int>& Rows);
  void Clear();
  void Reserve(std::size_t Rows);
  /// Gives memory back where more than an eighth of it is unused.
  void ShrinkToFit();

 private:
  struct TCell {
    std::uint32_t Size;
    // the text itself, or 4 unused bytes and the offset into FChars
    char Bytes[InlineSize];
  };
  // trivial, so that a growing vector moves the cells as one block
  static_assert(sizeof(TCell) == 16 && std::is_trivial_v<TCell>);

  TCell MakeCell(std::string_view Text) {
    TCell c{};
    c.Size = CheckedSize(Text.size());
    if (Text.size() <= InlineSize) {
      if (!Text.empty()) std::memcpy(c.Bytes, Text.data(), Text.size());
      return c;
    }
    const std::uint64_t offset = FChars.size();
    AppendChars(Text);
    std::memcpy(c.Bytes + 4, &offset, sizeof offset);
    return c;
  }
  void AppendChars(std::string_view Text);
  static std::uint32_t CheckedSize(std::size_t Size);
  // A cell's text leaves the column: its bytes in FChars become unused.
  void Forget(const TCell& Cell) {
    if (Cell.Size > InlineSize) FUnused += Cell.Size;
  }
  // Rewrites FChars without the unused bytes once they are the larger part.
  void CompactIfWasteful();

  std::vector<TCell> FCells;
  std::vector<char> FChars;
  std::size_t FUnused = 0;  // bytes of FChars no cell refers to
};

}  // namespace holo
