// The program's own texts on a POSIX terminal: UTF-8 in a UTF-8 locale, the Windows-1252
// bytes of the source everywhere else; the user's bytes on the same line unchanged.
#include <gtest/gtest.h>

#include "support/encoded_samples.h"
#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

// Each test starts the program under a named locale and compares the bytes it prints. Every case
// runs with the same arguments in UTF-8 and in byte locales, so a difference in the output can
// only come from the locale. The expected texts keep two sources apart: words of the program
// change their bytes with the locale, while names and values given by the user keep theirs. Later
// tests carry the same split into the search itself, where the locale decides how typed text is
// converted before it is looked for.
const char* const kUtf8Locales[] = {"LC_ALL=de_DE.UTF-8", "LC_ALL=C.UTF-8"};
const char* const kByteLocales[] = {"LC_ALL=C", "LC_ALL=POSIX"};

// The locale is one NAME=value entry in the options handed to the runner, so the test process
// keeps its own locale and runs under different locales can follow each other in one test.
testing_support::ProgramResult runIn(const char* locale, const ScratchDir& dir,
                                     const std::vector<std::string>& arguments) {
  testing_support::ProgramOptions options;
  options.environment = {locale};
  return testing_support::runQorvit(arguments, dir.path().string(), options);
}

TEST(TerminalTextPosixE2E, OwnTextsFollowTheLocaleAndUserBytesStayAsTheyAre) {
  ScratchDir dir;
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the e of the name is one.
  const std::string name = dir.prefix() +
                           "gr\xC3\xB6\xC3\x9F"
                           "e.bin";  // "größe.bin" in UTF-8
  dir.write(
      "gr\xC3\xB6\xC3\x9F"
      "e.bin",
      "abc");
  dir.write("ne.exe", testing_support::neImage({}));
  struct Case {
    std::vector<std::string> arguments;
    std::string utf8;
    std::string windows1252;
  };
  // Only the ü of the program's text differs between the two columns, C3 BC against FC. The ö in
  // the file name stays C3 B6 in both, so the second column holds two encodings on one line.
  const Case cases[] = {
      {{"*.bin", "-O=abc", "-N=x", "-E="},
       lines({"abc =>x", name + " Ausgabedatei gleich Eingabedatei, \xC3\xBC"
                                "bersprungen"}),
       lines({"abc =>x", name + " Ausgabedatei gleich Eingabedatei, \xFC"
                                "bersprungen"})},
      {{"ne.exe", "-O=abc", "-Section:.text"},
       lines({"abc", dir.prefix() + "ne.exe", " /Section nur f\xC3\xBCr PE-Format"}),
       lines({"abc", dir.prefix() + "ne.exe", " /Section nur f\xFCr PE-Format"})},
  };
  // All runs can share the directory: -E= gives the copy the file's own name, so the copy is
  // skipped and no run leaves a new .bin file for the next.
  for (const Case& c : cases) {
    for (const char* locale : kUtf8Locales) {
      EXPECT_EQ(runIn(locale, dir, c.arguments).out, c.utf8) << locale;
    }
    for (const char* locale : kByteLocales) {
      EXPECT_EQ(runIn(locale, dir, c.arguments).out, c.windows1252) << locale;
    }
  }
}

TEST(TerminalTextPosixE2E, TheErrorReportConvertsItsTextButNotTheTypedValue) {
  ScratchDir dir;
  // "zwölf" typed in UTF-8: its ö stays the two bytes C3 B6 in both locales.
  const std::vector<std::string> arguments = {"*.bin", "-O=x", "-M=zw\xC3\xB6lf"};
  const auto utf8 = runIn("LC_ALL=de_DE.UTF-8", dir, arguments);
  // The line ends on both sides pin a whole line, while find leaves the rest of the report open.
  EXPECT_NE(utf8.out.find("\n'zw\xC3\xB6lf' ist kein g\xC3\xBCltiger Integerwert.\n"),
            std::string::npos)
      << utf8.out;
  const auto bytes = runIn("LC_ALL=C", dir, arguments);
  EXPECT_NE(bytes.out.find("\n'zw\xC3\xB6lf' ist kein g\xFCltiger Integerwert.\n"),
            std::string::npos)
      << bytes.out;
}

// In a UTF-8 locale typed text is converted to the encoding asked for; in the C locale its bytes
// count as single characters. So ö, typed as C3 B6, is searched as F6 under -ANSI in the first
// case and still as C3 B6 in the second.
TEST(TerminalTextPosixE2E, TypedTextUnderEachEncodingInAUtf8TerminalAndInTheCLocale) {
  ScratchDir dir;
  testing_support::writeEncodedSamples(dir);
  const std::string umlauts =
      "-O=Gr\xC3\xB6\xC3\x9F"
      "e";  // typed in UTF-8
  const std::string copyright = "-O=\xC2\xA9";
  struct Case {
    std::string old;
    const char* encoding;  // nullptr: none
    // Names of the sample files with hits, in the order of the output and parted by one space; an
    // empty string means that no file may have a hit.
    const char* inUtf8;
    const char* inC;
  };
  const Case cases[] = {
      {umlauts, nullptr, "g-utf8", "g-utf8"},
      {umlauts, "-ANSI", "g-1252", "g-utf8"},
      {umlauts, "-BOTH", "g-1252", "g-utf8"},
      {umlauts, "-ASCII", "g-850", ""},
      {umlauts, "-UNICODE", "g-utf16", ""},
      {umlauts, "-WIDE", "g-utf16", ""},
      {copyright, nullptr, "c-utf8", "c-utf8"},
      // A9 also stands inside the UTF-8 and the UTF-16 form.
      {copyright, "-ANSI", "c-1252 c-utf16 c-utf8", "c-utf8"},
      {copyright, "-ASCII", "c-850", ""},
      {copyright, "-UNICODE", "c-utf16", ""},
      // Hexadecimal escapes are bytes, never converted: widened as they stand.
      {"-O=Gr\\F6\\DFe", "-UNICODE", "g-utf16", "g-utf16"},
      {"-O=Gr\\C3\\B6\\C3\\9Fe", "-ANSI", "g-utf8", "g-utf8"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"*.bin", c.old};
    if (c.encoding != nullptr) arguments.push_back(c.encoding);
    // A std::string must not be built from a null pointer, so the case without an encoding needs
    // its own branch here and above.
    const std::string label = c.old + " " + (c.encoding ? c.encoding : "");
    for (const char* locale : kUtf8Locales) {
      EXPECT_EQ(testing_support::filesWithHits(runIn(locale, dir, arguments).out, dir.prefix()),
                c.inUtf8)
          << label << " " << locale;
    }
    EXPECT_EQ(testing_support::filesWithHits(runIn("LC_ALL=C", dir, arguments).out, dir.prefix()),
              c.inC)
        << label;
  }
}

TEST(TerminalTextPosixE2E, ACharacterThatWindows1252LacksIsNamed) {
  ScratchDir dir;
  dir.write("a.bin", "\xCE\xA9");
  const std::vector<std::string> arguments = {"*.bin", "-O=x\xCE\xA9", "-ANSI"};
  auto utf8 = runIn("LC_ALL=de_DE.UTF-8", dir, arguments);
  // The code point follows from the two bytes: CE gives 0E and A9 gives 29 in hexadecimal, and 0E
  // * 40 + 29 = 3A9.
  EXPECT_EQ(utf8.err, "Das Zeichen \xCE\xA9 (U+03A9) in -O= gibt es in Windows-1252 nicht\n");
  EXPECT_EQ(utf8.out, lines({"x\xCE\xA9"}) + testing_support::usageText());
  EXPECT_EQ(utf8.exitCode, 1);

  // The same bytes without an encoding option are searched as they are; so are they in
  // the C locale, where nothing is converted.
  auto asTyped = runIn("LC_ALL=de_DE.UTF-8", dir, {"*.bin", "-O=\xCE\xA9"});
  EXPECT_EQ(asTyped.out, lines({"\xCE\xA9", dir.prefix() + "a.bin 1 Treffer"}));
  // Exit code 0 stands for a hit, so it shows that CE A9 was searched unconverted although -ANSI
  // was given.
  auto inC = runIn("LC_ALL=C", dir, {"*.bin", "-O=\xCE\xA9", "-ANSI"});
  EXPECT_EQ(inC.exitCode, 0);
}

TEST(TerminalTextPosixE2E, AFaultPositionCountsWhatTheTerminalShows) {
  ScratchDir dir;
  struct Case {
    const char* locale;
    std::vector<std::string> options;
    int position;
  };
  // The position is that of the backslash, counted from 1. Größe has 5 characters, which puts it
  // at 6; in bytes ö and ß take two each, 7 in all, which puts it at 8.
  const Case cases[] = {
      {"LC_ALL=de_DE.UTF-8",
       {"-O=Gr\xC3\xB6\xC3\x9F"
        "e\\zz"},
       6},  // UTF-8 characters
      {"LC_ALL=de_DE.UTF-8",
       {"-O=Gr\xC3\xB6\xC3\x9F"
        "e\\zz",
        "-ANSI"},
       6},  // converted
      {"LC_ALL=C",
       {"-O=Gr\xC3\xB6\xC3\x9F"
        "e\\zz"},
       8},  // bytes
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back("*.bin");
    EXPECT_EQ(runIn(c.locale, dir, arguments).err, "Fehlerhafte Hex-Angabe in -O= an Position " +
                                                       std::to_string(c.position) + ": \\zz\n")
        << c.locale;
  }
}

}  // namespace
