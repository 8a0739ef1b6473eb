// The directory walk: every file that matches the mask, depth-first and pre-order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// Called with the directory path (ending in a separator), the directory itself and the
/// entry of a found file. The visitor may keep the directory open beyond the call.
using FileVisitor = std::function<void(
    const std::string&, const std::shared_ptr<platform::Directory>&, const platform::DirEntry&)>;

/// Attribute sets of the two searches: files of every kind but directories and volume
/// labels, and (for the descent) directories that are neither hidden nor system.
constexpr uint32_t kFileSearchAttributes =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;  // 39
constexpr uint32_t kDirectorySearchAttributes = platform::kDirectory;                  // 16

/// A subdirectory that the walk descends into: its name and its path (ending in a
/// separator).
struct SubdirectoryEntry {
  std::string name;
  std::string path;
};

/// The subdirectories of directory (at path) that the walk descends into, in its order:
/// neither hidden nor system, not dot-named, their path within the platform's limit.
std::vector<SubdirectoryEntry> subdirectoriesToWalk(platform::Directory& directory,
                                                    const std::string& path);

/// Opens a subdirectory to walk it, never through a link; nothing when that is refused.
std::unique_ptr<platform::Directory> openToWalk(platform::Directory& directory,
                                                const std::string& name);

/// Visits the matching files of directory and, when recurse is set, of every
/// subdirectory that is not hidden, not system and not dot-named. The start directory is
/// opened by its path, every subdirectory from its parent, never through a link; a
/// directory that the walk reaches twice (a bind mount, a loop) is walked once. Raises
/// filesSeen and directoriesEntered. A directory that cannot be searched yields nothing.
void walkDirectory(const std::string& directory, const std::string& mask, bool recurse,
                   const FileVisitor& visitor, RunTotals& totals, platform::FileSystem& fileSystem);

}  // namespace qorvit
