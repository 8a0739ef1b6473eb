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
#include "platform/posix/carried_attributes_posix.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/interrupt_cleanup_posix.h"
#include "platform/posix/mask_match.h"
#include "platform/temporary_name.h"
#include "platform/threads.h"

namespace platform {

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

class PosixDirectory final : public Directory {
 public:
  /// listable: the descriptor may read the directory's names (it is not one of O_PATH).
  PosixDirectory(int fd, FileIdentity identity, bool listable)
      : fd_(fd), identity_(identity), listable_(listable) {}
  int fd() const { return fd_.get(); }

  FileIdentity identity() const override { return identity_; }
  std::vector<DirEntry> list(const std::string& mask, uint32_t attributeSet) override;
  OpenedFile openFile(const std::string& name) override;
  std::optional<FileState> stateOf(const std::string& name) override;
  std::unique_ptr<Directory> openSubdirectory(const std::string& name) override {
    return openPosixDirectory(fd_.get(), name.c_str(), O_NOFOLLOW);
  }
  std::unique_ptr<TemporaryFile> createTemporary(const FileState& model, InputFile* source,
                                                 CopyPurpose purpose) override;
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
  std::vector<DirEntry> entryNamed(const std::string& name, uint32_t attributeSet) const;

  ScopedFd fd_;
  FileIdentity identity_;
  bool listable_;
  std::optional<std::vector<ListedName>> names_;  ///< the snapshot, read at the first list
};

class PosixTemporaryFile final : public TemporaryFile, public DescriptorOutput {
 public:
  /// Takes over fd; directoryFd is the descriptor of the directory it was made in, which
  /// outlives it. Notes the file for removal on an interrupt; the caller holds the
  /// interrupts back from before the file's creation until then.
  PosixTemporaryFile(int fd, int directoryFd, std::string name, FileIdentity identity,
                     CarriedAttributes carried)
      : fd_(fd),
        directoryFd_(directoryFd),
        name_(std::move(name)),
        identity_(identity),
        carried_(std::move(carried)) {
    noteTemporaryFile(directoryFd_, name_.c_str());
  }
  ~PosixTemporaryFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!named_) {
      const InterruptsHeld held;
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
  int leaveHole(int64_t count) override { return leaveHoleInDescriptor(fd_, count); }
  int flushToStableStorage() override { return fsync(fd_) == 0 ? 0 : errno; }
  void close() override { closeDescriptor(fd_); }
  FileIdentity identity() const override { return identity_; }
  int carryAttributes() override { return fd_ < 0 ? EBADF : carried_.applyTo(fd_); }

  int moveTo(Directory& directory, const std::string& name) override {
    auto& target = dynamic_cast<PosixDirectory&>(directory);
    const InterruptsHeld held;
    if (!stillNamed()) return kNotTheCopyCode;
    if (renameat(directoryFd_, name_.c_str(), target.fd(), name.c_str()) != 0) return errno;
    named();
    return holdsThisFile(target.fd(), name) ? 0 : kNotTheCopyCode;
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
    const InterruptsHeld held;
    if (!stillNamed()) return ReplaceOutcome::kNotTheCopy;
    if (renameat(directoryFd_, name_.c_str(), directoryFd_, name.c_str()) != 0) {
      errorCode = errno;
      return ReplaceOutcome::kRefused;
    }
    named();
    if (!holdsThisFile(directoryFd_, name)) return ReplaceOutcome::kNotTheCopy;
    // Make the rename itself durable; some file systems cannot sync a directory.
    (void)fsync(directoryFd_);
    return ReplaceOutcome::kReplaced;
  }

  int dropPrivileges() override {
    if (!carried_.grantsPrivileges()) return 0;
    // The copy is closed: it is opened again by its temporary name, and only if that name
    // still leads to it (a FIFO or device planted there is never opened for more than that).
    if (!holdsThisFile(directoryFd_, name_)) return kNotTheCopyCode;
    ScopedFd fd(openat(directoryFd_, name_.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return errno;
    if (identityOf(info) != identity_) return kNotTheCopyCode;
    return carried_.dropPrivilegesOf(fd.get());
  }

 private:
  // Whoever may write the directory may rename the temporary name away and put a file of
  // their own there: what is renamed must be this file, and what the name holds after the
  // rename too (another process may come between the check and the rename).
  bool holdsThisFile(int directoryFd, const std::string& name) const {
    struct stat info;
    return fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           identityOf(info) == identity_;
  }
  bool stillNamed() {
    if (holdsThisFile(directoryFd_, name_)) return true;
    // The name is another's now: it is never removed.
    named();
    return false;
  }
  void named() {
    named_ = true;
    forgetTemporaryFile();
  }

  int fd_;
  int directoryFd_;
  std::string name_;
  FileIdentity identity_;
  CarriedAttributes carried_;
  bool named_ = false;
};

#ifdef __linux__
// Linux reads the names straight from the directory's own descriptor, which nothing else
// reads and which starts at the beginning: no second descriptor, no status or flag calls,
// no rewind.
std::vector<PosixDirectory::ListedName> PosixDirectory::readNames() const {
  std::vector<ListedName> names;
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd_.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* raw = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += raw->d_reclen;
      const char* name = raw->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      names.push_back({name, raw->d_type});
    }
  }
  return names;
}
#else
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
#endif

std::vector<DirEntry> PosixDirectory::entryNamed(const std::string& name,
                                                 uint32_t attributeSet) const {
  std::vector<DirEntry> entries;
  struct stat own;
  if (fstatat(fd_.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return entries;
  struct stat target;
  const bool haveTarget = S_ISLNK(own.st_mode) && fstatat(fd_.get(), name.c_str(), &target, 0) == 0;
  auto entry = entryFromStat(name, own, haveTarget ? &target : nullptr);
  if (entry && admittedBy(entry->attributes, attributeSet)) entries.push_back(std::move(*entry));
  return entries;
}

std::vector<DirEntry> PosixDirectory::list(const std::string& mask, uint32_t attributeSet) {
  std::vector<DirEntry> entries;
  if (mask.empty()) return entries;
  // A directory that may be entered but not read (mode 0711) still gives a file that is
  // named exactly: it is looked up by its name.
  if (!listable_) {
    if (mask.find_first_of("*?") != std::string::npos) return entries;
    return entryNamed(mask, attributeSet);
  }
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
    for (DirEntry& entry : entryNamed(name, attributeSet)) entries.push_back(std::move(entry));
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

std::unique_ptr<TemporaryFile> PosixDirectory::createTemporary(const FileState& model,
                                                               InputFile* source,
                                                               CopyPurpose purpose) {
  auto* posixSource =
      source != nullptr ? dynamic_cast<PosixInputFile*>(&source->platformFile()) : nullptr;
  CarriedAttributes carried(posixSource != nullptr ? posixSource->fd() : -1, model, purpose);
  // An interrupt between the creation and the note would leave the file behind.
  const InterruptsHeld held;
  int fd = -1;
  // O_EXCL with O_NOFOLLOW: never an existing file, nor whatever a link planted at the
  // name points to. Readable by its creator only until it is complete (carryAttributes).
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
  return std::make_unique<PosixTemporaryFile>(fd, fd_.get(), name, identityOf(info),
                                              std::move(carried));
}

}  // namespace

std::unique_ptr<Directory> openPosixDirectory(int atFd, const char* path, int flags) {
  bool listable = true;
  ScopedFd fd(openat(atFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
  if (fd.get() < 0 && errno == EACCES) {
    // Search permission alone: its files can still be opened, created and renamed by
    // their names through a descriptor that only locates the directory.
    fd.reset(openat(atFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
    listable = false;
  }
  if (fd.get() < 0) throw IoError(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) throw IoError(errno);
  if (!S_ISDIR(info.st_mode)) throw IoError(ENOTDIR);
  return std::make_unique<PosixDirectory>(fd.release(), identityOf(info), listable);
}

}  // namespace platform
