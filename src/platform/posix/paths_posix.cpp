// Paths on POSIX: "/" is the only separator, and full paths are made by name alone.
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform {

namespace {

constexpr std::size_t kPathLimit = 4096;  // PATH_MAX, terminating zero included

std::optional<std::string> currentDirectory() {
  std::string buffer(kPathLimit, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

char directorySeparator() { return '/'; }

bool isPathBoundary(char c) { return c == '/'; }

bool separatorStaysInRoot(const std::string&, std::size_t) { return false; }

std::optional<std::string> fullPath(const std::string& path) {
  std::string joined;
  if (!path.empty() && path[0] == '/') {
    joined = path;
  } else {
    auto cwd = currentDirectory();
    if (!cwd) return std::nullopt;
    joined = *cwd + "/" + path;
  }
  const bool trailingSeparator = !joined.empty() && joined.back() == '/';

  // Resolve "." and ".." by name: symbolic links are not followed.
  std::vector<std::string> components;
  std::size_t begin = 0;
  while (begin <= joined.size()) {
    std::size_t end = joined.find('/', begin);
    if (end == std::string::npos) end = joined.size();
    std::string component = joined.substr(begin, end - begin);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(std::move(component));
    }
    begin = end + 1;
  }

  std::string result;
  for (const auto& component : components) result += "/" + component;
  if (result.empty() || trailingSeparator) result += "/";
  // The start of a walk is opened by its name, which the system takes within PATH_MAX.
  if (result.size() + 1 > kPathLimit) return std::nullopt;
  return result;
}

// Below the start every open is relative to a held directory: no path is too long.
bool withinPathLimit(const std::string&) { return true; }

bool fileNamesIgnoreCase() { return false; }

std::string programBaseName() {
  char buffer[kPathLimit];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "qorvit";
  std::string path(buffer, static_cast<std::size_t>(length));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace platform
