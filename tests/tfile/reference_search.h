// The search as the plain byte-by-byte scan through Tfile's reads, written out step by
// step: the yardstick that the fast search must agree with. The one addition is Qorvit's
// rule that a hit lies wholly inside the file (every byte delivered, none past fileSize).
#pragma once

#include <cstdint>
#include <string>

#include "tfile/tfile.h"

namespace testing_support {

inline uint8_t referenceFold(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

inline bool referenceSearch(tfile::Tfile& file, int64_t start, int64_t count,
                            const std::string& pattern, int64_t& hitOffset, uint8_t jokerByte,
                            bool ignoreCase) {
  std::string p = pattern;
  if (ignoreCase)
    for (char& c : p) c = static_cast<char>(referenceFold(static_cast<uint8_t>(c)));
  if (!file.isOpen()) (void)file.open(file.fileName());
  if (!file.isOpen()) {
    hitOffset = -1;
    return false;
  }
  if (file.fileSize() < start) {
    hitOffset = -1;
    return false;
  }
  if (!file.seek(start)) {
    hitOffset = -1;
    return false;
  }
  // start lies in [0, fileSize] now.
  const int64_t end = count > file.fileSize() - start ? file.fileSize() : start + count;
  // readByte, telling whether the byte came.
  auto readByte = [&file](bool& delivered) {
    uint8_t b = 0;
    if (!file.readAt(file.position(), 1, &b)) delivered = false;
    return b;
  };
  for (int64_t f = start; f < end; ++f) {
    bool delivered = true;
    uint8_t b = readByte(delivered);
    if (ignoreCase) b = referenceFold(b);
    if (b != static_cast<uint8_t>(p[0])) continue;
    bool matched = true;
    for (std::size_t k = 1; k < p.size(); ++k) {
      uint8_t c = readByte(delivered);
      if (ignoreCase) c = referenceFold(c);
      const uint8_t want = static_cast<uint8_t>(p[k]);
      if (!(c == want || (jokerByte != 0 && want == jokerByte))) {
        matched = false;
        break;
      }
    }
    if (matched && delivered && f + static_cast<int64_t>(p.size()) <= file.fileSize()) {
      hitOffset = f;
      return true;
    }
    (void)file.seek(f + 1);
  }
  hitOffset = (end > start ? end : start) + 1;
  return false;
}

}  // namespace testing_support
