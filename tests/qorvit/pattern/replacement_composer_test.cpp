#include "qorvit/pattern/replacement_composer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "support/hex_bytes.h"

namespace qorvit {
namespace {

using testing_support::hex;

TEST(ReplacementComposer, JokersTakeTheFoundBytesAndAddendsAddWithCarry) {
  struct Case {
    const char* pattern;
    const char* mask;
    const char* found;
    const char* result;
  };
  const Case cases[] = {
      {"01 00", "12", "FF 12", "00 13"},
      {"00 01 00 00", "1234", "FF FF 00 00", "FF 00 01 00"},
      // The first addend's carry is dropped; the next one starts afresh.
      {"01 01", "11", "FF FF", "00 00"},
      // A word addend wraps at its width.
      {"01 00", "12", "FF FF", "00 00"},
      {"78 01 7A", "S?S", "61 37 63", "78 37 7A"},
      {"01 58 59 5A", "1SSS", "10 20", "11 58 59 5A"},
      {"01", "?", "61 62 63 64", "61"},
      // A joker inside an addend's span keeps the carry for the addend's next byte.
      {"01 00 00", "1?2", "FF AA 00", "00 AA 01"},
      // Positions beyond the hit keep what was compiled there, whatever their letter.
      {"01 05 07", "S?1", "61", "01 05 07"},
      {"61 62", "SS", "78 79", "61 62"},
      {"", "", "61", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(composeReplacement(hex(c.pattern), c.mask, hex(c.found)), hex(c.result))
        << c.pattern << " / " << c.mask << " on " << c.found;
  }
}

}  // namespace
}  // namespace qorvit
