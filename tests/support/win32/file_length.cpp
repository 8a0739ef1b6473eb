/*
 * Changes the length of an existing file or appends to it through a short-lived write handle. Both
 * functions open the file, move the handle's file pointer and then act at that place. The handle
 * is closed when they return or throw.
 */
#include "support/file_length.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

namespace {

class SharedWriteHandle {
 public:
  // OPEN_EXISTING makes a missing file an error instead of creating it.
  explicit SharedWriteHandle(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  SharedWriteHandle(const SharedWriteHandle&) = delete;
  SharedWriteHandle& operator=(const SharedWriteHandle&) = delete;
  ~SharedWriteHandle() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

void setFileLength(const std::string& path, int64_t length) {
  SharedWriteHandle file(path);
  LARGE_INTEGER to;
  to.QuadPart = length;
  // SetEndOfFile cuts or extends at the current pointer, so the move must come first.
  if (!SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
    throw std::runtime_error("cannot set the length of " + path);
  }
}

void appendToFile(const std::string& path, const std::string& bytes) {
  SharedWriteHandle file(path);
  LARGE_INTEGER none;
  none.QuadPart = 0;
  DWORD written = 0;
  // Distance 0 from FILE_END is just behind the last byte.
  if (!SetFilePointerEx(file.get(), none, nullptr, FILE_END) ||
      !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    throw std::runtime_error("cannot append to " + path);
  }
}

}  // namespace testing_support
