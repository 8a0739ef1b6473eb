// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The directory with a trailing separator, as the walk hands directories on.
  std::string prefix() const;
  /// Writes a file (creating its directories) and returns its full path.
  std::string write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  std::string mkdir(const std::string& relative) const;
  /// The names in a directory of the scratch directory (itself when empty), sorted.
  std::vector<std::string> names(const std::string& relative = "") const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
