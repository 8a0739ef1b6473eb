/*
 * Converts the pattern's bytes in place and, when each byte becomes two, rebuilds the mask so that
 * letters and bytes stay aligned.
 */
#include "qorvit/pattern/pattern_encoding.h"

#include <utility>

#include "platform/code_pages.h"

namespace qorvit {

namespace {

void widenToUtf16(std::string& pattern, std::string& mask, uint8_t jokerByte) {
  std::string wide = platform::ansiToUtf16(pattern);
  std::string wideMask;
  wideMask.reserve(mask.size() * 2);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '?') {
      wideMask += "??";
      if (2 * i + 1 < wide.size()) {
        wide[2 * i] = static_cast<char>(jokerByte);
        wide[2 * i + 1] = static_cast<char>(jokerByte);
      }
    } else {
      wideMask += mask[i];
      wideMask += 'S';
    }
  }
  pattern = std::move(wide);
  mask = std::move(wideMask);
}

}  // namespace

void applyEncoding(Encoding encoding, std::string& pattern, std::string& mask, uint8_t jokerByte) {
  switch (encoding) {
    case Encoding::Ascii:
      platform::charToOem(pattern);
      break;
    case Encoding::Unicode:
      widenToUtf16(pattern, mask, jokerByte);
      break;
    case Encoding::Ansi:
    case Encoding::Both:
      break;
  }
}

}  // namespace qorvit
