#include "platform/read_ahead_input_file.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

namespace {

// Page-aligned: on some kernels a copy into a destination a few bytes off its source's
// place within a page runs several times slower.
constexpr std::size_t kBufferAlignment = 4096;

}  // namespace

void ReadAheadInputFile::BufferDelete::operator()(char* p) const {
  operator delete[](p, std::align_val_t(kBufferAlignment));
}

// Buffers are pooled because files are opened by the thousand.
class ReadAheadInputFile::Pool {
 public:
  Buffer acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        Buffer buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
      }
    }
    const std::size_t bytes = kReadAhead + InputFile::kViewSlack;
    Buffer buffer(new (std::align_val_t(kBufferAlignment)) char[bytes]);
    std::memset(buffer.get(), 0, bytes);
    return buffer;
  }
  void release(Buffer buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(buffer));
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

ReadAheadInputFile::Pool& ReadAheadInputFile::pool() {
  // Never destroyed: a reader held in a static may give its buffer back during exit.
  static Pool* pool = new Pool;
  return *pool;
}

ReadAheadInputFile::ReadAheadInputFile(int64_t fillAlignment, int closedErrorCode,
                                       int negativeSeekErrorCode)
    : fillAlignment_(fillAlignment > 0 ? fillAlignment : 1),
      closedErrorCode_(closedErrorCode),
      negativeSeekErrorCode_(negativeSeekErrorCode) {}

ReadAheadInputFile::~ReadAheadInputFile() { pool().release(std::move(buffer_)); }

void ReadAheadInputFile::releaseBuffer() {
  bufferLength_ = 0;
  pool().release(std::move(buffer_));
}

void ReadAheadInputFile::raiseIfClosed() const {
  if (!handleOpen()) throw IoError(closedErrorCode_);
}

void ReadAheadInputFile::seek(int64_t offset) {
  if (offset < 0) throw IoError(negativeSeekErrorCode_);
  raiseIfClosed();
  position_ = offset;
}

int32_t ReadAheadInputFile::read(void* buffer, int32_t count) {
  raiseIfClosed();
  char* out = static_cast<char*>(buffer);
  int32_t got = 0;
  while (got < count) {
    const int32_t want = count - got;
    if (holds(position_)) {
      const int64_t available = bufferStart_ + bufferLength_ - position_;
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(available, want));
      std::memcpy(out + got, buffer_.get() + (position_ - bufferStart_),
                  static_cast<std::size_t>(n));
      got += n;
      position_ += n;
      continue;
    }
    if (want >= kReadAhead) {
      // Large reads gain nothing from the buffer.
      const int64_t n = readBlockAt(out + got, want, position_);
      if (n == 0) break;
      got += static_cast<int32_t>(n);
      position_ += n;
      continue;
    }
    if (!fill()) break;
  }
  return got;
}

const uint8_t* ReadAheadInputFile::readInPlace(int32_t count, int32_t& got) {
  got = 0;
  raiseIfClosed();
  // A fill may start up to fillAlignment_ - 1 bytes before the position.
  if (count <= 0 || count > kReadAhead - (fillAlignment_ - 1)) return nullptr;
  const bool heldWhole = holds(position_) && position_ + count <= bufferStart_ + bufferLength_;
  // A buffer that ends early has met the end of the file.
  const bool heldToEnd = holds(position_) && bufferLength_ < kReadAhead;
  if (!heldWhole && !heldToEnd && !fill()) return reinterpret_cast<const uint8_t*>(buffer_.get());
  const int64_t available = bufferStart_ + bufferLength_ - position_;
  got = static_cast<int32_t>(std::min<int64_t>(available, count));
  const char* view = buffer_.get() + (position_ - bufferStart_);
  position_ += got;
  return reinterpret_cast<const uint8_t*>(view);
}

bool ReadAheadInputFile::fill() {
  if (!buffer_) buffer_ = pool().acquire();
  const int64_t start = position_ - position_ % fillAlignment_;
  bufferLength_ = 0;
  const int64_t filled = readBlockAt(buffer_.get(), kReadAhead, start);
  bufferStart_ = start;
  bufferLength_ = filled;
  return start + filled > position_;
}

}  // namespace platform
