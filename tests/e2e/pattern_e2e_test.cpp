// Malformed patterns and the joker byte's limit, observed from outside the program.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;
using testing_support::usageText;

class PatternE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  testing_support::ProgramResult run(std::vector<std::string> options) {
    options.push_back("*.bin");
    return runQorvit(options, dir.path().string());
  }
  std::string noFileLine() const {
    return "Keine passende Datei mit " + dir.prefix() + "*.bin gefunden";
  }
};

TEST_F(PatternE2E, AMalformedEscapeShowsTheUsageTextAfterTheEchoLine) {
  struct Case {
    std::vector<std::string> options;
    std::string echo;
  };
  const Case cases[] = {
      {{"-O=\\zz"}, "\\zz"},
      {{"-O=a\\z"}, "a\\z"},
      {{"-O=\\+b\\01"}, "\\+b\\01"},
      {{"-O=\\..x"}, "\\..x"},
      {{"-O=ab\\?"}, "ab\\?"},
      {{"-O=ab\\."}, "ab\\."},
      {{"-O=abc", "-N=x\\zz"}, "abc =>x\\zz"},
      {{"-O=abc", "-N=x\\?"}, "abc =>x\\?"},
      {{"-O=abc", "-N=x\\."}, "abc =>x\\."},
  };
  for (const auto& c : cases) {
    auto result = run(c.options);
    EXPECT_EQ(result.out, lines({c.echo}) + usageText()) << c.echo;
    EXPECT_EQ(result.exitCode, 1) << c.echo;
    EXPECT_EQ(result.err, "") << c.echo;
  }
}

TEST_F(PatternE2E, WellFormedPatternsRunOn) {
  struct Case {
    std::vector<std::string> options;
    std::string echo;
  };
  const Case cases[] = {
      // A backslash at the very end is a plain byte.
      {{"-O=ab\\"}, "ab\\"},
      {{"-O=\\"}, "\\"},
      {{"-O=a\\??c\\41", "-N=\\+w\\01\\00\\..\\+"}, "a\\??c\\41 =>\\+w\\01\\00\\..\\+"},
      {{"-J", "-O=a?c", "-N=x?z", "-UNICODE"}, "a?c =>x?z"},
  };
  for (const auto& c : cases) {
    auto result = run(c.options);
    EXPECT_EQ(result.out, lines({c.echo, noFileLine()})) << c.echo;
    EXPECT_EQ(result.exitCode, 1) << c.echo;
  }
}

// An old pattern that holds every value from 1 to 254 leaves no joker byte, but the
// command line cannot carry one: the option text is cut at 255 characters, so "O=" keeps
// 253, and one value always stays free.
}  // namespace
