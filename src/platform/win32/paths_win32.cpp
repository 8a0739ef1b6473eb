// Paths on Windows: "\" separates directories and ":" ends a drive, and full paths come
// from the system within MAX_PATH.
#include <windows.h>

#include "platform/paths.h"

namespace platform {

char directorySeparator() { return '\\'; }

bool isPathBoundary(char c) { return c == '\\' || c == ':'; }

bool separatorStaysInRoot(const std::string& path, std::size_t separatorIndex) {
  if (separatorIndex >= path.size()) return false;
  if (path[separatorIndex] == ':') return true;  // "C:" stays a drive
  // The backslash of a root such as "C:\" stays, and so does one after another backslash.
  return path[separatorIndex] == '\\' && separatorIndex > 0 &&
         (path[separatorIndex - 1] == ':' || path[separatorIndex - 1] == '\\');
}

std::optional<std::string> fullPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  // 0 is a failure; a result of MAX_PATH or more is the size the path would need. Such a
  // path is refused, never cut to fit.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(buffer, length);
}

bool withinPathLimit(const std::string& path) { return path.size() + 1 <= MAX_PATH; }

bool fileNamesIgnoreCase() { return true; }

std::string programBaseName() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "qorvit.exe";
  const std::string path(buffer, length);
  const std::size_t boundary = path.find_last_of("\\/:");
  return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

}  // namespace platform
