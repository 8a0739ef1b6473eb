/*
 * Drives the name generator with callbacks in place of real file creation, so that collisions and
 * exhaustion arise without a disk, and checks the recogniser against generated names and near
 * misses.
 */
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/errors.h"

namespace platform {
namespace {

TEST(TemporaryName, FreshShortDotNamesAreTriedUntilOneIsFree) {
  std::set<std::string> tried;
  // Returning false asks for another name. The set ignores duplicates, so its size reaches 3 only
  // after three different names.
  const std::string made = createUnderFreshName(
      [&tried](const std::string& name) {
        EXPECT_TRUE(std::regex_match(name, std::regex("\\.qorvit-[0-9a-f]{16}\\.tmp"))) << name;
        EXPECT_TRUE(isTemporaryName(name)) << name;
        tried.insert(name);
        return tried.size() == 3;  // the first two are taken
      },
      17);
  EXPECT_EQ(tried.size(), 3u);  // never the same name twice
  EXPECT_EQ(tried.count(made), 1u);
  try {
    // When no name is accepted the search must end in an exception, which carries the 17 passed in
    // as its code.
    createUnderFreshName([](const std::string&) { return false; }, 17);
    ADD_FAILURE() << "every name was taken";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 17);
  }
}

TEST(TemporaryName, OnlyTheExactFormIsTheRunsOwn) {
  EXPECT_TRUE(isTemporaryName(".qorvit-0123456789abcdef.tmp"));
  for (const char* name :
       {".qorvit-0123456789ABCDEF.tmp", ".qorvit-0123456789abcde.tmp",
        ".qorvit-0123456789abcdef0.tmp", ".qorvit-0123456789abcdeg.tmp",
        ".qorvit-0123456789abcdef.tmp.bin", "qorvit-0123456789abcdef.tmp",
        ".qorvit-0123456789abcdef.TMP", ".qorvit-0123456789abcdef.$$$.tmp", ""}) {
    EXPECT_FALSE(isTemporaryName(name)) << name;
  }
}

}  // namespace
}  // namespace platform
