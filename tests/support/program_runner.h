// Runs the built qorvit program as a child process and captures what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;
  std::string out;          ///< standard output, byte for byte
  std::string err;          ///< standard error
  std::string unreadInput;  ///< what the program left of its standard input
};

struct ProgramOptions {
  std::string input;  ///< fed to standard input (then end of input)
  /// Extra NAME=value entries. On POSIX the program runs with LC_ALL=C unless one of them
  /// names another locale.
  std::vector<std::string> environment;
  long fileSizeLimit = -1;  ///< RLIMIT_FSIZE in bytes for the child, SIGXFSZ ignored
  /// The child runs in a user namespace of its own, where root loses its override of file
  /// permissions (POSIX only).
  bool withoutPermissionOverride = false;
  /// When above 0, the child is killed after so many seconds, so that a hang fails the test
  /// instead of stalling it (POSIX only); exitCode then says 128 + SIGKILL.
  int timeoutSeconds = 0;
  /// Called every few milliseconds while the child runs, with its standard output so far
  /// and its process id, so that a test can act at a moment of the run: change its files,
  /// send it a signal (POSIX only).
  std::function<void(const std::string& outputSoFar, int processId)> whileRunning;
  /// When above 0, standard output is a pseudo-terminal of so many columns (raw: no
  /// line ends translated) instead of a pipe (POSIX only).
  int terminalColumns = 0;
};

/// Runs the program with the arguments in the working directory.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ProgramOptions& options = {});

/// The path of the qorvit binary of this build.
std::string qorvitBinary();

/// Runs the qorvit binary of this build.
ProgramResult runQorvit(const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const ProgramOptions& options = {});

}  // namespace testing_support
