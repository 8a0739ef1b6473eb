// Every name is handled, and nothing of the run's own is taken for data: both names of a
// hard link and a symbolic link with its target each get their line and their patch; a
// temporary copy that an ended run left behind is noted, never searched, copied or patched;
// a report written into the walked directory is never searched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ProgramResult;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

class EveryNamePosixE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string full(const std::string& relative) const { return dir.prefix() + relative; }
  ProgramResult run(const std::vector<std::string>& arguments) {
    testing_support::ProgramOptions options;
    options.timeoutSeconds = 20;
    return testing_support::runQorvit(arguments, dir.path().string(), options);
  }
};

TEST_F(EveryNamePosixE2E, BothNamesOfAHardLinkAndALinkWithItsTargetAreEachSearchedAndPatched) {
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    SCOPED_TRACE(threads);
    fs::remove_all(dir.path() / "t");
    dir.write("t/x/f.bin", "x Trial y");
    dir.mkdir("t/y");
    fs::create_hard_link(dir.path() / "t/x/f.bin", dir.path() / "t/y/f.bin");
    dir.write("t/sub/real.bin", "Trial Trial");
    fs::create_symlink("sub/real.bin", dir.path() / "t/link.bin");

    const ProgramResult search = run({"t", "-S", "-O=Trial", threads});
    EXPECT_EQ(
        search.out,
        lines({"Trial", full("t/link.bin") + " 2 Treffer", full("t/sub/real.bin") + " 2 Treffer",
               full("t/x/f.bin") + " 1 Treffer", full("t/y/f.bin") + " 1 Treffer"}));
    EXPECT_EQ(search.exitCode, 0);

    // A dry run tells the other names too, in text and in JSON, and leaves both names as
    // they are: each is still one file with two names.
    const std::string note = " (1 weiterer Name beh\xE4lt den alten Inhalt)";
    const ProgramResult dry = run({"t", "-S", "-O=Trial", "-N=Final", "-P", "--dry-run", threads});
    EXPECT_EQ(dry.out, lines({"Trial =>Final",
                              full("t/link.bin") + " 2 Treffer w\xFCrde geschrieben zu " +
                                  full("t/link.$$$.bin"),
                              full("t/sub/real.bin") + " 2 Treffer w\xFCrde geschrieben zu " +
                                  full("t/sub/real.$$$.bin"),
                              full("t/x/f.bin") + " 1 Treffer w\xFCrde geschrieben zu " +
                                  full("t/x/f.$$$.bin") + note,
                              full("t/y/f.bin") + " 1 Treffer w\xFCrde geschrieben zu " +
                                  full("t/y/f.$$$.bin") + note}));
    const ProgramResult json =
        run({"t/x/f.bin", "-O=Trial", "-N=Final", "-P", "--dry-run", "--json", threads});
    EXPECT_NE(json.out.find("\"would_write\":\"" + full("t/x/f.$$$.bin") + "\",\"other_names\":1}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(dir.read("t/y/f.bin"), "x Trial y");

    const ProgramResult patch = run({"t", "-S", "-O=Trial", "-N=Final", "-P", threads});
    EXPECT_EQ(
        patch.out,
        lines({"Trial =>Final",
               full("t/link.bin") + " 2 Treffer geschrieben zu " + full("t/link.$$$.bin"),
               full("t/sub/real.bin") + " 2 Treffer geschrieben zu " + full("t/sub/real.$$$.bin"),
               full("t/x/f.bin") + " 1 Treffer geschrieben zu " + full("t/x/f.$$$.bin") +
                   " (1 weiterer Name beh\xE4lt den alten Inhalt)",
               full("t/y/f.bin") + " 1 Treffer geschrieben zu " + full("t/y/f.$$$.bin")}));
    EXPECT_EQ(patch.err, "");
    EXPECT_EQ(patch.exitCode, 0);
    for (const char* name : {"t/x/f.bin", "t/y/f.bin"}) EXPECT_EQ(dir.read(name), "x Final y");
    EXPECT_EQ(dir.read("t/sub/real.bin"), "Final Final");
    EXPECT_EQ(dir.read("t/link.bin"), "Final Final");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "t/link.bin"));  // a file of its own now
  }
}

TEST_F(EveryNamePosixE2E, AStaleTemporaryCopyIsNotedAndLeftAsItIs) {
  const std::string stale = ".qorvit-0123456789abcdef.tmp";
  const std::string note =
      "Hinweis: \xFC"
      "brig gebliebene Arbeitsdatei eines abgebrochenen Laufs: ";
  struct Case {
    std::vector<std::string> arguments;
    bool writes;  ///< -N: the copy's name follows in the report
    bool copy;    ///< and a copy stands beside the file
  };
  const Case cases[] = {
      {{"t", "-S", "-O=BBBB"}, false, false},
      {{"t/*", "-S", "-O=BBBB", "-N=CCCC"}, true, true},
      {{"t", "-S", "-O=BBBB", "-N=CCCC", "-P", "--threads=8"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    fs::remove_all(dir.path() / "t");
    dir.write("t/" + stale, "half a copy BBBB");
    dir.write("t/g.bin", "x BBBB y");
    const ProgramResult result = run(c.arguments);
    EXPECT_EQ(result.out.substr(result.out.find('\n') + 1),
              lines({full("t/g.bin") + " 1 Treffer" +
                     (c.writes ? " geschrieben zu " + full("t/g.$$$.bin") : "")}));
    EXPECT_EQ(result.err, lines({note + full("t/" + stale)}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(dir.read("t/" + stale), "half a copy BBBB");
    std::vector<std::string> names = {stale, "g.bin"};
    if (c.copy) names.insert(names.begin() + 1, "g.$$$.bin");
    EXPECT_EQ(dir.names("t"), names);
  }
}

TEST_F(EveryNamePosixE2E, AReportWrittenIntoTheWalkedDirectoryIsNeverSearched) {
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    SCOPED_TRACE(threads);
    fs::remove_all(dir.path() / "t");
    dir.write("t/a.bin", "x Trial y");
    // The shell puts standard output into t/log.txt before the program starts; its echo
    // line holds the pattern.
    const ProgramResult result = testing_support::runProgram(
        "/bin/sh",
        {"-c", "exec \"$0\" '*' -O=Trial -N=Final -P " + std::string(threads) + " > log.txt",
         testing_support::qorvitBinary()},
        (dir.path() / "t").string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(dir.read("t/log.txt"),
              lines({"Trial =>Final",
                     full("t/a.bin") + " 1 Treffer geschrieben zu " + full("t/a.$$$.bin")}));
    EXPECT_EQ(dir.read("t/a.bin"), "x Final y");
  }
}

}  // namespace
