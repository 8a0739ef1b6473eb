// The section headers of a PE file, 40 bytes each, kept byte for byte in table order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "utility/little_endian.h"

namespace exe {

/// One section header exactly as the file holds it.
struct TPESectionHeader {
  static constexpr std::size_t kSize = 40;
  std::array<uint8_t, kSize> bytes{};

  /// The 8 name bytes, zero bytes included; a name of 8 characters has no zero byte.
  std::string name() const { return std::string(bytes.begin(), bytes.begin() + 8); }
  uint32_t virtualSize() const { return utility::readLe32<8>(bytes); }
  uint32_t virtualAddress() const { return utility::readLe32<12>(bytes); }
  uint32_t sizeOfRawData() const { return utility::readLe32<16>(bytes); }
  uint32_t pointerToRawData() const { return utility::readLe32<20>(bytes); }
  uint32_t characteristics() const { return utility::readLe32<36>(bytes); }
};

/// The run's list of section headers. It grows one entry per header actually read, so its
/// size never follows a count that a file merely claims.
class TPESectionList {
 public:
  /// Appends a copy of the 40 bytes; the caller's buffer can be reused at once.
  void addSection(const uint8_t* header);
  void clear() { entries_.clear(); }
  std::size_t count() const { return entries_.size(); }
  /// The entry at a 0-based index; throws std::out_of_range past the end.
  const TPESectionHeader& at(std::size_t index) const { return entries_.at(index); }

 private:
  std::vector<TPESectionHeader> entries_;
};

}  // namespace exe
