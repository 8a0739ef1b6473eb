// Letter-case folding as Qorvit does it everywhere: only the 26 letters a to z change.
#pragma once

#include <cstdint>
#include <string>

namespace utility {

constexpr uint8_t upperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

inline std::string upperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(upperAscii(static_cast<uint8_t>(c)));
  return text;
}

}  // namespace utility
