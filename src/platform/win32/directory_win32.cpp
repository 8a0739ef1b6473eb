// Directories on Windows. Its file functions take paths, not a directory handle and a
// name, so each Directory holds a handle on its directory that refuses to share deletion:
// while the run works in it, the directory can be neither renamed nor removed, and its
// path keeps leading to it. Links (name-surrogate reparse points: symbolic links,
// junctions) are refused for subdirectories and for the files searched, and the run's
// copies are new files (CREATE_NEW), moved to their names when complete. Every path goes
// to the system through the wide functions (wide_paths_win32.h), so that a tree deeper
// than MAX_PATH is walked, searched and written like any other.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/temporary_name.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/interrupt_cleanup_win32.h"
#include "platform/win32/wide_paths_win32.h"

namespace platform {

namespace {

// The bits of the program's attribute model; Windows' further bits (normal, reparse
// point, compressed, ...) mean nothing to it.
constexpr uint32_t kModelledAttributes =
    kReadOnly | kHidden | kSystem | kVolumeLabel | kDirectory | kArchive;

// A directory's own handle: without FILE_SHARE_DELETE (see openWin32Directory).
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

int64_t unixSeconds(const FILETIME& time) {
  const int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks - kTicksFrom1601To1970) / 10000000;
}

bool admittedBy(uint32_t attributes, uint32_t attributeSet) {
  constexpr uint32_t kFiltered = kHidden | kSystem | kVolumeLabel | kDirectory;
  return (attributes & kFiltered & ~attributeSet) == 0;
}

class ScopedFind {
 public:
  explicit ScopedFind(HANDLE handle) : handle_(handle) {}
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  ~ScopedFind() {
    if (valid()) FindClose(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// True for a symbolic link or a junction; other reparse points (deduplicated or cloud
// files) hold a file's own data.
bool isLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    throw lastError();
  }
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

class Win32Directory final : public Directory {
 public:
  Win32Directory(std::string path, HANDLE handle, FileIdentity identity)
      : path_(std::move(path)), handle_(handle), identity_(identity) {}
  const std::string& path() const { return path_; }

  FileIdentity identity() const override { return identity_; }
  std::vector<DirEntry> list(const std::string& mask, uint32_t attributeSet) override;
  OpenedFile openFile(const std::string& name) override;
  std::optional<FileState> stateOf(const std::string& name) override {
    if (name.empty()) return std::nullopt;
    return fileStateAt(path_ + name);
  }
  std::unique_ptr<Directory> openSubdirectory(const std::string& name) override {
    return openWin32Directory(path_ + name + "\\", false);
  }
  std::unique_ptr<TemporaryFile> createTemporary(const FileState& model, InputFile* source,
                                                 CopyPurpose purpose) override;

 private:
  std::string path_;  ///< ends in a backslash
  ScopedHandle handle_;
  FileIdentity identity_;
};

class Win32TemporaryFile final : public TemporaryFile {
 public:
  /// Takes over handle; notes the file for removal on an interrupt.
  Win32TemporaryFile(HANDLE handle, std::string directoryPath, std::string name,
                     FileIdentity identity)
      : handle_(handle),
        directoryPath_(std::move(directoryPath)),
        path_(directoryPath_ + name),
        identity_(identity) {
    noteTemporaryFile(systemPath(path_));
  }
  ~Win32TemporaryFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!named_) {
      (void)DeleteFileW(systemPath(path_).c_str());
      forgetTemporaryFile();
    }
  }
  Win32TemporaryFile(const Win32TemporaryFile&) = delete;
  Win32TemporaryFile& operator=(const Win32TemporaryFile&) = delete;

  WriteResult write(const void* data, int32_t count) override {
    return writeToHandle(handle_, data, count);
  }
  int flushToStableStorage() override {
    return FlushFileBuffers(handle_) ? 0 : static_cast<int>(GetLastError());
  }
  void close() override { closeOrRaise(handle_); }
  FileIdentity identity() const override { return identity_; }
  // A copy gets what a new file in its directory gets; a replacement takes the searched
  // file's security descriptor, attributes and streams in the replace itself.
  int carryAttributes() override { return 0; }
  // Nothing in a Windows file lets it run with more rights than its runner.
  int dropPrivileges() override { return 0; }

  int moveTo(Directory& directory, const std::string& name) override {
    if (!stillNamed()) return kNotTheCopyCode;
    const std::string target = dynamic_cast<Win32Directory&>(directory).path() + name;
    if (const int code = move(target)) return code;
    return holdsThisFile(target) ? 0 : kNotTheCopyCode;
  }

  ReplaceOutcome replace(const std::string& name, const FileState& expected,
                         std::unique_ptr<RewriteLock> lock, int& errorCode) override {
    // Windows cannot replace a file while a handle of it is open, the lock's own included:
    // the lock goes first. The check below still finds any change another run made since.
    lock.reset();
    const std::string target = directoryPath_ + name;
    const auto now = fileStateAt(target);
    if (!now || !unchangedSince(*now, expected)) return ReplaceOutcome::kFileChanged;
    if (!stillNamed()) return ReplaceOutcome::kNotTheCopy;
    // ReplaceFile, unlike a rename, gives the copy the searched file's security
    // descriptor, attributes and alternate data streams; where one of them cannot be
    // merged it fails, and the file stays as it was.
    if (!ReplaceFileW(systemPath(target).c_str(), systemPath(path_).c_str(), nullptr, 0, nullptr,
                      nullptr)) {
      errorCode = static_cast<int>(GetLastError());
      // The searched file is gone and the copy still has its temporary name: the copy
      // takes the name, as the rename would have done.
      if (errorCode != ERROR_UNABLE_TO_MOVE_REPLACEMENT || (errorCode = move(target)) != 0) {
        return ReplaceOutcome::kRefused;
      }
    }
    named();
    return holdsThisFile(target) ? ReplaceOutcome::kReplaced : ReplaceOutcome::kNotTheCopy;
  }

 private:
  int move(const std::string& target) {
    // One step: whatever stood under the name is replaced as a name.
    if (!MoveFileExW(systemPath(path_).c_str(), systemPath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return static_cast<int>(GetLastError());
    }
    named();
    return 0;
  }
  // Whoever may delete in the directory may rename the temporary name away and put a file
  // of their own there: what is renamed must be this file, and what the name holds after
  // the rename too. A link at the name is not followed.
  bool holdsThisFile(const std::string& path) const {
    ScopedHandle handle(
        CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) return false;
    try {
      return fileStateOf(handle.get()).identity == identity_;
    } catch (const IoError&) {
      return false;
    }
  }
  bool stillNamed() {
    if (holdsThisFile(path_)) return true;
    named();  // the name is another's now: it is never removed
    return false;
  }
  void named() {
    named_ = true;
    forgetTemporaryFile();
  }

  HANDLE handle_;
  std::string directoryPath_;
  std::string path_;
  FileIdentity identity_;
  bool named_ = false;
};

std::vector<DirEntry> Win32Directory::list(const std::string& mask, uint32_t attributeSet) {
  std::vector<DirEntry> entries;
  if (mask.empty()) return entries;
  WIN32_FIND_DATAW data;
  ScopedFind find(FindFirstFileW(systemPath(path_ + mask).c_str(), &data));
  if (!find.valid()) return entries;
  do {
    DirEntry entry;
    entry.name = ansiFromWide(data.cFileName);
    entry.attributes = data.dwFileAttributes & kModelledAttributes;
    entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.lastWriteTime = unixSeconds(data.ftLastWriteTime);
    // A junction or directory link is never a directory to the walk, as a link is not
    // on POSIX: the walk cannot run in a circle through one.
    const bool linkedDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                 (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!linkedDirectory && admittedBy(entry.attributes, attributeSet)) {
      entries.push_back(std::move(entry));
    }
  } while (FindNextFileW(find.get(), &data));
  // A snapshot in byte order: the walk's order does not depend on the file system, and
  // files that the run creates in this directory are never delivered by this list.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

OpenedFile Win32Directory::openFile(const std::string& name) {
  const std::wstring path = systemPath(path_ + name);
  ScopedHandle handle(CreateFileW(path.c_str(), GENERIC_READ, kReaderSharing, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) throw lastError();
  // "NUL", "CON", "COM1" and pipes open like files; only a file on a disk is searched.
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) throw IoError(ERROR_INVALID_FUNCTION);
  if (isLink(handle.get())) throw IoError(ERROR_CANT_ACCESS_FILE);
  FileState state = fileStateOf(handle.get());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) throw lastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw IoError(ERROR_ACCESS_DENIED);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Another kind of reparse point: its data is read through the ordinary open, which
    // must reach the same file.
    ScopedHandle data(CreateFileW(path.c_str(), GENERIC_READ, kReaderSharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!data.valid()) throw lastError();
    if (fileStateOf(data.get()).identity != state.identity) throw IoError(ERROR_CANT_ACCESS_FILE);
    return {std::make_unique<Win32InputFile>(data.release()), state};
  }
  return {std::make_unique<Win32InputFile>(handle.release()), state};
}

std::unique_ptr<TemporaryFile> Win32Directory::createTemporary(const FileState&, InputFile*,
                                                               CopyPurpose) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // CREATE_NEW never opens an existing file, and with FILE_FLAG_OPEN_REPARSE_POINT never
  // what a link planted at the name leads to. Deletion is shared, so that an interrupt can
  // remove the file while it is open.
  const std::string name = createUnderFreshName(
      [&](const std::string& candidate) {
        handle = CreateFileW(systemPath(path_ + candidate).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return true;
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
        throw IoError(static_cast<int>(code));
      },
      ERROR_FILE_EXISTS);
  FileIdentity identity;
  try {
    identity = fileStateOf(handle).identity;
  } catch (const IoError&) {
    CloseHandle(handle);
    (void)DeleteFileW(systemPath(path_ + name).c_str());
    throw;
  }
  return std::make_unique<Win32TemporaryFile>(handle, path_, name, identity);
}

}  // namespace

std::unique_ptr<Directory> openWin32Directory(const std::string& path, bool followLink) {
  // No FILE_SHARE_DELETE: while this handle is open the directory cannot be renamed,
  // removed or replaced, so its path keeps leading to it.
  ScopedHandle handle(CreateFileW(
      systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareReadWrite, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!handle.valid()) throw lastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) throw lastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw IoError(ERROR_DIRECTORY);
  if (!followLink && isLink(handle.get())) throw IoError(ERROR_CANT_ACCESS_FILE);
  const FileIdentity identity = fileStateOf(handle.get()).identity;
  return std::make_unique<Win32Directory>(path, handle.release(), identity);
}

}  // namespace platform
