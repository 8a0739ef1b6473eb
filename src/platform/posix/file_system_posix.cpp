// The file system on POSIX: files read and written through file descriptors, and the
// by-name operations of tools and tests. The run itself works through directories
// (directory_posix.cpp).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/posix/files_posix.h"

namespace platform {

// Files of any size: every offset and size that reaches the system is 64 bits wide.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ssize_t preadRetrying(int fd, void* buffer, std::size_t count, int64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// flock locks belong to the open file description, so a duplicate descriptor holds the
// lock after the reader's own descriptor is closed, until the rename is done.
class PosixRewriteLock final : public RewriteLock {
 public:
  explicit PosixRewriteLock(int fd) : fd_(fd) {}
  bool tryAcquire() override {
    while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks (some network ones) cannot be locked at all; the
      // check of the file before the rename still stands.
      return errno != EWOULDBLOCK;
    }
    return true;
  }

 private:
  ScopedFd fd_;
};

}  // namespace

FileState fileStateOf(const struct stat& info) {
  FileState state;
  state.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  state.size = info.st_size;
  state.lastWriteTime = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  state.permissions = info.st_mode & 07777;
  state.owner = info.st_uid;
  state.group = info.st_gid;
  state.links = static_cast<int64_t>(info.st_nlink);
  return state;
}

// The attributes that the program's rules expect, from what POSIX has: a directory is
// S_ISDIR of the entry itself (so a link to a directory is never one), hidden means a
// dot name, read-only means no write permission for the owner. Only regular files, also
// through a link, and directories have attributes at all.
std::optional<DirEntry> entryFromStat(const std::string& name, const struct stat& own,
                                      const struct stat* target) {
  DirEntry entry;
  entry.name = name;
  const struct stat* info = &own;
  if (S_ISLNK(own.st_mode)) {
    if (target == nullptr || !S_ISREG(target->st_mode)) return std::nullopt;
    info = target;
  } else if (!S_ISDIR(own.st_mode) && !S_ISREG(own.st_mode)) {
    return std::nullopt;  // FIFOs, sockets and devices: opening a FIFO would hang the run
  }
  if (S_ISDIR(info->st_mode)) entry.attributes |= kDirectory;
  if (!name.empty() && name[0] == '.') entry.attributes |= kHidden;
  if ((info->st_mode & S_IWUSR) == 0) entry.attributes |= kReadOnly;
  entry.size = info->st_size;
  entry.lastWriteTime = info->st_mtime;
  return entry;
}

bool admittedBy(uint32_t attributes, uint32_t attributeSet) {
  constexpr uint32_t kFiltered = kHidden | kSystem | kVolumeLabel | kDirectory;
  return (attributes & kFiltered & ~attributeSet) == 0;
}

PosixInputFile::~PosixInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t PosixInputFile::size() {
  struct stat info;
  if (fstat(fd_, &info) != 0) throw IoError(errno);
  return info.st_size;
}

int32_t PosixInputFile::readBlockAt(int64_t offset, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // A regular file reads short only at its end; pread refuses a negative offset itself.
  const ssize_t n = preadRetrying(fd_, buffer, static_cast<std::size_t>(count), offset);
  if (n < 0) throw IoError(errno);
  return static_cast<int32_t>(n);
}

void PosixInputFile::close() { closeDescriptor(fd_); }

std::unique_ptr<InputFile> PosixInputFile::duplicate() {
  // Reads name their offset (pread), so two descriptors of one open file never disturb
  // each other.
  const int fd = fd_ >= 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return nullptr;
  return std::make_unique<PosixInputFile>(fd);
}

std::unique_ptr<RewriteLock> PosixInputFile::rewriteLock() {
  const int fd = fd_ >= 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return nullptr;
  return std::make_unique<PosixRewriteLock>(fd);
}

PosixOutputFile::~PosixOutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

WriteResult writeToDescriptor(int fd, const void* data, int32_t count) {
  WriteResult result;
  while (result.written < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(data) + result.written,
                        static_cast<size_t>(count - result.written));
    if (n < 0) {
      if (errno == EINTR) continue;
      result.errorCode = errno;
      break;
    }
    result.written += static_cast<int32_t>(n);
  }
  return result;
}

void closeDescriptor(int& fd) {
  const int closing = std::exchange(fd, -1);
  if (closing >= 0 && ::close(closing) != 0) throw IoError(errno);
}

int PosixOutputFile::flushToStableStorage() { return fsync(fd_) == 0 ? 0 : errno; }

// The kernel copies without a trip through user memory. Where it cannot (another file
// system, an old kernel, a file system without support) the portable copy takes over at
// the offset reached.
int64_t PosixInputFile::copyBytesTo(int64_t offset, int64_t count, OutputFile& output) {
  if (count <= 0) return 0;
  auto* posixOutput = dynamic_cast<DescriptorOutput*>(&output);
  int64_t copied = 0;
  if (posixOutput != nullptr && posixOutput->fd() >= 0) {
    while (copied < count) {
      loff_t inputOffset = offset + copied;
      const std::size_t want =
          static_cast<std::size_t>(std::min<int64_t>(count - copied, int64_t{kCopyChunk} * 64));
      ssize_t n = copy_file_range(fd_, &inputOffset, posixOutput->fd(), nullptr, want, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        throw IoError(errno);
      }
      if (n == 0) return copied;  // the input ended
      copied += n;
    }
    if (copied == count) return copied;
  }
  return copied + InputFile::copyBytesTo(offset + copied, count - copied, output);
}

// lseek moves the descriptor's position, which no read here uses (pread names its offset).
// Where the file system cannot tell holes (EINVAL, EOPNOTSUPP), the file is all data: the
// reads themselves say what it holds.
int64_t PosixInputFile::dataFrom(int64_t offset) {
  const off_t data = lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return data;
  if (errno != ENXIO) return offset;
  // No data at or after offset: a hole to the end, or offset at or past the end.
  return std::max(offset, size());
}

int64_t PosixInputFile::holeFrom(int64_t offset) {
  const off_t hole = lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole >= 0) return hole;
  if (errno != ENXIO) return INT64_MAX;
  return offset;  // at or past the end
}

int leaveHoleInDescriptor(int fd, int64_t count) {
  if (count <= 0) return 0;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  struct stat info;
  if (at < 0 || fstat(fd, &info) != 0) return errno;
  const off_t end = at + static_cast<off_t>(count);
  // Front to back, the position is the file's end: growing the file makes the hole.
  if (info.st_size < end && ftruncate(fd, end) != 0) return errno;
  return lseek(fd, end, SEEK_SET) < 0 ? errno : 0;
}

namespace {

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    try {
      return openPosixDirectory(AT_FDCWD, path.empty() ? "." : path.c_str(), 0);
    } catch (const IoError&) {
      return nullptr;  // a directory that cannot be searched yields nothing
    }
  }

  std::optional<DirEntry> lookupEntry(const std::string& name) override {
    struct stat own;
    if (name.empty() || lstat(name.c_str(), &own) != 0) return std::nullopt;
    struct stat target;
    const bool haveTarget = S_ISLNK(own.st_mode) && stat(name.c_str(), &target) == 0;
    return entryFromStat(baseName(name), own, haveTarget ? &target : nullptr);
  }

  std::unique_ptr<InputFile> openForReading(const std::string& name) override {
    // O_NONBLOCK keeps a FIFO that slipped in from blocking the open; it is refused below.
    ScopedFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw IoError(errno);
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throw IoError(errno);
    if (S_ISDIR(info.st_mode)) throw IoError(EISDIR);
    if (!S_ISREG(info.st_mode)) throw IoError(EINVAL);
    // O_NONBLOCK stays set: it has no effect on a regular file.
    return std::make_unique<PosixInputFile>(fd.release());
  }

  EntryAndFile lookupAndOpen(const std::string& name) override {
    // One open and one status call for the file that nearly every look-up is followed by;
    // whatever is not a regular file gets the look-up's own answer.
    EntryAndFile result;
    if (name.empty()) return result;
    ScopedFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    if (fd.get() >= 0 && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      result.entry = entryFromStat(baseName(name), info, nullptr);
      result.file = std::make_unique<PosixInputFile>(fd.release());
      return result;
    }
    result.entry = lookupEntry(name);
    return result;
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& name,
                                           const std::string& modelName) override {
    // O_NONBLOCK: a FIFO at the name fails the open instead of waiting for a reader.
    ScopedFd fd(::open(name.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.get() < 0) throw IoError(errno);
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throw IoError(errno);
    if (!S_ISREG(info.st_mode)) throw IoError(EINVAL);
    struct stat model;
    if (stat(modelName.c_str(), &model) == 0 && fchmod(fd.get(), model.st_mode & 07777) != 0) {
      throw IoError(errno);
    }
    return std::make_unique<PosixOutputFile>(fd.release());
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
