// The hits written into a copy that is a clone of the searched file (Tfile::cloneInto).
// A clone's bytes are shared with the file until they are written; a write of a few bytes
// into a block that no write has touched yet makes the file system read that block first,
// from the disk, before the call returns. So each hit is written with the rest of its
// pages, taken from the file as the search reads it: the page then needs no reading.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "tfile/tfile.h"

namespace qorvit {

class ClonedCopy {
 public:
  /// The unit in which a clone's storage is written: a page, which every file system that
  /// shares storage divides its blocks into.
  static constexpr int64_t kPageSize = 4096;

  ClonedCopy(tfile::Tfile& file, platform::OutputFile& output) : file_(file), output_(output) {}

  /// Writes replacement, as long as the hit, over the hit at offset. Hits come in file
  /// order, none overlapping the one before. The result counts the replacement's bytes;
  /// a page that the file can no longer deliver (it was cut short) is a failure (EIO).
  [[nodiscard]] platform::WriteResult writeHit(int64_t offset, const std::string& replacement);

 private:
  tfile::Tfile& file_;
  platform::OutputFile& output_;
  int64_t writtenEnd_ = 0;  ///< the end of the last bytes written
  std::string pages_;
};

}  // namespace qorvit
