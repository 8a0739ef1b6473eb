// The console on POSIX: the program's own texts in UTF-8 for a UTF-8 terminal, the
// warning box drawn as text on standard error, a tracer in /proc/self/status taken as a
// debugger.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/buffered_console.h"
#include "platform/errors.h"
#include "platform/threads.h"

namespace platform {

namespace {

// A worker that writes into a pipe whose reader has gone: the kernel's SIGPIPE waits on
// the worker, which holds it back, while with one thread it ends the run at once without
// a word. It is passed to the process, whose interrupts another thread takes, and the
// worker waits for the end, as the one thread would have ended.
void endAsABrokenPipeWould() {
  struct sigaction current;
  if (!onWorkerThread() || sigaction(SIGPIPE, nullptr, &current) != 0 ||
      current.sa_handler == SIG_IGN) {
    return;  // SIGPIPE ignored: the failed write is reported, as with one thread
  }
  (void)kill(getpid(), SIGPIPE);
  for (;;) pause();
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) endAsABrokenPipeWould();
      throw IoError(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

class PosixConsole final : public BufferedConsole {
 public:
  PosixConsole()
      : BufferedConsole(isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1),
        encoding_(terminalEncoding()) {}

  void writeText(std::string_view ownText) override {
    write(encoding_ == TerminalEncoding::Utf8 ? windows1252ToUtf8(ownText) : std::string(ownText));
  }

  bool debuggerAttached() override {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("TracerPid:", 0) == 0) {
        return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
      }
    }
    return false;
  }

  TerminalEncoding encoding() override { return encoding_; }

  int terminalColumns() override {
    struct winsize size {};
    if (!outputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
  }

  std::vector<FileIdentity> outputFiles() override {
    std::vector<FileIdentity> files;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat info;
      if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        files.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
      }
    }
    return files;
  }

 private:
  void writeOutput(std::string_view bytes) override {
    writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  void writeError(std::string_view text) override {
    try {
      writeAll(STDERR_FILENO, text.data(), text.size());
    } catch (const IoError&) {
      // Standard error only adds to what the exit code and standard output tell.
    }
  }

  int readInput() override {
    unsigned char c;
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      return -1;
    }
  }

  void showWarningBox(const MixedText& text) override {
    std::string box = MixedText("Warnung: ").append(text).text("\n").forTerminal(encoding_);
    const bool interactive = isatty(STDIN_FILENO) == 1;
    if (interactive) box += "[OK]\n";
    writeAll(STDERR_FILENO, box.data(), box.size());
    if (interactive) {
      for (int c = readInput(); c != -1 && c != '\n'; c = readInput()) {
      }
    }
  }

  TerminalEncoding encoding_;
};

}  // namespace

Console& realConsole() {
  static PosixConsole console;
  return console;
}

const char* lineEnd() { return "\n"; }

}  // namespace platform
