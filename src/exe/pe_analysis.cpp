#include <algorithm>
#include <iterator>

#include "exe/pe_analysis.h"
#include "exe/probe_read.h"
#include "utility/little_endian.h"

namespace exe {

namespace {

constexpr int32_t kPeHeaderSize = 24;
// Only this much of the optional header must be present; its contents are not used.
constexpr int32_t kOptionalHeaderStart = 112;

}  // namespace

void ExeAnalysePE(ExeAnalysis& analysis, uint32_t x) {
  analysis.sectionList.clear();
  std::fill(std::begin(analysis.peHeader), std::end(analysis.peHeader), uint8_t{0});
  if (!analysis.probeFile) return;
  tfile::Tfile& file = *analysis.probeFile;

  const int64_t headerOffset = x;
  if (!readHeaderBytes(file, headerOffset, kPeHeaderSize, analysis.peHeader)) return;
  uint8_t optionalHeader[kOptionalHeaderStart];
  if (!readHeaderBytes(file, headerOffset + kPeHeaderSize, kOptionalHeaderStart, optionalHeader)) {
    return;
  }

  const uint16_t numberOfSections = utility::readLe16<6>(analysis.peHeader);
  const uint16_t sizeOfOptionalHeader = utility::readLe16<20>(analysis.peHeader);
  const int64_t tableOffset = headerOffset + kPeHeaderSize + sizeOfOptionalHeader;

  // The list grows by the headers actually read, never by the count the file claims; a
  // table that runs past the end of the file stops at the first header it cannot read.
  uint8_t header[TPESectionHeader::kSize];
  for (int64_t i = 0; i < numberOfSections; ++i) {
    const int64_t offset = tableOffset + int64_t{TPESectionHeader::kSize} * i;
    if (!readHeaderBytes(file, offset, TPESectionHeader::kSize, header)) return;
    analysis.sectionList.addSection(header);
  }
}

}  // namespace exe
