/*
 * Scans a path backwards for its last boundary and cuts there, leaving directory and mask.
 */
#include "qorvit/walk/search_path.h"

#include "platform/paths.h"

namespace qorvit {

SearchPath splitSearchPath(const std::string& path) {
  std::size_t boundary = std::string::npos;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (platform::isPathBoundary(path[i])) {
      boundary = i;
      break;
    }
  }
  SearchPath result;
  if (boundary == std::string::npos) {
    result.nameMask = path;
  } else {
    // A boundary at the very end gives an empty mask.
    result.nameMask = path.substr(boundary + 1);
    const bool keep = platform::separatorStaysInRoot(path, boundary);
    result.directoryPrefix = path.substr(0, keep ? boundary + 1 : boundary);
  }
  result.directoryPrefix += platform::directorySeparator();
  return result;
}

}  // namespace qorvit
