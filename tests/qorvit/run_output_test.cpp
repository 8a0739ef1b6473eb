// Where the run's standard output is shown: on a terminal line by line, elsewhere in
// batches that every ending of the run writes out, before a warning box or a wait for a
// key, and whose failed last write still ends in the error report.
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "qorvit/cli/usage.h"
#include "qorvit/run.h"
#include "support/expected_output.h"
#include "support/fake_file_system.h"
#include "support/recording_console.h"

namespace qorvit {
namespace {

using testing_support::FakeFileSystem;
using testing_support::RecordingConsole;
using Event = RecordingConsole::Event;

// An old string that holds every byte value a joker could take: the run ends with the
// warning box right after its search line.
std::string everyJokerCandidate() {
  std::string typed;
  for (int value = 1; value <= 254; ++value) {
    if (value != '\\') typed += static_cast<char>(value);
  }
  return typed + "\\\\";
}

struct Ending {
  const char* what;
  std::vector<std::string> arguments;
  int exitCode;
  Event last;         ///< what the user meets last
  std::size_t lines;  ///< the lines that the ending writes (the error report is one)
  bool reportOnly;    ///< the ending writes the error report and nothing else
};

std::size_t lineEndSize() { return std::string(platform::lineEnd()).size(); }

const std::vector<Ending>& endings() {
  static const std::vector<Ending> all = {
      {"a run that found nothing", {"nothere", "-O=abc"}, 1, Event::kOutput, 2, false},
      {"a run that waits for a key", {"nothere", "-O=abc", "-W"}, 1, Event::kKeyWait, 3, false},
      {"the usage text", {"-O=abc"}, 1, Event::kOutput, std::size(kUsageLines), false},
      {"the usage text with a key wait",
       {"-W", "-O=abc"},
       1,
       Event::kKeyWait,
       std::size(kUsageLines),
       false},
      {"--version", {"--version"}, 0, Event::kOutput, 1, false},
      {"the warning box",
       {"-J", "-O=" + everyJokerCandidate(), "nothere"},
       4,
       Event::kWarningBox,
       1,
       false},
      {"an unhandled error's report", {"nothere", "-O=abc", "-M=ten"}, 1, Event::kOutput, 1, true},
  };
  return all;
}

TEST(RunOutput, EveryEndingShowsAllOfItsOutputFirstOneLineAtATimeOnATerminalInOneWriteElsewhere) {
  for (const Ending& ending : endings()) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(ending.what) + (terminal ? ", terminal" : ", pipe"));
      FakeFileSystem fs;
      RecordingConsole console(terminal);
      EXPECT_EQ(mainEntry(ending.arguments, console, fs), ending.exitCode);
      ASSERT_FALSE(console.records.empty());
      EXPECT_EQ(console.records.back().event, ending.last);
      // Nothing was held back.
      const std::size_t recorded = console.records.size();
      console.flush();
      EXPECT_EQ(console.records.size(), recorded);

      const auto writes = console.outputWrites();
      ASSERT_FALSE(writes.empty());
      if (terminal) {
        EXPECT_EQ(writes.size(), ending.lines);
        for (const auto& write : writes) {
          EXPECT_EQ(write.substr(write.size() - lineEndSize()), platform::lineEnd()) << write;
        }
      } else {
        EXPECT_EQ(writes.size(), 1u) << console.output();
      }
    }
  }
}

TEST(RunOutput, AFailedLastWriteEndsInTheErrorReportAndItsExitCode) {
  for (const Ending& ending : endings()) {
    // A failed write of the report itself is what the exit code alone then tells.
    if (ending.last != Event::kOutput || ending.reportOnly) continue;
    SCOPED_TRACE(ending.what);
    FakeFileSystem fs;
    RecordingConsole console(false);
    console.outputFault = [](int write) { return write == 1 ? ENOSPC : 0; };
    EXPECT_EQ(mainEntry(ending.arguments, console, fs), 1);
    // The lines of the failed write are gone; the report of its failure follows alone.
    const std::string output = console.output();
    EXPECT_EQ(output.rfind("Exception EInOutError in Modul ", 0), 0u) << output;
    EXPECT_NE(output.find("E/A-Fehler " + std::to_string(ENOSPC)), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace qorvit
