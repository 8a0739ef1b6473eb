// Little-endian fields taken from byte copies of a file's headers. The field's offset is a
// template argument, so a field that does not lie wholly inside the copy does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace utility {

template <std::size_t Offset, std::size_t N>
constexpr uint16_t readLe16(const uint8_t (&bytes)[N]) {
  static_assert(Offset + 2 <= N, "field lies outside the header copy");
  return static_cast<uint16_t>(bytes[Offset] | bytes[Offset + 1] << 8);
}

template <std::size_t Offset, std::size_t N>
constexpr uint32_t readLe32(const uint8_t (&bytes)[N]) {
  static_assert(Offset + 4 <= N, "field lies outside the header copy");
  return uint32_t{bytes[Offset]} | uint32_t{bytes[Offset + 1]} << 8 |
         uint32_t{bytes[Offset + 2]} << 16 | uint32_t{bytes[Offset + 3]} << 24;
}

template <std::size_t Offset, std::size_t N>
constexpr uint16_t readLe16(const std::array<uint8_t, N>& bytes) {
  static_assert(Offset + 2 <= N, "field lies outside the header copy");
  return static_cast<uint16_t>(bytes[Offset] | bytes[Offset + 1] << 8);
}

template <std::size_t Offset, std::size_t N>
constexpr uint32_t readLe32(const std::array<uint8_t, N>& bytes) {
  static_assert(Offset + 4 <= N, "field lies outside the header copy");
  return uint32_t{bytes[Offset]} | uint32_t{bytes[Offset + 1]} << 8 |
         uint32_t{bytes[Offset + 2]} << 16 | uint32_t{bytes[Offset + 3]} << 24;
}

}  // namespace utility
