// Directories on POSIX: one descriptor per directory, and every name resolved relative to
// it, so that a directory swapped for a link after it was opened is never followed. The
// run's copies are new files under fresh names (O_EXCL, O_NOFOLLOW), renamed to their names
// when complete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/interrupt_cleanup_posix.h"
#include "platform/posix/mask_match.h"
#include "platform/temporary_name.h"

namespace platform {

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  int fd() const { return fd_.get(); }

  FileIdentity identity() const override { return identity_; }
  std::vector<DirEntry> list(const std::string& mask, uint32_t attributeSet) override;
  OpenedFile openFile(const std::string& name) override;
  std::optional<FileState> stateOf(const std::string& name) override;
  std::unique_ptr<Directory> openSubdirectory(const std::string& name) override {
    return openPosixDirectory(fd_.get(), name.c_str(), O_NOFOLLOW);
  }
  std::unique_ptr<TemporaryFile> createTemporary(const FileState& model) override;
  int refusesNewFiles() override {
    // A new name needs write and search permission in the directory, as the process's
    // effective ids hold them; a read-only mount refuses with EROFS.
    return faccessat(fd_.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }

 private:
  struct ListedName {
    std::string name;
    unsigned char type;  ///< d_type: DT_UNKNOWN where the file system does not tell
  };
  std::vector<ListedName> readNames() const;

  ScopedFd fd_;
  FileIdentity identity_;
  std::optional<std::vector<ListedName>> names_;  ///< the snapshot, read at the first list
};

class PosixTemporaryFile final : public TemporaryFile, public DescriptorOutput {
 public:
  /// Takes over fd; directoryFd is the descriptor of the directory it was made in, which
  /// outlives it. Notes the file for removal on an interrupt.
  PosixTemporaryFile(int fd, int directoryFd, std::string name, FileIdentity identity)
      : fd_(fd), directoryFd_(directoryFd), name_(std::move(name)), identity_(identity) {
    noteTemporaryFile(directoryFd_, name_.c_str());
  }
  ~PosixTemporaryFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!named_) {
      (void)unlinkat(directoryFd_, name_.c_str(), 0);
      forgetTemporaryFile();
    }
  }
  PosixTemporaryFile(const PosixTemporaryFile&) = delete;
  PosixTemporaryFile& operator=(const PosixTemporaryFile&) = delete;

  int fd() const override { return fd_; }
  WriteResult write(const void* data, int32_t count) override {
    return writeToDescriptor(fd_, data, count);
  }
  WriteResult writeAt(int64_t offset, const void* data, int32_t count) override {
    return writeToDescriptorAt(fd_, offset, data, count);
  }
  int flushToStableStorage() override { return fsync(fd_) == 0 ? 0 : errno; }
  void close() override { closeDescriptor(fd_); }
  FileIdentity identity() const override { return identity_; }

  int moveTo(Directory& directory, const std::string& name) override {
    auto& target = dynamic_cast<PosixDirectory&>(directory);
    if (renameat(directoryFd_, name_.c_str(), target.fd(), name.c_str()) != 0) return errno;
    named();
    return 0;
  }

  ReplaceOutcome replace(const std::string& name, const FileState& expected,
                         std::unique_ptr<RewriteLock> lock, int& errorCode) override {
    // The lock is held across the check and the rename, so no other run can come between
    // them; it is released when this returns.
    (void)lock;
    struct stat now;
    if (fstatat(directoryFd_, name.c_str(), &now, 0) != 0 ||
        !unchangedSince(fileStateOf(now), expected)) {
      return ReplaceOutcome::kFileChanged;
    }
    if (renameat(directoryFd_, name_.c_str(), directoryFd_, name.c_str()) != 0) {
      errorCode = errno;
      return ReplaceOutcome::kRefused;
    }
    named();
    // Make the rename itself durable; some file systems cannot sync a directory.
    (void)fsync(directoryFd_);
    return ReplaceOutcome::kReplaced;
  }

 private:
  void named() {
    named_ = true;
    forgetTemporaryFile();
  }

  int fd_;
  int directoryFd_;
  std::string name_;
  FileIdentity identity_;
  bool named_ = false;
};

std::vector<PosixDirectory::ListedName> PosixDirectory::readNames() const {
  std::vector<ListedName> names;
  // The listing reads through a descriptor of its own, which shares the directory's
  // position: it starts from the beginning.
  const int copy = fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  rewinddir(dir);
  while (struct dirent* raw = readdir(dir)) names.push_back({raw->d_name, raw->d_type});
  closedir(dir);
  return names;
}

std::vector<DirEntry> PosixDirectory::list(const std::string& mask, uint32_t attributeSet) {
  std::vector<DirEntry> entries;
  if (mask.empty()) return entries;
  if (!names_) names_ = readNames();
  for (const ListedName& listed : *names_) {
    const std::string& name = listed.name;
    if (!maskMatches(mask, name)) continue;
    // Only a directory's or a file's name and kind matter to the walk; d_type tells them
    // without a status call, which is most of a tree walk's cost.
    if (listed.type == DT_DIR || listed.type == DT_REG) {
      DirEntry entry{name, 0, -1, 0};
      if (listed.type == DT_DIR) entry.attributes |= kDirectory;
      if (name[0] == '.') entry.attributes |= kHidden;
      if (admittedBy(entry.attributes, attributeSet)) entries.push_back(std::move(entry));
      continue;
    }
    struct stat own;
    if (fstatat(fd_.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    struct stat target;
    const bool haveTarget =
        S_ISLNK(own.st_mode) && fstatat(fd_.get(), name.c_str(), &target, 0) == 0;
    auto entry = entryFromStat(name, own, haveTarget ? &target : nullptr);
    if (entry && admittedBy(entry->attributes, attributeSet)) entries.push_back(std::move(*entry));
  }
  // A snapshot in byte order: the walk's order is the same on every machine.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

OpenedFile PosixDirectory::openFile(const std::string& name) {
  // O_NONBLOCK keeps a FIFO that slipped in since the listing from blocking the open; it is
  // refused below, and has no effect on a regular file.
  ScopedFd fd(openat(fd_.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw IoError(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) throw IoError(errno);
  if (S_ISDIR(info.st_mode)) throw IoError(EISDIR);
  if (!S_ISREG(info.st_mode)) throw IoError(EINVAL);
  OpenedFile opened;
  opened.state = fileStateOf(info);
  opened.file = std::make_unique<PosixInputFile>(fd.release());
  return opened;
}

std::optional<FileState> PosixDirectory::stateOf(const std::string& name) {
  struct stat info;
  if (name.empty() || fstatat(fd_.get(), name.c_str(), &info, 0) != 0) return std::nullopt;
  return fileStateOf(info);
}

std::unique_ptr<TemporaryFile> PosixDirectory::createTemporary(const FileState& model) {
  int fd = -1;
  // O_EXCL with O_NOFOLLOW: never an existing file, nor whatever a link planted at the
  // name points to.
  const std::string name = createUnderFreshName(
      [&](const std::string& candidate) {
        fd = openat(fd_.get(), candidate.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return true;
        if (errno == EEXIST) return false;
        throw IoError(errno);
      },
      EEXIST);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    (void)unlinkat(fd_.get(), name.c_str(), 0);
    throw IoError(code);
  }
  auto temporary = std::make_unique<PosixTemporaryFile>(fd, fd_.get(), name, identityOf(info));
  // A patched executable stays executable; as root, the copy keeps the owner too (which a
  // file system without owners refuses).
  if (geteuid() == 0 && model.owner >= 0 &&
      fchown(fd, static_cast<uid_t>(model.owner), static_cast<gid_t>(model.group)) != 0) {
    // Refused: the copy keeps root's owner.
  }
  if (fchmod(fd, model.permissions) != 0) throw IoError(errno);
  return temporary;
}

}  // namespace

std::unique_ptr<Directory> openPosixDirectory(int atFd, const char* path, int flags) {
  ScopedFd fd(openat(atFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
  if (fd.get() < 0) throw IoError(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) throw IoError(errno);
  return std::make_unique<PosixDirectory>(fd.release(), identityOf(info));
}

}  // namespace platform
