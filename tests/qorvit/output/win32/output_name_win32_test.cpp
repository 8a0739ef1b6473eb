// Windows names ignore case: a copy whose name differs from its file's only in case would
// be written over the file itself, and is refused.
#include <gtest/gtest.h>

#include <string>

#include "qorvit/cli/command_line.h"
#include "qorvit/file/process_file.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/expected_output.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

TEST(OutputNameWin32, ACopyNamedLikeItsFileButForCaseIsRefused) {
  struct Case {
    const char* file;
    const char* rule;
  };
  for (const Case& c : {Case{"X.BIN", "-E==.bin"}, Case{"a.bin", "-E==.BIN"}}) {
    SCOPED_TRACE(c.file);
    testing_support::FakeRun fake;
    fake.fs.addFile(std::string("/d/") + c.file, "abc");
    fake.settings = parseCommandLine({"-O=abc", "-N=xyz", c.rule});
    fake.patterns = compilePatterns(fake.settings);
    auto directory = fake.fs.openDirectory("/d/");
    processFile("/d/", *directory, platform::DirEntry{c.file, 0, 0, 0}, fake.run);
    EXPECT_EQ(fake.console.out,
              std::string("/d/") + c.file +
                  testing_support::lines({" Ausgabedatei gleich Eingabedatei, \xFC"
                                          "bersprungen"}));
    EXPECT_EQ(fake.fs.paths(), (std::vector<std::string>{"/", "/d/", std::string("/d/") + c.file}));
    EXPECT_EQ(fake.fs.content(std::string("/d/") + c.file), "abc");
  }
}

}  // namespace
}  // namespace qorvit
