// TEMPORARY: replaced by the real composer when the pattern branch is merged.
#include "qorvit/replacement_composer.h"

namespace qorvit {
std::string composeReplacement(const std::string& newString, const std::string& newMask,
                               const std::string& hitBytes) {
  std::string r = newString;
  unsigned carry = 0;
  for (std::size_t i = 0; i < r.size() && i < hitBytes.size() && i < newMask.size(); ++i) {
    char m = newMask[i];
    if (m >= '1' && m <= '8') {
      if (m == '1') carry = 0;
      unsigned sum = carry + static_cast<uint8_t>(hitBytes[i]) + static_cast<uint8_t>(r[i]);
      r[i] = static_cast<char>(sum & 0xFF);
      carry = sum >> 8;
    } else if (m == '?') {
      r[i] = hitBytes[i];
    }
  }
  return r;
}
}  // namespace qorvit
