#include <gtest/gtest.h>

#include <filesystem>

#include "platform/arguments.h"
#include "platform/errors.h"
#include "platform/paths.h"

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
  const std::string separator = here.back() == '\\' ? "" : "\\";
  EXPECT_EQ(fullPath("x\\*.bin"), here + separator + "x\\*.bin");
}

TEST(FullPathWin32, TheLimitIs260CharactersWithTheTerminatingZero) {
  const std::string drive = "C:\\";
  const std::string fits = drive + std::string(259 - drive.size(), 'a');
  EXPECT_EQ(fullPath(fits), fits);
  EXPECT_EQ(fullPath(fits + "b"), std::nullopt);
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
