// The unsigned 32-bit comparison that the executable probe uses for header offsets.
#pragma once

#include <cstdint>

namespace utility {

/// True when a is greater than b, both taken as unsigned 32-bit values: the high 16-bit
/// halves decide, and the low halves when the high halves are equal.
constexpr bool unsignedGreater(uint32_t a, uint32_t b) {
  const uint32_t highA = a >> 16;
  const uint32_t highB = b >> 16;
  if (highA != highB) return highA > highB;
  return (a & 0xFFFFu) > (b & 0xFFFFu);
}

}  // namespace utility
