// Small MS-DOS, NE and PE images built in memory for tests: only the header fields that
// matter are set, everything else is zero. Write one to disk with ScratchDir::write or put
// it into a FakeFileSystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// Overwrites bytes at offset, growing the image with zero bytes as needed.
void putBytes(std::string& image, std::size_t offset, const std::string& bytes);
/// Writes a little-endian value at offset, growing the image with zero bytes as needed.
void putLe16(std::string& image, std::size_t offset, uint16_t value);
void putLe32(std::string& image, std::size_t offset, uint32_t value);

/// The fields of the 64-byte DOS header that the probe reads. The defaults make a header
/// that passes every check (load image 64 bytes, header 64 bytes) and points at an
/// extended header at extendedHeaderOffset.
struct DosHeaderFields {
  std::string signature = "MZ";
  uint16_t lastPageBytes = 64;
  uint16_t pages = 1;
  uint16_t headerParagraphs = 4;
  uint16_t relocationOffset = 64;
  uint32_t extendedHeaderOffset = 64;
};

/// The 64-byte DOS header.
std::string dosHeader(const DosHeaderFields& layout = {});

/// A DOS header with the given bytes at its extended-header offset (zero bytes between).
std::string mzWithExtendedHeader(const std::string& extendedHeader, DosHeaderFields dos = {});

/// The NE header fields that the probe checks.
struct NeHeaderFields {
  uint16_t entryTableLength = 0;
  uint16_t initialCodeSegment = 1;
  uint16_t segmentCount = 1;
};

/// A DOS header and a 64-byte NE header at its extended-header offset.
std::string neImage(const NeHeaderFields& ne, DosHeaderFields dos = {});

struct PeSectionLayout {
  /// Padded with zero bytes up to 8; a longer name goes into the COFF string table, as
  /// MinGW's linker writes it, and the header holds "/" and its decimal offset there.
  std::string name;
  std::string data;          ///< the raw data, padded with zero bytes to the file alignment
  uint32_t virtualSize = 0;  ///< 0: the size of data
  uint32_t characteristics = 0x60000020;
  std::optional<uint32_t> pointerToRawData = std::nullopt;  ///< written instead of the real offset
  std::optional<uint32_t> sizeOfRawData = std::nullopt;     ///< written instead of the real size
  /// The name goes into the string table even when it is 8 bytes or shorter.
  bool nameInStringTable = false;
};

struct PeImageLayout {
  std::vector<PeSectionLayout> sections;
  uint32_t peOffset = 0x80;                          ///< where "PE" stands; the DOS header says so
  std::string signature = std::string("PE\0\0", 4);  ///< the 4 signature bytes
  uint16_t machine = 0x14c;
  std::optional<uint16_t> numberOfSections =
      std::nullopt;  ///< the count written; default: sections' count
  uint16_t sizeOfOptionalHeader = 224;
  uint32_t fileAlignment = 0x200;
  /// Symbols (18 zero bytes each) before the string table of the long section names.
  uint32_t numberOfSymbols = 2;
};

struct PeImage {
  std::string bytes;
  uint32_t sectionTableOffset = 0;       ///< where the first section header starts
  std::vector<uint32_t> rawDataOffsets;  ///< where each section's data were put
  /// The 40 bytes of section header i as written.
  std::string sectionHeader(std::size_t i) const;
};

PeImage buildPe(const PeImageLayout& layout);

}  // namespace testing_support
