// Windows file attributes for tests that need hidden, system or read-only entries.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

/// Sets the entry's attributes (platform::Attribute bits); raises std::runtime_error.
void setFileAttributes(const std::string& path, uint32_t attributes);

}  // namespace testing_support
