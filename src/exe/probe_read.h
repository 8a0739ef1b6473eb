// Reads of header bytes at offsets computed from a file's fields.
#pragma once

#include <cstdint>

#include "tfile/tfile.h"

namespace exe {

/// readAt for an offset worked out in 64 bits: an offset or an end that a 32-bit file
/// offset cannot express fails like a read past the end of the file.
[[nodiscard]] inline bool readHeaderBytes(tfile::Tfile& file, int64_t offset, int32_t count,
                                          uint8_t* destination) {
  if (offset < 0 || offset + count > INT32_MAX) return false;
  return file.readAt(static_cast<int32_t>(offset), count, destination);
}

}  // namespace exe
