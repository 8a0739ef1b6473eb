// Which thread does what, and from which size on: every count and threshold of the run's
// threads, decided once from the settings and the thread count. The walk and the per-file
// step ask the plan instead of deciding themselves, so that one record says who searches a
// file, and a test can shrink the sizes to make small files take the threaded paths.
#pragma once

#include <cstdint>

#include "qorvit/records/settings.h"
#include "tfile/hit_finder.h"

namespace qorvit {

/// Files of this size or more have their copy written while their search runs ahead on a
/// thread of its own (behind the first hit of a copy front to back: the one pass, whose
/// reader is that thread); for smaller ones a thread costs more than it saves.
constexpr int64_t kSearchAheadFrom = int64_t{1} << 20;

/// From this thread count on, a tree is walked with workers.
constexpr int32_t kFewestThreadsToWalkWith = 2;

class ThreadPlan {
 public:
  /// One thread for everything: the plan of a test that sets none, and of a worker's look
  /// ahead at one file.
  ThreadPlan() = default;
  /// The plan of a run with count threads (at least 1) and these settings.
  ThreadPlan(const Settings& settings, int32_t count);

  /// Threads of the run: the walk's workers, and those that search one big file.
  int32_t count() const { return count_; }

  /// True when the walk runs with workers: two threads or more, and no extension rule
  /// that puts a separator into a copy's name (a copy could then land in a directory that
  /// the walk lists later, where the one-thread walk would find it).
  bool walksWithWorkers() const;
  /// True when a search-only run searches its files with worker threads (HitFinder, which
  /// leaves a range too short for two workers to the calling thread).
  bool searchesByThreads() const { return !writes_ && count_ > 1; }
  /// True when a file of this size, in a walk with workers, is searched by the committer at
  /// its turn with the run's threads: a worker alone would search it with one.
  bool searchedByCommitter(int64_t fileSize) const {
    return searchesByThreads() && fileSize >= threadedFrom();
  }
  /// True when the workers pay for searching a range this long: the rest of a copy that the
  /// first hit made a clone.
  bool threadsPay(int64_t rangeLength) const { return count_ > 1 && rangeLength >= threadedFrom(); }
  /// True when a copy of a file this large is written while its search runs ahead.
  bool searchesAhead(int64_t fileSize) const { return fileSize >= searchAheadFrom; }
  /// How one long range is split over the run's threads.
  tfile::SearchThreads split() const { return {count_, blockSize, perWorker}; }

  // The sizes, which tests shrink (searchAheadFrom: 0 for always, INT64_MAX for never).
  int64_t searchAheadFrom = kSearchAheadFrom;
  /// Starting offsets of the block that a worker (or the one pass) reads and searches at
  /// once.
  int64_t blockSize = tfile::SearchThreads{}.blockSize;
  /// Starting offsets that make a worker's start pay; two of them make threads worth it.
  int64_t perWorker = tfile::SearchThreads{}.perWorker;

 private:
  int64_t threadedFrom() const { return 2 * perWorker; }

  int32_t count_ = 1;
  /// -N outside a dry run: the run writes copies or patches (a dry run searches as a
  /// search-only run does).
  bool writes_ = false;
  bool copiesInOtherDirectories_ = false;  ///< the extension rule holds a separator
};

}  // namespace qorvit
