/*
 * Assembles executable images as byte strings by writing single fields at fixed offsets. The put
 * functions enlarge the string before they write, so fields can be set in any order and gaps stay
 * zero. Every image starts with dosHeader, whose last field says where the NE or PE header stands.
 * buildPe then lays out headers, section table, raw data and string table in file order, since
 * each offset depends on the size of what precedes it.
 */
#include "support/exe_image_builder.h"

#include <algorithm>

namespace testing_support {

namespace {

void growTo(std::string& image, std::size_t size) {
  if (image.size() < size) image.resize(size, '\0');
}

// Rounds up to a multiple: 0x210 at 0x200 gives 0x40F / 0x200 * 0x200 = 0x400. An alignment of 0
// or 1 leaves the value as it is, which also avoids a division by zero.
uint32_t alignUp(uint32_t value, uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

constexpr std::size_t kSectionHeaderSize = 40;

}  // namespace

void putBytes(std::string& image, std::size_t offset, const std::string& bytes) {
  growTo(image, offset + bytes.size());
  image.replace(offset, bytes.size(), bytes);
}

void putLe16(std::string& image, std::size_t offset, uint16_t value) {
  growTo(image, offset + 2);
  image[offset] = static_cast<char>(value & 0xFF);
  image[offset + 1] = static_cast<char>(value >> 8);
}

// The low half goes first, so 0x00010080 is stored as 80 00 01 00.
void putLe32(std::string& image, std::size_t offset, uint32_t value) {
  putLe16(image, offset, static_cast<uint16_t>(value & 0xFFFF));
  putLe16(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

std::string dosHeader(const DosHeaderFields& layout) {
  std::string header(64, '\0');
  putBytes(header, 0, layout.signature.substr(0, 2));
  putLe16(header, 2, layout.lastPageBytes);
  putLe16(header, 4, layout.pages);
  putLe16(header, 8, layout.headerParagraphs);
  putLe16(header, 24, layout.relocationOffset);
  putLe32(header, 60, layout.extendedHeaderOffset);
  return header;
}

std::string mzWithExtendedHeader(const std::string& extendedHeader, DosHeaderFields dos) {
  std::string image = dosHeader(dos);
  // An offset below 64 makes these bytes overwrite part of the DOS header.
  putBytes(image, dos.extendedHeaderOffset, extendedHeader);
  return image;
}

std::string neImage(const NeHeaderFields& ne, DosHeaderFields dos) {
  std::string header(64, '\0');
  header[0] = 'N';
  header[1] = 'E';
  putLe16(header, 6, ne.entryTableLength);
  putLe16(header, 22, ne.initialCodeSegment);
  putLe16(header, 28, ne.segmentCount);
  return mzWithExtendedHeader(header, dos);
}

std::string PeImage::sectionHeader(std::size_t i) const {
  return bytes.substr(sectionTableOffset + i * kSectionHeaderSize, kSectionHeaderSize);
}

PeImage buildPe(const PeImageLayout& layout) {
  DosHeaderFields dos;
  dos.extendedHeaderOffset = layout.peOffset;
  PeImage image;
  image.bytes = dosHeader(dos);

  const std::size_t x = layout.peOffset;
  growTo(image.bytes, x + 24);
  putBytes(image.bytes, x, layout.signature.substr(0, 4));
  putLe16(image.bytes, x + 4, layout.machine);
  putLe16(image.bytes, x + 6,
          layout.numberOfSections.value_or(static_cast<uint16_t>(layout.sections.size())));
  putLe16(image.bytes, x + 20, layout.sizeOfOptionalHeader);
  putLe16(image.bytes, x + 22, 0x0102);  // executable image, 32-bit machine

  // The optional header of a PE32 image, as far as its declared size reaches.
  const std::size_t optional = x + 24;
  std::string optionalHeader;
  putLe16(optionalHeader, 0, 0x10B);
  putLe32(optionalHeader, 32, 0x1000);  // SectionAlignment
  putLe32(optionalHeader, 36, layout.fileAlignment);
  putLe32(optionalHeader, 92, 16);  // NumberOfRvaAndSizes
  // Cuts the fields beyond the declared size or pads with zeros up to it; a size of 0 leaves no
  // optional header.
  optionalHeader.resize(layout.sizeOfOptionalHeader, '\0');
  putBytes(image.bytes, optional, optionalHeader);

  image.sectionTableOffset = static_cast<uint32_t>(optional + layout.sizeOfOptionalHeader);
  const std::size_t tableEnd =
      image.sectionTableOffset + kSectionHeaderSize * layout.sections.size();
  // The probe reads 112 bytes of optional header even when fewer are declared.
  growTo(image.bytes, std::max(tableEnd, optional + 112));
  // With the default layout and one section, the table ends at 376 + 40 = 416, so the first raw
  // data start at 512.
  uint32_t rawOffset = alignUp(static_cast<uint32_t>(image.bytes.size()), layout.fileAlignment);

  std::string stringTable(4, '\0');  // its size comes first
  for (std::size_t i = 0; i < layout.sections.size(); ++i) {
    const PeSectionLayout& section = layout.sections[i];
    const std::size_t h = image.sectionTableOffset + i * kSectionHeaderSize;
    // A name of exactly 8 bytes still fits, and then no zero byte ends it.
    if (section.name.size() > 8 || section.nameInStringTable) {
      // The first name stands behind the 4 size bytes and is written as "/4"; if it has 11
      // characters and its zero byte, the next one is "/16".
      putBytes(image.bytes, h, "/" + std::to_string(stringTable.size()));
      stringTable += section.name + '\0';
    } else {
      putBytes(image.bytes, h, section.name);
    }
    const uint32_t dataSize = static_cast<uint32_t>(section.data.size());
    const uint32_t rawSize = alignUp(dataSize, layout.fileAlignment);
    putLe32(image.bytes, h + 8, section.virtualSize != 0 ? section.virtualSize : dataSize);
    putLe32(image.bytes, h + 12, 0x1000 * static_cast<uint32_t>(i + 1));
    putLe32(image.bytes, h + 16, section.sizeOfRawData.value_or(rawSize));
    // The overrides change only the header field; the data still go to rawOffset. A section
    // without data gets the pointer 0.
    putLe32(image.bytes, h + 20, section.pointerToRawData.value_or(rawSize ? rawOffset : 0));
    putLe32(image.bytes, h + 36, section.characteristics);

    image.rawDataOffsets.push_back(rawOffset);
    if (rawSize != 0) {
      growTo(image.bytes, rawOffset + rawSize);
      putBytes(image.bytes, rawOffset, section.data);
      rawOffset += rawSize;
    }
  }
  growTo(image.bytes, rawOffset);

  if (stringTable.size() > 4) {
    // The string table has no pointer of its own: it is found behind the symbols, at this pointer
    // plus 18 bytes for each.
    putLe32(image.bytes, x + 12, static_cast<uint32_t>(image.bytes.size()));
    putLe32(image.bytes, x + 16, layout.numberOfSymbols);
    // The size can be set only now that all names are in; it includes its own 4 bytes.
    putLe32(stringTable, 0, static_cast<uint32_t>(stringTable.size()));
    image.bytes += std::string(18 * std::size_t{layout.numberOfSymbols}, '\0') + stringTable;
  }
  return image;
}

}  // namespace testing_support
