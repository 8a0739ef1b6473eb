// The POSIX file layer's own pieces, shared by its files: descriptors owned by one object,
// the reader and writer of open files, and what a status call tells the program.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/file_system.h"

namespace platform {

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor held and takes fd instead.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

/// The state of a file from its status.
FileState fileStateOf(const struct stat& info);

/// The directory entry that the program's rules make of a status (and, for a symbolic
/// link, of its target's status): nothing for anything but a directory or a regular file,
/// also through a link.
std::optional<DirEntry> entryFromStat(const std::string& name, const struct stat& own,
                                      const struct stat* target);

/// True when the attribute set admits an entry with these attributes.
bool admittedBy(uint32_t attributes, uint32_t attributeSet);

class PosixInputFile final : public InputFile {
 public:
  /// Takes over fd.
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override;
  /// The descriptor, or -1 once the file is closed.
  int fd() const { return fd_; }

  int64_t size() override;
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override;
  void close() override;
  bool cloneTo(OutputFile& output, int64_t expectedSize) override;
  int64_t dataFrom(int64_t offset) override;
  int64_t holeFrom(int64_t offset) override;
  std::unique_ptr<InputFile> duplicate() override;
  std::unique_ptr<RewriteLock> rewriteLock() override;

 protected:
  int64_t copyBytesTo(int64_t offset, int64_t count, OutputFile& output) override;

 private:
  int fd_;
};

/// An output written through a descriptor, so that the kernel can copy into it directly.
class DescriptorOutput {
 public:
  virtual ~DescriptorOutput() = default;
  /// The descriptor, or -1 once the output is closed.
  virtual int fd() const = 0;
};

/// Writes all bytes to fd; a failure is reported with the bytes written before it.
WriteResult writeToDescriptor(int fd, const void* data, int32_t count);
/// Writes all bytes to fd at offset (pwrite), leaving its position; a failure is reported
/// with the bytes written before it.
WriteResult writeToDescriptorAt(int fd, int64_t offset, const void* data, int32_t count);

/// Leaves count bytes behind fd's position unwritten, as a hole, and moves the position
/// behind them (OutputFile::leaveHole); returns 0 or errno.
int leaveHoleInDescriptor(int fd, int64_t count);

/// Closes fd, raising IoError when the system reports a failure; fd is -1 afterwards.
void closeDescriptor(int& fd);

class PosixOutputFile final : public OutputFile, public DescriptorOutput {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override;
  int fd() const override { return fd_; }

  WriteResult write(const void* data, int32_t count) override {
    return writeToDescriptor(fd_, data, count);
  }
  WriteResult writeAt(int64_t offset, const void* data, int32_t count) override {
    return writeToDescriptorAt(fd_, offset, data, count);
  }
  int leaveHole(int64_t count) override { return leaveHoleInDescriptor(fd_, count); }
  int flushToStableStorage() override;
  void close() override { closeDescriptor(fd_); }

 private:
  int fd_;
};

/// Opens a directory that a path or a directory descriptor and a name lead to, as a
/// Directory; flags are the open's extra flags (O_NOFOLLOW for a subdirectory).
std::unique_ptr<Directory> openPosixDirectory(int atFd, const char* path, int flags);

}  // namespace platform
