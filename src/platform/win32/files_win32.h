// The Windows file layer's own pieces, shared by its files: handles owned by one object,
// the reader and writer of open files, and what a handle tells about its file.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace platform {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

inline IoError lastError() { return IoError(static_cast<int>(GetLastError())); }

/// How every reader of ours shares a file: others may read and write it, and may delete or
/// rename it. A reader that denied deletion would also keep the patch of another run (or
/// of this one) from ever taking the file's place.
constexpr DWORD kReaderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The rewrite lock of a file is one byte at this offset, far beyond any end of file:
/// ordinary readers and writers never touch it, only another run that wants the lock.
constexpr uint64_t kRewriteLockOffset = uint64_t{1} << 62;

/// Closes a handle once; the handle is gone even when the close reports an error.
void closeOrRaise(HANDLE& handle);

/// The state of the file that an open handle stands for; raises IoError.
FileState fileStateOf(HANDLE handle);

/// The state of the file that a path names, links followed; nothing when there is none.
std::optional<FileState> fileStateAt(const std::string& path);

class Win32InputFile final : public InputFile {
 public:
  /// Takes over handle.
  explicit Win32InputFile(HANDLE handle) : handle_(handle) {}
  ~Win32InputFile() override;

  int64_t size() override;
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override;
  void close() override { closeOrRaise(handle_); }
  std::unique_ptr<InputFile> duplicate() override;
  std::unique_ptr<RewriteLock> rewriteLock() override;

 private:
  HANDLE handle_;
};

/// Writes all bytes to the handle; a failure is reported with the bytes written before it.
WriteResult writeToHandle(HANDLE handle, const void* data, int32_t count);

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override;

  WriteResult write(const void* data, int32_t count) override {
    return writeToHandle(handle_, data, count);
  }
  int flushToStableStorage() override;
  void close() override { closeOrRaise(handle_); }

 private:
  HANDLE handle_;
};

/// Opens the directory at path (ending in a backslash) as a Directory. followLink: the
/// path itself may be a link (the user's start directory) or must not (a subdirectory).
std::unique_ptr<Directory> openWin32Directory(const std::string& path, bool followLink);

}  // namespace platform
