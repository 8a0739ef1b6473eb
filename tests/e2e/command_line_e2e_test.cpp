// The program's command line, run control and endings, observed from outside.
#include <gtest/gtest.h>

#include <regex>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;
using testing_support::usageText;

class CommandLineE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  testing_support::ProgramResult run(const std::vector<std::string>& arguments,
                                     const std::string& input = "") {
    testing_support::ProgramOptions options;
    options.input = input;
    return runQorvit(arguments, dir.path().string(), options);
  }
};

TEST_F(CommandLineE2E, UsageTextForAMissingPathOldStringOrUnknownOption) {
  const std::vector<std::vector<std::string>> commands = {{},
                                                          {"*.bin"},
                                                          {"*.bin", "-N=xyz"},
                                                          {"-O=abc"},
                                                          {"*.bin", "-O="},
                                                          {"*.bin", "-O=a", "-X"},
                                                          {"*.bin", "-"},
                                                          {"-O=a", "-J=\\zz", "*.bin"}};
  for (const auto& command : commands) {
    auto result = run(command);
    EXPECT_EQ(result.out, usageText()) << ::testing::PrintToString(command);
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, UsageTextIsByteExact) {
  auto result = run({});
  EXPECT_EQ(result.out.substr(0, 38), "**** Qorvit V 1.4/Mirelo jun 06 **** \n");
  EXPECT_NE(result.out.find("\n     \\xx in String steht fuer Hexzahl, \\\\ fuer \\, \\?? fuer "
                            "wildcard\n     \\+b\\xx addiert byte xx, \\+w\\xx\\yy addiert word "
                            "yyxx, \\+l\\... longword \n /I  Ignoriert"),
            std::string::npos);
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 20);
}

TEST_F(CommandLineE2E, WaitReadsOneCharacterAfterTheUsageTextOnlyWhenSetBeforeTheBadOption) {
  auto waited = run({"-W", "-X"}, "ab");
  EXPECT_EQ(waited.out, usageText());
  EXPECT_EQ(waited.unreadInput, "b");

  auto notWaited = run({"-X", "-W"}, "ab");
  EXPECT_EQ(notWaited.unreadInput, "ab");

  auto missingPath = run({"-W", "-O=x"}, "ab");
  EXPECT_EQ(missingPath.out, usageText());
  EXPECT_EQ(missingPath.unreadInput, "b");
  EXPECT_EQ(missingPath.exitCode, 1);
}

TEST_F(CommandLineE2E, EchoLineForms) {
  struct Case {
    std::vector<std::string> options;
    std::string echo;
  };
  const Case cases[] = {
      {{"-O=abc"}, "abc"},
      {{"-o=abc", "-N=xyz"}, "abc =>xyz"},
      {{"-O:abc", "-N="}, "abc =>"},
      {{"-O=a\\41b c", "-N:\"q\""}, "a\\41b c =>\"q\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back("nothing*");
    auto result = run(arguments);
    EXPECT_EQ(result.out,
              lines({c.echo, "Keine passende Datei mit " + dir.prefix() + "nothing* gefunden"}));
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, NoFileLineForAMaskInTheRootAndForAPathEndingInASeparator) {
  // "/name" alone would be an option on POSIX; from the root a relative mask names it.
  auto root = runQorvit({"qorvit-surely-absent-*", "-O=x"}, "/");
  EXPECT_EQ(root.out, lines({"x", "Keine passende Datei mit /qorvit-surely-absent-* gefunden"}));
  auto doubled = run({"//qorvit-surely-absent-*", "-O=x"});
  EXPECT_EQ(doubled.out, root.out);

  dir.mkdir("sub");
  dir.write("sub/a.bin", "x");
  auto trailing = run({"sub/", "-O=x"});
  EXPECT_EQ(trailing.out,
            lines({"x", "Keine passende Datei mit " + dir.prefix() + "sub/ gefunden"}));
  EXPECT_EQ(trailing.exitCode, 1);

  auto missing = run({"nosuchdir/*.bin", "-O=x", "-S"});
  EXPECT_EQ(missing.out,
            lines({"x", "Keine passende Datei mit " + dir.prefix() + "nosuchdir/*.bin gefunden"}));
}

TEST_F(CommandLineE2E, APathNamingADirectoryIsAMaskInItsParent) {
  dir.write("sub/a.bin", "x");
  auto result = run({"sub", "-O=x"});
  EXPECT_EQ(result.out, lines({"x", "Keine passende Datei mit " + dir.prefix() + "sub gefunden"}));
}

TEST_F(CommandLineE2E, EveryFoundFileIsShownInWalkOrder) {
  dir.write("b.bin", "");
  dir.write("a.bin", "");
  dir.write("sub/c.bin", "");
  auto result = run({"*.bin", "-O=x", "-S"});
  EXPECT_EQ(result.out,
            lines({"x", dir.prefix() + "a.bin 0 Treffer", dir.prefix() + "b.bin 0 Treffer",
                   dir.prefix() + "sub/c.bin 0 Treffer"}));
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineE2E, SeveralPathsAreWalkedInTurnEachWithItsNoFileLine) {
  dir.write("a.bin", "");
  auto result = run({"a.bin", "none.bin", "a.bin", "-O=x"});
  EXPECT_EQ(result.out, lines({"x", dir.prefix() + "a.bin 0 Treffer",
                               "Keine passende Datei mit " + dir.prefix() + "none.bin gefunden",
                               dir.prefix() + "a.bin 0 Treffer"}));
}

TEST_F(CommandLineE2E, PathFiltersThatRejectEveryFileGiveTheNoFileLine) {
  dir.write("old/a.bin", "");
  auto result = run({"*.bin", "-O=x", "-S=#/old/"});
  EXPECT_EQ(result.out,
            lines({"x", "Keine passende Datei mit " + dir.prefix() + "*.bin gefunden"}));
}

TEST_F(CommandLineE2E, WaitAtTheEndOfARun) {
  auto result = run({"none*", "-O=x", "-Wait"}, "kl");
  EXPECT_EQ(result.out, lines({"x", "Keine passende Datei mit " + dir.prefix() + "none* gefunden",
                               "weiter mit Taste"}));
  EXPECT_EQ(result.unreadInput, "l");
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineE2E, ABadMaxHitsValueEndsWithTheUnhandledErrorReport) {
  for (const char* value : {"-M:ten", "-M="}) {
    auto result = run({"*.bin", "-O=x", value});
    const std::string shown = std::string(value).substr(3);
    const std::regex report("Exception EConvertError in Modul qorvit bei [0-9A-F]{8}\\.\n'" +
                            shown + "' ist kein g\xFCltiger Integerwert\\.\n");
    EXPECT_TRUE(std::regex_match(result.out, report)) << result.out;
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, MaxHitsInDecimalAndHexadecimalIsAccepted) {
  for (const char* value : {"-M:10", "-M=$A", "-m=0x0a"}) {
    auto result = run({"none*", "-O=x", value});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.substr(0, 2), "x\n") << value;
  }
}

}  // namespace
