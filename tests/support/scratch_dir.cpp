/*
 * Keeps one uniquely named directory under the system's temporary directory for the lifetime of a
 * ScratchDir. The constructor fixes its path, the other methods resolve relative names against
 * that path, and the destructor removes the tree.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("qorvit-test-" + std::to_string(random()));
    std::error_code error;
    // A name already taken makes this return false, and the next attempt draws another number.
    if (fs::create_directory(candidate, error)) {
      // The canonical form, so that paths the program prints compare equal.
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

// Uses the error-code overloads, since an exception must not leave a destructor. Owner permissions
// are restored first, because a directory that a test locked could be neither listed nor emptied.
ScratchDir::~ScratchDir() {
  std::error_code error;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(path_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The iterator enters a directory only on the next increment, so it is unlocked in time. Links
    // are skipped because changing permissions would follow them to their target.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

std::string ScratchDir::prefix() const {
  return path_.string() + static_cast<char>(fs::path::preferred_separator);
}

std::string ScratchDir::write(const std::string& relative, const std::string& content) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

// A file that cannot be opened reads as an empty string.
std::string ScratchDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool ScratchDir::exists(const std::string& relative) const {
  std::error_code error;
  // Looks at the entry itself, so a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(path_ / relative, error));
}

std::vector<std::string> ScratchDir::names(const std::string& relative) const {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(path_ / relative)) {
    found.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(found.begin(), found.end());
  return found;
}

std::string ScratchDir::mkdir(const std::string& relative) const {
  fs::create_directories(path_ / relative);
  return (path_ / relative).string();
}

}  // namespace testing_support
