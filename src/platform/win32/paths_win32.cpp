// Paths on Windows: "\" separates directories and ":" ends a drive. Full paths come from
// the system without the limit of MAX_PATH: a longer one is opened, listed and written in
// its long form (wide_paths_win32.h), and shown as it stands here.
#include <windows.h>

#include "platform/paths.h"
#include "platform/win32/wide_paths_win32.h"

namespace platform {

namespace {

// "\\?\UNC\" in place of a share's "\\" is the most that the long form adds.
constexpr std::size_t kLongFormGrowth = 6;

}  // namespace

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
  // The wide function has no limit of its own; the ANSI one stops at MAX_PATH, and a
  // refused long path made a tree search report success over part of the tree.
  const std::optional<std::wstring> full = fullNameOf(wideFromAnsi(path));
  if (!full) return std::nullopt;
  std::string result = ansiFromWide(*full);
  if (!withinPathLimit(result)) return std::nullopt;
  return result;
}

// Counted in bytes, which are never fewer than the UTF-16 units they become.
bool withinPathLimit(const std::string& path) {
  return path.size() + kLongFormGrowth + 1 <= kLongPathLimit;
}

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
