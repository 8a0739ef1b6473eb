// Paths as the platform spells them: the separator, the root, the full path and its limit,
// and how file names compare.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

/// The directory separator that paths are built with.
char directorySeparator();

/// True for the characters after which a path's file-name part begins.
bool isPathBoundary(char c);

/// True when a separator at the end of a root directory part must stay in that part
/// (Windows: a backslash right after a colon or another backslash).
bool separatorStaysInRoot(const std::string& path, std::size_t separatorIndex);

/// The absolute form of a path, or nothing when it exceeds the platform's path limit.
std::optional<std::string> fullPath(const std::string& path);

/// True when the walk can reach a file or directory at this path below its start: Windows
/// opens each by its path, which must keep within the platform's limit (terminating zero
/// included); POSIX opens each relative to its parent's held descriptor, so any path is.
bool withinPathLimit(const std::string& path);

/// File names compare without regard to letter case (Windows) or exactly (POSIX).
bool fileNamesIgnoreCase();

/// The base name of the program's own file, for the unhandled-error report.
std::string programBaseName();

}  // namespace platform
