// An input file whose block reads are served from a read-ahead buffer: the reader's small
// window refills then cost no system call each, and readInPlace hands out the buffered
// bytes without a copy. The buffer is keyed by file offset, so seek only moves the
// position. Each platform supplies the positioned block read beneath it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace platform {

class ReadAheadInputFile : public InputFile {
 public:
  static constexpr int32_t kReadAhead = 256 * 1024;

  ~ReadAheadInputFile() override;
  void seek(int64_t offset) final;
  int32_t read(void* buffer, int32_t count) final;
  const uint8_t* readInPlace(int32_t count, int32_t& got) final;

 protected:
  /// fillAlignment: fills start at a multiple of it at or below the position that needs
  /// them. The two codes are raised for a closed file and for a negative offset.
  ReadAheadInputFile(int64_t fillAlignment, int closedErrorCode, int negativeSeekErrorCode);

  /// Reads up to count bytes at offset; fewer only at the end of the file, 0 there.
  /// Raises IoError.
  virtual int64_t readBlockAt(void* buffer, int64_t count, int64_t offset) = 0;
  virtual bool handleOpen() const = 0;

  /// Forgets the buffered bytes and gives the buffer back; for close.
  void releaseBuffer();
  void raiseIfClosed() const;

  int64_t position_ = 0;

 private:
  struct BufferDelete {
    void operator()(char* p) const;
  };
  using Buffer = std::unique_ptr<char[], BufferDelete>;
  class Pool;
  static Pool& pool();

  bool holds(int64_t offset) const {
    return offset >= bufferStart_ && offset < bufferStart_ + bufferLength_;
  }
  bool fill();

  const int64_t fillAlignment_;
  const int closedErrorCode_;
  const int negativeSeekErrorCode_;
  Buffer buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferLength_ = 0;
};

}  // namespace platform
