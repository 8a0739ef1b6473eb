// What each encoding option searches for on Windows, where the typed text is
// Windows-1252: the Windows column of the README's table. Nothing here depends on a locale.
#include <gtest/gtest.h>

#include "support/encoded_samples.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

TEST(EncodingsWin32E2E, TypedTextUnderEachEncoding) {
  testing_support::ScratchDir dir;
  testing_support::writeEncodedSamples(dir);
  const std::string umlauts =
      "/O=Gr\xF6\xDF"
      "e";  // as a German console delivers it
  const std::string copyright = "/O=\xA9";
  struct Case {
    std::string old;
    const char* encoding;  // nullptr: none
    const char* found;
  };
  const Case cases[] = {
      {umlauts, nullptr, "g-1252"},     {umlauts, "/ANSI", "g-1252"},
      {umlauts, "/BOTH", "g-1252"},     {umlauts, "/ASCII", "g-850"},
      {umlauts, "/UNICODE", "g-utf16"}, {copyright, nullptr, "c-1252 c-utf16 c-utf8"},
      {copyright, "/ASCII", "c-850"},   {copyright, "/WIDE", "c-utf16"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"*.bin", c.old};
    if (c.encoding != nullptr) arguments.push_back(c.encoding);
    auto result = testing_support::runQorvit(arguments, dir.path().string());
    EXPECT_EQ(testing_support::filesWithHits(result.out, dir.prefix()), c.found)
        << c.old << " " << (c.encoding ? c.encoding : "");
  }
}

}  // namespace
