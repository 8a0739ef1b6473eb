// Tfile: the program's only way of reading a file. A read-only, random-access file with
// one window of buffered bytes; reads that the window holds touch neither the file nor
// its position. One instance serves many files in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

class Tfile {
 public:
  /// create: a closed instance with a window of windowSize bytes, allocated once.
  explicit Tfile(int32_t windowSize, platform::FileSystem& fileSystem = platform::realFileSystem());
  Tfile(const Tfile&) = delete;
  Tfile& operator=(const Tfile&) = delete;
  /// Closes the file quietly when destroy() was not called.
  ~Tfile();

  /// Closes the file when it is open and releases the window; raises IoError when the
  /// platform cannot close the file.
  void destroy();

  /// Opens a file for reading. False, with an empty fileName and a fileSize of 0, when
  /// there is no such entry, it is a directory or a volume label, it cannot be opened,
  /// or it is 2 GiB or larger (then tooLarge() is true).
  bool open(const std::string& name);
  /// True when the file was closed or was not open; false (still open) when the
  /// platform refused.
  bool close();
  /// Sets position; touches the file only when the window does not hold the offset.
  /// False on a closed instance or when the platform refuses; position is then unchanged.
  bool seek(int32_t offset);
  /// Copies count bytes at offset into destination, refilling the window at exactly the
  /// offset that needs it. False when a byte could not be delivered; the destination then
  /// holds the bytes before it. An I/O error of the block read is raised.
  bool readAt(int32_t offset, int32_t count, void* destination);
  /// The byte at position, 0 when it cannot be read.
  uint8_t readByte();
  /// The 16-bit little-endian value at position; missing bytes read as 0.
  uint16_t readWord();

  /// Finds the first hit of pattern beginning in [start, start + count). Sets hitOffset
  /// to the hit, to one past the range when there is none, or to -1 when the file is not
  /// open or start lies beyond its end.
  bool search(int32_t start, int32_t count, const std::string& pattern, int32_t& hitOffset,
              uint8_t jokerByte, bool ignoreCase);

  /// Appends count bytes of the file from start to output. True when the whole range was
  /// written; false, with nothing written, for a negative count or a range past the end.
  /// I/O errors of reading and writing are raised.
  bool copyRange(int32_t start, int32_t count, platform::OutputFile& output);

  int32_t fileSize() const { return fileSize_; }
  const std::string& fileName() const { return fileName_; }
  uint32_t attributes() const { return attributes_; }
  bool isOpen() const { return isOpen_; }
  int32_t position() const { return position_; }
  bool readFailed() const { return readFailed_; }
  int32_t lastReadCount() const { return lastReadCount_; }
  /// The last failed open refused a file of 2 GiB or more.
  bool tooLarge() const { return tooLarge_; }

  static constexpr int64_t kMaxFileSize = int64_t{1} << 31;

 private:
  bool holds(int64_t offset) const {
    return offset >= windowStart_ && offset < int64_t{windowStart_} + windowLength_;
  }
  void failOpen();

  platform::FileSystem& fileSystem_;
  std::unique_ptr<platform::InputFile> osFile_;
  std::vector<uint8_t> window_;
  int32_t windowStart_ = 0;
  int32_t windowLength_ = 0;
  bool isOpen_ = false;
  int32_t position_ = 0;
  bool readFailed_ = false;
  int32_t lastReadCount_ = 0;
  std::string fileName_;
  int32_t fileSize_ = 0;
  uint32_t attributes_ = 0;
  bool tooLarge_ = false;
};
