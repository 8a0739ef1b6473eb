#include "utility/unsigned_compare.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  uint32_t a;
  uint32_t b;
  bool greater;
};

TEST(UnsignedGreater, ComparesAsUnsigned32BitValues) {
  const Case cases[] = {
      {0, 0, false},
      {1, 0, true},
      {0, 1, false},
      {0x00010000, 0x0000FFFF, true},  // high half decides against a larger low half
      {0x0000FFFF, 0x00010000, false},
      {0x00020001, 0x00020000, true},  // equal high halves: the low half decides
      {0x00020000, 0x00020000, false},
      {0x80000000, 0x7FFFFFFF, true},  // negative when taken as signed
      {0xFFFFFFFF, 0x00000001, true},
      {0x7FFFFFFF, 0xFFFFFFFF, false},
      {0x0001FFFF, 0x00018000, true},  // low halves compared unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utility::unsignedGreater(c.a, c.b), c.greater) << std::hex << c.a << " > " << c.b;
  }
}

}  // namespace
