#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/errors.h"

namespace platform {
namespace {

TEST(TemporaryName, FreshShortDotNamesAreTriedUntilOneIsFree) {
  std::set<std::string> tried;
  const std::string made = createUnderFreshName(
      [&tried](const std::string& name) {
        EXPECT_TRUE(std::regex_match(name, std::regex("\\.qorvit-[0-9a-f]{16}\\.tmp"))) << name;
        tried.insert(name);
        return tried.size() == 3;  // the first two are taken
      },
      17);
  EXPECT_EQ(tried.size(), 3u);  // never the same name twice
  EXPECT_EQ(tried.count(made), 1u);
  try {
    createUnderFreshName([](const std::string&) { return false; }, 17);
    ADD_FAILURE() << "every name was taken";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 17);
  }
}

}  // namespace
}  // namespace platform
