// The progress of a long search or copy, in the per-file step: drawn on a terminal's line
// while the file's reads go on (held up here until it was drawn), and what stays on the
// screen is the file's lines as always; nothing of it where the line would wrap, off a
// terminal, in JSON Lines, or for a file that --hits-only does not show yet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qorvit/file/process_file.h"
#include "qorvit/parallel/progress_line.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/expected_output.h"
#include "support/fake_run.h"
#include "support/terminal_screen.h"

namespace qorvit {
namespace {

using testing_support::FakeOperation;
using testing_support::lines;
using testing_support::screenOf;

// Tells when a progress was drawn (the drawing thread writes it as the program's text).
class WatchedConsole : public testing_support::CaptureConsole {
 public:
  void writeText(std::string_view ownText) override {
    if (ownText.find(" MB/s") != std::string_view::npos ||
        ownText.find(" %") != std::string_view::npos) {
      drawn = true;
    }
    CaptureConsole::writeText(ownText);
  }
  std::atomic<bool> drawn{false};
};

constexpr int64_t kMiB = int64_t{1} << 20;

class ProgressTest : public ::testing::Test {
 protected:
  struct Run : testing_support::FakeRun {
    Run() { watched.columns = 200; }
    WatchedConsole watched;
    qorvit::RunContext context{settings, patterns, totals, sharedFile, watched, fs, exe, {}, {}};
  };

  // Searches /d/big.bin (8 MiB, "needle" at 1 and 6 MiB) with the settings given; its reads
  // past the middle wait until a progress was drawn, or a while when none is wanted.
  std::string process(Run& run, bool progressWanted) {
    run.fs.addSparseFile("/d/big.bin", 8 * kMiB, {{kMiB, "needle"}, {6 * kMiB, "needle"}});
    run.settings.oldString = "needle";
    run.patterns = compilePatterns(run.settings);
    run.context.progress = std::make_shared<ProgressLine>(
        run.watched,
        ProgressLine::Timing{std::chrono::milliseconds(10), std::chrono::milliseconds(5)});
    run.fs.fault = [&run, progressWanted](FakeOperation operation) {
      if (operation != FakeOperation::kRead || run.fs.reads.size() != 16) return 0;
      const auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::seconds(progressWanted ? 20 : 0) +
                            std::chrono::milliseconds(100);
      while (!run.watched.drawn && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return 0;
    };
    auto handle = run.fs.openDirectory("/d/");
    processFile("/d/", *handle, platform::DirEntry{"big.bin", 0, 0, 0}, run.context);
    run.context.progress.reset();  // its thread ends: the console is the test's alone
    return run.watched.out;
  }
};

TEST_F(ProgressTest, ALongSearchOnATerminalShowsHowFarItIsOnItsLine) {
  struct Case {
    const char* what;
    bool verbose;
    bool newGiven;
    bool hitsOnly;
    std::string screen;
  };
  const std::string dump1 =
      "000FFFFC: 00 00 00 00  - 6E 65 65 64 6C 65  - 00 00 00 00 00 00 00 00 00 00 00 00";
  const std::string dump2 =
      "005FFFFC: 00 00 00 00  - 6E 65 65 64 6C 65  - 00 00 00 00 00 00 00 00 00 00 00 00";
  const Case cases[] = {
      {"a search", false, false, false, lines({"/d/big.bin 2 Treffer"})},
      {"a search with its dump lines", true, false, false,
       lines({"/d/big.bin", dump1, dump2, " 2 Treffer"})},
      {"a copy", false, true, false, lines({"/d/big.bin 2 Treffer geschrieben zu /d/big.$$$.bin"})},
      {"--hits-only, once the name is shown", false, false, true, lines({"/d/big.bin 2 Treffer"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run run;
    run.settings.verbose = c.verbose;
    run.settings.hitsOnly = c.hitsOnly;
    if (c.newGiven) {
      run.settings.newGiven = true;
      run.settings.newString = "NEEDLE";
    }
    const std::string out = process(run, true);
    EXPECT_TRUE(run.watched.drawn);
    EXPECT_NE(out.find(" %"), std::string::npos) << out;
    EXPECT_NE(out.find("\b"), std::string::npos) << out;
    EXPECT_EQ(screenOf(out), c.screen) << out;
  }
}

TEST_F(ProgressTest, NothingIsDrawnWhereItCouldNotBeErasedOrIsNotWanted) {
  struct Case {
    const char* what;
    bool terminal;
    int columns;
    ReportFormat format;
    std::string out;
  };
  const Case cases[] = {
      {"a pipe or a file", false, 200, ReportFormat::Text, lines({"/d/big.bin 2 Treffer"})},
      {"a terminal that does not tell its width", true, 0, ReportFormat::Text,
       lines({"/d/big.bin 2 Treffer"})},
      // "/d/big.bin" takes 10 columns, the progress 20: on 30 it would wrap.
      {"a line too short", true, 30, ReportFormat::Text, lines({"/d/big.bin 2 Treffer"})},
      {"JSON Lines", true, 200, ReportFormat::Json,
       lines({"{\"type\":\"file\",\"path\":\"/d/big.bin\",\"hits\":2}"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run run;
    run.watched.terminalOutput = c.terminal;
    run.watched.columns = c.columns;
    run.settings.reportFormat = c.format;
    EXPECT_EQ(process(run, false), c.out);
    EXPECT_FALSE(run.watched.drawn);
  }
  // One column more, and it fits.
  Run wide;
  wide.watched.columns = 31;
  EXPECT_EQ(screenOf(process(wide, true)), lines({"/d/big.bin 2 Treffer"}));
  EXPECT_TRUE(wide.watched.drawn);
}

}  // namespace
}  // namespace qorvit
