/*
 * Wraps an open input file so that its block reads and range copies leave their progress in a
 * shared ReadProgress. Calls pass on to the wrapped file; readBlockAt and copyBytesTo also move
 * the counts, and a duplicate is wrapped again with the same ReadProgress, so several threads'
 * reads add up to one picture.
 */
#include "qorvit/file/read_progress.h"

#include <algorithm>

namespace qorvit {

namespace {

class CountedInput final : public platform::InputFile {
 public:
  CountedInput(std::unique_ptr<platform::InputFile> file, std::shared_ptr<ReadProgress> progress)
      : file_(std::move(file)), progress_(std::move(progress)) {}

  int64_t size() override { return file_->size(); }

  // The count is raised by compare and exchange: a failed exchange reloads seen, and the loop ends
  // once another reader stands at or beyond end. With seen at 100, a read ending at 80 stores
  // nothing.
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override {
    const int32_t got = file_->readBlockAt(offset, buffer, count);
    // Several readers move it at once (workers by blocks): it keeps the furthest.
    const int64_t end = offset + got;
    int64_t seen = progress_->readEnd.load(std::memory_order_relaxed);
    while (end > seen && !progress_->readEnd.compare_exchange_weak(seen, end)) {
    }
    return got;
  }

  void close() override { file_->close(); }

  int64_t dataFrom(int64_t offset) override { return file_->dataFrom(offset); }
  int64_t holeFrom(int64_t offset) override { return file_->holeFrom(offset); }

  // Neither copyEnd nor copying is touched here, so a clone does not show as a range copy.
  bool cloneTo(platform::OutputFile& output, int64_t expectedSize) override {
    return file_->cloneTo(output, expectedSize);
  }

  std::unique_ptr<platform::InputFile> duplicate() override {
    std::unique_ptr<platform::InputFile> second = file_->duplicate();
    if (!second) return nullptr;
    return std::make_unique<CountedInput>(std::move(second), progress_);
  }

  std::unique_ptr<platform::RewriteLock> rewriteLock() override { return file_->rewriteLock(); }
  platform::InputFile& platformFile() override { return file_->platformFile(); }

 protected:
  // A stretch of data (copyTo keeps the holes around it): the file's own copy, in pieces.
  int64_t copyBytesTo(int64_t offset, int64_t count, platform::OutputFile& output) override {
    progress_->copying = true;
    int64_t copied = 0;
    while (copied < count) {
      // A stretch of 40 MiB goes out as pieces of 16, 16 and 8 MiB, copyEnd moving after each one.
      const int64_t piece = std::min(count - copied, kCountedCopyPiece);
      const int64_t got = file_->copyTo(offset + copied, piece, output);
      copied += got;
      progress_->copyEnd = offset + copied;
      if (got < piece) break;  // the file ended
    }
    return copied;
  }

 private:
  std::unique_ptr<platform::InputFile> file_;
  std::shared_ptr<ReadProgress> progress_;
};

}  // namespace

std::unique_ptr<platform::InputFile> countedInput(std::unique_ptr<platform::InputFile> file,
                                                  std::shared_ptr<ReadProgress> progress) {
  // A null file stays null, so the caller can still test the result for a missing file.
  if (!file) return file;
  return std::make_unique<CountedInput>(std::move(file), std::move(progress));
}

}  // namespace qorvit
