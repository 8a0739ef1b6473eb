// What the process sets up once, before the run, so that an interrupted or limited run
// leaves nothing half-written behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

/// An interrupt (POSIX: SIGINT, SIGTERM, SIGHUP, SIGPIPE; Windows: the console's control
/// events)
/// removes the temporary copy being written, then ends the process as the interrupt would
/// have (POSIX: with the signal's status). A file-size limit makes a write fail instead of
/// ending the process (SIGXFSZ ignored). POSIX also raises the soft limit of open files to
/// the hard one: the walk holds one directory open per level.
void prepareProcess();

/// Makes room for count more open files before threads start opening them. POSIX: the
/// descriptor table grows once, here (a table that grows while threads open files holds
/// every open up). Windows needs nothing.
void reserveDescriptors(std::size_t count);

/// How many files the process may hold open at once (POSIX: the soft limit of open files,
/// which prepareProcess raised; Windows: no limit the run could reach).
std::size_t openFilesAllowed();

/// Makes the calling thread's share of the heap hold at least bytes before the thread
/// allocates in earnest. POSIX (glibc) grows a thread's heap a page at a time, each step a
/// call that holds up the page faults of every other thread; Windows needs nothing.
void reserveThreadHeap(std::size_t bytes);

/// The number of processors this process may run on (POSIX: its affinity set, Windows: the
/// process affinity mask); at least 1.
int processorsAvailable();

/// The value of an environment variable, nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace platform
