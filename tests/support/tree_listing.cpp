/*
 * Records a directory tree as sorted pairs of relative path and content, and undoes later changes
 * by comparing two such records. An entry whose status cannot be read is recorded as such and not
 * entered, so the walk goes on. Restoring needs both records to come from the root it is given,
 * because their relative paths are joined to it again.
 */
#include "support/tree_listing.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

TreeSnapshot snapshotTree(const fs::path& root) {
  TreeSnapshot entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    std::string what;
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      what = "unreachable";  // a path beyond the system's limit
      it.disable_recursion_pending();
    } else if (fs::is_symlink(status)) {
      what = "-> " + fs::read_symlink(path).generic_string();
    } else if (fs::is_directory(status)) {
      what = "dir";
    } else if (!fs::is_regular_file(status)) {
      what = "other";  // a FIFO or a device: never opened
    } else {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      what = "file " + bytes.str();
    }
    entries.emplace_back(path.lexically_relative(root).generic_string(), std::move(what));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void restoreTree(const fs::path& root, const TreeSnapshot& before, const TreeSnapshot& now) {
  std::map<std::string, std::string> was(before.begin(), before.end());
  for (const auto& [path, what] : now) {
    const auto it = was.find(path);
    if (it == was.end()) {
      std::error_code error;
      // A new directory sorts before its children and is removed with them; their own turns then
      // find nothing, which is no error.
      fs::remove_all(root / path, error);
    } else if (it->second != what && what.rfind("file ", 0) == 0) {
      // Drops the five characters of the kind, so that "file abc" gives back "abc".
      std::ofstream(root / path, std::ios::binary | std::ios::trunc) << it->second.substr(5);
    }
  }
}

}  // namespace testing_support
