#include "qorvit/walk.h"

namespace qorvit {

void walkDirectory(const std::string& directory, const std::string& mask, bool recurse,
                   const FileVisitor& visitor, RunTotals& totals,
                   platform::FileSystem& fileSystem) {
  for (const auto& entry : fileSystem.findEntries(directory, mask, kFileSearchAttributes)) {
    visitor(directory, entry);
    ++totals.filesSeen;
  }
  if (!recurse) return;

  for (const auto& entry : fileSystem.findEntries(directory, "*.*", kDirectorySearchAttributes)) {
    if ((entry.attributes & platform::kDirectory) == 0) continue;
    if (!entry.name.empty() && entry.name[0] == '.') continue;
    ++totals.directoriesEntered;
    walkDirectory(directory + entry.name + platform::directorySeparator(), mask, recurse, visitor,
                  totals, fileSystem);
  }
}

}  // namespace qorvit
