/*
 * Checks that a POSIX search path is cut behind its last slash, into directory prefix and name
 * mask.
 */
#include <gtest/gtest.h>

#include "qorvit/walk/search_path.h"

namespace qorvit {
namespace {

TEST(SearchPathPosix, TheRootKeepsOneSeparator) {
  SearchPath split = splitSearchPath("/*.bin");
  EXPECT_EQ(split.directoryPrefix, "/");
  EXPECT_EQ(split.nameMask, "*.bin");
  // The mask stays empty; no "*" is filled in.
  EXPECT_EQ(splitSearchPath("/").directoryPrefix, "/");
  EXPECT_EQ(splitSearchPath("/").nameMask, "");
}

TEST(SearchPathPosix, AColonIsAnOrdinaryCharacter) {
  SearchPath split = splitSearchPath("/data/c:*.bin");
  // Cutting at the colon would give "/data/c:" instead.
  EXPECT_EQ(split.directoryPrefix, "/data/");
  EXPECT_EQ(split.nameMask, "c:*.bin");
}

}  // namespace
}  // namespace qorvit
