/*
 * Checks that hexByte reads one or two hex digits of either case and gives nullopt for empty,
 * signed, padded or longer text.
 */
#include "qorvit/pattern/escapes.h"

#include <gtest/gtest.h>

namespace qorvit {
namespace {

TEST(Escapes, HexByte) {
  EXPECT_EQ(hexByte("7"), 7);
  EXPECT_EQ(hexByte("fF"), 255);
  EXPECT_EQ(hexByte("00"), 0);
  for (const char* bad : {"", "g", "1 ", "-1", "+1", "123"})
    EXPECT_EQ(hexByte(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace qorvit
