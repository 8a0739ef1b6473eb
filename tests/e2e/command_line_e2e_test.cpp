// The program's command line, run control and endings, observed from outside. One set of
// scenarios for both builds; what the platforms do differently comes from e2e_platform.h.
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "platform/file_system.h"
#include "support/e2e_platform.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::nativePath;
using testing_support::runQorvit;
using testing_support::ScratchDir;
using testing_support::usageText;

// Runs the program as a child would be run from a shell and compares its output, error text, exit
// code and unread input with exact expectations. A fault in the command line puts the usage text
// on standard output and one line on standard error; an accepted line first echoes the search
// string, then reports files or the no-file line. Exit code 1 stands both for such faults and for
// runs without a hit, so the tests check the text as well. Each test gets its own scratch
// directory, but the cases looped over inside one test share it.
class CommandLineE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  testing_support::ProgramResult run(const std::vector<std::string>& arguments,
                                     const std::string& input = "") {
    testing_support::ProgramOptions options;
    options.input = input;
    return runQorvit(arguments, dir.path().string(), options);
  }
  // The caller passes the path exactly as the program should print it, so the directory prefix is
  // not added here: the test of the path limit expects the typed path alone.
  std::string noFileLine(const std::string& prefixAndMask) const {
    return "Keine passende Datei mit " + prefixAndMask + " gefunden";
  }
};

TEST_F(CommandLineE2E, UsageTextAfterOneLineOnStandardErrorThatNamesTheFault) {
  struct Case {
    std::vector<std::string> arguments;
    std::string fault;
  };
  // With several faults only one is reported. No arguments at all lack both path and search
  // string, and the path is named; of -X and -Y the first is named. An empty -O= counts as no
  // search string, and -O without = or : does not take the next argument as its value.
  const Case cases[] = {
      {{}, "Kein Pfad angegeben"},
      {{"-O=abc"}, "Kein Pfad angegeben"},
      {{"*.bin"}, "Kein Suchstring angegeben (-O=...)"},
      {{"*.bin", "-N=xyz"}, "Kein Suchstring angegeben (-O=...)"},
      {{"*.bin", "-O="}, "Kein Suchstring angegeben (-O=...)"},
      {{"*.bin", "-O=a", "-X"}, "Unbekannte Option: -X"},
      {{"*.bin", "-O=a", "-X", "-Y"}, "Unbekannte Option: -X"},
      {{"*.bin", "-"}, "Unbekannte Option: -"},
      {{"*.bin", "-O", "Version"},
       "Unbekannte Option: -O (der Wert folgt nach = oder :, etwa -O=...)"},
      {{"*.bin", "-O=a", "--verbose"}, "Unbekannte Option: --verbose"},
      {{"-O=a", "-J=\\zz", "*.bin"}, "Fehlerhafte Hex-Angabe in -J= an Position 1: \\zz"},
  };
  for (const auto& c : cases) {
    auto result = run(c.arguments);
    EXPECT_EQ(result.out, usageText()) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.err, lines({c.fault}));
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, HelpAndVersionAnswerOnStandardOutputWithExitCode0) {
  // -W comes first, so a wait would be in force when the help is asked for; the "k" must still be
  // unread afterwards.
  for (const char* asked : {"--help", "-?"}) {
    auto help = run({"-W", asked}, "k");
    // The usage text, then the options beyond it; a bad command line shows the usage alone.
    EXPECT_EQ(help.out, testing_support::helpText()) << asked;
    EXPECT_EQ(help.err, "") << asked;
    EXPECT_EQ(help.unreadInput, "k") << asked;  // no key wait
    EXPECT_EQ(help.exitCode, 0) << asked;
  }

  // The path and search string before it would make a complete search, yet only the version line
  // may appear.
  auto version = run({"*.bin", "-O=x", "--version"});
  EXPECT_EQ(version.out, lines({std::string("qorvit ") + QORVIT_VERSION}));
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exitCode, 0);
}

TEST_F(CommandLineE2E, UsageTextIsByteExact) {
  const std::string end = testing_support::lineEnd();
  auto result = run({});
  // The 37 characters include the blank after the last asterisks; the line end must follow at
  // once, and its length differs by platform.
  EXPECT_EQ(result.out.substr(0, 37 + end.size()), "**** Qorvit V 1.4/Mirelo jun 06 **** " + end);
  EXPECT_NE(
      result.out.find(end + "     \\xx in String steht fuer Hexzahl, \\\\ fuer \\, \\?? fuer " +
                      "wildcard" + end + "     \\+b\\xx addiert byte xx, \\+w\\xx\\yy " +
                      "addiert word yyxx, \\+l\\... longword " + end + " /I  Ignoriert"),
      std::string::npos);
  // Counts line ends, not lines: the search resumes behind each one found, so none counts twice,
  // and text after the last one would not count.
  std::size_t lineCount = 0;
  for (std::size_t at = result.out.find(end); at != std::string::npos;
       at = result.out.find(end, at + end.size())) {
    ++lineCount;
  }
  EXPECT_EQ(lineCount, 20u);
  EXPECT_EQ(result.out.size(), usageText().size());  // no bare line feeds besides
}

TEST_F(CommandLineE2E, WaitReadsOneCharacterAfterTheUsageTextOnlyWhenSetBeforeTheBadOption) {
  // Two characters are offered so that the number read shows: "b" left over means exactly one was
  // taken, "ab" means none. Arguments take effect from left to right, so a -W behind the bad
  // option is never reached.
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
  // An empty -N= still prints the arrow, unlike a missing -N, which prints the search string
  // alone. Escapes and quotes are echoed as typed, not as the bytes they stand for: a\41b stays
  // a\41b.
  const Case cases[] = {
      {{"-O=abc"}, "abc"},
      {{"-o=abc", "-N=xyz"}, "abc =>xyz"},
      {{"-O:abc", "-N="}, "abc =>"},
      {{"-O=a\\41b c", "-N:'q'"}, "a\\41b c =>'q'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    // The scratch directory is empty, so the mask finds nothing and the output is just the echo
    // and the no-file line.
    arguments.push_back("nothing*");
    auto result = run(arguments);
    EXPECT_EQ(result.out, lines({c.echo, noFileLine(dir.prefix() + "nothing*")}));
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, AMaskInTheRootKeepsTheRootsSeparator) {
  // This run starts in the root directory instead of the scratch directory, so the name has to be
  // one that does not exist there.
  auto root = runQorvit({"qorvit-surely-absent-*", "-O=x"}, testing_support::rootDirectory());
  EXPECT_EQ(
      root.out,
      lines({"x", noFileLine(testing_support::rootDirectoryPrefix() + "qorvit-surely-absent-*")}));
  EXPECT_EQ(root.exitCode, 1);
}

TEST_F(CommandLineE2E, NoFileLineForAMissingDirectory) {
  // No star is added to a name that is not an existing directory: all three spellings come back as
  // typed behind the prefix, even with -S.
  for (const char* path : {"nosuchdir/*.bin", "nosuchdir/", "nosuchdir"}) {
    auto missing = run({nativePath(path), "-O=x", "-S"});
    EXPECT_EQ(missing.out, lines({"x", noFileLine(dir.prefix() + nativePath(path))}));
    EXPECT_EQ(missing.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, APathBeyondThePlatformsLimitIsNotSearched) {
  if (testing_support::pathLimit() == 0) GTEST_SKIP() << "no command line reaches the limit";
  // Its full path, with the terminating zero, exceeds the limit by one character. Within
  // the limit the no-file line would show the full path; beyond it, the path as typed.
  const std::size_t directoryChars = testing_support::pathLimit() - dir.prefix().size() - 5;
  // Each "d/" adds two characters, so an odd length needs the three of "dd/" first. With a limit
  // of 260 and a prefix of 40, 260 - 40 - 5 leaves 215 = 3 + 106 * 2; the 5 is the length of
  // "*.bin".
  std::string typed = directoryChars % 2 == 1 ? nativePath("dd/") : "";
  while (typed.size() < directoryChars) typed += nativePath("d/");
  typed += "*.bin";
  // Stops the test if the length is off, since a shorter path would be within the limit and a
  // longer one would no longer test its edge.
  ASSERT_EQ(dir.prefix().size() + typed.size(), testing_support::pathLimit());
  auto result = run({typed, "-O=x"});
  EXPECT_EQ(result.out, lines({"x", noFileLine(typed)}));
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineE2E, APathNamingADirectoryIsSearchedWithTheMaskStar) {
  // b.txt shows that the star takes any extension, c.bin that subdirectories need -S, and top.bin,
  // which no case expects, that the search stays inside the named directory.
  dir.write("sub/a.bin", "x");
  dir.write("sub/b.txt", "");
  dir.write("sub/deeper/c.bin", "x");
  dir.write("top.bin", "x");
  const std::string a = dir.prefix() + nativePath("sub/a.bin") + " 1 Treffer";
  const std::string b = dir.prefix() + nativePath("sub/b.txt") + " 0 Treffer";
  const std::string c = dir.prefix() + nativePath("sub/deeper/c.bin") + " 1 Treffer";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // The expected paths are resolved ones: sub/deeper/../ is shown as sub/, and "." leaves no
  // trace. A value after -S= narrows the walk, so "deeper" leaves out top.bin and sub/a.bin
  // although both contain an x.
  const Case cases[] = {
      {{"sub"}, lines({"x", a, b})},
      {{nativePath("sub/")}, lines({"x", a, b})},
      {{"sub", "-S"}, lines({"x", a, b, c})},
      {{nativePath("sub/deeper/../")}, lines({"x", a, b})},
      {{".", "-S=deeper"}, lines({"x", c})},
      // A mask is left as it is, and so is a path that names a file.
      {{nativePath("sub/*.bin")}, lines({"x", a})},
      {{nativePath("sub/a.bin")}, lines({"x", a})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("-O=x");
    auto result = run(arguments);
    EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(CommandLineE2E, EveryFoundFileIsShownInWalkOrder) {
  // b.bin is created before a.bin so that creation order cannot pass for the expected order: names
  // sorted, and a directory's own files before those below it.
  dir.write("b.bin", "");
  dir.write("a.bin", "");
  dir.write("sub/c.bin", "");
  auto result = run({"*.bin", "-O=x", "-S"});
  EXPECT_EQ(result.out,
            lines({"x", dir.prefix() + "a.bin 0 Treffer", dir.prefix() + "b.bin 0 Treffer",
                   dir.prefix() + nativePath("sub/c.bin") + " 0 Treffer"}));
  // Files were found but hold no hit, which gives the same exit code as finding no file.
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineE2E, FileNamesAreShownInTheConsolesCodePage) {
  // "ä.bin" in Windows-1252, created through the platform so that the name is these bytes.
  const std::string name = "\xE4.bin";
  platform::realFileSystem().createOutput(dir.prefix() + name, "")->close();
  auto result = run({"*.bin", "-O=x"});
  EXPECT_EQ(result.out,
            lines({"x", testing_support::shownOnConsole(dir.prefix() + name) + " 0 Treffer"}));
}

TEST_F(CommandLineE2E, EveryPositionalArgumentIsSearchedInTurn) {
  dir.write("a.bin", "");
  const std::vector<std::string> positional = {"a.bin", "none.bin", "a.bin"};
  std::vector<std::string> expected = {"x"};
  bool searched = false;
  for (const auto& path : positional) {
    // A file named twice is searched once; the second time it is passed over silently.
    if (path == "a.bin" && !std::exchange(searched, true)) {
      expected.push_back(dir.prefix() + path + " 0 Treffer");
    } else if (path != "a.bin") {
      expected.push_back(noFileLine(dir.prefix() + path));
    }
  }
  std::vector<std::string> arguments = positional;
  arguments.push_back("-O=x");
  auto result = run(arguments);
  std::string out;
  for (const auto& line : expected) out += line + testing_support::lineEnd();
  EXPECT_EQ(result.out, out);
}

TEST_F(CommandLineE2E, AfterADoubleDashEveryArgumentIsAPath) {
  // Names that a shell's expansion of *.bin may hand over; as options they would patch in
  // place, ignore case and rename the copies.
  const std::vector<std::string> names = {"-P.bin", "-I.bin", "-E=+.x.bin"};
  for (const auto& name : names) dir.write(name, "a Trial b");
  std::vector<std::string> arguments = {"-O=Trial", "-N=Final", "--"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  auto result = run(arguments);
  std::vector<std::string> expected = {"Trial =>Final"};
  for (const auto& path : names) {
    // Cuts the four characters of ".bin" and puts "$$$" before the extension: "-E=+.x.bin" becomes
    // "-E=+.x.$$$.bin".
    const std::string copy = path.substr(0, path.size() - 4) + ".$$$.bin";
    expected.push_back(dir.prefix() + path + " 1 Treffer geschrieben zu " + dir.prefix() + copy);
    // The unchanged original shows that "-P.bin" did not switch on patching in place.
    EXPECT_EQ(dir.read(path), "a Trial b");
    EXPECT_EQ(dir.read(copy), "a Final b");
  }
  EXPECT_EQ(result.out, lines(expected));
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(CommandLineE2E, PathFiltersThatRejectEveryFileGiveTheNoFileLine) {
  // The only file that fits the mask lies under the rejected directory, so a filtered-out file is
  // reported like one that never existed.
  dir.write("old/a.bin", "");
  auto result = run({"*.bin", "-O=x", "-S=#" + nativePath("/old/")});
  EXPECT_EQ(result.out, lines({"x", noFileLine(dir.prefix() + "*.bin")}));
}

TEST_F(CommandLineE2E, WaitAtTheEndOfARun) {
  // The prompt is the last line, after the result, and one of the two characters is consumed
  // there.
  auto result = run({"none*", "-O=x", "-Wait"}, "kl");
  EXPECT_EQ(result.out, lines({"x", noFileLine(dir.prefix() + "none*"), "weiter mit Taste"}));
  EXPECT_EQ(result.unreadInput, "l");
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CommandLineE2E, ABadMaxHitsValueEndsWithTheUnhandledErrorReport) {
  const std::string end = testing_support::lineEnd();
  // The error text writes -M= even where the argument was typed with a colon.
  const std::pair<const char*, const char*> cases[] = {
      {"-M:ten", "-M=ten: keine Zahl (dezimal wie 10 oder hexadezimal wie 0xA)"},
      {"-M=", "-M= ohne Zahl"}};
  for (const auto& [value, fault] : cases) {
    auto result = run({"*.bin", "-O=x", value});
    EXPECT_EQ(result.err, lines({fault}));
    // Drops the three characters of "-M:" or "-M=", leaving "ten" or, for the bare option, an
    // empty string; substr allows a start equal to the length.
    const std::string shown = std::string(value).substr(3);
    // The address may vary, so any eight hexadecimal digits are accepted. Dots in the program's
    // file name are escaped, or they would match any character. regex_match needs the whole output
    // to fit, so an echo line before the report would fail the test.
    const std::regex report(
        "Exception EConvertError in Modul " +
        std::regex_replace(testing_support::programFileName(), std::regex("\\."), "\\.") +
        " bei [0-9A-F]{8}\\." + end + "'" + shown + "' ist kein g\xFCltiger Integerwert\\." + end);
    EXPECT_TRUE(std::regex_match(result.out, report)) << result.out;
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST_F(CommandLineE2E, MaxHitsInDecimalAndHexadecimalIsAccepted) {
  // All three spell ten. A rejected value also ends with exit code 1, so the echo line at the very
  // start of the output is what proves acceptance.
  for (const char* value : {"-M:10", "-M=$A", "-m=0x0a"}) {
    auto result = run({"none*", "-O=x", value});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.rfind(lines({"x"}), 0), 0u) << value;
  }
}

}  // namespace
