// The program's own texts on a POSIX terminal: UTF-8 in a UTF-8 locale, the Windows-1252
// bytes of the source everywhere else; the user's bytes on the same line unchanged.
#include <gtest/gtest.h>

#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

const char* const kUtf8Locales[] = {"LC_ALL=de_DE.UTF-8", "LC_ALL=C.UTF-8"};
const char* const kByteLocales[] = {"LC_ALL=C", "LC_ALL=POSIX"};

testing_support::ProgramResult runIn(const char* locale, const ScratchDir& dir,
                                     const std::vector<std::string>& arguments) {
  testing_support::ProgramOptions options;
  options.environment = {locale};
  return testing_support::runQorvit(arguments, dir.path().string(), options);
}

TEST(TerminalTextPosixE2E, OwnTextsFollowTheLocaleAndUserBytesStayAsTheyAre) {
  ScratchDir dir;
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
  EXPECT_NE(utf8.out.find("\n'zw\xC3\xB6lf' ist kein g\xC3\xBCltiger Integerwert.\n"),
            std::string::npos)
      << utf8.out;
  const auto bytes = runIn("LC_ALL=C", dir, arguments);
  EXPECT_NE(bytes.out.find("\n'zw\xC3\xB6lf' ist kein g\xFCltiger Integerwert.\n"),
            std::string::npos)
      << bytes.out;
}

}  // namespace
