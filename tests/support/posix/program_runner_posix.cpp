#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/program_runner.h"

namespace testing_support {

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const ProgramOptions& options) {
  // Standard input is a pipe holding the whole input, so that what the program did not
  // read can be told afterwards. Output goes through pipes too: a file-size limit set for
  // the child must not cut its standard output.
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (!options.input.empty() && write(inPipe[1], options.input.data(), options.input.size()) !=
                                    static_cast<ssize_t>(options.input.size())) {
    throw std::runtime_error("input too large for the pipe");
  }
  close(inPipe[1]);
  // A pseudo-terminal for standard output: the program then sees a terminal of its own.
  int terminal = -1;
  std::string terminalName;
  if (options.terminalColumns > 0) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalName = ptsname(terminal);
    close(outPipe[1]);
    outPipe[1] = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    if (outPipe[1] < 0) throw std::runtime_error("cannot open " + terminalName);
    struct termios raw;
    tcgetattr(outPipe[1], &raw);
    cfmakeraw(&raw);
    tcsetattr(outPipe[1], TCSANOW, &raw);
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(options.terminalColumns);
    size.ws_row = 24;
    ioctl(outPipe[1], TIOCSWINSZ, &size);
    close(outPipe[0]);
    outPipe[0] = terminal;
  }

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The C locale unless a test names another: the program's texts are then the bytes
  // that the tests spell out, whatever the locale of the machine that runs them.
  std::vector<std::string> environment = {"LC_ALL=C"};
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(workingDirectory.c_str()) != 0) _exit(127);
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    for (auto& entry : environment) putenv(entry.data());
    if (options.fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.withoutPermissionOverride && unshare(CLONE_NEWUSER) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  ProgramResult result;
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  const bool watched = options.timeoutSeconds > 0 || options.whileRunning;
  bool killed = false;
  while (open > 0) {
    if (options.whileRunning) options.whileRunning(result.out, child);
    if (options.timeoutSeconds > 0 && !killed && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      killed = true;
    }
    const int ready = poll(fds, 2, watched ? 2 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // (A pseudo-terminal whose other side is closed answers EIO: the end as well.)
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fcntl(inPipe[0], F_SETFL, O_NONBLOCK);
  char rest[4096];
  for (ssize_t n; (n = read(inPipe[0], rest, sizeof rest)) > 0;) {
    result.unreadInput.append(rest, static_cast<std::size_t>(n));
  }
  close(inPipe[0]);
  return result;
}

std::string qorvitBinary() { return QORVIT_BINARY; }

ProgramResult runQorvit(const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const ProgramOptions& options) {
  return runProgram(qorvitBinary(), arguments, workingDirectory, options);
}

}  // namespace testing_support
