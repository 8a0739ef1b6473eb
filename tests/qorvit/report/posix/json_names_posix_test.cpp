#include <gtest/gtest.h>

#include "qorvit/report/json_report.h"
#include "support/json_value.h"

namespace qorvit {
namespace {

// Linux names are bytes: those that are UTF-8 stand as text, the others as base64.
TEST(JsonNamesPosix, ANameThatIsNoUtf8GoesInBase64) {
  struct Case {
    std::string name;
    std::string field;
  };
  const Case cases[] = {
      {"/d/Gr\xC3\xB6\xC3\x9F"
       "e.bin",
       "path"},
      {"/d/alt\xE4.bin", "path_base64"},
      {"/d/\xC3", "path_base64"},
      {"/d/\xF4\x90\x80\x80", "path_base64"},  // beyond U+10FFFF
      {"/d/\xE0\x80\xAF", "path_base64"},      // overlong
      {std::string("/d/a\0b", 6), "path"},
  };
  for (const Case& c : cases) {
    const testing_support::JsonValue object =
        testing_support::parseJson("{" + jsonNameField("path", c.name) + "}");
    ASSERT_TRUE(object.has(c.field)) << c.field;
    const std::string& text = object.at(c.field).text;
    EXPECT_EQ(c.field == "path" ? text : testing_support::decodeBase64(text), c.name);
  }
}

}  // namespace
}  // namespace qorvit
