#include <gtest/gtest.h>

#include "qorvit/report/json_report.h"
#include "support/json_value.h"

namespace qorvit {
namespace {

// Windows names are in the ANSI code page (1252 here): every one of them is text in UTF-8.
TEST(JsonNamesWin32, ANameIsConvertedFromTheAnsiCodePage) {
  const testing_support::JsonValue object =
      testing_support::parseJson("{" + jsonNameField("path", "C:\\d\\alt\xE4 \x80.bin") + "}");
  EXPECT_EQ(object.at("path").text, "C:\\d\\alt\xC3\xA4 \xE2\x82\xAC.bin");
}

}  // namespace
}  // namespace qorvit
