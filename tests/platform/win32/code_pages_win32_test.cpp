// The real CharToOemA and MultiByteToWideChar under the code pages 1252 and 850 (the
// German locale that the Windows tests run with).
#include <gtest/gtest.h>

#include "platform/code_pages.h"

namespace platform {
namespace {

TEST(CharToOemWin32, AnsiBytesBecomeCodePage850) {
  struct Case {
    std::string ansi;
    std::string oem;
  };
  const Case cases[] = {
      {"\xE4", "\x84"},                          // ä
      {"\xC4\xD6\xDC\xDF", "\x8E\x99\x9A\xE1"},  // ÄÖÜß
      {"\xFC\xF6", "\x81\x94"},                  // üö
      {"\xD8\xC1\xA5", "\x9D\xB5\xBE"},          // ØÁ¥: 850, not 437, has them
      {"abc 123", "abc 123"},
  };
  for (const auto& c : cases) {
    std::string text = c.ansi;
    charToOem(text);
    EXPECT_EQ(text, c.oem);
  }
}

TEST(CharToOemWin32, StopsAtTheFirstZeroByte) {
  std::string text("\xE4\0\xE4", 3);
  charToOem(text);
  EXPECT_EQ(text, std::string("\x84\0\xE4", 3));
}

TEST(AnsiToUtf16Win32, EveryByteBecomesOneCodeUnitLowByteFirst) {
  struct Case {
    std::string ansi;
    std::string utf16;
  };
  const Case cases[] = {
      {"A", std::string("A\0", 2)},
      {"\xE4", std::string("\xE4\0", 2)},
      {"\x80", "\xAC\x20"},                // the euro sign, U+20AC
      {"\x81", std::string("\x81\0", 2)},  // undefined in 1252: U+0081
      {std::string("\0", 1), std::string("\0\0", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(ansiToUtf16(c.ansi), c.utf16);
}

TEST(FileNameForConsoleWin32, IsTheOemForm) {
  EXPECT_EQ(fileNameForConsole("C:\\d\\\xE4.bin"), "C:\\d\\\x84.bin");
}

}  // namespace
}  // namespace platform
