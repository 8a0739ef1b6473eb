// The POSIX code-page tables against the conversions that Windows itself makes, as
// recorded in tests/data/cp1252.tsv (byte, CharToOemA under 1252/850, UTF-16 unit).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_pages.h"

namespace {

struct Row {
  unsigned byte = 0;
  unsigned oem = 0;
  unsigned utf16 = 0;
};

// A line that does not parse as three hexadecimal numbers is dropped here; the count of 256 in the
// test then catches the gap.
std::vector<Row> referenceRows() {
  std::ifstream in(QORVIT_TEST_DATA "/cp1252.tsv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row row;
    if (fields >> std::hex >> row.byte >> row.oem >> row.utf16) rows.push_back(row);
  }
  return rows;
}

TEST(CodePages, TablesEqualWindowsForEveryByte) {
  const std::vector<Row> rows = referenceRows();
  ASSERT_EQ(rows.size(), 256u);
  for (const Row& row : rows) {
    std::string text(1, static_cast<char>(row.byte));
    platform::charToOem(text);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), row.oem) << "byte " << std::hex << row.byte;

    const std::string wide = platform::ansiToUtf16(std::string(1, static_cast<char>(row.byte)));
    ASSERT_EQ(wide.size(), 2u);
    // The low byte comes first: AC 20 is the unit 0x20AC.
    const unsigned unit = static_cast<uint8_t>(wide[0]) | static_cast<uint8_t>(wide[1]) << 8;
    EXPECT_EQ(unit, row.utf16) << "byte " << std::hex << row.byte;
  }
}

TEST(CodePages, OemConversionStopsAtTheFirstZeroByte) {
  // The explicit length keeps the zero and the byte behind it in the string. The first E4 becomes
  // 84, the zero ends the conversion, and the second E4 stays as it was.
  std::string text("\xE4\0\xE4", 3);
  platform::charToOem(text);
  EXPECT_EQ(text, std::string("\x84\0\xE4", 3));
}

}  // namespace
