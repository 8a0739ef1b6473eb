/*
 * Checks that the progress text keeps one fixed width whatever the sample and rate, and that a
 * ProgressLine whose work ends at once leaves the console output untouched.
 */
#include "qorvit/parallel/progress_line.h"

#include <gtest/gtest.h>

#include "support/capture_console.h"

namespace qorvit {
namespace {

TEST(ProgressLine, TheTextHasOneWidthWithItsPerCentAndItsRate) {
  struct Case {
    ProgressSample sample;
    double bytesPerSecond;
    const char* text;
  };
  // The percentage is rounded down and held within 0 to 100: 2^40 of 2^40 + 1 gives 99, 150 of 100
  // gives 100. The rate takes 10^6 bytes as one MB and stops at 99999,9, so the width holds.
  const Case cases[] = {
      {{0, 0}, 0, "   0 %              "},  // no rate measured yet
      {{37, 100}, 512.34e6, "  37 %    512,3 MB/s"},
      {{150, 100}, 1e9, " 100 %   1000,0 MB/s"},
      {{-5, 100}, 1e15, "   0 %  99999,9 MB/s"},
      {{int64_t{1} << 40, (int64_t{1} << 40) + 1}, 0.5e6, "  99 %      0,5 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressText(c.sample, c.bytesPerSecond), c.text);
    EXPECT_EQ(progressText(c.sample, c.bytesPerSecond).size(),
              static_cast<std::size_t>(kProgressWidth));
  }
}

TEST(ProgressLine, WorkThatEndsWithinItsFirstSecondShowsNothing) {
  testing_support::CaptureConsole console;
  ProgressLine line(console);
  console.write("name");
  line.watch([] { return ProgressSample{1, 2}; }, 100);
  line.write([&] { console.write("!"); }, 100);
  line.end();
  EXPECT_EQ(console.out, "name!");
  EXPECT_EQ(console.flushes, 0);
}

}  // namespace
}  // namespace qorvit
