// Changes the length of a file that the code under test holds open, as another program
// would: through a handle or descriptor of its own (on Windows sharing reading and writing).
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

/// Cuts the file to length bytes or extends it with zero bytes; raises std::runtime_error.
void setFileLength(const std::string& path, int64_t length);

/// Writes bytes at the end of the file; raises std::runtime_error.
void appendToFile(const std::string& path, const std::string& bytes);

}  // namespace testing_support
