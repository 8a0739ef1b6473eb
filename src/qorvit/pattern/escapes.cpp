/*
 * Reads hexadecimal escapes of one or two digits and builds the message for a malformed one;
 * ending the run is left to the caller.
 */
#include "qorvit/pattern/escapes.h"

namespace qorvit {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<uint8_t> hexByte(const std::string& text) {
  // At most two digits keep value within 255, so the final cast loses nothing: "4F" gives 4 * 16 +
  // 15 = 79.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<uint8_t>(value);
}

platform::MixedText malformedEscape(const char* option, std::size_t position,
                                    const std::string& escape) {
  return platform::MixedText("Fehlerhafte Hex-Angabe in " + std::string(option) + " an Position " +
                             std::to_string(position) + ": ")
      .bytes(escape);
}

}  // namespace qorvit
