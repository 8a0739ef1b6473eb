// The report lines of a long run, observed through the pipe that the tests read: whole and
// in order, however the program gathers them into writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

TEST(ReportLinesE2E, ManyLinesThroughAPipeArriveWholeAndInOrder) {
  ScratchDir dir;
  // Well over one batch of report lines, and one hit near the end.
  std::vector<std::string> expected = {"Trial"};
  for (int i = 0; i < 2000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a-long-enough-name-for-the-report-%04d.bin", i);
    dir.write(name, i == 1900 ? "one Trial" : "nothing");
    expected.push_back(dir.prefix() + name + (i == 1900 ? " 1 Treffer" : " 0 Treffer"));
  }
  const auto result = testing_support::runQorvit({"*.bin", "-O=Trial"}, dir.path().string());
  ASSERT_GT(result.out.size(), 2u * 65536);
  EXPECT_EQ(result.out, lines(expected));
  EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
