// The reader's read-ahead: the bytes of its file in large blocks, each read at a page
// boundary, so that a refill of the small window costs no system call as long as a block
// holds it, and the window itself is a view into the block (no copy). The read-ahead
// belongs to one reader and is filled only by it: any number of readers can work at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace tfile {

class ReadAhead {
 public:
  /// Bytes that a fill asks the platform for (more when the views are larger).
  static constexpr int32_t kBlockSize = 256 * 1024;
  /// Fills start at a multiple of this at or below the offset that needs them: the
  /// kernel's copy into the page-aligned block then runs at full speed.
  static constexpr int64_t kFillAlignment = 4096;
  /// Bytes behind a view that may be read (the search's vector loads) and are never
  /// meaningful.
  static constexpr int32_t kSlack = 64;

  /// largestView: the most bytes that one view asks for.
  explicit ReadAhead(int32_t largestView);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// Up to count bytes of file at offset (not negative): a pointer to got bytes, readable
  /// for kSlack bytes beyond them. got is smaller than count only where the file ends (as
  /// the block that holds offset found it), and 0, with no pointer, at or beyond the end.
  /// The bytes of the last view that delivered any stay in place until a later view
  /// delivers some: a view that finds the end of the file leaves them as they are. An
  /// I/O error of the block read is raised.
  const uint8_t* view(platform::InputFile& file, int64_t offset, int32_t count, int32_t& got);

  /// The file is another one now (or the same opened again): nothing buffered is served
  /// again. The bytes of the last view stay in place all the same.
  void forget();

  /// Gives the memory back; every earlier view is gone.
  void release();

  /// The bytes a fill asks for.
  int32_t blockSize() const { return blockSize_; }

 private:
  struct AlignedDelete {
    void operator()(uint8_t* p) const;
  };
  // Two blocks, filled in turn: a fill never overwrites the block of the last view that
  // delivered bytes, which is what the reader's window still shows.
  struct Block {
    uint8_t* data = nullptr;
    int64_t start = 0;
    int64_t length = 0;
  };

  const uint8_t* serve(int index, int64_t offset, int32_t count, int32_t& got);

  const int32_t blockSize_;
  std::unique_ptr<uint8_t[], AlignedDelete> storage_;
  Block blocks_[2];
  int lastServed_ = 0;
};

}  // namespace tfile
