// Command-line scenarios that only the Windows build has: the program splits the raw
// command line by its own rules, and "/" always leads an option.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/win32/command_line.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::runQorvitWithCommandLine;
using testing_support::ScratchDir;

TEST(CommandLineWin32E2E, TheRawCommandLineIsSplitByTheProgramsOwnRules) {
  ScratchDir dir;
  struct Case {
    const char* commandLine;  ///< after the program's name
    const char* echo;
  };
  const Case cases[] = {
      {R"( -O="a b" -N:"q" none*)", "a b =>q"},
      // A backslash escapes nothing: the quotes still group and vanish.
      {R"( -O=a\"41 c\" none*)", R"(a\41 c\)"},
      // "" pairs before a word are skipped; no empty argument reaches the program.
      {R"( ""-O=x "" ""none* "")", "x"},
      {" \t-O=x\t\tnone*\t", "x"},
  };
  for (const auto& c : cases) {
    auto result = runQorvitWithCommandLine(c.commandLine, dir.path().string());
    EXPECT_EQ(result.out,
              lines({c.echo, "Keine passende Datei mit " + dir.prefix() + "none* gefunden"}))
        << c.commandLine;
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST(CommandLineWin32E2E, SlashLeadsEveryOption) {
  ScratchDir dir;
  dir.write("old/a.bin", "");
  dir.write("new/b.bin", "");
  auto result = runQorvit({"*.bin", "/o=x", "/S=#\\old\\"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"x", dir.prefix() + "new\\b.bin 0 Treffer"}));
  auto unknown = runQorvit({"*.bin", "/O=x", "/X"}, dir.path().string());
  EXPECT_EQ(unknown.out, testing_support::usageText());
  // The Windows way to ask for help is no unknown option.
  auto help = runQorvit({"/?"}, dir.path().string());
  EXPECT_EQ(help.out, testing_support::helpText());
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.exitCode, 0);
}

TEST(CommandLineWin32E2E, AMaskTypedInADrivesRootGetsTwoBackslashes) {
  ScratchDir dir;
  const std::string drive = dir.path().root_name().string();  // "C:"
  auto result = runQorvit({drive + "\\qorvit-surely-absent-*", "/O=x"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"x", "Keine passende Datei mit " + drive +
                                        "\\\\qorvit-surely-absent-* gefunden"}));
}

TEST(CommandLineWin32E2E, FileNamesMatchWithoutRegardToCase) {
  ScratchDir dir;
  dir.write("Prog.EXE", "");
  auto result = runQorvit({"prog.exe", "/O=x"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"x", dir.prefix() + "Prog.EXE 0 Treffer"}));
}

}  // namespace
