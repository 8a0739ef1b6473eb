// Reads of header bytes at offsets computed from a file's fields.
#pragma once

#include <cstdint>

#include "tfile/tfile.h"

namespace exe {

/// readAt for an offset worked out in 64 bits from a file's fields (sums of unsigned 32-bit
/// values, so never near the 64-bit limit): a negative one fails like a read past the end
/// of the file.
[[nodiscard]] inline bool readHeaderBytes(tfile::Tfile& file, int64_t offset, int32_t count,
                                          uint8_t* destination) {
  if (offset < 0) return false;
  return file.readAt(offset, count, destination);
}

}  // namespace exe
