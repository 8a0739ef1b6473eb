// Files of several GiB that cost next to nothing: made with zero bytes only (sparse where
// the file system allows it), a few bytes planted at chosen offsets, and only the bytes a
// test checks read back. The scratch directory that holds such a file removes it.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

/// Creates (or empties) the file at path and gives it length zero bytes, asking the file
/// system to keep them as a hole; raises std::runtime_error.
void makeSparseFile(const std::string& path, int64_t length);

/// Writes bytes at offset of an existing file; raises std::runtime_error.
void writeAtOffset(const std::string& path, int64_t offset, const std::string& bytes);

/// Up to count bytes of the file at offset (fewer where it ends); raises
/// std::runtime_error when the file cannot be read.
std::string readAtOffset(const std::string& path, int64_t offset, int32_t count);

/// The file's length in bytes; raises std::runtime_error.
int64_t lengthOf(const std::string& path);

}  // namespace testing_support
