/*
 * Runs command lines through parseCommandLine and typedStrings to check which bytes the typed old
 * string, new string and joker end up as. They are converted to Windows-1252 only when the
 * terminal is UTF-8 and an encoding option is given; otherwise the typed bytes stay. A character
 * that Windows-1252 lacks ends in a UsageExit that names it and its option.
 */
#include "qorvit/pattern/typed_text.h"

#include <gtest/gtest.h>

#include "qorvit/cli/command_line.h"
#include "qorvit/records/process_exit.h"

namespace qorvit {
namespace {

using platform::TerminalEncoding;

TypedStrings converted(const std::vector<std::string>& arguments, TerminalEncoding terminal) {
  return typedStrings(parseCommandLine(arguments), terminal);
}

TEST(TypedText, ConvertedOnlyOnAUtf8TerminalWithAnEncodingNamed) {
  // The literal is split after \x9F because a C++ hex escape would take the e that follows as a
  // further digit.
  const std::vector<std::string> typed = {
      "-O=Gr\xC3\xB6\xC3\x9F"
      "e\\F6",
      "-N=\xC2\xA9", "-J=\xC3\xA4x"};
  std::vector<std::string> named = typed;
  named.push_back("-ANSI");

  const TypedStrings utf8 = converted(named, TerminalEncoding::Utf8);
  // C3 B6 becomes F6 and C3 9F becomes DF, while the typed escape \F6 stays three plain
  // characters.
  EXPECT_EQ(utf8.oldString,
            "Gr\xF6\xDF"
            "e\\F6");
  EXPECT_EQ(utf8.newString, "\xA9");
  EXPECT_EQ(utf8.jokerChar, 0xE4);

  for (const TypedStrings& unchanged : {converted(typed, TerminalEncoding::Utf8),
                                        converted(named, TerminalEncoding::Windows1252)}) {
    EXPECT_EQ(unchanged.oldString,
              "Gr\xC3\xB6\xC3\x9F"
              "e\\F6");
    EXPECT_EQ(unchanged.newString, "\xC2\xA9");
    // Without conversion the joker is the first byte of the pair C3 A4, not the whole character.
    EXPECT_EQ(unchanged.jokerChar, 0xC3);
  }
  // Only UTF-8 left as it was typed counts its characters for a fault line.
  EXPECT_TRUE(converted(typed, TerminalEncoding::Utf8).utf8);
  EXPECT_FALSE(utf8.utf8);
  EXPECT_FALSE(converted(typed, TerminalEncoding::Windows1252).utf8);
  // A joker given as a byte is a byte.
  EXPECT_EQ(converted({"-J=\\C3", "-ANSI"}, TerminalEncoding::Utf8).jokerChar, 0xC3);
}

TEST(TypedText, ACharacterThatWindows1252LacksEndsTheRunNamingIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::string fault;
  };
  // The fault line repeats the character's own UTF-8 bytes and adds its code point: E2 88 9E is
  // U+221E.
  const Case cases[] = {
      {{"-O=a\xE2\x88\x9E", "-ASCII"},
       "Das Zeichen \xE2\x88\x9E (U+221E) in -O= gibt es in Windows-1252 nicht"},
      {{"-O=a", "-N=\xF0\x9F\x98\x80", "-WIDE"},
       "Das Zeichen \xF0\x9F\x98\x80 (U+1F600) in -N= gibt es in Windows-1252 nicht"},
      {{"-O=a", "-J=\xCE\xA9", "-BOTH"},
       "Das Zeichen \xCE\xA9 (U+03A9) in -J= gibt es in Windows-1252 nicht"},
  };
  for (const Case& c : cases) {
    try {
      converted(c.arguments, TerminalEncoding::Utf8);
      ADD_FAILURE() << c.fault;
    } catch (const UsageExit& usage) {
      EXPECT_EQ(usage.fault.flat(), c.fault);
      EXPECT_EQ(usage.exitCode, 1);
    }
  }
  // Only the joker's first character counts; what follows it is never looked at.
  EXPECT_EQ(converted({"-J=a\xCE\xA9", "-BOTH"}, TerminalEncoding::Utf8).jokerChar, 'a');
}

}  // namespace
}  // namespace qorvit
