// Command-line scenarios that only the POSIX build has: "/" that leads an option only
// without a further "/", a double quote as part of an argument, doubled separators.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;

TEST(CommandLinePosixE2E, SlashLeadsAnOptionOnlyWithoutAFurtherSlash) {
  ScratchDir dir;
  dir.write("fw/a.bin", "");
  const std::string fw = dir.prefix() + "fw/";
  auto result = runQorvit({fw + "*.bin", "/O=x", "-S=/fw/"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"x", fw + "a.bin 0 Treffer"}));

  // "/S=/fw/" holds a further "/": it is a path, not the path filter.
  auto asPath = runQorvit({fw + "*.bin", "/O=x", "/S=/fw/"}, dir.path().string());
  EXPECT_EQ(asPath.out,
            lines({"x", fw + "a.bin 0 Treffer", "Keine passende Datei mit /S=/fw/ gefunden"}));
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
