// Splitting the search path into the directory that the walk starts in and the mask.
#pragma once

#include <string>

namespace qorvit {

struct SearchPath {
  std::string directoryPrefix;  ///< the directory part and one separator
  std::string nameMask;         ///< the file-name part, wildcards included
};

/// Splits an absolute path at its last separator (Windows: backslash or colon). A root
/// keeps its own separator, so on Windows C:\*.exe gives the prefix C:\ and one more
/// backslash, while /*.bin on POSIX gives the prefix /.
SearchPath splitSearchPath(const std::string& path);

}  // namespace qorvit
