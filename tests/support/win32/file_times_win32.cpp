/*
 * Gives a path's creation time, last write time and attribute bits as one text, and raises when
 * Windows does not supply them.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/tree_snapshot.h"

namespace testing_support {

std::string fileTimes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("cannot ask for the times of " + path);
  }
  const auto stamp = [](const FILETIME& time) {
    // FILETIME holds two 32-bit halves: high 1 and low 5 give 4294967301.
    return std::to_string((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  return "c" + stamp(data.ftCreationTime) + " m" + stamp(data.ftLastWriteTime) + " a" +
         std::to_string(data.dwFileAttributes);
}

}  // namespace testing_support
