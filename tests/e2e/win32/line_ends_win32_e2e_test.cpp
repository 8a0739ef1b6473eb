// The Windows build ends every line it writes with CR LF: the bytes 0D 0A are looked for in
// the program's own output, not built from a line-end function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::runQorvit;
using testing_support::ScratchDir;

struct LineEnds {
  int crLf = 0;  ///< CR LF pairs
  int lone = 0;  ///< a CR or LF that is not part of a pair
};

LineEnds lineEndsOf(const std::string& text) {
  LineEnds ends;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\x0D\x0A") == 0) {
      ++ends.crLf;
      ++at;
    } else if (text[at] == '\x0D' || text[at] == '\x0A') {
      ++ends.lone;
    }
  }
  return ends;
}

TEST(LineEndsWin32E2E, EveryLineOnBothStreamsEndsInCrLf) {
  ScratchDir dir;
  dir.write("f.bin", "..ABC..ABC..");
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int outLines;
    int errLines;
  };
  const Case cases[] = {
      {{}, "", 20, 1},  // the usage text; the fault on standard error
      // The echo; the name, ended before the dump lines; two dump lines; the report.
      {{"f.bin", "/O=ABC", "/N=xyz", "/V"}, "", 5, 0},
      {{"none*", "/O=x", "/W"}, "k", 3, 0},     // the echo, the no-file line, the key prompt
      {{"f.bin", "/O=x", "/M=ten"}, "", 2, 1},  // the unhandled-error report
  };
  for (const auto& c : cases) {
    testing_support::ProgramOptions options;
    options.input = c.input;
    const auto result = runQorvit(c.arguments, dir.path().string(), options);
    const std::string shown = ::testing::PrintToString(c.arguments);
    const LineEnds out = lineEndsOf(result.out);
    EXPECT_EQ(out.crLf, c.outLines) << shown << "\n" << result.out;
    EXPECT_EQ(out.lone, 0) << shown;
    ASSERT_GE(result.out.size(), 2u) << shown;
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "\x0D\x0A") << shown;
    const LineEnds err = lineEndsOf(result.err);
    EXPECT_EQ(err.crLf, c.errLines) << shown << "\n" << result.err;
    EXPECT_EQ(err.lone, 0) << shown;
  }
}

}  // namespace
