// Where a file's copy is written: the directory that holds its name, and the name there.
#pragma once

#include <memory>
#include <string>

#include "platform/directory.h"

namespace qorvit {

struct OutputPlace {
  /// The directory of the name, or nothing when it could not be opened (then openError
  /// holds the platform's code and no copy can be written).
  platform::Directory* directory = nullptr;
  std::string name;  ///< the last component of the copy's name
  int openError = 0;
  /// Set when the copy goes into a directory other than the searched file's.
  std::unique_ptr<platform::Directory> otherDirectory;
};

/// The place of outputName, the copy of a file of directory (directoryPath, the path the
/// walk shows, ending in a separator). The copy's name begins with directoryPath; when the
/// extension rule put a separator into it, its directory is opened from the searched
/// file's directory one component at a time, never through a link.
OutputPlace outputPlaceFor(const std::string& outputName, const std::string& directoryPath,
                           platform::Directory& directory);

}  // namespace qorvit
