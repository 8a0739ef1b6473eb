/*
 * Turns a directory tree into one text, a line per entry, so that two states can be compared as
 * strings. The paths, the root's among them, are sorted because the iterator promises no order.
 * Regular files add their size and a hash of their bytes.
 */
#include "support/tree_snapshot.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

std::string treeSnapshot(const fs::path& root) {
  std::vector<fs::path> entries{root};
  for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::ostringstream text;
  for (const fs::path& path : entries) {
    // Describes a link itself, so a link to a file is not read as one.
    const fs::file_status status = fs::symlink_status(path);
    text << fs::relative(path, root).generic_string() << ' ' << static_cast<int>(status.type())
         << ' ' << fileTimes(path.string());
    if (fs::is_regular_file(status)) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      text << ' ' << content.str().size() << ' ' << std::hash<std::string>()(content.str());
    }
    text << '\n';
  }
  return text.str();
}

}  // namespace testing_support
