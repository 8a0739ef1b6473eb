// The hits of one pattern in one range of an open Tfile, one after the other in file order,
// each the first that begins at or behind where the caller asks: what Tfile::search gives
// hit by hit. A long range can be searched by worker threads: they read blocks of the file
// at their own offsets and keep each block's greedy chain of hits; the calling thread takes
// the hits block by block in order, and where a hit of the block before reaches into a
// block (so that the block's own chain may not be the one the plain scan finds), it
// searches that stretch itself until it meets the chain again. The answers are those of the
// plain scan whatever the thread count; where a block comes back short (the file shrank) or
// its read fails, the rest of the range is searched by the calling thread alone, as a run
// with one thread searches it.
//
// Threads: up to SearchThreads::threads workers, started by the constructor and joined by
// the destructor (or at the first short block); each reads only through its own handle of
// the file into its own buffers and hands its chains over under the finder's lock. The
// calling thread alone touches the Tfile it was given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "tfile/hit_chain.h"
#include "tfile/search_plan.h"
#include "tfile/tfile.h"

namespace tfile {

/// How a long range is split over threads.
struct SearchThreads {
  /// Worker threads; 1 (or less): the calling thread searches alone.
  int threads = 1;
  /// Starting offsets of one block, the piece a worker reads and searches at once.
  int64_t blockSize = int64_t{1} << 20;
  /// Starting offsets that make a worker's start pay (its thread, its buffer's fresh
  /// pages): a range gets no more workers than it has of these, and a range too short for
  /// two is searched by the calling thread alone.
  int64_t perWorker = int64_t{8} << 20;
};

class HitFinder {
 public:
  /// The range of starting offsets is [rangeStart, rangeEnd) (clamped as Tfile::search
  /// clamps it); file is open and stays so while the finder lives.
  HitFinder(Tfile& file, const std::string& pattern, uint8_t jokerByte, bool ignoreCase,
            int64_t rangeStart, int64_t rangeEnd, const SearchThreads& threads);
  HitFinder(const HitFinder&) = delete;
  HitFinder& operator=(const HitFinder&) = delete;
  /// Stops the workers; a block being searched is finished first.
  ~HitFinder();

  /// The first hit at or behind from and before the range's end, -1 when there is none.
  /// from must not decrease from one call to the next. An I/O error is raised where the
  /// plain scan raises it.
  int64_t next(int64_t from);

  /// True while worker threads search (tests and benchmarks ask).
  bool parallel() const { return !workers_.empty(); }

 private:
  struct Block {
    explicit Block(int64_t blockSize) : chain(blockSize) {}
    int64_t index = -1;     ///< the block it holds, counted from the range's first
    bool done = false;      ///< the worker has finished it
    bool complete = false;  ///< every byte it needed came
    HitChain chain;
  };
  struct AlignedDelete {
    void operator()(uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<uint8_t[], AlignedDelete>;

  /// The plain scan's first hit at or behind from, up to the range's end or up to end.
  int64_t searchAlone(int64_t from);
  int64_t searchStretch(int64_t from, int64_t end);
  /// A worker's loop, with its own buffer and its own handle of the file.
  void work(Buffer buffer, std::unique_ptr<platform::InputFile> input);
  void searchBlock(int64_t index, platform::InputFile& input, uint8_t* buffer, Block& block,
                   ScanGuard& guard, std::vector<uint32_t>& scratch);
  int64_t blockStart(int64_t index) const;
  int64_t blockEnd(int64_t index) const;
  /// Waits until block index is done, or until the workers found it and the blocks behind
  /// it up to the one returned complete and without hits (index itself: the block).
  int64_t await(int64_t index);
  /// Moves the frontier over the finished blocks without hits; true when it moved.
  bool advanceFrontier();
  void release(int64_t upTo);
  void stopWorkers();

  Tfile& file_;
  const std::string pattern_;
  const uint8_t jokerByte_;
  const bool ignoreCase_;
  const int64_t rangeStart_;
  const int64_t rangeEnd_;
  SearchPlan plan_;
  int64_t blockSize_ = 0;
  int64_t lastStart_ = 0;   ///< one past the last starting offset of a hit wholly in the file
  int64_t firstBlock_ = 0;  ///< the absolute index (offset / blockSize) of the range's first
  int64_t blockCount_ = 0;
  std::vector<std::unique_ptr<Block>> blocks_;  ///< block i lives in blocks_[i % size]

  std::mutex mutex_;
  std::condition_variable roomOrStop_;  ///< workers wait for a free block
  std::condition_variable blockDone_;   ///< the caller waits for the block it needs
  int64_t nextToSearch_ = 0;
  int64_t released_ = 0;  ///< blocks before this one are no longer needed
  /// Blocks before this one are done, complete and without hits, or no longer needed: the
  /// caller never looks at them, so a search of a file with few hits does not wait for the
  /// caller block by block.
  int64_t frontier_ = 0;
  int64_t awaited_ = -1;  ///< the block the caller waits for, -1 when it waits for none
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tfile
