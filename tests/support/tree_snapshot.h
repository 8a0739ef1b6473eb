// Everything a run could change in a directory tree, as one text: every entry's path and
// kind, every file's bytes, and the times the platform keeps of files and directories
// (their last write and, on POSIX, their last change of any kind). Two snapshots are equal
// only when nothing was created, written, renamed or removed, not even a file made and
// removed again (its directory's times tell).
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

std::string treeSnapshot(const std::filesystem::path& root);

/// The times of the file or directory at path, as text (file_times_posix.cpp, _win32.cpp).
std::string fileTimes(const std::string& path);

}  // namespace testing_support
