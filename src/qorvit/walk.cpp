#include "qorvit/walk.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <set>

namespace qorvit {

namespace {

void walkOpenDirectory(const std::string& path, const std::shared_ptr<platform::Directory>& handle,
                       const std::string& mask, bool recurse, const FileVisitor& visitor,
                       RunTotals& totals, std::set<platform::FileIdentity>& entered) {
  platform::Directory& directory = *handle;
  for (const auto& entry : directory.list(mask, kFileSearchAttributes)) {
    visitor(path, handle, entry);
    ++totals.filesSeen;
  }
  if (!recurse) return;

  for (const auto& entry : directory.list("*.*", kDirectorySearchAttributes)) {
    if ((entry.attributes & platform::kDirectory) == 0) continue;
    if (!entry.name.empty() && entry.name[0] == '.') continue;
    const std::string subdirectoryPath = path + entry.name + platform::directorySeparator();
    // As a search by that path would, a path beyond the platform's limit finds nothing.
    if (!platform::withinPathLimit(subdirectoryPath)) continue;
    std::shared_ptr<platform::Directory> subdirectory;
    try {
      // Refused also when the directory has been swapped for a link since the listing.
      subdirectory = directory.openSubdirectory(entry.name);
    } catch (const platform::IoError&) {
      continue;
    }
    if (!entered.insert(subdirectory->identity()).second) continue;
    ++totals.directoriesEntered;
    walkOpenDirectory(subdirectoryPath, subdirectory, mask, recurse, visitor, totals, entered);
  }
}

}  // namespace

void walkDirectory(const std::string& directory, const std::string& mask, bool recurse,
                   const FileVisitor& visitor, RunTotals& totals,
                   platform::FileSystem& fileSystem) {
  const std::shared_ptr<platform::Directory> start = fileSystem.openDirectory(directory);
  if (!start) return;
  // Per walk: a second path of the run, with its own mask, walks the same directories again
  // (its files are then passed over by identity where the first walk handled them).
  std::set<platform::FileIdentity> entered{start->identity()};
  walkOpenDirectory(directory, start, mask, recurse, visitor, totals, entered);
}

}  // namespace qorvit
