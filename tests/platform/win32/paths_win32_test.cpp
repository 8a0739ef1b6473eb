/*
 * Checks the Windows side of the platform's path helpers: which arguments count as options, how
 * fullPath builds an absolute name by text alone, with wildcards kept, and what the system reports
 * about errors and the running program. The names used need not exist on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/arguments.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/win32/wide_paths_win32.h"

namespace platform {
namespace {

TEST(OptionLeaderWin32, DashAndSlashAlwaysLead) {
  EXPECT_TRUE(isOptionLeader("-O=abc"));
  EXPECT_TRUE(isOptionLeader("/O=abc"));
  EXPECT_TRUE(isOptionLeader("/S=/old/"));
  EXPECT_FALSE(isOptionLeader("C:\\fw\\*.bin"));
  EXPECT_FALSE(isOptionLeader("\\fw\\*.bin"));
}

TEST(FullPathWin32, ResolvesDotsAndKeepsWildcards) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\a\\..\\b\\*.exe", "C:\\b\\*.exe"},
      {"C:\\a\\.\\b\\", "C:\\a\\b\\"},
      {"C:/a/b?.bin", "C:\\a\\b?.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(fullPath(c.input), std::optional<std::string>(c.expected));
}

TEST(FullPathWin32, ARelativePathIsPutAfterTheCurrentDirectory) {
  const std::string here = std::filesystem::current_path().string();
  // At a drive's root the current directory already ends in a backslash; a second one would make
  // the expected name wrong.
  const std::string separator = here.back() == '\\' ? "" : "\\";
  EXPECT_EQ(fullPath("x\\*.bin"), here + separator + "x\\*.bin");
}

TEST(FullPathWin32, NamesBeyondMaxPathAreKeptUpToTheLongFormsLimit) {
  // A full name beyond 259 characters was refused once, and a tree search then reported
  // success over part of the tree. The long form takes 32,767 units, "\\?\UNC\" included.
  const std::string drive = "C:\\";
  const std::string component = "\\" + std::string(200, 'a');
  // Starts without a backslash because each component brings its own: five of 201 characters make
  // 1007 in all.
  std::string deep = "C:";
  while (deep.size() < 1000) deep += component;
  EXPECT_EQ(fullPath(deep + "\\.\\x\\..\\*.bin"), deep + "\\*.bin");
  // The drive's three characters are counted in, so the whole name has kLongPathLimit - 7; one
  // more and both functions refuse it.
  const std::string longest = drive + std::string(kLongPathLimit - 7 - drive.size(), 'a');
  EXPECT_EQ(fullPath(longest), longest);
  EXPECT_TRUE(withinPathLimit(longest));
  EXPECT_EQ(fullPath(longest + "b"), std::nullopt);
  EXPECT_FALSE(withinPathLimit(longest + "b"));
}

TEST(SystemErrorTextWin32, TheSystemsTextWithoutItsLineEnd) {
  const std::string text = systemErrorText(2);  // ERROR_FILE_NOT_FOUND
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(text.back(), '.');
}

TEST(ProgramBaseNameWin32, IsTheExecutablesFileName) {
  EXPECT_EQ(programBaseName(), "qorvit_tests.exe");
}

}  // namespace
}  // namespace platform
