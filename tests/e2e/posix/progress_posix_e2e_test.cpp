// A long search shows how far it is on a terminal, and only there: on a pseudo-terminal the
// file's line holds the per cent and the rate while the file is searched, and what stays
// on the screen is exactly the run's lines; on a pipe nothing of it. The file is a sparse
// one, made as big as this machine needs to spend a few seconds on it. (A narrow terminal
// and --json: tests/qorvit/file/progress_test.cpp.)
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/terminal_screen.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ScratchDir;
using testing_support::screenOf;

// The file: nothing but a hole, and the needle at its end.
void makeSparse(const std::string& path, int64_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size - 6));
  std::ofstream(path, std::ios::binary | std::ios::app) << "needle";
}

bool pseudoTerminals() {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) return false;
  close(terminal);
  return true;
}

TEST(ProgressPosixE2E, ALongSearchShowsHowFarItIsOnATerminalOnly) {
  if (!pseudoTerminals()) GTEST_SKIP() << "no pseudo-terminal here (/dev/ptmx); CI has one";
  ScratchDir dir;
  const std::string path = (dir.path() / "big.img").string();
  const std::vector<std::string> arguments = {"big.img", "-O=needle", "--threads=1"};
  // How long 1 GiB takes here, through a pipe.
  constexpr int64_t kGiB = int64_t{1} << 30;
  makeSparse(path, kGiB);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing_support::runQorvit(arguments, dir.path().string()).exitCode, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // About two and a half seconds' work: the progress shows after one.
  const auto size = static_cast<int64_t>(
      std::min(std::max(2.5 / std::max(seconds, 0.001), 1.5) * static_cast<double>(kGiB),
               256.0 * static_cast<double>(kGiB)));
  makeSparse(path, size);
  const std::string lines = "needle\n" + dir.prefix() + "big.img 1 Treffer\n";

  ProgramOptions terminal;
  terminal.terminalColumns = 200;
  const ProgramResult shown = testing_support::runQorvit(arguments, dir.path().string(), terminal);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find(" %"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" MB/s\b"), std::string::npos) << shown.out;
  EXPECT_EQ(screenOf(shown.out), lines);
  EXPECT_EQ(shown.err, "");

  EXPECT_EQ(testing_support::runQorvit(arguments, dir.path().string()).out, lines);
}

}  // namespace
