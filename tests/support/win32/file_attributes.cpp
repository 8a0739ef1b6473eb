/*
 * Sets a file's Windows attributes and turns a failed call into an exception.
 */
#include "support/win32/file_attributes.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

void setFileAttributes(const std::string& path, uint32_t attributes) {
  // 0 is passed as FILE_ATTRIBUTE_NORMAL, which means no other attribute.
  if (!SetFileAttributesA(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) {
    throw std::runtime_error("cannot set the attributes of " + path);
  }
}

}  // namespace testing_support
