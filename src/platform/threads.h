// Threads that never take the process's interrupts. The interrupt handling removes the
// temporary copy being written, whose name only the thread that creates and renames the
// copies knows for certain; every other thread of the run holds the interrupts back, so
// the handler runs there, and that thread holds them back itself while a copy's name
// comes and goes.
#pragma once

#include <thread>
#include <utility>

namespace platform {

/// Holds the process's interrupts back from the calling thread while it lives (POSIX:
/// SIGINT, SIGTERM, SIGHUP and SIGPIPE blocked; an interrupt that comes meanwhile waits
/// and is handled when the last holder of the thread ends). Holders nest. Windows: nothing
/// (its console events come on a thread of their own).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

/// True on a thread that startWorkerThread started: the interrupts it meets are the
/// process's, to be handled on another thread.
bool onWorkerThread();

/// Marks the calling thread as one of startWorkerThread's, for its whole life.
void markWorkerThread();

/// Starts a thread that holds the interrupts back for its whole life (a new thread starts
/// with its creator's signal mask, so it is made while they are held here).
template <typename Function>
std::thread startWorkerThread(Function&& function) {
  const InterruptsHeld held;
  return std::thread([work = std::forward<Function>(function)]() mutable {
    markWorkerThread();
    work();
  });
}

}  // namespace platform
