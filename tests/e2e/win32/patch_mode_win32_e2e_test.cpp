// Patch mode on Windows when another program keeps the file from being replaced.
#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/win32/held_open_file.h"

namespace {

using testing_support::ScratchDir;

TEST(PatchModeWin32E2E, AFileThatCannotBeReplacedEndsTheRunWithTheWarningAndExitCode4) {
  ScratchDir dir;
  const std::string file = dir.write("f.bin", "one abc two");
  dir.write("g.bin", "abc");
  testing_support::HeldOpenFile held(file);
  auto result =
      testing_support::runQorvit({"*.bin", "/O=abc", "/N=xyz", "/P"}, dir.path().string());
  EXPECT_EQ(result.exitCode, 4);
  // Without a desktop the box cannot be drawn; its text then goes to standard error.
  EXPECT_NE(result.err.find("Fehler beim L\xF6schen"), std::string::npos) << result.err;
  EXPECT_EQ(dir.read("f.bin"), "one abc two");
  EXPECT_EQ(dir.read("f.$$$.bin"), "one xyz two");
  EXPECT_EQ(dir.read("g.bin"), "abc");  // the run ended before the next file
}

}  // namespace
