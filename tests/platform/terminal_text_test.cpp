// Windows-1252 and UTF-8 between the program and the terminal, on both builds.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace {

using platform::MixedText;
using platform::TerminalEncoding;
using platform::utf8ToWindows1252;
using platform::windows1252ToUtf8;

TEST(TerminalText, EveryWindows1252ByteSurvivesTheWayThroughUtf8) {
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    const std::string utf8 = windows1252ToUtf8(byte);
    // Bytes below 0x80 are ASCII and stay single; from 0x80 on, each needs at least two. 0x80 is
    // the euro sign and takes three, E2 82 AC.
    EXPECT_EQ(utf8.size() == 1, value < 0x80) << value;
    // The way back must also hold for bytes that 1252 leaves undefined: 0x81 goes out as U+0081,
    // C2 81, and returns as 0x81.
    const platform::Windows1252Text back = utf8ToWindows1252(utf8);
    EXPECT_EQ(back.text, byte) << value;
    EXPECT_EQ(back.unmappable, "") << value;
  }
  EXPECT_EQ(windows1252ToUtf8("gro\xDF \xFC \x80 \x81"),
            "gro\xC3\x9F \xC3\xBC \xE2\x82\xAC \xC2\x81");
}

TEST(TerminalText, Utf8ToWindows1252) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, since one row holds a zero byte, at which a C string
    // would end.
    std::string utf8;
    std::string expected;
    // The UTF-8 bytes of the first character that has no 1252 byte. Later ones also become "?" but
    // are not reported: in the omega row the infinity sign leaves no trace here.
    std::string unmappable;
    uint32_t codePoint;
  };
  // A valid character that 1252 lacks becomes one "?" however many bytes it had, while bytes that
  // are not valid UTF-8 pass through unchanged and are not reported. U+0080 is lacking because
  // byte 80 stands for the euro sign; U+008D keeps its own byte.
  const Case cases[] = {
      {"umlauts",
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\xF6\xDF"
       "e",
       "", 0},
      {"copyright sign", "\xC2\xA9", "\xA9", "", 0},
      {"euro sign and quotes", "\xE2\x82\xAC\xE2\x80\x9E", "\x80\x84", "", 0},
      {"escapes stay text", "\\F6\\??\xC3\xA4", "\\F6\\??\xE4", "", 0},
      {"zero bytes", std::string("a\0\xC3\xA4", 4), std::string("a\0\xE4", 3), "", 0},
      {"a control that 1252 keeps", "\xC2\x8D", "\x8D", "", 0},
      {"a control that 1252 lacks",
       "a\xC2\x80"
       "b",
       "a?b", "\xC2\x80", 0x80},
      {"Greek omega", "x\xCE\xA9y\xE2\x88\x9E", "x?y?", "\xCE\xA9", 0x3A9},
      {"outside the basic plane", "\xF0\x9F\x98\x80", "?", "\xF0\x9F\x98\x80", 0x1F600},
      {"a lone 1252 byte",
       "gr\xF6\xDF"
       "e",
       "gr\xF6\xDF"
       "e",
       "", 0},
      {"a cut sequence", "a\xC3", "a\xC3", "", 0},
      {"an overlong slash", "\xC0\xAF", "\xC0\xAF", "", 0},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\xE0\x80\xAF", "", 0},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80", "", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", "", 0},
  };
  for (const Case& c : cases) {
    const platform::Windows1252Text result = utf8ToWindows1252(c.utf8);
    EXPECT_EQ(result.text, c.expected) << c.name;
    EXPECT_EQ(result.unmappable, c.unmappable) << c.name;
    EXPECT_EQ(result.unmappableCodePoint, c.codePoint) << c.name;
  }
}

TEST(TerminalText, OnlyTheProgramsOwnPiecesAreConverted) {
  // The constructor and text() take Windows-1252, the program's own wording; bytes() takes a piece
  // that must reach the terminal exactly as given.
  MixedText line(
      " Ausgabedatei gleich Eingabedatei, \xFC"
      "bersprungen ");
  line.bytes(
          "/tmp/gr\xC3\xB6\xC3\x9F"
          "e.bin")
      .text(" \xDF");
  // FC and DF grow to two bytes each, but the path is not encoded a second time: its C3 B6 would
  // otherwise turn into C3 83 C2 B6.
  EXPECT_EQ(line.forTerminal(TerminalEncoding::Utf8),
            " Ausgabedatei gleich Eingabedatei, \xC3\xBC"
            "bersprungen /tmp/gr\xC3\xB6\xC3\x9F"
            "e.bin \xC3\x9F");
  // The own texts are in this encoding already, so nothing is converted and the path keeps its
  // UTF-8 bytes even here.
  EXPECT_EQ(line.forTerminal(TerminalEncoding::Windows1252), line.flat());
  EXPECT_EQ(line.flat(),
            " Ausgabedatei gleich Eingabedatei, \xFC"
            "bersprungen /tmp/gr\xC3\xB6\xC3\x9F"
            "e.bin \xDF");
}

TEST(TerminalText, ControlBytesAreEscapedAndEverythingElseStays) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // Newline, carriage return and tab get short escapes, other controls "\x" and two upper-case
  // digits. C2 9B is the UTF-8 form of the control U+009B, so both bytes are escaped, whereas a
  // lone 9B can be a letter in some code page and stays.
  const Case cases[] = {
      {"plain name.bin", "plain name.bin"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"line\nbreak\rand\ttab", "line\\nbreak\\rand\\ttab"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\xC2\\x9B2J"},
      // Letters beyond ASCII, in UTF-8 or in any code page, are no controls.
      {"gr\xC3\xB6\xC3\x9F"
       "e \xC2\xA0 \xFC \x9B",
       "gr\xC3\xB6\xC3\x9F"
       "e \xC2\xA0 \xFC \x9B"},
      {"a\\x1B", "a\\x1B"},
      {"cut\xC2", "cut\xC2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::controlBytesEscaped(c.bytes), c.shown) << c.shown;
  }
  // In a line, only the user's bytes are escaped.
  MixedText line("own\ttext: ");
  // The tab came through the constructor and stays a tab; the newline came through bytes() and
  // turns into a backslash and an n.
  line.bytes("name\n");
  EXPECT_EQ(line.withControlBytesEscaped().flat(), "own\ttext: name\\n");
}

TEST(TerminalText, ValidUtf8IsToldFromEveryMalformedSequence) {
  // The upper limit is tested from both sides: F4 8F BF BF is the last code point and F4 90 80 80
  // the first one past it. In the Latin-1 row E9 announces two continuation bytes, and "t" is not
  // one.
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},           // e acute
      {"\xE2\x82\xAC", true},       // the euro sign
      {"\xF0\x9F\x98\x80", true},   // beyond the basic plane
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // a stray continuation byte
      {"\xC3", false},              // cut
      {"a\xE2\x82", false},         // cut at the end
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},  // never a lead
      {"\xE9t\xE9", false},         // Latin-1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

}  // namespace
