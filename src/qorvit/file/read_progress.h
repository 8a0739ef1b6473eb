// How far the work on one file is, as its reads and its range copies tell: the searched
// file's handles (and every second handle made from them) count what they read and copy,
// so that a progress line can show it. The counts are the workers' too, so they are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace qorvit {

struct ReadProgress {
  std::atomic<int64_t> readEnd{0};   ///< the end of the furthest read so far
  std::atomic<int64_t> copyEnd{0};   ///< where the range copy stands
  std::atomic<bool> copying{false};  ///< a range copy has begun
};

/// file, counting into progress what it and its duplicates read and copy. A range copy's
/// data is copied in pieces of kCountedCopyPiece bytes, so that the count moves while it
/// runs; its holes stay holes.
std::unique_ptr<platform::InputFile> countedInput(std::unique_ptr<platform::InputFile> file,
                                                  std::shared_ptr<ReadProgress> progress);

constexpr int64_t kCountedCopyPiece = int64_t{16} << 20;

}  // namespace qorvit
