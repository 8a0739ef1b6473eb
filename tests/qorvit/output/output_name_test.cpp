// A copy whose name differs from its file's only in case: on POSIX, whose names are bytes,
// another file, and it is written; on Windows, whose names ignore case, the file itself,
// and it is refused.
#include "qorvit/output/output_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "qorvit/cli/command_line.h"
#include "qorvit/file/process_file.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/expected_output.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

TEST(OutputName, ACopyNamedLikeItsFileButForCaseIsWrittenOnlyWhereCaseCounts) {
  struct Case {
    const char* file;
    const char* rule;
    const char* copy;
  };
  const bool windows = platform::fileNamesIgnoreCase();
  for (const Case& c : {Case{"X.BIN", "-E==.bin", "X.bin"}, Case{"a.bin", "-E==.BIN", "a.BIN"}}) {
    SCOPED_TRACE(c.file);
    testing_support::FakeRun fake;
    const std::string file = std::string("/d/") + c.file;
    const std::string copy = std::string("/d/") + c.copy;
    fake.fs.addFile(file, "abc");
    fake.settings = parseCommandLine({"-O=abc", "-N=xyz", c.rule});
    fake.patterns = compilePatterns(fake.settings);
    auto directory = fake.fs.openDirectory("/d/");
    processFile("/d/", *directory, platform::DirEntry{c.file, 0, 0, 0}, fake.run);
    if (windows) {
      EXPECT_EQ(fake.console.out, file + testing_support::lines({" Ausgabedatei gleich "
                                                                 "Eingabedatei, \xFC"
                                                                 "bersprungen"}));
      EXPECT_EQ(fake.fs.paths(), (std::vector<std::string>{"/", "/d/", file}));
    } else {
      EXPECT_EQ(fake.console.out,
                file + testing_support::lines({" 1 Treffer geschrieben zu " + copy}));
      EXPECT_EQ(fake.fs.content(copy), "xyz");
    }
    EXPECT_EQ(fake.fs.content(file), "abc");
  }
}

}  // namespace
}  // namespace qorvit
