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

// Checks how escapes in -O= and -N= are judged and that long strings are not cut, by running the
// program on "*.bin" in a scratch directory. The echo line comes before the patterns are parsed,
// so a malformed one still shows its echo, then the usage text, with the fault on standard error.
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
    std::string fault;  // after "Fehlerhafte Hex-Angabe in "
  };
  // Positions count from 1 within the option's value, so the escape in a\z is at 2. Addends (\+b)
  // and copy-through (\..) are faults in -O= but valid in -N=, as the next test shows; \? alone is
  // a fault in both.
  const Case cases[] = {
      {{"-O=\\zz"}, "\\zz", "-O= an Position 1: \\zz"},
      {{"-O=a\\z"}, "a\\z", "-O= an Position 2: \\z"},
      {{"-O=\\+b\\01"}, "\\+b\\01", "-O= an Position 1: \\+b"},
      {{"-O=\\..x"}, "\\..x", "-O= an Position 1: \\.."},
      {{"-O=ab\\?"}, "ab\\?", "-O= an Position 3: \\?"},
      {{"-O=ab\\."}, "ab\\.", "-O= an Position 3: \\."},
      {{"-O=abc", "-N=x\\zz"}, "abc =>x\\zz", "-N= an Position 2: \\zz"},
      {{"-O=abc", "-N=x\\?"}, "abc =>x\\?", "-N= an Position 2: \\?"},
      {{"-O=abc", "-N=x\\."}, "abc =>x\\.", "-N= an Position 2: \\."},
  };
  for (const auto& c : cases) {
    auto result = run(c.options);
    EXPECT_EQ(result.out, lines({c.echo}) + usageText()) << c.echo;
    EXPECT_EQ(result.exitCode, 1) << c.echo;
    EXPECT_EQ(result.err, lines({"Fehlerhafte Hex-Angabe in " + c.fault})) << c.echo;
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

TEST_F(PatternE2E, LongStringsAreSearchedAndWrittenWhole) {
  // Nineteen rounds of 16 characters give 304, the first length not below 301; resize then cuts
  // the surplus.
  std::string longOld;
  while (longOld.size() < 301) longOld += "0123456789abcdef";
  longOld.resize(301);
  // The file holds the first 253 characters only: they must not count as a hit.
  dir.write("part.bin", "<" + longOld.substr(0, 253) + ">");
  auto partial = run({"-O=" + longOld});
  EXPECT_EQ(partial.out, lines({longOld, dir.prefix() + "part.bin 0 Treffer"}));
  EXPECT_EQ(partial.exitCode, 1);

  const std::string longNew(300, 'N');
  // The same file now hits, because the search string is exactly the 253 characters it holds. The
  // replacement is longer, so the copy grows from 255 to 302 bytes with both brackets kept.
  auto patched = run({"-O=" + longOld.substr(0, 253), "-N=" + longNew});
  EXPECT_EQ(patched.exitCode, 0);
  EXPECT_EQ(dir.read("part.$$$.bin"), "<" + longNew + ">");
}

}  // namespace
