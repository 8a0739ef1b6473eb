// The section headers of a PE file, 40 bytes each, kept byte for byte in table order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TPESectionHeader {
  std::array<uint8_t, 40> bytes{};

  /// The 8 name bytes, zero bytes included.
  std::string name() const { return std::string(bytes.begin(), bytes.begin() + 8); }
  uint32_t sizeOfRawData() const { return field32(16); }
  uint32_t pointerToRawData() const { return field32(20); }

 private:
  uint32_t field32(std::size_t offset) const {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
  }
};

class TPESectionList {
 public:
  /// Appends a copy of the 40 bytes; the caller's buffer can be reused at once.
  void addSection(const uint8_t* header);
  void clear() { entries_.clear(); }
  std::size_t count() const { return entries_.size(); }
  const TPESectionHeader& at(std::size_t index) const { return entries_.at(index); }

 private:
  std::vector<TPESectionHeader> entries_;
};
