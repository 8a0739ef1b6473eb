#include "qorvit/pattern/pattern_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qorvit/records/process_exit.h"
#include "support/hex_bytes.h"

namespace qorvit {
namespace {

using testing_support::hex;

std::string shown(const std::string& bytes) {
  std::string text;
  char pair[4];
  for (char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned>(static_cast<uint8_t>(c)));
    text += pair;
  }
  return text;
}

struct Joker {
  bool on = false;
  char character = 0;
};

constexpr Joker kNoJoker{};
constexpr Joker kQuestionMark{true, '?'};

Settings settingsWith(Joker joker, Encoding encoding = Encoding::Ansi) {
  Settings settings;
  settings.jokerOn = joker.on;
  settings.jokerChar = static_cast<uint8_t>(joker.character);
  settings.encoding = encoding;
  return settings;
}

TEST(PatternCompiler, OldStrings) {
  struct Case {
    Joker joker;
    std::string typed;
    const char* bytes;
    const char* mask;
    uint8_t jokerByte;
  };
  const Case cases[] = {
      {kNoJoker, "ab\\41", "61 62 41", "SSS", 0},
      {kNoJoker, "a\\\\b", "61 5C 62", "SSS", 0},
      // The escaped backslash does not start a hexadecimal escape.
      {kNoJoker, "\\\\41", "5C 34 31", "SSS", 0},
      // The last character is never the start of an escape.
      {kNoJoker, "ab\\", "61 62 5C", "SSS", 0},
      {kNoJoker, "\\", "5C", "S", 0},
      {kNoJoker, "ab\\4", "61 62 04", "SSS", 0},
      {kNoJoker, "\\7", "07", "S", 0},
      {kNoJoker, "\\fF\\00", "FF 00", "SS", 0},
      {kNoJoker, "", "", "", 0},
      // The placeholder 0 of "\??" is no candidate; a byte that occurs is none either.
      {kNoJoker, "a\\??c", "61 01 63", "S?S", 1},
      {kNoJoker, "\\01\\??", "01 02", "S?", 2},
      {kNoJoker, "a?c", "61 3F 63", "SSS", 0},
      {kQuestionMark, "a?c", "61 01 63", "S?S", 1},
      // A joker character at the end stays plain, and with no joker position the joker
      // character itself is the joker byte.
      {kQuestionMark, "ab?", "61 62 3F", "SSS", 0x3F},
      {kQuestionMark, "a?b?", "61 01 62 3F", "S?SS", 1},
      // The joker character is a placeholder among the bytes the choice must avoid.
      {{true, 'x'}, "\\01x\\02y", "01 03 02 79", "S?SS", 3},
  };
  for (const auto& c : cases) {
    Settings settings = settingsWith(c.joker);
    settings.oldString = c.typed;
    const CompiledPatterns patterns = compilePatterns(settings);
    EXPECT_EQ(shown(patterns.oldPattern), shown(hex(c.bytes))) << c.typed;
    EXPECT_EQ(patterns.oldMask, c.mask) << c.typed;
    EXPECT_EQ(patterns.jokerByte, c.jokerByte) << c.typed;
    EXPECT_FALSE(patterns.needsComposition) << c.typed;
  }
}

TEST(PatternCompiler, NewStrings) {
  struct Case {
    Joker joker;
    std::string oldTyped;
    std::string newTyped;
    const char* bytes;
    const char* mask;
    bool needsComposition;
  };
  const std::string qword = "\\+q\\01\\02\\03\\04\\05\\06\\07\\08";
  const Case cases[] = {
      {kNoJoker, "abc", "xyz", "78 79 7A", "SSS", false},
      {kNoJoker, "abc", "", "", "", false},
      {kQuestionMark, "a?c", "x?z", "78 01 7A", "S?S", true},
      {kNoJoker, "abc", "\\+w\\01\\00", "01 00", "12", true},
      {kNoJoker, "abcd", "\\+l\\01\\00\\00\\00", "01 00 00 00", "1234", true},
      {kNoJoker, "ab", "\\+b\\01\\+b\\02", "01 02", "11", true},
      {kNoJoker, "abcdefgh", qword, "01 02 03 04 05 06 07 08", "12345678", true},
      {kNoJoker, "abcd", "\\+w\\01\\00AB", "01 00 41 42", "12SS", true},
      // The last byte stays plain even where the addend would go on.
      {kNoJoker, "ab", "\\+wAB", "41 42", "1S", true},
      // A marker with no letter closing the text is only removed.
      {kNoJoker, "ab", "AB\\+", "41 42", "SS", false},
      // Any other letter keeps the width, yet the pattern is composed per hit.
      {kNoJoker, "ab", "\\+x\\01", "01", "S", true},
      {kNoJoker, "abcdef", "X\\..Y", "58 62 63 64 65 59", "SSSSSS", true},
      {kNoJoker, "a\\??cd", "\\..X", "61 01 63 58", "S?SS", true},
      {kNoJoker, "ab", "XYZ\\..", "58 59 5A", "SSS", true},
      // Later markers copy one old byte each, as long as the old pattern is longer.
      {kNoJoker, "abc", "\\..\\..", "61 62 63", "SSS", true},
      // A marker that finds the new pattern long enough leaves nothing behind, not even
      // when another marker follows it.
      {kNoJoker, "ab", "XYZ\\..\\..", "58 59 5A", "SSS", true},
      {kNoJoker, "ab", "X\\..\\..", "58 62", "SS", true},
      // Without a joker position in the old pattern the joker byte is the joker character.
      {kNoJoker, "ab", "\\??", "00", "?", true},
      {kQuestionMark, "ab", "x?z", "78 3F 7A", "S?S", true},
  };
  for (const auto& c : cases) {
    Settings settings = settingsWith(c.joker);
    settings.oldString = c.oldTyped;
    settings.newString = c.newTyped;
    const CompiledPatterns patterns = compilePatterns(settings);
    EXPECT_EQ(shown(patterns.newPattern), shown(hex(c.bytes))) << c.newTyped;
    EXPECT_EQ(patterns.newMask, c.mask) << c.newTyped;
    EXPECT_EQ(patterns.needsComposition, c.needsComposition) << c.newTyped;
  }
}

TEST(PatternCompiler, MalformedEscapesShowTheUsageTextNamingTheEscapeAndWhereItStands) {
  struct Case {
    char mode;
    const char* typed;
    const char* fault;  // after "Fehlerhafte Hex-Angabe in "
  };
  const Case cases[] = {
      {'o', "\\zz", "-O= an Position 1: \\zz"},
      {'o', "a\\z", "-O= an Position 2: \\z"},
      {'o', "\\g1b", "-O= an Position 1: \\g1"},
      {'o', "\\+b\\01", "-O= an Position 1: \\+b"},
      {'o', "\\..", "-O= an Position 1: \\.."},
      {'o', "a\\+", "-O= an Position 2: \\+"},
      {'o', "a\\?", "-O= an Position 2: \\?"},
      {'o', "a\\.", "-O= an Position 2: \\."},
      {'o', "a\\\\b\\41c\\zz", "-O= an Position 9: \\zz"},
      {'n', "\\zz", "-N= an Position 1: \\zz"},
      {'n', "x\\?", "-N= an Position 2: \\?"},
      {'n', "x\\.", "-N= an Position 2: \\."},
      {'n', "\\4\\ab", "-N= an Position 1: \\4\\"},
      {'n', "\\ 1", "-N= an Position 1: \\ 1"},
      {'n', "\\+b\\01x\\zz", "-N= an Position 8: \\zz"},
      {'n', "\\??\\..\\zz", "-N= an Position 7: \\zz"},
  };
  for (const auto& c : cases) {
    Settings settings = settingsWith(kNoJoker);
    settings.waitForKey = true;
    (c.mode == 'o' ? settings.oldString : settings.newString) = c.typed;
    try {
      (void)compilePatterns(settings);
      ADD_FAILURE() << c.mode << " " << c.typed << " compiled";
    } catch (const UsageExit& usage) {
      EXPECT_TRUE(usage.waitForKey) << c.typed;
      EXPECT_EQ(usage.fault.flat(), std::string("Fehlerhafte Hex-Angabe in ") + c.fault);
    }
  }
  // UTF-8 as typed on a UTF-8 terminal: the position counts characters, not bytes.
  Settings settings = settingsWith(kNoJoker);
  settings.oldString =
      "Gr\xC3\xB6\xC3\x9F"
      "e\\zz";
  try {
    (void)compilePatterns(settings, platform::TerminalEncoding::Utf8);
    ADD_FAILURE() << "compiled";
  } catch (const UsageExit& usage) {
    EXPECT_EQ(usage.fault.flat(), "Fehlerhafte Hex-Angabe in -O= an Position 6: \\zz");
  }
}

TEST(PatternCompiler, AnOldPatternHoldingEveryCandidateEndsWithTheWarningBox) {
  Settings settings = settingsWith(kQuestionMark);
  std::string& text = settings.oldString;
  for (int value = 1; value <= 254; ++value) {
    text += static_cast<char>(value);
    if (value == '\\') text += '\\';  // an escaped backslash, not an escape
  }
  text += 'z';
  try {
    const CompiledPatterns patterns = compilePatterns(settings);
    ADD_FAILURE() << "a joker byte was chosen: " << int{patterns.jokerByte};
  } catch (const FatalExit& fatal) {
    EXPECT_EQ(fatal.text, "oops, can't set wild card");
    EXPECT_EQ(fatal.exitCode, 4);
  }
}

TEST(PatternCompiler, Encodings) {
  struct Case {
    Encoding encoding;
    Joker joker;
    std::string typed;
    const char* bytes;
    const char* mask;
  };
  const Case cases[] = {
      {Encoding::Ascii, kNoJoker, "\xE4", "84", "S"},
      // Nothing after a zero byte is converted.
      {Encoding::Ascii, kNoJoker, "\\00\xE4", "00 E4", "SS"},
      {Encoding::Ascii, kNoJoker, "\xFC\\e4x", "81 84 78", "SSS"},
      {Encoding::Both, kNoJoker,
       "\xE4"
       "b\\41",
       "E4 62 41", "SSS"},
      {Encoding::Ansi, kNoJoker,
       "\xE4"
       "b\\41",
       "E4 62 41", "SSS"},
      {Encoding::Unicode, kNoJoker, "a\\80", "61 00 AC 20", "SSSS"},
      // Both bytes of a joker's code unit hold the joker byte and match anything.
      {Encoding::Unicode, kQuestionMark, "a?c", "61 00 01 01 63 00", "SS??SS"},
      {Encoding::Unicode, kNoJoker, "\\??\\8d", "01 01 8D 00", "??SS"},
  };
  for (const auto& c : cases) {
    Settings settings = settingsWith(c.joker, c.encoding);
    settings.oldString = c.typed;
    const CompiledPatterns patterns = compilePatterns(settings);
    EXPECT_EQ(shown(patterns.oldPattern), shown(hex(c.bytes))) << c.typed;
    EXPECT_EQ(patterns.oldMask, c.mask) << c.typed;
  }
}

TEST(PatternCompiler, UnicodeWidensTheNewPatternAndItsMaskAlike) {
  struct Case {
    std::string newTyped;
    const char* bytes;
    const char* mask;
  };
  const Case cases[] = {
      {"x?z", "78 00 01 01 7A 00", "SS??SS"},
      {"\\+w\\01\\00", "01 00 00 00", "1S2S"},
  };
  for (const auto& c : cases) {
    Settings settings = settingsWith(kQuestionMark, Encoding::Unicode);
    settings.oldString = "a?c";
    settings.newString = c.newTyped;
    const CompiledPatterns patterns = compilePatterns(settings);
    EXPECT_EQ(patterns.jokerByte, 1);
    EXPECT_EQ(shown(patterns.newPattern), shown(hex(c.bytes))) << c.newTyped;
    EXPECT_EQ(patterns.newMask, c.mask) << c.newTyped;
    EXPECT_TRUE(patterns.needsComposition);
  }
}

}  // namespace
}  // namespace qorvit
