#pragma once
// TNodeText: a node's text in one heap block, the length first and the code
// units after it, so a loaded tree pays one small allocation per text
// instead of a string object and its buffer (a million records' texts are
// most of the tree's own memory).
//
// The handle lives in a node's raw data bytes: the tree zeroes them for a
// new node (an empty text), copies them bytewise for a copied node (Copy
// then gives the copy a block of its own) and frees them through
// DoFreeNode (Release). So it has no constructor or destructor of its own.
//
// Layout: a length below 0xFFFF is the first code unit; a longer text has
// 0xFFFF there and the length in the next two code units (low, high).
// Texts may hold any code unit, U+0000 included, up to 2^32 - 1 of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "contracts/framework/SysUtils.h"

namespace holo {

class TNodeText {
 public:
  bool Empty() const { return FBlock == nullptr; }
  // The text as a view into the block; valid until the text is next changed.
  std::u16string_view View() const {
    if (FBlock == nullptr) return {};
    if (FBlock[0] != LongMark) return {FBlock + 1, FBlock[0]};
    const std::size_t length = FBlock[1] | (static_cast<std::size_t>(FBlock[2]) << 16);
    return {FBlock + 3, length};
  }
  WideString Str() const { return WideString(View()); }
  // Replaces the text (an empty text holds no block).
  void Assign(std::u16string_view Text) {
    if (Text.empty()) {
      Release();
      return;
    }
    if (Text.size() > 0xFFFFFFFFu) throw std::length_error("node text longer than 2^32 code units");
    const bool isLong = Text.size() >= LongMark;
    const std::size_t head = isLong ? 3 : 1;
    // The new block first: a failed allocation keeps the old text, and a
    // text that views the old block is copied before the block goes.
    auto* block = static_cast<char16_t*>(::operator new((head + Text.size()) * sizeof(char16_t)));
    if (isLong) {
      block[0] = LongMark;
      block[1] = static_cast<char16_t>(Text.size() & 0xFFFF);
      block[2] = static_cast<char16_t>(Text.size() >> 16);
    } else {
      block[0] = static_cast<char16_t>(Text.size());
    }
    std::memcpy(block + head, Text.data(), Text.size() * sizeof(char16_t));
    Release();
    FBlock = block;
  }
  // Replaces the text with the UTF-16 form of UTF-8 Text. A text of ASCII
  // alone (the usual view field) is widened straight into the new block,
  // without a string in between; any other goes through UTF8ToWide.
  void AssignUTF8(std::string_view Text) {
    if (Text.empty()) {
      Release();
      return;
    }
    if (Text.size() >= LongMark) {
      Assign(UTF8ToWide(Text));
      return;
    }
    auto* block = static_cast<char16_t*>(::operator new((1 + Text.size()) * sizeof(char16_t)));
    unsigned char high = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(Text[i]);
      high |= byte;
      block[1 + i] = byte;
    }
    if (high & 0x80) {
      ::operator delete(block);
      Assign(UTF8ToWide(Text));
      return;
    }
    block[0] = static_cast<char16_t>(Text.size());
    Release();
    FBlock = block;
  }
  // After a bytewise copy of the handle: gives this handle a block of its own.
  void Copy() {
    char16_t* shared = FBlock;
    FBlock = nullptr;
    if (shared == nullptr) return;
    TNodeText source;
    source.FBlock = shared;
    Assign(source.View());
  }
  void Release() {
    ::operator delete(FBlock);
    FBlock = nullptr;
  }

 private:
  static constexpr char16_t LongMark = 0xFFFF;
  char16_t* FBlock = nullptr;  // nullptr: the empty text (zeroed node data)
};

}  // namespace holo
