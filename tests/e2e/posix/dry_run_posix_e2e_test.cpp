// --dry-run where the real run could not write: a directory that refuses new files (its
// permissions, for a user without root's override) and a file that another run is
// rewriting. The dry run meets what the real run meets, at the same file, with the same
// lines and exit code, and leaves the tree as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/program_runner.h"
#include "support/replace_all.h"
#include "support/scratch_dir.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::replaceAll;
using testing_support::runQorvit;
using testing_support::ScratchDir;

// The place in an error report differs from run to run.
std::string withoutPlace(const std::string& out) {
  return std::regex_replace(out, std::regex(" bei [0-9A-F]{8}\\."), " bei ADDRESS.");
}

TEST(DryRunPosixE2E, MeetsWhatTheRealRunCouldNotWrite) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Case cases[] = {
      {"a copy in a directory that refuses it", {"tree", "-S", "-O=Trial", "-N=Final"}, 1},
      {"a patch there", {"tree", "-S", "-O=Trial", "-N=Final", "-P"}, 1},
      {"a copy named into that directory", {"tree/w", "-O=Trial", "-N=Final", "-E==/../ro/x"}, 1},
      {"a copy beside a file the other run rewrites", {"tree/w", "-O=Trial", "-N=Final"}, 0},
      {"a patch of that file", {"tree/w", "-O=Trial", "-N=Final", "-P"}, 4},
  };
  for (const Case& c : cases) {
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + threads);
      ScratchDir dir;
      dir.write("tree/a.txt", "no hit");
      dir.write("tree/ro/f.bin", "one Trial");
      dir.write("tree/w/g.bin", "Trial two");
      fs::permissions(dir.path() / "tree/ro",
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      // The other run holds the lock, as a second qorvit -P on the same file would.
      const int other = open((dir.path() / "tree/w/g.bin").c_str(), O_RDONLY);
      ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
      ProgramOptions options;
      options.withoutPermissionOverride = true;
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back(threads);
      std::vector<std::string> dryArguments = arguments;
      dryArguments.push_back("--dry-run");

      const std::string before = testing_support::treeSnapshot(dir.path());
      const ProgramResult dry = runQorvit(dryArguments, dir.path().string(), options);
      if (dry.exitCode == 126) GTEST_SKIP() << "user namespaces are not available here";
      EXPECT_EQ(testing_support::treeSnapshot(dir.path()), before);
      const ProgramResult real = runQorvit(arguments, dir.path().string(), options);
      close(other);

      EXPECT_EQ(real.exitCode, c.exitCode) << real.out << real.err;
      EXPECT_EQ(dry.exitCode, real.exitCode);
      EXPECT_EQ(withoutPlace(dry.out), withoutPlace(replaceAll(real.out, " geschrieben zu ",
                                                               " w\xFCrde geschrieben zu ")));
      EXPECT_EQ(dry.err, "Probelauf: es wird nichts geschrieben\n" + real.err);
    }
  }
}

}  // namespace
