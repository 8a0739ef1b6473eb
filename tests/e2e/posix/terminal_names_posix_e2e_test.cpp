// File names with control bytes: on a terminal they are shown escaped, so that a hostile
// name can neither recolour the screen nor fake a report line; through a pipe or into a
// file they stay the bytes they are, for the scripts that read them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;

struct PtyResult {
  bool started = false;
  int exitCode = -1;
  std::string shown;  ///< standard output and standard error, as the terminal got them
};

// Runs qorvit with standard output and standard error on a pseudo-terminal in raw mode
// (no line end translated), standard input too.
PtyResult runOnTerminal(const std::vector<std::string>& arguments, const std::string& cwd) {
  PtyResult result;
  std::vector<std::string> argvStrings{testing_support::qorvitBinary()};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return result;
  if (child == 0) {
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("LC_ALL", "C", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  result.started = true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.shown.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child's side is closed
    }
  }
  close(master);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(TerminalNamesE2E, ControlBytesInNamesAreEscapedOnATerminalAndKeptElsewhere) {
  ScratchDir dir;
  dir.write("\x1B[31mred.bin", "Trial");
  dir.write("fake\n0 Treffer.bin", "Trial");
  dir.write(
      "c1\xC2\x9B"
      "2J.bin",
      "Trial");
  const std::string at = dir.prefix();
  const std::vector<std::string> arguments = {".", "-O=Trial", "-N=Final", "--threads=1"};

  const auto piped = runQorvit(arguments, dir.path().string());
  EXPECT_EQ(piped.out,
            lines({"Trial =>Final",
                   at + "\x1B[31mred.bin 1 Treffer geschrieben zu " + at + "\x1B[31mred.$$$.bin",
                   at +
                       "c1\xC2\x9B"
                       "2J.bin 1 Treffer geschrieben zu " +
                       at +
                       "c1\xC2\x9B"
                       "2J.$$$.bin",
                   at + "fake\n0 Treffer.bin 1 Treffer geschrieben zu " + at +
                       "fake\n0 Treffer.$$$.bin"}));
  for (const char* name : {"\x1B[31mred.$$$.bin",
                           "c1\xC2\x9B"
                           "2J.$$$.bin",
                           "fake\n0 Treffer.$$$.bin"}) {
    ASSERT_EQ(unlink((at + name).c_str()), 0) << name;
  }

  const PtyResult shown = runOnTerminal(arguments, dir.path().string());
  if (!shown.started) GTEST_SKIP() << "no pseudo-terminal to be had here";
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(
      shown.shown,
      lines({"Trial =>Final",
             at + "\\x1B[31mred.bin 1 Treffer geschrieben zu " + at + "\\x1B[31mred.$$$.bin",
             at + "c1\\xC2\\x9B2J.bin 1 Treffer geschrieben zu " + at + "c1\\xC2\\x9B2J.$$$.bin",
             at + "fake\\n0 Treffer.bin 1 Treffer geschrieben zu " + at +
                 "fake\\n0 Treffer.$$$.bin"}));
}

TEST(TerminalNamesE2E, ANameInALineOnStandardErrorIsEscapedOnATerminalToo) {
  ScratchDir dir;
  // A copy that cannot be made: its directory is a file.
  dir.write("x\x1B[2J.bin", "Trial");
  dir.write("x\x1B[2J", "not a directory");
  const PtyResult shown =
      runOnTerminal({"x\x1B[2J.bin", "-O=Trial", "-N=Final", "-E==/copy.bin"}, dir.path().string());
  if (!shown.started) GTEST_SKIP() << "no pseudo-terminal to be had here";
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_NE(shown.shown.find("Kopie nicht angelegt: " + dir.prefix() + "x\\x1B[2J/copy.bin: "),
            std::string::npos)
      << shown.shown;
  EXPECT_EQ(shown.shown.find('\x1B'), std::string::npos) << shown.shown;
}

}  // namespace
