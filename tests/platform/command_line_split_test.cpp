#include <gtest/gtest.h>

#include "platform/arguments.h"

namespace platform {
namespace {

TEST(SplitCommandLine, WordsByTheProgramsRules) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    Words words;
  };
  const Case cases[] = {
      {"qorvit.exe *.bin /O=abc", {"qorvit.exe", "*.bin", "/O=abc"}},
      {"\"C:\\Program Files\\qorvit.exe\" x", {"C:\\Program Files\\qorvit.exe", "x"}},
      // Quotes group blanks and vanish, also in the middle of a word.
      {"q \"/O=a b\" /N=\"c d\"e", {"q", "/O=a b", "/N=c de"}},
      // Every character at or below the blank separates words.
      {"q\ta\x01"
       "b\r\nc   ",
       {"q", "a", "b", "c"}},
      // A leading "" pair is skipped, even several; what follows it is the word.
      {"q \"\"x \"\"\"\"y", {"q", "x", "y"}},
      {"q \"\"\"a b\"", {"q", "a b"}},
      // No word is ever empty.
      {"q \"\" \"\"  \"\"", {"q"}},
      {"q x \"", {"q", "x"}},
      {"", {}},
      {"   ", {}},
      // A backslash is an ordinary character: it does not escape a quote.
      {"q a\\\"b c\\\"", {"q", "a\\b c\\"}},
      // An unclosed quote runs to the end of the line.
      {"q \"a b", {"q", "a b"}},
      // Bytes above the blank, also those of the ANSI code page, are word characters.
      {"q \xE4\xA0x", {"q", "\xE4\xA0x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
  }
}

TEST(SplitCommandLine, TheLineEndsAtAZeroByte) {
  EXPECT_EQ(splitCommandLine(std::string_view("q a\0b", 5)), (std::vector<std::string>{"q", "a"}));
}

}  // namespace
}  // namespace platform
