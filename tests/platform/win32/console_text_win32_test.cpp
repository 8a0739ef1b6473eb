// The program's own texts on a Windows console: converted to the console's output code
// page there, and the very same bytes in a file or a pipe. (Wine gives a test no console
// window, so the decision is tested on the handles it has, the conversion on its own.)
#include "platform/win32/console_text_win32.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace platform {
namespace {

const std::string kOwnText = "'ten' ist kein g\xFCltiger Integerwert; Fehler beim L\xF6schen";

TEST(ConsoleTextWin32, OwnTextsAreShownInTheConsolesOutputCodePage) {
  struct Case {
    unsigned codePage;
    std::string shown;
  };
  const Case cases[] = {
      // The OEM code pages of a German and a US console: "ü" 81, "ö" 94.
      {850, "'ten' ist kein g\x81ltiger Integerwert; Fehler beim L\x94schen"},
      {437, "'ten' ist kein g\x81ltiger Integerwert; Fehler beim L\x94schen"},
      {65001, "'ten' ist kein g\xC3\xBCltiger Integerwert; Fehler beim L\xC3\xB6schen"},
      // The program's own code page, and no console at all: the bytes as they are.
      {1252, kOwnText},
      {0, kOwnText},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ownTextForConsole(kOwnText, c.codePage), c.shown) << c.codePage;
  EXPECT_EQ(ownTextForConsole("", 850), "");
}

TEST(ConsoleTextWin32, AFileAPipeOrNulIsNoConsole) {
  testing_support::ScratchDir dir;
  HANDLE file = CreateFileA((dir.prefix() + "out.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(consoleCodePageOf(file), 0u);
  CloseHandle(file);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  EXPECT_EQ(consoleCodePageOf(writer), 0u);
  CloseHandle(reader);
  CloseHandle(writer);
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(consoleCodePageOf(nul), 0u);
  CloseHandle(nul);
  EXPECT_EQ(consoleCodePageOf(INVALID_HANDLE_VALUE), 0u);
  EXPECT_EQ(consoleCodePageOf(nullptr), 0u);
}

}  // namespace
}  // namespace platform
