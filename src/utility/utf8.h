// Whether bytes are valid UTF-8, as a JSON reader or a UTF-8 terminal takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace utility {

/// True when the bytes are valid UTF-8: no stray continuation byte, no cut, overlong or
/// surrogate sequence, nothing beyond U+10FFFF.
inline bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0, C1 and F5 to FF never lead: they would only start an overlong or too large form.
    std::size_t length = 4;
    if (lead < 0xC2 || lead > 0xF4) return false;
    if (lead <= 0xDF) {
      length = 2;
    } else if (lead <= 0xEF) {
      length = 3;
    }
    static constexpr uint32_t kLowest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const uint32_t lowest = kLowest[length];
    uint32_t codePoint = lead & (0x7Fu >> length);
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF) return false;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    i += length;
  }
  return true;
}

}  // namespace utility
