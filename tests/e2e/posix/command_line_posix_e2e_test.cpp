// Command-line scenarios that only the POSIX build has: "/" that never leads an option,
// a double quote as part of an argument, doubled separators.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;

TEST(CommandLinePosixE2E, AnArgumentBeginningWithASlashIsAlwaysAPath) {
  ScratchDir dir;
  dir.write("fw/a.bin", "x");
  const std::string fw = dir.prefix() + "fw/";
  // As options, "/Pqorvit-absent" would patch in place and "/S=/fw/" would filter.
  auto result =
      runQorvit({fw + "*.bin", "-O=x", "-N=y", "/Pqorvit-absent", "/S=/fw/"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"x =>y", fw + "a.bin 1 Treffer geschrieben zu " + fw + "a.$$$.bin",
                               "Keine passende Datei mit /Pqorvit-absent gefunden",
                               "Keine passende Datei mit /S=/fw/ gefunden"}));
  EXPECT_EQ(dir.read("fw/a.bin"), "x");
  EXPECT_EQ(dir.read("fw/a.$$$.bin"), "y");
}

TEST(CommandLinePosixE2E, ADoubleQuoteIsPartOfAnArgument) {
  ScratchDir dir;
  auto result = runQorvit({"-O=a", "-N:\"q\"", "none*"}, dir.path().string());
  EXPECT_EQ(result.out,
            lines({"a =>\"q\"", "Keine passende Datei mit " + dir.prefix() + "none* gefunden"}));
}

TEST(CommandLinePosixE2E, DoubledSeparatorsCollapse) {
  auto result = runQorvit({"//qorvit-surely-absent-*", "-O=x"}, "/");
  EXPECT_EQ(result.out, lines({"x", "Keine passende Datei mit /qorvit-surely-absent-* gefunden"}));
}

}  // namespace
