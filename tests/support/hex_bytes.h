// Bytes written in tests as hexadecimal pairs separated by blanks: "61 00 FF".
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

inline std::string hex(const char* pairs) {
  std::string bytes;
  unsigned value = 0;
  int consumed = 0;
  while (std::sscanf(pairs, " %2x%n", &value, &consumed) == 1) {
    bytes += static_cast<char>(value);
    pairs += consumed;
  }
  return bytes;
}

}  // namespace testing_support
