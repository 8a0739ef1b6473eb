/*
 * Opens an existing file for reading and keeps the handle until the object is destroyed.
 */
#include "support/win32/held_open_file.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

// Without FILE_SHARE_DELETE, Windows refuses to delete the file meanwhile.
HeldOpenFile::HeldOpenFile(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path + " open");
}

HeldOpenFile::~HeldOpenFile() { CloseHandle(handle_); }

}  // namespace testing_support
