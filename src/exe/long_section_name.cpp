// Section names longer than 8 characters, which linkers keep in the COFF string table.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "exe/long_section_name.h"
#include "exe/probe_read.h"
#include "utility/little_endian.h"

namespace exe {

namespace {

constexpr int64_t kSymbolSize = 18;
// Longer names are no section name a user types; the read stays small whatever the
// table claims.
constexpr int64_t kLongestName = 1024;

// The decimal offset of a name of the form "/123", padded with zero bytes; -1 otherwise.
int64_t stringTableOffset(const std::string& name) {
  if (name.size() != 8 || name[0] != '/') return -1;
  int64_t offset = 0;
  std::size_t i = 1;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    offset = offset * 10 + (name[i] - '0');
  }
  if (i == 1) return -1;
  for (; i < name.size(); ++i) {
    if (name[i] != '\0') return -1;
  }
  return offset;
}

}  // namespace

std::optional<std::string> ExeLongSectionName(ExeAnalysis& analysis,
                                              const TPESectionHeader& header) {
  const int64_t offset = stringTableOffset(header.name());
  if (offset < 0 || !analysis.probeFile) return std::nullopt;
  tfile::Tfile& file = *analysis.probeFile;

  const int64_t symbols = utility::readLe32<12>(analysis.peHeader);
  if (symbols == 0) return std::nullopt;  // no symbol table, so no string table
  const int64_t table = symbols + kSymbolSize * utility::readLe32<16>(analysis.peHeader);
  uint8_t sizeBytes[4];
  if (!readHeaderBytes(file, table, 4, sizeBytes)) return std::nullopt;
  const int64_t tableSize = utility::readLe32<0>(sizeBytes);  // the 4 size bytes included
  if (offset < 4 || offset >= tableSize) return std::nullopt;

  // The name ends at a zero byte inside the table and inside the file.
  const int64_t start = table + offset;
  const int64_t available =
      std::min({tableSize - offset, kLongestName + 1, int64_t{file.fileSize()} - start});
  if (available <= 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(available));
  if (!readHeaderBytes(file, start, static_cast<int32_t>(available), bytes.data())) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return std::string(bytes.begin(), bytes.begin() + static_cast<long>(i));
  }
  return std::nullopt;
}

}  // namespace exe
