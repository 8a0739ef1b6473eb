// The file system on Windows: files read and written through handles, and the by-name
// operations of tools and tests. The run itself works through directories
// (directory_win32.cpp).
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/wide_paths_win32.h"

namespace platform {

namespace {

// The bits of the program's attribute model; Windows' further bits (normal, reparse
// point, compressed, ...) mean nothing to it.
constexpr uint32_t kModelledAttributes =
    kReadOnly | kHidden | kSystem | kVolumeLabel | kDirectory | kArchive;

int64_t unixSeconds(const FILETIME& time) {
  const int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks - kTicksFrom1601To1970) / 10000000;
}

int64_t sizeOf(DWORD high, DWORD low) { return (static_cast<int64_t>(high) << 32) | low; }

std::string baseName(const std::string& path) {
  const std::size_t boundary = path.find_last_of("\\/:");
  return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

/// Reads up to count bytes at offset; 0 at or beyond the end of the file. Every ReadFile
/// names its own offset, so the handle's file pointer is never used.
DWORD readAtOffset(HANDLE handle, void* buffer, DWORD count, int64_t offset) {
  // Both halves of the 64-bit offset: a file of 4 GiB or more is read beyond its first 4 GiB.
  LARGE_INTEGER place;
  place.QuadPart = offset;
  OVERLAPPED at = {};
  at.Offset = place.LowPart;
  at.OffsetHigh = static_cast<DWORD>(place.HighPart);
  DWORD n = 0;
  if (!ReadFile(handle, buffer, count, &n, &at)) {
    // A handle opened for synchronous use reports the end this way when given an offset.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw lastError();
  }
  return n;
}

// A new open of the file that handle stands for, with an open file of its own: reads
// through one open file are served one at a time, so each reader that runs beside
// another (a worker of the parallel search, the search ahead of a copy) needs its own.
HANDLE reopenForReading(HANDLE handle) {
  return ReOpenFile(handle, GENERIC_READ, kReaderSharing, 0);
}

HANDLE duplicateHandle(HANDLE handle) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

class Win32RewriteLock final : public RewriteLock {
 public:
  explicit Win32RewriteLock(HANDLE handle) : handle_(handle) {}
  ~Win32RewriteLock() override {
    if (locked_) {
      OVERLAPPED at = lockPlace();
      (void)UnlockFileEx(handle_.get(), 0, 1, 0, &at);
    }
  }
  bool tryAcquire() override {
    OVERLAPPED at = lockPlace();
    if (LockFileEx(handle_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
      locked_ = true;
      return true;
    }
    // Anything but another holder (a file system without locks) takes nothing; the check
    // of the file before the rename still stands.
    return GetLastError() != ERROR_LOCK_VIOLATION;
  }

 private:
  static OVERLAPPED lockPlace() {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kRewriteLockOffset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(kRewriteLockOffset >> 32);
    return at;
  }
  ScopedHandle handle_;
  bool locked_ = false;
};

}  // namespace

void closeOrRaise(HANDLE& handle) {
  HANDLE closing = handle;
  handle = INVALID_HANDLE_VALUE;
  if (closing != INVALID_HANDLE_VALUE && !CloseHandle(closing)) throw lastError();
}

FileState fileStateOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) throw lastError();
  FileState state;
  state.identity = {info.dwVolumeSerialNumber,
                    (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  state.size = sizeOf(info.nFileSizeHigh, info.nFileSizeLow);
  state.lastWriteTime = (static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                        info.ftLastWriteTime.dwLowDateTime;
  state.links = info.nNumberOfLinks;
  return state;
}

std::optional<FileState> fileStateAt(const std::string& path) {
  ScopedHandle handle(CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kReaderSharing,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  try {
    return fileStateOf(handle.get());
  } catch (const IoError&) {
    return std::nullopt;
  }
}

Win32InputFile::~Win32InputFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

int64_t Win32InputFile::size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) throw lastError();
  return size.QuadPart;
}

int32_t Win32InputFile::readBlockAt(int64_t offset, void* buffer, int32_t count) {
  // An offset in an OVERLAPPED is unsigned: a negative one would read far beyond the end.
  if (offset < 0) throw IoError(ERROR_NEGATIVE_SEEK);
  if (count <= 0) return 0;
  // A file on a disk reads short only at its end.
  return static_cast<int32_t>(readAtOffset(handle_, buffer, static_cast<DWORD>(count), offset));
}

std::unique_ptr<InputFile> Win32InputFile::duplicate() {
  // Every read names its offset, so two handles of one file never disturb each other.
  if (handle_ == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = reopenForReading(handle_);
  // Where the file cannot be opened anew, a second handle of the same open file still
  // reads it, one read at a time.
  if (copy == INVALID_HANDLE_VALUE) copy = duplicateHandle(handle_);
  if (copy == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32InputFile>(copy);
}

std::unique_ptr<RewriteLock> Win32InputFile::rewriteLock() {
  HANDLE copy = handle_ != INVALID_HANDLE_VALUE ? duplicateHandle(handle_) : INVALID_HANDLE_VALUE;
  if (copy == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32RewriteLock>(copy);
}

WriteResult writeToHandle(HANDLE handle, const void* data, int32_t count) {
  WriteResult result;
  while (result.written < count) {
    DWORD n = 0;
    if (!WriteFile(handle, static_cast<const char*>(data) + result.written,
                   static_cast<DWORD>(count - result.written), &n, nullptr)) {
      result.errorCode = static_cast<int>(GetLastError());
      break;
    }
    if (n == 0) {
      result.errorCode = ERROR_DISK_FULL;
      break;
    }
    result.written += static_cast<int32_t>(n);
  }
  return result;
}

Win32OutputFile::~Win32OutputFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

int Win32OutputFile::flushToStableStorage() {
  return FlushFileBuffers(handle_) ? 0 : static_cast<int>(GetLastError());
}

namespace {

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<Directory> openDirectory(const std::string& path) override {
    try {
      return openWin32Directory(path, true);
    } catch (const IoError&) {
      return nullptr;  // a directory that cannot be searched yields nothing
    }
  }

  std::optional<DirEntry> lookupEntry(const std::string& name) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (name.empty() ||
        !GetFileAttributesExW(systemPath(name).c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    DirEntry entry;
    entry.name = baseName(name);
    entry.attributes = data.dwFileAttributes & kModelledAttributes;
    entry.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    entry.lastWriteTime = unixSeconds(data.ftLastWriteTime);
    return entry;
  }

  std::unique_ptr<InputFile> openForReading(const std::string& name) override {
    ScopedHandle handle(CreateFileW(systemPath(name).c_str(), GENERIC_READ, kReaderSharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw lastError();
    // "NUL", "CON", "COM1" and pipes open like files; only a file on a disk is searched.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) throw IoError(ERROR_INVALID_FUNCTION);
    return std::make_unique<Win32InputFile>(handle.release());
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& name, const std::string&) override {
    ScopedHandle handle(CreateFileW(systemPath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw lastError();
    return std::make_unique<Win32OutputFile>(handle.release());
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
