/*
 * Marks the byte values in use, then takes the lowest free one.
 */
#include "qorvit/pattern/joker_byte.h"

#include <array>

#include "qorvit/records/process_exit.h"

namespace qorvit {

uint8_t chooseJokerByte(const std::string& bytes) {
  std::array<bool, 256> occurs{};
  // Where char is signed, bytes from 0x80 up would give a negative index without the cast.
  for (char c : bytes) occurs[static_cast<uint8_t>(c)] = true;
  for (int value = 1; value <= 254; ++value) {
    if (!occurs[value]) return static_cast<uint8_t>(value);
  }
  fatalMessage("oops, can't set wild card", 4);
}

}  // namespace qorvit
