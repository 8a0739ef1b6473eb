// Both names of a hard link are searched and patched, each in its turn; the patch of the
// first says that the other name keeps the old bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

// Each thread count starts in a fresh directory, since the patch run changes both files and
// separates the two names.
TEST(EveryNameWin32E2E, BothNamesOfAHardLinkAreSearchedAndPatched) {
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    SCOPED_TRACE(threads);
    ScratchDir dir;
    dir.write("x\\f.bin", "x Trial y");
    // The directory must exist before the link is made, because CreateHardLinkA creates only the
    // name itself.
    dir.mkdir("y");
    ASSERT_NE(CreateHardLinkA((dir.prefix() + "y\\f.bin").c_str(),
                              (dir.prefix() + "x\\f.bin").c_str(), nullptr),
              0);
    const auto search =
        testing_support::runQorvit({"*", "/S", "/O=Trial", threads}, dir.path().string());
    EXPECT_EQ(search.out, lines({"Trial", dir.prefix() + "x\\f.bin 1 Treffer",
                                 dir.prefix() + "y\\f.bin 1 Treffer"}));
    const auto patch = testing_support::runQorvit(
        {"*", "/S", "/O=Trial", "/N=Final", "/P", threads}, dir.path().string());
    // Only the first line carries the note: once x\f.bin is replaced by its copy, y\f.bin is the
    // sole name of the old file, so its own patch leaves no other name behind.
    EXPECT_EQ(patch.out, lines({"Trial =>Final",
                                dir.prefix() + "x\\f.bin 1 Treffer geschrieben zu " + dir.prefix() +
                                    "x\\f.$$$.bin (1 weiterer Name beh\xE4lt den alten Inhalt)",
                                dir.prefix() + "y\\f.bin 1 Treffer geschrieben zu " + dir.prefix() +
                                    "y\\f.$$$.bin"}));
    EXPECT_EQ(patch.exitCode, 0) << patch.err;
    EXPECT_EQ(dir.read("x\\f.bin"), "x Final y");
    // This content comes from the second patch, which still found Trial there after the first one.
    EXPECT_EQ(dir.read("y\\f.bin"), "x Final y");
  }
}

}  // namespace
