// Everything that the per-file step works with during a run, gathered in one place so
// that a test can build its own.
#pragma once

#include <set>
#include <string>

#include "exe/exe_probe.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/pattern/compiled_patterns.h"
#include "qorvit/records/settings.h"
#include "tfile/hit_finder.h"
#include "tfile/tfile.h"

namespace qorvit {

/// The window of every reader the run searches with: the shared one and each worker's.
constexpr int32_t kWindowSize = 8192;

/// Files of this size or more have their copy written while their search runs ahead on a
/// thread of its own (behind the first hit of a copy front to back: the one pass); for
/// smaller ones a thread costs more than it saves.
constexpr int64_t kSearchAheadFrom = int64_t{1} << 20;

struct RunContext {
  const Settings& settings;
  const CompiledPatterns& patterns;
  RunTotals& totals;
  tfile::Tfile& sharedFile;
  platform::Console& console;
  platform::FileSystem& fileSystem;
  exe::ExeAnalysis& exe;
  /// The bytes of the hit being written, as found in the file.
  std::string hitBytes;
  /// Every file that the run has searched or written, by identity: no file is handled
  /// twice in one run, whatever names, paths or links lead to it.
  std::set<platform::FileIdentity> filesHandled;
  /// The size from which a copy is written while its search runs ahead (tests choose 0
  /// or never).
  int64_t searchAheadFrom = kSearchAheadFrom;
  /// Threads of the run: the walk's workers, and those that search one big file in a
  /// search-only run or for a copy that may be a clone (1: the one-thread path).
  int32_t searchThreads = 1;
  /// How the search of one big file is split over searchThreads (tests choose small
  /// blocks); its thread count is searchThreads'. Its block size is the one pass's too.
  tfile::SearchThreads searchSplit{};
  /// A worker's look ahead at a file: it is searched, nothing is written, and when the
  /// run would write, the search ends at the first hit (the committer repeats that file).
  bool lookAhead = false;
  /// Set by a look ahead that ended with its report line and no hit: a write run would
  /// have done nothing more with the file.
  bool lookAheadFinal = false;
};

}  // namespace qorvit
