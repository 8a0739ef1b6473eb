/*
 * Turns a path's metadata into one comparable string, describing a symbolic link itself rather
 * than its target.
 */
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "support/tree_snapshot.h"

namespace testing_support {

std::string fileTimes(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  const auto stamp = [](const struct timespec& time) {
    return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
  };
  // The mode is decimal with the file type included: a regular 0644 file gives mode33188.
  return "m" + stamp(info.st_mtim) + " c" + stamp(info.st_ctim) + " mode" +
         std::to_string(info.st_mode) + " links" + std::to_string(info.st_nlink);
}

}  // namespace testing_support
