// The fields of the MS-DOS executable header that the probe looks at, and the sizes the
// header declares.
#pragma once

#include <cstdint>

#include "utility/little_endian.h"

namespace exe {

struct DosHeaderFields {
  uint8_t signature[2] = {};
  uint16_t lastPageBytes = 0;  ///< bytes used in the last 512-byte page; 0: all of it
  uint16_t pages = 0;          ///< 512-byte pages
  uint16_t headerParagraphs = 0;
  uint16_t relocationOffset = 0;
  uint32_t extendedHeaderOffset = 0;
};

inline DosHeaderFields dosHeaderFields(const uint8_t (&header)[64]) {
  DosHeaderFields fields;
  fields.signature[0] = header[0];
  fields.signature[1] = header[1];
  fields.lastPageBytes = utility::readLe16<2>(header);
  fields.pages = utility::readLe16<4>(header);
  fields.headerParagraphs = utility::readLe16<8>(header);
  fields.relocationOffset = utility::readLe16<24>(header);
  fields.extendedHeaderOffset = utility::readLe32<60>(header);
  return fields;
}

/// Every value two 16-bit counts can give fits: at most 65535 * 512 + 65535, at least -511.
static_assert(int64_t{65535} * 512 + 65535 <= INT32_MAX);

inline int32_t headerSize(const DosHeaderFields& fields) {
  return int32_t{fields.headerParagraphs} * 16;
}

/// The load image size in signed 32 bits. With no pages and a partly used last page it is
/// negative, and stays so: such a header passes the comparison with the file size.
inline int32_t loadImageSize(const DosHeaderFields& fields) {
  const int32_t pages = fields.pages;
  const int32_t lastPageBytes = fields.lastPageBytes;
  return lastPageBytes != 0 ? (pages - 1) * 512 + lastPageBytes : pages * 512;
}

}  // namespace exe
