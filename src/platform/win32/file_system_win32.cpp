// The file system on Windows: directory snapshots from FindFirstFileA, files read and
// written through handles, and the atomic replacement of patch mode.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/platform.h"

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

// Block reads are served from a read-ahead buffer of kReadAhead bytes, filled by one
// ReadFile at the position that needs it: the reader's small window refills then cost no
// system call each (readInPlace even hands out the buffered bytes without a copy). Every
// ReadFile names its own offset, so the handle's file pointer is never used and seek only
// moves the position. Buffers are pooled because files are opened by the thousand.
constexpr int32_t kReadAhead = 256 * 1024;
constexpr std::size_t kBufferAlignment = 64;

struct AlignedBufferDelete {
  void operator()(char* p) const { operator delete[](p, std::align_val_t(kBufferAlignment)); }
};
using ReadAheadBuffer = std::unique_ptr<char[], AlignedBufferDelete>;

class ReadAheadPool {
 public:
  ReadAheadBuffer acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        ReadAheadBuffer buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
      }
    }
    const std::size_t bytes = kReadAhead + InputFile::kViewSlack;
    ReadAheadBuffer buffer(new (std::align_val_t(kBufferAlignment)) char[bytes]);
    std::memset(buffer.get(), 0, bytes);
    return buffer;
  }
  void release(ReadAheadBuffer buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(buffer));
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<ReadAheadBuffer> free_;
};

ReadAheadPool& readAheadPool() {
  // Never destroyed: a reader held in a static may give its buffer back during exit.
  static ReadAheadPool* pool = new ReadAheadPool;
  return *pool;
}

/// Reads up to count bytes at offset; 0 at or beyond the end of the file.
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

class Win32InputFile final : public InputFile {
 public:
  explicit Win32InputFile(HANDLE handle) : handle_(handle) {}
  ~Win32InputFile() override {
    readAheadPool().release(std::move(buffer_));
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  int64_t size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) throw lastError();
    return size.QuadPart;
  }

  void seek(int64_t offset) override {
    if (offset < 0) throw IoError(ERROR_NEGATIVE_SEEK);
    if (handle_ == INVALID_HANDLE_VALUE) throw IoError(ERROR_INVALID_HANDLE);
    position_ = offset;
  }

  int32_t read(void* buffer, int32_t count) override {
    if (handle_ == INVALID_HANDLE_VALUE) throw IoError(ERROR_INVALID_HANDLE);
    char* out = static_cast<char*>(buffer);
    int32_t got = 0;
    while (got < count) {
      const int32_t want = count - got;
      if (holds(position_)) {
        const int64_t available = bufferStart_ + bufferLength_ - position_;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(available, want));
        std::memcpy(out + got, buffer_.get() + (position_ - bufferStart_),
                    static_cast<std::size_t>(n));
        got += n;
        position_ += n;
        continue;
      }
      if (want >= kReadAhead) {
        // Large reads gain nothing from the buffer.
        const DWORD n = readAtOffset(handle_, out + got, static_cast<DWORD>(want), position_);
        if (n == 0) break;
        got += static_cast<int32_t>(n);
        position_ += n;
        continue;
      }
      if (!fill()) break;
    }
    return got;
  }

  const uint8_t* readInPlace(int32_t count, int32_t& got) override {
    got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) throw IoError(ERROR_INVALID_HANDLE);
    if (count <= 0 || count > kReadAhead) return nullptr;
    const bool heldWhole = holds(position_) && position_ + count <= bufferStart_ + bufferLength_;
    // A buffer that ends early has met the end of the file.
    const bool heldToEnd = holds(position_) && bufferLength_ < kReadAhead;
    if (!heldWhole && !heldToEnd && !fill()) return reinterpret_cast<const uint8_t*>(buffer_.get());
    const int64_t available = bufferStart_ + bufferLength_ - position_;
    got = static_cast<int32_t>(std::min<int64_t>(available, count));
    const char* view = buffer_.get() + (position_ - bufferStart_);
    position_ += got;
    return reinterpret_cast<const uint8_t*>(view);
  }

  void close() override {
    bufferLength_ = 0;
    readAheadPool().release(std::move(buffer_));
    closeOrRaise(handle_);
  }

 private:
  bool holds(int64_t offset) const {
    return offset >= bufferStart_ && offset < bufferStart_ + bufferLength_;
  }

  /// Refills the read-ahead buffer from position_; false when the file ends at or before
  /// position_.
  bool fill() {
    if (!buffer_) buffer_ = readAheadPool().acquire();
    bufferLength_ = 0;
    // A file on a disk reads short only at its end.
    const DWORD filled = readAtOffset(handle_, buffer_.get(), kReadAhead, position_);
    bufferStart_ = position_;
    bufferLength_ = filled;
    return filled > 0;
  }

  HANDLE handle_;
  int64_t position_ = 0;
  ReadAheadBuffer buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferLength_ = 0;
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
