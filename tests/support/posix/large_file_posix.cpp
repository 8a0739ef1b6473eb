/*
 * Creates, patches and samples files by offset, so a test touches only the few bytes it needs of a
 * very long file. Each call that opens the file does so through its own Descriptor, which closes
 * it on return or throw. No position is shared between calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/large_file.h"

namespace testing_support {

namespace {

class Descriptor {
 public:
  Descriptor(const std::string& path, int flags)
      : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    // A throw here skips the destructor, so close never sees a negative descriptor.
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  // Two copies would close the same descriptor twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void makeSparseFile(const std::string& path, int64_t length) {
  Descriptor file(path, O_WRONLY | O_CREAT | O_TRUNC);
  // Extending by truncation leaves a hole: no block of it is written.
  if (ftruncate(file.get(), static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot set the length of " + path);
  }
}

void writeAtOffset(const std::string& path, int64_t offset, const std::string& bytes) {
  // Without O_TRUNC the bytes around the patch stay as they are.
  Descriptor file(path, O_WRONLY);
  if (pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write into " + path);
  }
}

std::string readAtOffset(const std::string& path, int64_t offset, int32_t count) {
  Descriptor file(path, O_RDONLY);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  const ssize_t got = pread(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (got < 0) throw std::runtime_error("cannot read " + path);
  // Cuts the buffer to what was read: 4 bytes asked at offset 8 of a 10-byte file give 2, and an
  // offset at the end gives none.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

int64_t lengthOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return info.st_size;
}

}  // namespace testing_support
