/*
 * Checks that splitSearchPath cuts a path behind its last separator, so the prefix keeps it and
 * the mask may be empty; withSeparators first turns the "/" of the test paths into the separator
 * of the platform under test.
 */
#include "qorvit/walk/search_path.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace qorvit {
namespace {

std::string withSeparators(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::directorySeparator();
  }
  return path;
}

TEST(SearchPath, SplitsAtTheLastSeparator) {
  SearchPath split = splitSearchPath(withSeparators("/data/fw/*.bin"));
  EXPECT_EQ(split.directoryPrefix, withSeparators("/data/fw/"));
  EXPECT_EQ(split.nameMask, "*.bin");
}

TEST(SearchPath, TrailingSeparatorGivesAnEmptyMask) {
  SearchPath split = splitSearchPath(withSeparators("/data/"));
  EXPECT_EQ(split.directoryPrefix, withSeparators("/data/"));
  EXPECT_EQ(split.nameMask, "");
}

}  // namespace
}  // namespace qorvit
