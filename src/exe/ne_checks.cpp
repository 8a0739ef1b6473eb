/*
 * Judges an NE executable by two fields of its 64-byte header, with an unreadable header counting
 * as passed.
 */
#include "exe/ne_checks.h"

#include "exe/exe_probe.h"
#include "exe/probe_read.h"
#include "utility/little_endian.h"

namespace exe {

int32_t neCheckResult(tfile::Tfile& file, uint32_t x) {
  uint8_t header[64] = {};
  if (!readHeaderBytes(file, x, sizeof header, header)) return kExeProbeOk;

  const uint16_t entryTableLength = utility::readLe16<6>(header);
  const uint16_t initialCodeSegment = utility::readLe16<22>(header);
  const uint16_t segmentCount = utility::readLe16<28>(header);

  int32_t result = kExeProbeOk;
  if (initialCodeSegment > segmentCount) result = kExeBadNeCodeSegment;
  // Whole division: a length of 27002 gives 9000 and passes, 27003 gives 9001 and does not.
  if (entryTableLength / 3 > 9000) result = kExeBadNeEntryTable;
  return result;
}

}  // namespace exe
