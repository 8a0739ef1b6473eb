// The file system on POSIX: directory snapshots, files read and written through file
// descriptors, and the atomic replacement of patch mode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/mask_match.h"

namespace platform {

namespace {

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

 private:
  int fd_;
};

class ScopedDir {
 public:
  explicit ScopedDir(DIR* dir) : dir_(dir) {}
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;
  ~ScopedDir() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t size() override {
    struct stat info;
    if (fstat(fd_, &info) != 0) throw IoError(errno);
    return info.st_size;
  }

  void seek(int64_t offset) override {
    if (offset < 0) throw IoError(EINVAL);
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw IoError(errno);
  }

  int32_t read(void* buffer, int32_t count) override {
    int32_t got = 0;
    while (got < count) {
      ssize_t n = ::read(fd_, static_cast<char*>(buffer) + got, static_cast<size_t>(count - got));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoError(errno);
      }
      if (n == 0) break;
      got += static_cast<int32_t>(n);
    }
    return got;
  }

  void close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw IoError(errno);
  }

 private:
  int fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  WriteResult write(const void* data, int32_t count) override {
    WriteResult result;
    while (result.written < count) {
      ssize_t n = ::write(fd_, static_cast<const char*>(data) + result.written,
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

  int flushToStableStorage() override { return fsync(fd_) == 0 ? 0 : errno; }

  void close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw IoError(errno);
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<DirEntry> findEntries(const std::string& directory, const std::string& mask,
                                    uint32_t attributeSet) override {
    std::vector<DirEntry> entries;
    if (mask.empty()) return entries;
    ScopedDir dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (dir.get() == nullptr) return entries;
    const int dirFd = dirfd(dir.get());
    while (struct dirent* raw = readdir(dir.get())) {
      const std::string name = raw->d_name;
      if (!maskMatches(mask, name)) continue;
      struct stat own;
      if (fstatat(dirFd, raw->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      struct stat target;
      const bool haveTarget = S_ISLNK(own.st_mode) && fstatat(dirFd, raw->d_name, &target, 0) == 0;
      auto entry = entryFromStat(name, own, haveTarget ? &target : nullptr);
      if (entry && admittedBy(entry->attributes, attributeSet))
        entries.push_back(std::move(*entry));
    }
    // A snapshot in byte order: the walk's order is the same on every machine, and files
    // that the run creates in this directory are never delivered by this search.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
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
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixInputFile>(fd.release());
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& name,
                                           const std::string& modelName) override {
    ScopedFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw IoError(errno);
    struct stat model;
    if (stat(modelName.c_str(), &model) == 0) {
      // A patched executable stays executable; as root, the copy keeps the owner too.
      if (geteuid() == 0 && fchown(fd.get(), model.st_uid, model.st_gid) != 0) {
        // Refused (e.g. on a file system without owners): the copy keeps root's.
      }
      if (fchmod(fd.get(), model.st_mode & 07777) != 0) throw IoError(errno);
    }
    return std::make_unique<PosixOutputFile>(fd.release());
  }

  int replaceFile(const std::string& replacement, const std::string& target) override {
    if (rename(replacement.c_str(), target.c_str()) != 0) return errno;
    // Make the rename itself durable; some file systems cannot sync a directory.
    std::size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    ScopedFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) (void)fsync(dirFd.get());
    return 0;
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
