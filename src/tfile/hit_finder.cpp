#include "tfile/hit_finder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/threads.h"
#include "tfile/read_ahead.h"

namespace tfile {

namespace {

// Block buffers begin on a page: the kernel's copy into them runs at full speed.
constexpr std::size_t kBufferAlignment = 4096;
// Relative offsets in a chain are 32-bit.
constexpr int64_t kLargestBlock = int64_t{1} << 30;
// Blocks in flight per worker: those ahead of the caller let the others go on while one
// worker is held up (on a busy machine, by the scheduler).
constexpr std::size_t kBlocksPerWorker = 4;

}  // namespace

void HitFinder::AlignedDelete::operator()(uint8_t* p) const {
  operator delete[](p, std::align_val_t(kBufferAlignment));
}

HitFinder::HitFinder(Tfile& file, const std::string& pattern, uint8_t jokerByte, bool ignoreCase,
                     int64_t rangeStart, int64_t rangeEnd, const SearchThreads& threads)
    : file_(file),
      pattern_(pattern),
      jokerByte_(jokerByte),
      ignoreCase_(ignoreCase),
      rangeStart_(rangeStart),
      rangeEnd_(rangeEnd) {
  const int64_t m = static_cast<int64_t>(pattern.size());
  if (threads.threads < 2 || m == 0 || !file.isOpen() || rangeStart < 0) return;
  // A hit lies wholly inside the file as it was opened.
  lastStart_ = std::min<int64_t>(rangeEnd, file.fileSize() - m + 1);
  const int64_t worthWorkers = (lastStart_ - rangeStart) / std::max<int64_t>(threads.perWorker, 1);
  if (worthWorkers < 2) return;
  plan_ = makeSearchPlan(pattern, jokerByte, ignoreCase);
  blockSize_ = std::clamp<int64_t>(threads.blockSize, 64, kLargestBlock);
  firstBlock_ = rangeStart / blockSize_;
  blockCount_ = (lastStart_ - 1) / blockSize_ - firstBlock_ + 1;
  int64_t workers = std::min<int64_t>({threads.threads, worthWorkers, blockCount_});
  if (workers < 2) return;
  // Each worker reads through a handle of its own: on Windows the reads through one open
  // file are served one at a time, which would leave the workers waiting for each other.
  std::vector<std::unique_ptr<platform::InputFile>> inputs;
  for (int64_t i = 0; i < workers; ++i) {
    std::unique_ptr<platform::InputFile> input = file.duplicateFile();
    if (!input) break;
    inputs.push_back(std::move(input));
  }
  workers = static_cast<int64_t>(inputs.size());
  if (workers < 2) return;
  // Everything a worker needs is allocated here. Without the memory the calling thread
  // searches alone, as a run with one thread does: the output stays the same.
  const std::size_t bufferSize = static_cast<std::size_t>(blockSize_ + m - 1 + ReadAhead::kSlack);
  std::vector<Buffer> buffers;
  try {
    for (int64_t i = 0; i < workers * static_cast<int64_t>(kBlocksPerWorker); ++i)
      blocks_.push_back(std::make_unique<Block>(blockSize_));
    for (int64_t i = 0; i < workers; ++i) {
      // Not cleared: every byte that is scanned has been read first (the slack behind is
      // cleared per block), and the reads touch the pages only as far as the file goes.
      buffers.emplace_back(new (std::align_val_t(kBufferAlignment)) uint8_t[bufferSize]);
    }
  } catch (const std::bad_alloc&) {
    blocks_.clear();
    return;
  }
  try {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      workers_.push_back(platform::startWorkerThread(
          [this, buffer = std::move(buffers[i]), input = std::move(inputs[i])]() mutable {
            work(std::move(buffer), std::move(input));
          }));
    }
  } catch (const std::system_error&) {
    // The system gives no more threads: those that started do the work, or, when none
    // did, the calling thread alone.
  }
}

HitFinder::~HitFinder() { stopWorkers(); }

int64_t HitFinder::blockStart(int64_t index) const {
  return std::max(rangeStart_, (firstBlock_ + index) * blockSize_);
}

int64_t HitFinder::blockEnd(int64_t index) const {
  return std::min(lastStart_, (firstBlock_ + index + 1) * blockSize_);
}

int64_t HitFinder::searchAlone(int64_t from) { return searchStretch(from, rangeEnd_); }

int64_t HitFinder::searchStretch(int64_t from, int64_t end) {
  int64_t hit = -1;
  if (!file_.search(from, end - from, pattern_, hit, jokerByte_, ignoreCase_)) return -1;
  return hit;
}

int64_t HitFinder::next(int64_t from) {
  if (workers_.empty()) return searchAlone(from);
  const int64_t m = plan_.length;
  for (;;) {
    from = std::max(from, rangeStart_);
    if (from >= lastStart_) return -1;
    const int64_t index = from / blockSize_ - firstBlock_;
    release(index);
    const int64_t skipTo = await(index);
    if (skipTo > index) {
      // No hit in these blocks, and nothing of theirs is looked at again.
      from = std::max(from, blockStart(skipTo));
      continue;
    }
    Block& block = *blocks_[static_cast<std::size_t>(index) % blocks_.size()];
    if (!block.complete) {
      // The file ended early or could not be read: from here on the run goes as with one
      // thread, which meets the end or the error at its own place.
      stopWorkers();
      return searchAlone(from);
    }
    const int64_t start = blockStart(index);
    const int64_t end = blockEnd(index);
    const int64_t offset = from - start;
    if (block.chain.lastBefore(offset, offset - m + 1) < 0) {
      // No hit of the chain covers from: the chain's next hit is the first one behind it.
      const int64_t hit = block.chain.firstAtOrAfter(offset);
      if (hit >= 0) return start + hit;
    } else {
      // The hit before from ended later than the chain's did, so the chain's next hits may
      // not be the plain scan's: this stretch is searched here (the next call is back on
      // the chain once a hit ends where one of the chain's ends).
      const int64_t hit = searchStretch(from, end);
      if (hit >= 0) return hit;
    }
    from = end;
  }
}

int64_t HitFinder::await(int64_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Block& block = *blocks_[static_cast<std::size_t>(index) % blocks_.size()];
  awaited_ = index;
  blockDone_.wait(lock, [&] { return frontier_ > index || (block.index == index && block.done); });
  awaited_ = -1;
  return std::max(frontier_, index);
}

void HitFinder::release(int64_t upTo) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (upTo <= released_) return;
    released_ = upTo;
    (void)advanceFrontier();
  }
  roomOrStop_.notify_all();
}

bool HitFinder::advanceFrontier() {
  const int64_t before = frontier_;
  // The caller is done with the blocks before released_, whatever they held.
  frontier_ = std::max(frontier_, released_);
  while (frontier_ < blockCount_) {
    const Block& block = *blocks_[static_cast<std::size_t>(frontier_) % blocks_.size()];
    if (block.index != frontier_ || !block.done || !block.complete || !block.chain.empty()) break;
    ++frontier_;
  }
  return frontier_ > before;
}

void HitFinder::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  roomOrStop_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void HitFinder::work(Buffer buffer, std::unique_ptr<platform::InputFile> input) {
  ScanGuard guard;
  std::vector<uint32_t> scratch;
  const int64_t inFlight = static_cast<int64_t>(blocks_.size());
  for (;;) {
    int64_t index = 0;
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      roomOrStop_.wait(lock, [&] {
        return stop_ || nextToSearch_ >= blockCount_ ||
               nextToSearch_ < std::max(released_, frontier_) + inFlight;
      });
      if (stop_ || nextToSearch_ >= blockCount_) return;
      index = nextToSearch_++;
      block = blocks_[static_cast<std::size_t>(index % inFlight)].get();
      block->index = index;
      block->done = false;
    }
    searchBlock(index, *input, buffer.get(), *block, guard, scratch);
    bool wakeCaller = false;
    bool moreRoom = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block->done = true;
      moreRoom = advanceFrontier();
      wakeCaller = awaited_ >= 0 && (awaited_ == index || frontier_ > awaited_);
    }
    if (wakeCaller) blockDone_.notify_one();
    if (moreRoom) roomOrStop_.notify_all();
  }
}

void HitFinder::searchBlock(int64_t index, platform::InputFile& input, uint8_t* buffer,
                            Block& block, ScanGuard& guard, std::vector<uint32_t>& scratch) {
  block.chain.clear();
  block.complete = false;
  const int64_t start = blockStart(index);
  const int64_t starts = blockEnd(index) - start;
  const int64_t m = plan_.length;
  const int64_t wanted = starts + m - 1;
  int64_t got = 0;
  try {
    while (got < wanted) {
      const int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted - got, INT32_MAX));
      const int32_t n = input.readBlockAt(start + got, buffer + got, count);
      if (n <= 0) break;
      got += n;
    }
  } catch (...) {
    return;  // not complete: the calling thread reads it again and meets the error itself
  }
  if (got < wanted) return;
  std::memset(buffer + wanted, 0, ReadAhead::kSlack);
  try {
    for (int64_t s = 0; s < starts;) {
      const int64_t hit = findInBuffer(buffer, s, starts, plan_, guard);
      if (hit < 0) break;
      block.chain.add(static_cast<uint32_t>(hit), scratch);
      s = hit + m;
    }
  } catch (...) {
    return;  // memory for the list's turn into a bitmap: the calling thread takes over
  }
  block.complete = true;
}

}  // namespace tfile
