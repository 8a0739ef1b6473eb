// The search of a file and its copy front to back in one pass, where the copy is no clone:
// each block of the file is read once and searched, and its bytes up to each hit are
// written to the copy from the same buffer. Otherwise the search reads the file and the
// copy reads it again, and the copy waits for each hit before it copies the stretch the
// search has passed. A thread of its own reads and searches the blocks ahead of the
// writer (a few at most), so that reading and writing overlap; where no thread can be
// had, the writer reads them itself. The hits are SearchHere's; the caller writes each
// replacement through writeReplacement, and the copy gets the same bytes as a copy made
// stretch by stretch, in other pieces, and the same holes: a hole of the file of at least
// InputFile::kHoleWorthKeeping bytes is searched as its zero bytes but left a hole in the
// copy (OutputFile::leaveHole), as the range copy leaves it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "qorvit/search/hit_search.h"
#include "tfile/search_plan.h"

namespace qorvit {

class OnePassCopy final : public HitSource {
 public:
  /// Blocks read ahead of the writer, the one it writes from included.
  static constexpr int64_t kBlocksInFlight = 4;

  /// Who reads the blocks: a thread of its own ahead of the writer (where the system gives
  /// no thread, the writer), or the writer.
  enum class Reader { kAhead, kWriter };

  /// Takes over a copy of copyLength bytes that holds what belongs before
  /// search.rangeStart (the file's bytes, with the hits before it replaced), and reads the
  /// file through file, a handle of its own, blockSize starting offsets at a time (and the
  /// pattern's length less one bytes behind them); fileSize is the file's size at its open.
  OnePassCopy(std::unique_ptr<platform::InputFile> file, int64_t fileSize, const HitSearch& search,
              platform::OutputFile& output, int64_t copyLength, int64_t blockSize,
              Reader reader = Reader::kAhead);

  /// Called on the writer's thread with the offset of the file up to which the copy holds
  /// what belongs there, each time that moves (a progress line's count).
  void onCopied(std::function<void(int64_t)> copied) { onCopied_ = std::move(copied); }
  /// Stops the reading thread (a block being read is finished first).
  ~OnePassCopy() override;
  OnePassCopy(const OnePassCopy&) = delete;
  OnePassCopy& operator=(const OnePassCopy&) = delete;

  /// The next hit, once the copy holds every byte before it; the caller writes its
  /// replacement, and the next call goes on behind it. An I/O error of a read is raised
  /// after the hits before it.
  bool next(int64_t& hit) override;
  /// Writes the replacement of the hit that next gave last, in a write of its own; reports
  /// a failure instead of raising it.
  platform::WriteResult writeReplacement(const std::string& bytes);
  /// Raises the I/O error of a failed write of the unchanged bytes before the hit that next
  /// gave last: where a copy stretch by stretch meets it. After such a failure nothing
  /// more is written.
  void raiseFailedWrite() const;
  /// After the last hit (or at the maximum): writes the rest of the file to the copy. False
  /// when the file has shrunk since its open (the bytes up to its end are written); a
  /// failed write, here or before, raises its I/O error.
  [[nodiscard]] bool copyTheRest();

  /// True while a thread of its own reads ahead (tests ask).
  bool readsAhead() const { return reader_.joinable(); }

 private:
  struct PageAlignedDelete {
    void operator()(uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<uint8_t[], PageAlignedDelete>;
  /// The file's bytes [start, end), each at the place within a page that it has in the
  /// file (the kernel copies at full speed only into such a buffer), and the hits that
  /// begin in it.
  struct Block {
    Buffer storage;
    uint8_t* data = nullptr;
    int64_t start = 0;
    int64_t end = 0;
    /// Where the next block begins: the bytes before it are this block's to write.
    int64_t next = 0;
    std::vector<int64_t> hits;
    /// The holes worth keeping within [start, end), in order: [first, second).
    std::vector<std::pair<int64_t, int64_t>> holes;
    bool last = false;       ///< no block follows
    bool fileEnded = false;  ///< the read found the file shorter than at its open
    std::exception_ptr error;
  };

  Buffer newBuffer() const;
  /// Notes in block the holes of the file worth keeping that lie in it.
  void findHoles(Block& block);
  /// Reads and searches the next block into block (the reader's thread, or the writer's
  /// where there is none).
  void produce(Block& block);
  void readAll();
  /// The block the writer is at, once it is read.
  Block& current();
  /// The writer is done with its block and goes on to the next.
  void advance();
  void stopReading();
  /// Writes the file's bytes from copied_ up to offset from block, which holds them, and
  /// leaves its holes.
  void writeUpTo(const Block& block, int64_t offset);
  /// Notes the result of a write or of a hole left that should have taken count bytes.
  void noteWritten(platform::WriteResult result, int64_t count);
  /// Writes bytes to the copy, from a buffer placed as in the copy.
  platform::WriteResult write(const uint8_t* bytes, int32_t count);
  /// The replacement of the hit given last is written: the copy goes on behind it.
  void passTheHit();

  std::unique_ptr<platform::InputFile> file_;
  const int64_t fileSize_;
  const HitSearch search_;
  platform::OutputFile& output_;
  const tfile::SearchPlan plan_;
  const int64_t blockSize_;
  Block blocks_[kBlocksInFlight];

  // The reader's own: where its search goes on, the hits so far, and the file's hole at or
  // after the block it read last.
  tfile::ScanGuard guard_;
  int64_t from_;
  int32_t found_ = 0;
  int64_t holeStart_ = -1;
  int64_t holeEnd_ = -1;

  // Shared between the reader and the writer.
  std::mutex mutex_;
  std::condition_variable blockRead_;
  std::condition_variable blockFreed_;
  int64_t produced_ = 0;  ///< blocks read so far
  int64_t taken_ = 0;     ///< the block the writer is at
  bool stop_ = false;
  std::thread reader_;

  // The writer's own.
  std::size_t hitIndex_ = 0;  ///< the next hit of the current block
  int64_t copied_;            ///< the copy holds what belongs before this offset of the file
  int64_t copyLength_;        ///< the copy's bytes
  int64_t lastHit_ = -1;      ///< the hit given last, until its replacement is passed
  int failedWrite_ = 0;       ///< the code of a failed write; nothing is written after it
  std::function<void(int64_t)> onCopied_;
  /// Where a replacement is longer or shorter than its hit, the copy's bytes stand at
  /// another place within a page than the file's: they are written from here, placed as
  /// in the copy (the kernel copies several times slower from a few bytes off).
  Buffer placed_;
};

}  // namespace qorvit
