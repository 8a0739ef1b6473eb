#include "qorvit/pattern/replacement_composer.h"

#include <algorithm>
#include <cstdint>

namespace qorvit {

std::string composeReplacement(const std::string& newString, const std::string& newMask,
                               const std::string& hitBytes) {
  std::string result = newString;
  const std::size_t shared = std::min({result.size(), hitBytes.size(), newMask.size()});
  unsigned carry = 0;
  for (std::size_t i = 0; i < shared; ++i) {
    const char letter = newMask[i];
    if (letter >= '1' && letter <= '8') {
      // Each addend starts afresh at its least significant byte; the carry out of its
      // most significant byte is dropped.
      if (letter == '1') carry = 0;
      const unsigned sum =
          carry + static_cast<uint8_t>(hitBytes[i]) + static_cast<uint8_t>(result[i]);
      result[i] = static_cast<char>(sum & 0xFF);
      carry = sum >> 8;
    } else if (letter == '?') {
      result[i] = hitBytes[i];
    }
  }
  return result;
}

}  // namespace qorvit
