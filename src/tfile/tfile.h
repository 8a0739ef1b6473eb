// Tfile: the program's only way of reading a file. A read-only, random-access file with
// one window of buffered bytes; reads that the window holds touch neither the file nor
// its position. One instance serves many files in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "tfile/read_ahead.h"
#include "tfile/search_plan.h"

namespace tfile {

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

  /// Opens a file of any size for reading. False, with an empty fileName and a fileSize
  /// of 0, when there is no such entry, it is a directory or a volume label, or it cannot
  /// be opened.
  bool open(const std::string& name);
  /// Takes a file that the caller opened, with its state at that open (name is what
  /// fileName() then tells), and opens the reader on it, as open(name) does after its own
  /// open. Such a file is never opened again by its name: seek(0) only positions it, so
  /// every byte comes from this file.
  bool open(const std::string& name, platform::OpenedFile opened);
  /// True when the file was closed or was not open; false (still open) when the
  /// platform refused.
  bool close();
  /// Sets position; touches the file only when the window does not hold the offset.
  /// False on a closed instance or when the platform refuses; position is then unchanged.
  bool seek(int64_t offset);
  /// Copies count bytes at offset into destination, refilling the window at exactly the
  /// offset that needs it. False when a byte could not be delivered; the destination then
  /// holds the bytes before it. An I/O error of the block read is raised. A refill reads
  /// from the file only when the read-ahead does not hold the window already.
  bool readAt(int64_t offset, int64_t count, void* destination);
  /// The byte at position, 0 when it cannot be read.
  uint8_t readByte();
  /// The 16-bit little-endian value at position; missing bytes read as 0.
  uint16_t readWord();

  /// Finds the first hit of pattern (at least one byte) beginning in [start, start + count),
  /// the range clamped to the file. A hit lies wholly inside the file; its first byte is
  /// compared exactly, the others match a joker position (a pattern byte equal to a
  /// non-zero jokerByte) whatever they are; ignoreCase folds a-z to A-Z on both sides.
  /// Sets hitOffset to the hit; when there is none, to one past the range's end (or past
  /// start for a negative count); to -1, with a false result, when the file cannot be
  /// (re)opened, start lies beyond its end, or positioning at start fails (or the pattern
  /// is empty). An I/O error of a window refill is raised. Its time grows with the range
  /// (and the pattern's pieces between joker positions), never with the range times the
  /// pattern's length. For a pattern of up to 64 bytes the window is refilled exactly where
  /// the plain byte-by-byte scan refills it; a longer one reads the bytes of candidates that
  /// cross the window's end through the window in order, once, where the plain scan would
  /// refill the window once per byte compared.
  [[nodiscard]] bool search(int64_t start, int64_t count, const std::string& pattern,
                            int64_t& hitOffset, uint8_t jokerByte, bool ignoreCase);

  /// Appends count bytes of the file from start to output, without using the window. True
  /// when the whole range was written (count 0: nothing to write); false, with nothing
  /// written, for a negative count or a range past the end the file had at its open; false
  /// too when the file has shrunk since and ends inside the range (the bytes up to its end
  /// are written then: the caller drops such a copy). The copy holds at most 1 MiB in
  /// memory whatever the range. I/O errors of positioning, reading and writing (also a
  /// short write) are raised.
  [[nodiscard]] bool copyRange(int64_t start, int64_t count, platform::OutputFile& output);

  /// A second handle of the open file for a reader of its own (the workers of a parallel
  /// search): it reads the very file this one reads, also after a close or a reopen here.
  /// Nothing when the file is not open or the platform has no second handle.
  std::unique_ptr<platform::InputFile> duplicateFile() const {
    return isOpen_ && osFile_ && !closeRefused_ ? osFile_->duplicate() : nullptr;
  }

  /// Makes output, still empty, a clone of the whole file: the file system shares the
  /// file's storage with it, so that only the bytes that change need writing
  /// (OutputFile::writeAt). True when output holds the file's fileSize() bytes; false,
  /// with output still empty, where the platform or the file system shares no storage or
  /// the file no longer has fileSize() bytes. Touches neither the window nor the position.
  [[nodiscard]] bool cloneInto(platform::OutputFile& output);
  /// True when the file has fewer bytes now than fileSize(), as the platform tells (the
  /// window is not asked). An I/O error of the platform's answer is raised.
  [[nodiscard]] bool hasShrunk();

  int64_t fileSize() const { return fileSize_; }
  /// The window's size as created (0 after destroy()).
  int32_t windowSize() const { return windowSize_; }
  const std::string& fileName() const { return fileName_; }
  uint32_t attributes() const { return attributes_; }
  bool isOpen() const { return isOpen_; }
  int64_t position() const { return position_; }
  bool readFailed() const { return readFailed_; }
  int32_t lastReadCount() const { return lastReadCount_; }

  /// Records the offset of every later refill of the window in offsets (no record when
  /// null). Tests and benchmarks compare them with the refills of a byte-by-byte scan.
  void recordRefills(std::vector<int64_t>* offsets) { refillRecord_ = offsets; }
  /// The search's scan state for the current file and pattern (tests and benchmarks read
  /// its counts).
  const ScanGuard& scanGuard() const { return scanGuard_; }

 private:
  bool holds(int64_t offset) const {
    return offset >= windowStart_ && offset < windowStart_ + windowLength_;
  }
  void failOpen();
  /// The part of an open that follows the platform's own open.
  bool takeOpenedFile(std::unique_ptr<platform::InputFile> file, int64_t sizeAtOpen);
  /// Refills the window at offset p; false, with readFailed set, when positioning fails or
  /// no byte came.
  bool refill(int64_t p);
  /// Copies up to count bytes at offset to out through the window; returns how many came
  /// (fewer only where the file ends). position is not moved.
  int64_t deliver(int64_t offset, int64_t count, uint8_t* out);
  /// The careful path of the search for a candidate at f that runs past the window's end.
  bool matchesAcrossWindow(int64_t f, const SearchPlan& plan);
  /// A capped plan's candidates in [f, until) (each wholly inside the file as opened),
  /// searched in a buffer that holds their bytes: the first hit, or -1. shrank is set when
  /// the file ended before their last byte.
  int64_t searchAcrossWindows(int64_t f, int64_t until, const SearchPlan& plan, bool& shrank);
  const SearchPlan& planFor(const std::string& pattern, uint8_t jokerByte, bool ignoreCase);

  platform::FileSystem& fileSystem_;
  std::unique_ptr<platform::InputFile> osFile_;
  /// Set while nothing has been read through osFile_ since it was opened: reopening it by
  /// name for seek(0) would give the very same state, so it is kept.
  bool osFileUntouched_ = false;
  /// False for a file handed to open by the caller: it is never opened again by name.
  bool reopensByName_ = true;
  /// The platform refused the close of osFile_; its handle is gone all the same, so a
  /// refill fails as on a closed file.
  bool closeRefused_ = false;
  /// The window's bytes: a view into the read-ahead, which is this reader's own.
  ReadAhead readAhead_;
  const uint8_t* windowData_ = nullptr;
  int32_t windowSize_ = 0;
  int64_t windowStart_ = 0;
  int32_t windowLength_ = 0;
  bool isOpen_ = false;
  int64_t position_ = 0;
  bool readFailed_ = false;
  int32_t lastReadCount_ = 0;
  std::string fileName_;
  int64_t fileSize_ = 0;
  uint32_t attributes_ = 0;
  std::vector<int64_t>* refillRecord_ = nullptr;
  SearchPlan plan_;
  bool havePlan_ = false;
  /// What the scan has seen of this file's data with this plan.
  ScanGuard scanGuard_;
  /// The bytes of a capped plan's candidates that run past the window's end.
  std::vector<uint8_t> acrossWindows_;
};

}  // namespace tfile
