// The walk of the run's paths with worker threads and the one-thread run's output. Every
// directory, and every chunk of a big directory's files, is a task on one stack that all
// threads take from; the output is written in the walk's order by whichever thread completes
// the piece the output waits for, and every check that depends on the order (a file handled
// already, a directory entered already) and every copy or patch happens there, in order.
//
// Threads: `threads` in all, the calling thread among them, all joined before
// walkWithWorkers returns. A worker touches only its own reader, probe and tape and the
// nodes it works on; the console, the copies and the run's records are touched only by the
// thread that holds the output's front.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qorvit/file/run_context.h"

namespace qorvit {

/// One path of the run: the directory it names (ending in a separator) and its mask;
/// walked false for a path that is not searched at all (beyond the platform's limit).
struct WalkedPath {
  std::string directory;
  std::string mask;
  bool walked = true;
};

/// Called in the walk's order, on the thread that writes the output, as each path begins
/// (begins true) and after it ends.
using PathBoundary = std::function<void(std::size_t path, bool begins)>;

/// Does what walkDirectory with processAccepted as its visitor does for each path in turn, with
/// threads threads: the same lines on the console, the same files written, the same totals,
/// the same error at the same place. Workers search ahead (nothing written); a file's result
/// stands only where the one-thread run would have come to the same (in a write run: no hit,
/// and the name still stands for the file that was read); every other file is handled at its
/// turn. A write run begins each path once the one before has ended: what an earlier path
/// wrote is in the later one's listings, as with one thread.
void walkWithWorkers(const std::vector<WalkedPath>& paths, int32_t threads, RunContext& run,
                     const PathBoundary& boundary);

/// The walk of one directory and mask.
void walkWithWorkers(const std::string& directory, const std::string& mask, int32_t threads,
                     RunContext& run);

}  // namespace qorvit
