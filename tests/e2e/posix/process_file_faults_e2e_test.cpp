// Faults provoked for real: a full file-size limit, a directory that refuses the copy, a
// replacement or flush that the system refuses, files too large for 32-bit offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::runQorvit;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

// Provokes faults in a running qorvit and checks how far they reach: exit code 4 with a warning, 2
// when only the file is given up, 1 when the run ends with the error report. The tests fill the
// fixture's scratch directory, run the program there, and compare its output with the names and
// bytes left behind. Size limits and directory permissions need nothing extra, but faults in
// single system calls go through strace, so those tests ask haveStrace first and skip without it.
// The last two tests inject nothing and check which permission bits and links survive a copy or a
// patch.
bool haveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

// Runs qorvit under strace with one system call made to fail.
ProgramResult runWithInjectedFault(const std::string& injection,
                                   const std::vector<std::string>& arguments,
                                   const std::string& cwd, const std::string& locale = "C") {
  // Order matters: strace takes its own options up to the program's path, and what follows belongs
  // to the program. -f carries the fault into threads and child processes; -qq and -o /dev/null
  // keep strace's own lines out of the standard error that the tests compare.
  std::vector<std::string> command{
      "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + injection, testing_support::qorvitBinary()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramOptions options;
  options.environment = {"ASAN_OPTIONS=detect_leaks=0",  // LeakSanitizer cannot run traced
                         "LC_ALL=" + locale};
  return runProgram("/usr/bin/strace", command, cwd, options);
}

// The address and the system's error text can differ between builds and machines, so the report is
// matched by shape. regex_match has to consume the whole rest of the output, so a further line
// after the report fails the test.
const std::regex kIoErrorReport(
    "Exception EInOutError in Modul qorvit bei [0-9A-F]{8}\\.\nE/A-Fehler [0-9]+ \\(.*\\)\\.\n");

// GoogleTest builds a new fixture for each test, so the checks of dir.names() see only what that
// test and its runs made.
class FaultsE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  // The tests pass relative names, but the report prints them with the scratch directory in front;
  // this builds the printed form.
  std::string full(const std::string& relative) const { return dir.prefix() + relative; }
};

TEST_F(FaultsE2E, AReplacementThatCannotBeWrittenEndsTheFileWithTheWriteMessage) {
  dir.write("f.bin", std::string(100, '.') + "abc" + std::string(100, '.'));
  ProgramOptions options;
  options.fileSizeLimit = 101;  // the copy before the hit fits, the replacement does not
  auto result = runQorvit({"f.bin", "-O=abc", "-N=xyz"}, dir.path().string(), options);
  EXPECT_EQ(result.out,
            lines({"abc =>xyz", full("f.bin") + " 1 Treffer### Fehler beim Schreiben, Suche "
                                                "abgebrochen ###"}));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(dir.read("f.bin").size(), 203u);
  // The cut copy is removed: nothing stands where a finished copy belongs.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
}

TEST_F(FaultsE2E, ACopyThatCannotBeWrittenEndsTheRunWithTheErrorReport) {
  dir.write("f.bin", std::string(100, '.') + "abc");
  ProgramOptions options;
  // Half of the 100 bytes before the hit: the copy itself fails, before any replacement is tried.
  // That ends the whole run with code 1, where a failed replacement gives code 2.
  options.fileSizeLimit = 50;
  auto result = runQorvit({"f.bin", "-O=abc", "-N=xyz"}, dir.path().string(), options);
  const std::string start = "abc =>xyz\n" + full("f.bin") + "\n";
  // Has to stop the test on a mismatch: with output shorter than start, the substr on the next
  // line would throw.
  ASSERT_EQ(result.out.substr(0, start.size()), start);
  EXPECT_TRUE(std::regex_match(result.out.substr(start.size()), kIoErrorReport)) << result.out;
  // Standard error names the file and the cause.
  EXPECT_EQ(result.err, "Fehler bei " + full("f.bin") + ": E/A-Fehler 27 (File too large)\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
}

TEST_F(FaultsE2E, AnOutputInADirectoryThatRefusesItEndsTheRunWithTheErrorReport) {
  dir.write("ro/f.bin", "abc");
  // Entering and reading stay allowed, so f.bin is found and searched; only creating the copy
  // beside it is refused.
  fs::permissions(dir.path() / "ro", fs::perms(0555));
  ProgramOptions options;
  // Root may write into a 0555 directory all the same, so the run has to give up that privilege
  // for the refusal to happen.
  options.withoutPermissionOverride = true;
  auto result = runQorvit({"ro/f.bin", "-O=abc", "-N=xyz"}, dir.path().string(), options);
  // Comes before the output checks, since a run that could not be set up has no report to compare.
  if (result.exitCode == 126) GTEST_SKIP() << "user namespaces are not available here";
  const std::string start = "abc =>xyz\n" + full("ro/f.bin") + "\n";
  ASSERT_EQ(result.out.substr(0, start.size()), start) << result.out;
  EXPECT_TRUE(std::regex_match(result.out.substr(start.size()), kIoErrorReport)) << result.out;
  EXPECT_EQ(result.err, "Kopie nicht angelegt: " + full("ro/f.$$$.bin") +
                            ": E/A-Fehler 13 (Permission denied)\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(dir.read("ro/f.bin"), "abc");
}

TEST_F(FaultsE2E, ABigFileWhoseSearchRunsAheadEndsAtTheWriteThatFailsAsTheSequentialRunDoes) {
  // Big enough that the search runs on a thread of its own ahead of the copy.
  std::string content(3u << 20, '.');
  // Offsets 1048581, 2097159 and 3145725; the last hit ends exactly at the end of the file.
  const std::size_t hits[] = {(1u << 20) + 5, (2u << 20) + 7, content.size() - 3};
  for (const std::size_t at : hits) content.replace(at, 3, "abc");
  dir.write("f.bin", content);
  std::string patched = content;
  // Back to front, because each "wxyz" is one byte longer than "abc" and would shift the offsets
  // of the hits behind it.
  for (auto at = std::rbegin(hits); at != std::rend(hits); ++at) patched.replace(*at, 3, "wxyz");
  const std::size_t firstReplacement = hits[0];   // bytes before it
  // Size of the output when copy 2 is done: hits[0] + 4 + (hits[1] - hits[0] - 3) = hits[1] + 1,
  // here 2097160.
  const std::size_t secondCopyEnd = hits[1] + 1;  // copy 1, "wxyz", copy 2
  const std::string name = full("f.bin");
  const std::string written = " geschrieben zu " + full("f.$$$.bin");
  struct Case {
    const char* what;
    long fileSizeLimit;
    const char* maximum;
    std::string report;  ///< the file's report; empty: the run ends with the error report
    int exitCode;
  };
  // The limits place the failure exactly: firstReplacement + 2 lets two of the four bytes of
  // "wxyz" through, firstReplacement - 10 cuts the first copy, and secondCopyEnd - 100 lets the
  // first replacement through and cuts the second copy. With -M=2 the reported position is the
  // byte after the second hit, 2097159 + 3 = 2097162.
  const Case cases[] = {
      {"no failure", -1, "-M=9", " 3 Treffer" + written, 0},
      {"the maximum", -1, "-M=2",
       " 2 Treffer, max Trefferzahl bei pos " + std::to_string(hits[1] + 3) + " erreicht" + written,
       0},
      {"first replacement", static_cast<long>(firstReplacement + 2), "-M=9",
       " 1 Treffer### Fehler beim Schreiben, Suche abgebrochen ###", 2},
      {"copy before the first hit", static_cast<long>(firstReplacement - 10), "-M=9", "", 1},
      {"copy before the second hit", static_cast<long>(secondCopyEnd - 100), "-M=9", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    auto result =
        runQorvit({"f.bin", "-O=abc", "-N=wxyz", c.maximum}, dir.path().string(), options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.report.empty()) {
      const std::string start = "abc =>wxyz\n" + name + "\n";
      ASSERT_EQ(result.out.substr(0, start.size()), start);
      EXPECT_TRUE(std::regex_match(result.out.substr(start.size()), kIoErrorReport)) << result.out;
    } else {
      EXPECT_EQ(result.out, lines({"abc =>wxyz", name + c.report}));
    }
    if (c.exitCode == 0) {
      std::string expected = patched;
      // The third hit stays unreplaced under -M=2. Two longer replacements before it have moved it
      // by two bytes, so its "wxyz" is turned back into "abc" at hits[2] + 2.
      if (std::string(c.maximum) == "-M=2") expected.replace(hits[2] + 2, 4, "abc");
      EXPECT_EQ(dir.read("f.$$$.bin"), expected);
      // Clears the finished copy for the next case and for the check below, which in the failing
      // cases proves that the cut copy is gone.
      fs::remove(dir.path() / "f.$$$.bin");
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
  }
}

TEST_F(FaultsE2E, AReplacementRefusedInPatchModeLeavesTheFileAndTheCompleteCopy) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  dir.write("f.bin", "one abc two");
  // Only the first rename, over the searched file; the copy then takes its own name.
  auto result = runWithInjectedFault("renameat:error=EXDEV:when=1",
                                     {"f.bin", "-O=abc", "-N=xyz", "-P"}, dir.path().string());
  EXPECT_EQ(result.exitCode, 4);
  // In the C locale the umlaut comes out as the single byte F6, its Latin-1 code.
  EXPECT_EQ(result.err, "Warnung: Fehler beim L\xF6schen\n");
  EXPECT_EQ(dir.read("f.bin"), "one abc two");
  EXPECT_EQ(dir.read("f.$$$.bin"), "one xyz two");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.$$$.bin", "f.bin"}));

  // The warning is the program's own text: UTF-8 on a UTF-8 terminal.
  fs::remove(dir.path() / "f.$$$.bin");
  // f.bin still holds "abc" after the refused rename, so the same run can be repeated with only
  // the locale changed.
  auto utf8 =
      runWithInjectedFault("renameat:error=EXDEV:when=1", {"f.bin", "-O=abc", "-N=xyz", "-P"},
                           dir.path().string(), "de_DE.UTF-8");
  EXPECT_EQ(utf8.err, "Warnung: Fehler beim L\xC3\xB6schen\n");
}

TEST_F(FaultsE2E, AFailedFlushInPatchModeIsAFailedWrite) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  dir.write("f.bin", "one abc two");
  // With no "when", every fsync fails. Unlike after the refused rename, the copy does not count as
  // complete: it is removed and the searched file keeps its bytes.
  auto result = runWithInjectedFault("fsync:error=EIO", {"f.bin", "-O=abc", "-N=xyz", "-P"},
                                     dir.path().string());
  // Under strace the program sees a tracer and waits for a key at the end.
  EXPECT_EQ(result.out, lines({"abc =>xyz",
                               full("f.bin") + " 1 Treffer### Fehler beim Schreiben, Suche "
                                               "abgebrochen ###",
                               "weiter mit Taste"}));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(dir.read("f.bin"), "one abc two");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
}

TEST_F(FaultsE2E, CopiesTakeThePermissionBitsOfTheSearchedFile) {
  const std::string tool = dir.write("tool.bin", "run abc now");
  fs::permissions(tool, fs::perms(0750));
  const std::string data = dir.write("data.bin", "abc");
  // A plain create under the usual umask of 022 gives 0644, so neither 0604 nor 0750 can come
  // about by default.
  fs::permissions(data, fs::perms(0604));
  auto result = runQorvit({"tool.bin", "data.bin", "-O=abc", "-N=XYZ"}, dir.path().string());
  EXPECT_EQ(fs::status(dir.path() / "tool.$$$.bin").permissions(), fs::perms(0750));
  EXPECT_EQ(fs::status(dir.path() / "data.$$$.bin").permissions(), fs::perms(0604));

  // The first run wrote to a separate copy, so tool.bin still has its "abc" to patch. Here the
  // searched file itself is replaced and must keep its execute bits.
  runQorvit({"tool.bin", "-O=abc", "-N=XYZ", "-P"}, dir.path().string());
  EXPECT_EQ(dir.read("tool.bin"), "run XYZ now");
  EXPECT_EQ(fs::status(tool).permissions(), fs::perms(0750));
}

TEST_F(FaultsE2E, PatchModeMakesANewFileForLinks) {
  dir.write("target.bin", "abc");
  fs::create_symlink(dir.path() / "target.bin", dir.path() / "link.bin");
  dir.write("hard.bin", "abc");
  fs::create_hard_link(dir.path() / "hard.bin", dir.path() / "other-name");
  auto result = runQorvit({"link.bin", "hard.bin", "-O=abc", "-N=xyz", "-P"}, dir.path().string());
  EXPECT_EQ(result.exitCode, 0);
  // The patched copy is renamed over the name that was given, which replaces the directory entry
  // and does not write through it. So the link becomes a regular file, and target.bin and
  // other-name keep the old bytes.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.bin"));
  EXPECT_EQ(dir.read("link.bin"), "xyz");
  EXPECT_EQ(dir.read("target.bin"), "abc");
  EXPECT_EQ(dir.read("hard.bin"), "xyz");
  EXPECT_EQ(dir.read("other-name"), "abc");
}

}  // namespace
