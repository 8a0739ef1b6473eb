// POSIX names are bytes: a copy whose name differs from its file's only in case is another
// file, and it is written.
#include <gtest/gtest.h>

#include <string>

#include "qorvit/cli/command_line.h"
#include "qorvit/file/process_file.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/expected_output.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

TEST(OutputNamePosix, ACopyNamedLikeItsFileButForCaseIsWritten) {
  struct Case {
    const char* file;
    const char* rule;
    const char* copy;
  };
  for (const Case& c : {Case{"X.BIN", "-E==.bin", "X.bin"}, Case{"a.bin", "-E==.BIN", "a.BIN"}}) {
    SCOPED_TRACE(c.file);
    testing_support::FakeRun fake;
    fake.fs.addFile(std::string("/d/") + c.file, "abc");
    fake.settings = parseCommandLine({"-O=abc", "-N=xyz", c.rule});
    fake.patterns = compilePatterns(fake.settings);
    auto directory = fake.fs.openDirectory("/d/");
    processFile("/d/", *directory, platform::DirEntry{c.file, 0, 0, 0}, fake.run);
    EXPECT_EQ(fake.console.out,
              std::string("/d/") + c.file +
                  testing_support::lines({std::string(" 1 Treffer geschrieben zu /d/") + c.copy}));
    EXPECT_EQ(fake.fs.content(std::string("/d/") + c.copy), "xyz");
    EXPECT_EQ(fake.fs.content(std::string("/d/") + c.file), "abc");
  }
}

}  // namespace
}  // namespace qorvit
