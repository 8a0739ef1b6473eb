#include "qorvit/search/one_pass_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/errors.h"
#include "platform/threads.h"
#include "tfile/read_ahead.h"

namespace qorvit {

namespace {

constexpr int64_t kPage = 4096;
// A block and the pattern's bytes behind it are read in one call (of at most 2 GiB).
constexpr int64_t kLargestBlock = int64_t{1} << 30;

}  // namespace

void OnePassCopy::PageAlignedDelete::operator()(uint8_t* p) const {
  operator delete[](p, std::align_val_t(kPage));
}

OnePassCopy::OnePassCopy(std::unique_ptr<platform::InputFile> file, int64_t fileSize,
                         const HitSearch& search, platform::OutputFile& output, int64_t copyLength,
                         int64_t blockSize, Reader reader)
    : file_(std::move(file)),
      fileSize_(fileSize),
      search_(search),
      output_(output),
      plan_(tfile::makeSearchPlan(search.pattern, search.jokerByte, search.ignoreCase)),
      blockSize_(std::clamp<int64_t>(blockSize, 64, kLargestBlock)),
      from_(search.rangeStart),
      copied_(search.rangeStart),
      copyLength_(copyLength) {
  if (reader == Reader::kWriter) return;
  try {
    reader_ = platform::startWorkerThread([this] { readAll(); });
  } catch (const std::system_error&) {
    // No thread to be had: the writer reads each block when it needs it.
  }
}

OnePassCopy::~OnePassCopy() { stopReading(); }

OnePassCopy::Buffer OnePassCopy::newBuffer() const {
  const std::size_t size =
      static_cast<std::size_t>(kPage + blockSize_ + plan_.length + tfile::ReadAhead::kSlack);
  return Buffer(new (std::align_val_t(kPage)) uint8_t[size]);
}

void OnePassCopy::findHoles(Block& block) {
  block.holes.clear();
  for (int64_t at = block.start; at < block.end;) {
    if (holeEnd_ <= at) {
      // Where the platform cannot tell, there is no hole (holeFrom answers beyond the end).
      holeStart_ = std::min(file_->holeFrom(at), fileSize_);
      holeEnd_ =
          holeStart_ < fileSize_ ? std::min(file_->dataFrom(holeStart_), fileSize_) : fileSize_;
      // A file changed meanwhile may answer a hole without an end: then none is kept.
      if (holeEnd_ <= at) return;
    }
    if (holeStart_ >= block.end) return;
    if (holeEnd_ - holeStart_ >= platform::InputFile::kHoleWorthKeeping) {
      block.holes.emplace_back(std::max(holeStart_, block.start), std::min(holeEnd_, block.end));
    }
    at = holeEnd_;
  }
}

void OnePassCopy::produce(Block& block) {
  const int64_t m = plan_.length;
  // One past the last start of a hit that lies wholly inside the file as it was opened.
  const int64_t lastStart = std::min(search_.rangeEnd, fileSize_ - m + 1);
  block.hits.clear();
  block.holes.clear();
  block.error = nullptr;
  block.fileEnded = false;
  block.start = block.end = block.next = from_;
  // With a maximum of 0 or less the first hit is still found.
  block.last = from_ >= lastStart || (found_ > 0 && found_ >= search_.maxHits);
  if (block.last) return;
  try {
    if (!block.storage) block.storage = newBuffer();
    const int64_t want = std::min(blockSize_ + m - 1, fileSize_ - from_);
    block.data = block.storage.get() + from_ % kPage;
    const int32_t got = file_->readBlockAt(from_, block.data, static_cast<int32_t>(want));
    block.end = from_ + got;
    std::memset(block.data + got, 0, tfile::ReadAhead::kSlack);
    // The file ended early: no later start has all its bytes.
    block.fileEnded = got < want;
    findHoles(block);
    const int64_t to = std::min(lastStart, block.end - m + 1);
    int64_t s = from_;
    while (s < to && !(found_ > 0 && found_ >= search_.maxHits)) {
      const int64_t found =
          tfile::findInBuffer(block.data, s - block.start, to - block.start, plan_, guard_);
      if (found < 0) break;
      block.hits.push_back(block.start + found);
      ++found_;
      s = block.start + found + m;
    }
    from_ = std::max(s, to);
  } catch (...) {
    // The writer meets the error after the hits before it.
    block.hits.clear();
    block.error = std::current_exception();
    block.last = true;
    return;
  }
  block.next = from_;
  block.last = block.fileEnded || from_ >= lastStart || (found_ > 0 && found_ >= search_.maxHits);
}

void OnePassCopy::readAll() {
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      blockFreed_.wait(lock, [&] { return stop_ || produced_ < taken_ + kBlocksInFlight; });
      if (stop_) return;
      block = &blocks_[produced_ % kBlocksInFlight];
    }
    produce(*block);
    const bool last = block->last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++produced_;
    }
    blockRead_.notify_one();
    if (last) return;
  }
}

OnePassCopy::Block& OnePassCopy::current() {
  Block& block = blocks_[taken_ % kBlocksInFlight];
  if (!reader_.joinable()) {
    if (produced_ == taken_) {
      produce(block);
      ++produced_;
    }
    return block;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  blockRead_.wait(lock, [&] { return produced_ > taken_; });
  return block;
}

void OnePassCopy::advance() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++taken_;
  }
  hitIndex_ = 0;
  blockFreed_.notify_one();
}

void OnePassCopy::stopReading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  blockFreed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

platform::WriteResult OnePassCopy::write(const uint8_t* bytes, int32_t count) {
  const int64_t place = copyLength_ % kPage;
  if (count > 0 && static_cast<int64_t>(reinterpret_cast<uintptr_t>(bytes) % kPage) != place) {
    if (!placed_) placed_ = newBuffer();
    std::memcpy(placed_.get() + place, bytes, static_cast<std::size_t>(count));
    bytes = placed_.get() + place;
  }
  const platform::WriteResult result = output_.write(bytes, count);
  copyLength_ += result.written;
  return result;
}

void OnePassCopy::noteWritten(platform::WriteResult result, int64_t count) {
  // A write that stops short without a code of its own is a full disk.
  if (result.errorCode != 0)
    failedWrite_ = result.errorCode;
  else if (result.written < count)
    failedWrite_ = ENOSPC;
}

void OnePassCopy::writeUpTo(const Block& block, int64_t offset) {
  if (offset <= copied_) return;
  const int64_t from = copied_;
  auto hole = block.holes.begin();
  while (copied_ < offset) {
    while (hole != block.holes.end() && hole->second <= copied_) ++hole;
    const bool inHole = hole != block.holes.end() && hole->first <= copied_;
    const int64_t end = std::min(offset, hole == block.holes.end() ? offset
                                         : inHole                  ? hole->second
                                                                   : hole->first);
    if (failedWrite_ == 0) {
      if (inHole) {
        failedWrite_ = output_.leaveHole(end - copied_);
        copyLength_ += end - copied_;
      } else {
        const auto count = static_cast<int32_t>(end - copied_);
        noteWritten(write(block.data + (copied_ - block.start), count), count);
      }
    }
    copied_ = end;
  }
  if (onCopied_ && failedWrite_ == 0 && copied_ > from) onCopied_(copied_);
}

void OnePassCopy::passTheHit() {
  if (lastHit_ < 0) return;
  copied_ = lastHit_ + plan_.length;
  lastHit_ = -1;
}

bool OnePassCopy::next(int64_t& hit) {
  passTheHit();
  for (;;) {
    const Block& block = current();
    if (hitIndex_ < block.hits.size()) {
      hit = block.hits[hitIndex_++];
      writeUpTo(block, hit);
      lastHit_ = hit;
      return true;
    }
    if (block.error) std::rethrow_exception(block.error);
    if (block.last) return false;
    // No hit begins before the next block: the bytes before it are the copy's.
    writeUpTo(block, block.next);
    advance();
  }
}

platform::WriteResult OnePassCopy::writeReplacement(const std::string& bytes) {
  const platform::WriteResult result =
      output_.write(bytes.data(), static_cast<int32_t>(bytes.size()));
  copyLength_ += result.written;
  return result;
}

void OnePassCopy::raiseFailedWrite() const {
  if (failedWrite_ != 0) throw platform::IoError(failedWrite_);
}

bool OnePassCopy::copyTheRest() {
  passTheHit();
  const Block& block = current();
  // What lies behind the block is copied from the file: nothing more is read ahead.
  stopReading();
  if (copied_ < block.end) writeUpTo(block, block.end);
  raiseFailedWrite();
  if (block.error) std::rethrow_exception(block.error);
  if (block.fileEnded) return false;
  const int64_t rest = fileSize_ - copied_;
  return file_->copyTo(copied_, rest, output_) == rest;
}

}  // namespace qorvit
