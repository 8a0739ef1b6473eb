// Old strings that only a POSIX command line can carry: on Windows every byte up to the
// blank separates arguments.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

TEST(PatternPosixE2E, AnOldStringThatHoldsEveryByteValueLeavesNoJokerByte) {
  ScratchDir dir;
  std::string typed;
  for (int value = 1; value <= 254; ++value) {
    if (value != '\\') typed += static_cast<char>(value);
  }
  typed += "\\\\";  // the backslash, escaped, supplies the last value
  auto result = testing_support::runQorvit({"-J", "-O=" + typed, "*.bin"}, dir.path().string());
  EXPECT_EQ(result.out, lines({typed}));
  EXPECT_EQ(result.err, "Warnung: oops, can't set wild card\n");
  EXPECT_EQ(result.exitCode, 4);

  // One value short of all, the run goes on.
  typed.erase(0, 1);
  auto spared = testing_support::runQorvit({"-J", "-O=" + typed, "*.bin"}, dir.path().string());
  EXPECT_EQ(spared.out,
            lines({typed, "Keine passende Datei mit " + dir.prefix() + "*.bin gefunden"}));
  EXPECT_EQ(spared.exitCode, 1);
}

}  // namespace
