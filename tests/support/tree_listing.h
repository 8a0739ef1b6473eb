// Every name below a directory with its kind and bytes, to compare what two runs left behind
// (without the times, which differ from run to run).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Each entry's path relative to the root and what it is: "dir", "-> TARGET" for a link,
/// "file " and its bytes for a file,
/// "other" for anything else (never opened); sorted by path.
using TreeSnapshot = std::vector<std::pair<std::string, std::string>>;

TreeSnapshot snapshotTree(const std::filesystem::path& root);

/// Puts the tree at root back as it was at before, now being at now: removes what was not
/// there and rewrites the files whose bytes changed (a run's copies and patches; its
/// directories and links it never makes).
void restoreTree(const std::filesystem::path& root, const TreeSnapshot& before,
                 const TreeSnapshot& now);

}  // namespace testing_support
