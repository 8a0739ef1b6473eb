// The process on POSIX: interrupts remove the temporary copy being written, a file-size
// limit is a failed write, and the walk may hold as many directories open as the system
// allows.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/posix/interrupt_cleanup_posix.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace platform {

namespace {

// Written by the run, read by the signal handler; the flag is set only once the name is
// complete and cleared before it changes.
int temporaryDirectoryFd = -1;
char temporaryName[64];
volatile sig_atomic_t temporaryNoted = 0;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The thread's own mask before its outermost InterruptsHeld, and how deep they nest.
thread_local sigset_t maskBeforeHeld;
thread_local int heldDepth = 0;

void removeTemporaryAndEnd(int signalNumber) {
  if (temporaryNoted != 0) (void)unlinkat(temporaryDirectoryFd, temporaryName, 0);
  // SA_RESETHAND has restored the default action; the signal, blocked while this handler
  // runs, ends the process with its own status once the handler returns.
  (void)raise(signalNumber);
}

void removeTemporaryOn(int signalNumber) {
  struct sigaction current;
  // A signal that the process was started with ignored (nohup, a background job) stays
  // ignored.
  if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removeTemporaryAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  (void)sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void noteTemporaryFile(int directoryFd, const char* name) {
  temporaryNoted = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporaryDirectoryFd = directoryFd;
  std::strncpy(temporaryName, name, sizeof temporaryName - 1);
  temporaryName[sizeof temporaryName - 1] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporaryNoted = 1;
}

void forgetTemporaryFile() {
  temporaryNoted = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptsHeld::InterruptsHeld() {
  if (heldDepth++ > 0) return;
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int signalNumber : kInterrupts) sigaddset(&interrupts, signalNumber);
  (void)pthread_sigmask(SIG_BLOCK, &interrupts, &maskBeforeHeld);
}

InterruptsHeld::~InterruptsHeld() {
  if (--heldDepth > 0) return;
  (void)pthread_sigmask(SIG_SETMASK, &maskBeforeHeld, nullptr);
}

void prepareProcess() {
  // SIGPIPE too: "qorvit -V ... | head" ends the run while a copy may be half written.
  for (int signalNumber : kInterrupts) removeTemporaryOn(signalNumber);
  // A write beyond RLIMIT_FSIZE then fails with EFBIG, as a full disk does, instead of
  // killing the process in the middle of a copy.
  (void)signal(SIGXFSZ, SIG_IGN);
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &files);
  }
}

void reserveDescriptors(std::size_t count) {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  // The table grows to hold the highest descriptor in use: one placed at the top and
  // closed again leaves the table at that size.
  rlim_t top = static_cast<rlim_t>(count) + 64;
  if (top < 8192) top = 8192;
  if (files.rlim_cur != RLIM_INFINITY && top > files.rlim_cur) top = files.rlim_cur;
  const int highest = static_cast<int>(top) - 1;
  if (highest < 3 || fcntl(highest, F_GETFD) != -1) return;  // in use: the table is that big
  if (dup2(STDERR_FILENO, highest) == highest) (void)close(highest);
}

namespace {
// Seen from outside, so that the compiler keeps the heap's pieces it would otherwise drop as
// unused.
std::atomic<char*> heapPieceSeen{nullptr};
}  // namespace

void reserveThreadHeap(std::size_t bytes) {
  try {
    // glibc maps a piece this big on its own, and its release raises the size below which it
    // serves pieces from the thread's heap; the next piece then grows that heap in one step,
    // and the heap keeps its size when the piece is freed.
    for (const std::size_t size : {bytes, bytes - bytes / 16}) {
      const std::unique_ptr<char[]> piece(new char[size]);
      heapPieceSeen.store(piece.get(), std::memory_order_relaxed);
    }
  } catch (const std::bad_alloc&) {
    // Less is fine: the heap grows as it must.
  }
  heapPieceSeen.store(nullptr, std::memory_order_relaxed);
}

std::size_t openFilesAllowed() {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
  if (files.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(1) << 20;
  return static_cast<std::size_t>(files.rlim_cur);
}

int processorsAvailable() {
  // The affinity set, not the machine's count: taskset, cgroups' cpusets and container
  // limits say how many processors the run really has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace platform
