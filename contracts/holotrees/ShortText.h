#pragma once
// TShortText: a node's text kept in the node's own data bytes, for trees
// that hold a short text per node (a name, a caption, a number). Up to 15
// code units sit inside the 32-byte handle, so a tree of short texts makes
// no heap allocation per node; a longer text takes one heap block.
//
// Like every record in a node's data it has no constructor or destructor:
// the tree zero-fills a new node's data (the empty text), copies the bytes
// for a copied node (Copy then gives the copy a block of its own, in
// DoNodeCopied) and frees through DoFreeNode (Release). Set nsDataToFree on
// a node whose text may own a block so DoFreeNode runs for it.
//
// Texts may hold any code unit, U+0000 included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "contracts/framework/SysUtils.h"

namespace holo {

class TShortText {
 public:
  static constexpr std::size_t InlineUnits = 15;

  bool Empty() const { return FLength == 0; }
  // The text as a view; valid until the text is next changed or released.
  std::u16string_view View() const {
    if (FLength != LongMark) return {FUnits, FLength};
    const THeap heap = HeapBlock();
    return {heap.Data, heap.Length};
  }
  WideString Str() const { return WideString(View()); }
  // Replaces the text. The new block is made first, so a failed allocation
  // keeps the old text, and a text that views the old one is copied before
  // the old block goes.
  void Assign(std::u16string_view Text) {
    if (Text.size() <= InlineUnits) {
      char16_t units[InlineUnits];
      std::copy(Text.begin(), Text.end(), units);
      Release();
      std::copy(units, units + Text.size(), FUnits);
      FLength = static_cast<std::uint16_t>(Text.size());
      return;
    }
    const THeap heap{new char16_t[Text.size()], Text.size()};
    std::copy(Text.begin(), Text.end(), heap.Data);
    Release();
    std::memcpy(FUnits, &heap, sizeof heap);
    FLength = LongMark;
  }
  // After a bytewise copy of the handle: gives this handle a block of its own.
  void Copy() {
    if (FLength != LongMark) return;
    const THeap shared = HeapBlock();
    FLength = 0;  // the shared block stays with the source
    Assign({shared.Data, shared.Length});
  }
  void Release() {
    if (FLength == LongMark) delete[] HeapBlock().Data;
    FLength = 0;
  }

 private:
  // A long text's block and length, kept in the bytes of the inline units.
  struct THeap {
    char16_t* Data;
    std::size_t Length;
  };
  static_assert(sizeof(THeap) <= InlineUnits * sizeof(char16_t));
  THeap HeapBlock() const {
    THeap heap;
    std::memcpy(&heap, FUnits, sizeof heap);
    return heap;
  }
  static constexpr std::uint16_t LongMark = 0xFFFF;
  char16_t FUnits[InlineUnits];
  std::uint16_t FLength;  // LongMark: the text is in the heap block
};
static_assert(sizeof(TShortText) == 32);

}  // namespace holo
