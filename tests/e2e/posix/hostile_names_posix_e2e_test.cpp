// Names that anyone who can write a directory may choose: wildcard characters in names.
// Such a name must neither hide a file from a search nor change what the run does.
#include <gtest/gtest.h>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;

TEST(HostileNamesPosixE2E, WildcardCharactersInNamesNeverHideAFileOrADirectory) {
  ScratchDir dir;
  for (const char* name : {"a.bin", "*x.bin", "**.bin", "x*.bin", "*d/f.bin"}) {
    dir.write(name, "x Trial y");
  }
  auto result = runQorvit({"*.bin", "-S", "-O=Trial"}, dir.path().string());
  EXPECT_EQ(result.out,
            lines({"Trial", dir.prefix() + "**.bin 1 Treffer", dir.prefix() + "*x.bin 1 Treffer",
                   dir.prefix() + "a.bin 1 Treffer", dir.prefix() + "x*.bin 1 Treffer",
                   dir.prefix() + "*d/f.bin 1 Treffer"}));
}

}  // namespace
