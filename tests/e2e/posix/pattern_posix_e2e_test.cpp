// Old strings that only a POSIX command line can carry: on Windows every byte up to the
// blank separates arguments.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

TEST(PatternPosixE2E, TheLongestOldStringStillLeavesAJokerByte) {
  ScratchDir dir;
  std::string typed;
  for (int value = 1; value <= 254; ++value) {
    if (value != '\\') typed += static_cast<char>(value);
  }
  ASSERT_EQ(typed.size(), 253u);
  // The escaped backslash would supply the last free value; the cut drops it.
  auto result =
      testing_support::runQorvit({"-J", "-O=" + typed + "\\\\", "*.bin"}, dir.path().string());
  EXPECT_EQ(result.out,
            lines({typed, "Keine passende Datei mit " + dir.prefix() + "*.bin gefunden"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
