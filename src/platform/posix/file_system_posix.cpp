// The file system on POSIX: directory snapshots, files read and written through file
// descriptors, and the atomic replacement of patch mode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/mask_match.h"
#include "platform/read_ahead_input_file.h"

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

ssize_t preadRetrying(int fd, void* buffer, std::size_t count, int64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Fills start at page boundaries: the kernel's copy into the page-aligned buffer then runs
// at full speed.
constexpr int64_t kPageSize = 4096;

class PosixInputFile final : public ReadAheadInputFile {
 public:
  PosixInputFile(int fd, int64_t sizeAtOpen)
      : ReadAheadInputFile(kPageSize, EBADF, EINVAL), fd_(fd), sizeAtOpen_(sizeAtOpen) {}
  ~PosixInputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t size() override {
    // The open has just taken the file's status; later calls ask again, since the file may
    // have changed under the reader.
    if (sizeAtOpen_ >= 0) return std::exchange(sizeAtOpen_, -1);
    struct stat info;
    if (fstat(fd_, &info) != 0) throw IoError(errno);
    return info.st_size;
  }

  void close() override {
    int fd = fd_;
    fd_ = -1;
    releaseBuffer();
    if (fd >= 0 && ::close(fd) != 0) throw IoError(errno);
  }

  int64_t copyTo(int64_t offset, int64_t count, OutputFile& output) override;

 private:
  int64_t readBlockAt(void* buffer, int64_t count, int64_t offset) override {
    // A regular file reads short only at its end.
    const ssize_t n = preadRetrying(fd_, buffer, static_cast<std::size_t>(count), offset);
    if (n < 0) throw IoError(errno);
    return n;
  }
  bool handleOpen() const override { return fd_ >= 0; }

  int fd_;
  int64_t sizeAtOpen_;  ///< -1 once size() has handed it out
};

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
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

// The kernel copies without a trip through user memory. Where it cannot (another file
// system, an old kernel, a file system without support) the portable copy takes over at
// the offset reached.
int64_t PosixInputFile::copyTo(int64_t offset, int64_t count, OutputFile& output) {
  if (count <= 0) return 0;
  seek(offset);
  auto* posixOutput = dynamic_cast<PosixOutputFile*>(&output);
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
      if (n == 0) {
        position_ = offset + copied;
        return copied;  // the input ended
      }
      copied += n;
    }
    position_ = offset + copied;
    if (copied == count) return copied;
  }
  return copied + InputFile::copyTo(offset + copied, count - copied, output);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<DirEntry> findEntries(const std::string& directory, const std::string& mask,
                                    uint32_t attributeSet) override {
    std::vector<DirEntry> entries;
    if (mask.empty()) return entries;
    // The walk lists a directory's files and right after them its subdirectories. The
    // second search takes the names that the first one read: the run creates files in a
    // directory, never subdirectories, so the answer is the same.
    std::vector<ListedName> names;
    if (attributeSet == kDirectory && lastListing_ && lastListing_->directory == directory) {
      names = std::move(lastListing_->names);
      lastListing_.reset();
    } else {
      lastListing_.reset();
      if (!listDirectory(directory, names)) return entries;
      if (attributeSet != kDirectory) lastListing_ = Listing{directory, names};
    }
    for (const ListedName& listed : names) {
      const std::string& name = listed.name;
      if (!maskMatches(mask, name)) continue;
      // Only a directory's or a file's name and kind matter to the walk; d_type tells
      // them without a status call, which is most of a tree walk's cost.
      if (listed.type == DT_DIR || listed.type == DT_REG) {
        DirEntry entry{name, 0, -1, 0};
        if (listed.type == DT_DIR) entry.attributes |= kDirectory;
        if (name[0] == '.') entry.attributes |= kHidden;
        if (admittedBy(entry.attributes, attributeSet)) entries.push_back(std::move(entry));
        continue;
      }
      const std::string path = directory + name;
      struct stat own;
      if (lstat(path.c_str(), &own) != 0) continue;
      struct stat target;
      const bool haveTarget = S_ISLNK(own.st_mode) && stat(path.c_str(), &target) == 0;
      auto entry = entryFromStat(name, own, haveTarget ? &target : nullptr);
      if (entry && admittedBy(entry->attributes, attributeSet)) {
        entries.push_back(std::move(*entry));
      }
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
    // O_NONBLOCK stays set: it has no effect on a regular file.
    return std::make_unique<PosixInputFile>(fd.release(), info.st_size);
  }

  EntryAndFile lookupAndOpen(const std::string& name) override {
    // One open and one status call for the file that nearly every look-up is followed by;
    // whatever is not a regular file gets the look-up's own answer.
    EntryAndFile result;
    if (name.empty()) return result;
    // A file of the directory listed last is opened relative to it: the kernel then
    // resolves one name instead of the whole path.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const bool inListedDirectory =
        listedFd_ >= 0 && name.size() > listedDirectory_.size() &&
        name.compare(0, listedDirectory_.size(), listedDirectory_) == 0 &&
        name.find('/', listedDirectory_.size()) == std::string::npos;
    ScopedFd fd(inListedDirectory
                    ? openat(listedFd_, name.c_str() + listedDirectory_.size(), kFlags)
                    : ::open(name.c_str(), kFlags));
    struct stat info;
    if (fd.get() >= 0 && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      result.entry = entryFromStat(baseName(name), info, nullptr);
      result.file = std::make_unique<PosixInputFile>(fd.release(), info.st_size);
      return result;
    }
    result.entry = lookupEntry(name);
    return result;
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

 private:
  struct ListedName {
    std::string name;
    unsigned char type;  ///< d_type: DT_UNKNOWN where the file system does not tell
  };
  struct Listing {
    std::string directory;
    std::vector<ListedName> names;
  };

  bool listDirectory(const std::string& directory, std::vector<ListedName>& names) {
    ScopedDir dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (dir.get() == nullptr) return false;
    while (struct dirent* raw = readdir(dir.get())) names.push_back({raw->d_name, raw->d_type});
    if (listedFd_ >= 0) ::close(listedFd_);
    listedFd_ = fcntl(dirfd(dir.get()), F_DUPFD_CLOEXEC, 0);
    listedDirectory_ = directory;
    return true;
  }

  std::optional<Listing> lastListing_;
  int listedFd_ = -1;  ///< the directory listed last, kept open for the files found in it
  std::string listedDirectory_;
};

}  // namespace

FileSystem& realFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
