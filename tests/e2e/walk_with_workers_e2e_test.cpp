// The walk with workers against the one-thread walk on trees of many directories: 300 of them
// and one of 5,000 files (walked in chunks), empty ones, hits in the first, a middle and the
// last file of the walk, a big file among small ones, and write runs whose second path covers
// the same files again. Standard output, standard error, the exit code and every file
// afterwards must be the one-thread run's at every thread count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/every_thread_count.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/tree_listing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runQorvit;
using testing_support::ScratchDir;

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// 30 directories of 10 subdirectories each (a few of them empty), 2,100 files in them, one
// directory of 5,000 files, and a file above the size that is searched with threads of its
// own. The names sort as the walk visits them.
void buildTree(const fs::path& root) {
  int file = 0;
  for (int top = 0; top < 30; ++top) {
    const fs::path outer = root / ("d" + std::to_string(100 + top));
    fs::create_directories(outer);
    for (int sub = 0; sub < 10; ++sub) {
      const fs::path inner = outer / ("s" + std::to_string(sub));
      fs::create_directories(inner);
      if (sub == 4) continue;  // empty
      for (int i = 0; i < 7 + (top + sub) % 3; ++i) {
        writeFile(inner / ("f" + std::to_string(i)), "file " + std::to_string(file++) + " ");
      }
    }
  }
  const fs::path wide = root / "d115" / "wide";
  fs::create_directories(wide);
  for (int i = 0; i < 5000; ++i) {
    writeFile(wide / ("w" + std::to_string(10000 + i)), i % 997 == 0 ? "a NEEDLE here" : "none");
  }
  // The first, a middle and the last file of the walk hold a hit.
  writeFile(root / "d100" / "s0" / "f0", "NEEDLE first");
  writeFile(root / "d115" / "s5" / "f3", "middle NEEDLE");
  writeFile(root / "d129" / "s9" / "f8", "last NEEDLE");
  // With -E=+.x the copy of "p" takes the name of "p.x", which the walk lists after it.
  for (const char* directory : {"d100/s1", "d115/wide", "d129/s9"}) {
    writeFile(root / directory / "p", "p NEEDLE");
    writeFile(root / directory / "p.x", "p.x without a hit");
  }
  std::string big((std::size_t{17} << 20) + 5, 'b');
  big.replace(big.size() - 20, 6, "NEEDLE");
  writeFile(root / "d107" / "s2" / "big", big);
}

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  bool writes;
};

TEST(WalkWithWorkersE2E, ManyDirectoriesAndAChunkedOneGiveTheOneThreadRun) {
  const std::vector<Case> cases = {
      {"search", {"tree", "-S", "-O=NEEDLE"}, false},
      {"dump lines", {"tree", "-S", "-O=NEEDLE", "-V"}, false},
      {"a path inside the first", {"tree", "tree/d115", "-S", "-O=NEEDLE"}, false},
      {"copies, the same files twice",
       {"tree", "tree/d115", "-S", "-O=NEEDLE", "-N=PATCHED"},
       true},
      {"patches, the same files twice",
       {"tree", "tree/d115/wide", "-S", "-O=NEEDLE", "-N=NEEDLF", "-P"},
       true},
  };
  ScratchDir scratch;
  const fs::path root = scratch.path() / "tree";
  buildTree(root);
  const testing_support::TreeSnapshot pristine = testing_support::snapshotTree(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::expectEveryThreadCountAsOne([&](int threads) {
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back("--threads=" + std::to_string(threads));
      testing_support::RunOutcome outcome{runQorvit(arguments, scratch.path().string()), {}};
      EXPECT_NE(outcome.result.out.find("NEEDLE"), std::string::npos);
      if (c.writes) {
        // What the run wrote is compared, then taken back for the next run.
        outcome.files = testing_support::snapshotTree(root);
        testing_support::restoreTree(root, pristine, outcome.files);
      }
      return outcome;
    });
  }
}

}  // namespace
