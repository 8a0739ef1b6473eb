/*
 * Creates long files without writing their bytes, and reads or writes pieces at 64-bit offsets in
 * them. Each function opens its own handle with the access it needs, so no file position carries
 * over between calls.
 */
#include <windows.h>
#include <winioctl.h>

#include <stdexcept>

#include "support/large_file.h"

namespace testing_support {

namespace {

class Handle {
 public:
  Handle(const std::string& path, DWORD access, DWORD disposition)
      : handle_(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // Throwing here skips the destructor, so an object that exists has a handle to close.
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Splits an offset into the halves that OVERLAPPED takes: 4294967301 becomes Offset 5 and
// OffsetHigh 1. The handles are opened without FILE_FLAG_OVERLAPPED, so the calls still block and
// the structure just supplies the place.
OVERLAPPED at(int64_t offset) {
  LARGE_INTEGER place;
  place.QuadPart = offset;
  OVERLAPPED overlapped = {};
  overlapped.Offset = place.LowPart;
  overlapped.OffsetHigh = static_cast<DWORD>(place.HighPart);
  return overlapped;
}

}  // namespace

void makeSparseFile(const std::string& path, int64_t length) {
  Handle file(path, GENERIC_WRITE, CREATE_ALWAYS);
  // NTFS writes the zero bytes of an extension unless the file is marked sparse; a file
  // system that refuses the mark (or one that keeps holes anyway) gets the plain extension.
  DWORD returned = 0;
  (void)DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER to;
  to.QuadPart = length;
  // The pointer may move beyond the end; SetEndOfFile then extends the file up to it.
  if (!SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
    throw std::runtime_error("cannot set the length of " + path);
  }
}

void writeAtOffset(const std::string& path, int64_t offset, const std::string& bytes) {
  Handle file(path, GENERIC_WRITE, OPEN_EXISTING);
  OVERLAPPED place = at(offset);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, &place) ||
      written != bytes.size()) {
    throw std::runtime_error("cannot write into " + path);
  }
}

std::string readAtOffset(const std::string& path, int64_t offset, int32_t count) {
  Handle file(path, GENERIC_READ, OPEN_EXISTING);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  OVERLAPPED place = at(offset);
  DWORD got = 0;
  // Reading at or beyond the end with an OVERLAPPED fails with ERROR_HANDLE_EOF; here that means
  // an empty result.
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(count), &got, &place) &&
      GetLastError() != ERROR_HANDLE_EOF) {
    throw std::runtime_error("cannot read " + path);
  }
  // A read across the file's end delivers fewer bytes, and the zero filler behind them is cut off.
  bytes.resize(got);
  return bytes;
}

int64_t lengthOf(const std::string& path) {
  Handle file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) throw std::runtime_error("cannot stat " + path);
  return size.QuadPart;
}

}  // namespace testing_support
