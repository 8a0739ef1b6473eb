// Code pages on POSIX: fixed tables stand in for the Windows conversions.
#include "platform/platform.h"

namespace platform {

void charToOem(std::string& text) {
  // The Windows-1252 to 850 table comes with the pattern language; until then, bytes
  // below 0x80 are the same in both code pages and the rest stays unconverted.
  (void)text;
}

std::string ansiToUtf16(const std::string& text) {
  std::string wide;
  wide.reserve(text.size() * 2);
  for (char c : text) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return wide;
}

// The file system and the terminal share one encoding: nothing to convert.
std::string fileNameForConsole(const std::string& name) { return name; }

}  // namespace platform
