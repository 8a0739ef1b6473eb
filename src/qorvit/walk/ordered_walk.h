// The walk of one search path with worker threads and the sequential run's output: workers
// look ahead at the files in the walk's order, one committer (the calling thread) writes
// each file's lines, and makes each file's copy or patch, when the file's turn comes.
//
// Threads: one listing thread, listing helpers (one per four workers) and the workers,
// all joined before walkWithWorkers returns. Workers touch only their own reader, probe
// and recorded console; the console, the copies and the run's records stay with the
// calling thread, the committer.
#pragma once

#include <string>

#include "qorvit/file/run_context.h"

namespace qorvit {

/// True when the run may walk with workers: three threads or more, and no extension rule
/// that puts a separator into the copy's name (a copy could then land in a directory that
/// the walk lists later, and the sequential run would search it there).
bool walksWithWorkers(const Settings& settings, int32_t threads);

/// Does what walkDirectory with processFile as its visitor does, with workers threads
/// looking ahead: the same lines on the console, the same files written, the same totals,
/// the same error at the same place. Directories are taken in the walk's order by one thread
/// of their own, helpers opening and listing the next few ahead of it; each file is searched by a
/// worker (nothing written), and the committer takes that result when the file's turn comes. In a
/// write run a file with a hit, or one whose name an earlier copy or patch of the run changed, is
/// handled again by the committer. Finished but unwritten results are bounded: a few files per
/// worker, and a file that is not yet the next one to write waits once its lines pass 1 MiB.
void walkWithWorkers(const std::string& directory, const std::string& mask, int32_t workers,
                     RunContext& run);

}  // namespace qorvit
