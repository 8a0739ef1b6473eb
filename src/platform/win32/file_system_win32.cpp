// The file system on Windows: directory snapshots from FindFirstFileA, files read and
// written through handles, and the atomic replacement of patch mode.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/read_ahead_input_file.h"

namespace platform {

namespace {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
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

IoError lastError() { return IoError(static_cast<int>(GetLastError())); }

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

bool admittedBy(uint32_t attributes, uint32_t attributeSet) {
  constexpr uint32_t kFiltered = kHidden | kSystem | kVolumeLabel | kDirectory;
  return (attributes & kFiltered & ~attributeSet) == 0;
}

std::string baseName(const std::string& path) {
  const std::size_t boundary = path.find_last_of("\\/:");
  return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

// Closes a handle once; the handle is gone even when the close reports an error.
void closeOrRaise(HANDLE& handle) {
  HANDLE closing = handle;
  handle = INVALID_HANDLE_VALUE;
  if (closing != INVALID_HANDLE_VALUE && !CloseHandle(closing)) throw lastError();
}

/// Reads up to count bytes at offset; 0 at or beyond the end of the file. Every ReadFile
/// names its own offset, so the handle's file pointer is never used.
DWORD readAtOffset(HANDLE handle, void* buffer, DWORD count, int64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD n = 0;
  if (!ReadFile(handle, buffer, count, &n, &at)) {
    // A handle opened for synchronous use reports the end this way when given an offset.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw lastError();
  }
  return n;
}

// Fills start exactly at the position that needs them.
constexpr int64_t kFillAlignment = 1;

class Win32InputFile final : public ReadAheadInputFile {
 public:
  explicit Win32InputFile(HANDLE handle)
      : ReadAheadInputFile(kFillAlignment, ERROR_INVALID_HANDLE, ERROR_NEGATIVE_SEEK),
        handle_(handle) {}
  ~Win32InputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  int64_t size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) throw lastError();
    return size.QuadPart;
  }

  void close() override {
    releaseBuffer();
    closeOrRaise(handle_);
  }

 private:
  int64_t readBlockAt(void* buffer, int64_t count, int64_t offset) override {
    // A file on a disk reads short only at its end.
    return readAtOffset(handle_, buffer, static_cast<DWORD>(count), offset);
  }
  bool handleOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
};

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  WriteResult write(const void* data, int32_t count) override {
    WriteResult result;
    while (result.written < count) {
      DWORD n = 0;
      if (!WriteFile(handle_, static_cast<const char*>(data) + result.written,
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

  int flushToStableStorage() override {
    return FlushFileBuffers(handle_) ? 0 : static_cast<int>(GetLastError());
  }

  void close() override { closeOrRaise(handle_); }

 private:
  HANDLE handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::vector<DirEntry> findEntries(const std::string& directory, const std::string& mask,
                                    uint32_t attributeSet) override {
    std::vector<DirEntry> entries;
    if (mask.empty()) return entries;
    const std::string pattern = directory + mask;
    WIN32_FIND_DATAA data;
    ScopedFind find(FindFirstFileA(pattern.c_str(), &data));
    if (!find.valid()) return entries;
    do {
      DirEntry entry;
      entry.name = data.cFileName;
      entry.attributes = data.dwFileAttributes & kModelledAttributes;
      entry.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
      entry.lastWriteTime = unixSeconds(data.ftLastWriteTime);
      // A junction or directory link is never a directory to the walk, as a link is not
      // on POSIX: the walk cannot run in a circle through one.
      const bool linkedDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                   (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!linkedDirectory && admittedBy(entry.attributes, attributeSet)) {
        entries.push_back(std::move(entry));
      }
    } while (FindNextFileA(find.get(), &data));
    // A snapshot in byte order: the walk's order does not depend on the file system, and
    // files that the run creates in this directory are never delivered by this search.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<DirEntry> lookupEntry(const std::string& name) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (name.empty() || !GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) {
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
    ScopedHandle handle(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw lastError();
    // "NUL", "CON", "COM1" and pipes open like files; only a file on a disk is searched.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) throw IoError(ERROR_INVALID_FUNCTION);
    return std::make_unique<Win32InputFile>(handle.release());
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& name, const std::string&) override {
    ScopedHandle handle(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw lastError();
    return std::make_unique<Win32OutputFile>(handle.release());
  }

  int replaceFile(const std::string& replacement, const std::string& target) override {
    // One step: the searched file stays whole until its complete copy takes its name.
    if (!MoveFileExA(replacement.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return static_cast<int>(GetLastError());
    }
    return 0;
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
