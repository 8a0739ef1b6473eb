#include <gtest/gtest.h>

#include "qorvit/walk/search_path.h"

namespace qorvit {
namespace {

TEST(SearchPathWin32, DriveRootsKeepTheirSeparator) {
  struct Case {
    const char* path;
    const char* prefix;
    const char* mask;
  };
  const Case cases[] = {
      {"C:\\work\\*.exe", "C:\\work\\", "*.exe"},
      {"C:\\*.exe", "C:\\\\", "*.exe"},
      {"C:*.exe", "C:\\", "*.exe"},
      {"\\\\*.exe", "\\\\\\", "*.exe"},
      {"\\\\server\\share\\*.exe", "\\\\server\\share\\", "*.exe"},
      {"C:\\", "C:\\\\", ""},
      {"*.exe", "\\", "*.exe"},
  };
  for (const auto& c : cases) {
    SearchPath split = splitSearchPath(c.path);
    EXPECT_EQ(split.directoryPrefix, c.prefix) << c.path;
    EXPECT_EQ(split.nameMask, c.mask) << c.path;
  }
}

}  // namespace
}  // namespace qorvit
