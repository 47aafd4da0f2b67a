/*
 * Keeps a set in the smallest unsigned integer with room for its members and does set algebra with
 * bit operations on it. Bit() and Mask() keep positions from Bits upwards at zero, whichever way a
 * set is built. Equality, Empty() and Count() rely on that and look at the raw integer alone.
 */
#pragma once
// TSet<Enum, Bits>: a value-type bit set over an enumeration, member i in bit i.
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace holo {

namespace detail {
// A set of 8 members takes one byte, and one of 9 takes two.
template <unsigned Bits>
using SetStorage = std::conditional_t<
    (Bits <= 8), std::uint8_t,
    std::conditional_t<(Bits <= 16), std::uint16_t,
                       std::conditional_t<(Bits <= 32), std::uint32_t, std::uint64_t>>>;
}

template <typename Enum, unsigned Bits>
class TSet {
  static_assert(Bits > 0 && Bits <= 64, "TSet holds at most 64 members");

 public:
  using Raw = detail::SetStorage<Bits>;

  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<Enum> members) {
    for (Enum m : members) Include(m);
  }
  // Bits beyond the last member are dropped: with Bits = 12, a raw 0xF005 becomes 0x0005.
  // Published set properties are written through here from a 64-bit value.
  static constexpr TSet FromRaw(Raw raw) {
    TSet s;
    s.FRaw = raw & Mask();
    return s;
  }

  constexpr Raw RawValue() const { return FRaw; }
  constexpr bool Contains(Enum m) const { return (FRaw & Bit(m)) != 0; }
  constexpr TSet& Include(Enum m) {
    FRaw = static_cast<Raw>(FRaw | Bit(m));
    return *this;
  }
  constexpr TSet& Exclude(Enum m) {
    // The complement of a narrow Raw is computed as an int with its high bits set; the AND with
    // FRaw clears them again before the cast.
    FRaw = static_cast<Raw>(FRaw & ~Bit(m));
    return *this;
  }
  constexpr bool Empty() const { return FRaw == 0; }
  constexpr int Count() const { return static_cast<int>(std::bitset<64>(FRaw).count()); }

  friend constexpr TSet operator+(TSet a, TSet b) { return FromRaw(static_cast<Raw>(a.FRaw | b.FRaw)); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromRaw(static_cast<Raw>(a.FRaw & ~b.FRaw)); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromRaw(static_cast<Raw>(a.FRaw & b.FRaw)); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FRaw == b.FRaw; }
  friend constexpr bool operator!=(TSet a, TSet b) { return a.FRaw != b.FRaw; }
  // a <= b: every member of a is in b
  friend constexpr bool operator<=(TSet a, TSet b) { return (a.FRaw & ~b.FRaw) == 0; }
  constexpr TSet& operator+=(TSet b) { return *this = *this + b; }
  constexpr TSet& operator-=(TSet b) { return *this = *this - b; }
  constexpr TSet& operator*=(TSet b) { return *this = *this * b; }

 private:
  static constexpr Raw Mask() {
    // Shifting a 64-bit one by 64 is undefined, so the full-width set gets its mask separately.
    return Bits >= 64 ? static_cast<Raw>(~std::uint64_t{0})
                      : static_cast<Raw>((std::uint64_t{1} << Bits) - 1);
  }
  static constexpr Raw Bit(Enum m) {
    const auto i = static_cast<unsigned>(m);
    // A value outside the set, including a negative one that wraps to a large unsigned, yields no
    // bit: Include() and Exclude() then change nothing and Contains() is false.
    return i < Bits ? static_cast<Raw>(std::uint64_t{1} << i) : Raw{0};
  }
  Raw FRaw = 0;
};

}  // namespace holo
