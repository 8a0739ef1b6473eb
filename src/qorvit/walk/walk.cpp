#include "qorvit/walk/walk.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <set>

namespace qorvit {

std::vector<SubdirectoryEntry> subdirectoriesToWalk(platform::Directory& directory,
                                                    const std::string& path) {
  std::vector<SubdirectoryEntry> subdirectories;
  for (auto& entry : directory.list("*.*", kDirectorySearchAttributes)) {
    if ((entry.attributes & platform::kDirectory) == 0) continue;
    if (!entry.name.empty() && entry.name[0] == '.') continue;
    std::string subdirectoryPath = path + entry.name + platform::directorySeparator();
    // As a search by that path would, a path beyond the platform's limit finds nothing.
    if (!platform::withinPathLimit(subdirectoryPath)) continue;
    subdirectories.push_back({std::move(entry.name), std::move(subdirectoryPath)});
  }
  return subdirectories;
}

std::unique_ptr<platform::Directory> openToWalk(platform::Directory& directory,
                                                const std::string& name) {
  try {
    // Refused also when the directory has been swapped for a link since the listing.
    return directory.openSubdirectory(name);
  } catch (const platform::IoError&) {
    return nullptr;
  }
}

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

  for (const SubdirectoryEntry& entry : subdirectoriesToWalk(directory, path)) {
    const std::shared_ptr<platform::Directory> subdirectory = openToWalk(directory, entry.name);
    if (!subdirectory) continue;
    if (!entered.insert(subdirectory->identity()).second) continue;
    ++totals.directoriesEntered;
    walkOpenDirectory(entry.path, subdirectory, mask, recurse, visitor, totals, entered);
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
