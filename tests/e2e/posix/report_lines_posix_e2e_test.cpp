// Standard output that cannot take the report lines: the exit code says so even though the
// run found what it looked for, however late the program's writes come, and standard error
// says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ScratchDir;

TEST(ReportLinesPosixE2E, AStandardOutputThatCannotBeWrittenEndsTheRunWithExitCode1) {
  ScratchDir dir;
  dir.write("f.bin", "one Trial two");
  struct Case {
    const char* output;
    int exitCode;
    const char* error;  ///< standard error
  };
  const Case cases[] = {
      {"/dev/null", 0, ""},
      {"/dev/full", 1,
       "Standardausgabe nicht geschrieben: E/A-Fehler 28 (No space left on device)\n"},
      {"&-", 1, "Standardausgabe nicht geschrieben: E/A-Fehler 9 (Bad file descriptor)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // The shell puts the program's standard output where the case says and tells its exit
    // code on its own.
    const auto result = testing_support::runProgram(
        "/bin/sh",
        {"-c", "\"$0\" f.bin -O=Trial >" + std::string(c.output) + "; echo $?",
         testing_support::qorvitBinary()},
        dir.path().string());
    EXPECT_EQ(result.out, std::to_string(c.exitCode) + "\n");
    // The report cannot say it; standard error does.
    EXPECT_EQ(result.err, c.error);
  }
}

TEST(ReportLinesPosixE2E, APatchRunWhoseReportCannotBeWrittenChangesNothing) {
  ScratchDir dir;
  dir.write("f.bin", "one Trial two");
  const auto result =
      testing_support::runProgram("/bin/sh",
                                  {"-c", "\"$0\" f.bin -O=Trial -N=Final -P >/dev/full; echo $?",
                                   testing_support::qorvitBinary()},
                                  dir.path().string());
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err,
            "Standardausgabe nicht geschrieben: E/A-Fehler 28 (No space left on device)\n");
  EXPECT_EQ(dir.read("f.bin"), "one Trial two");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f.bin"});
}

}  // namespace
