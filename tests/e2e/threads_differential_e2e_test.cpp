// The run with workers against the one-thread run: random trees with links, hard links, dot
// names, unreadable, empty and large files, names that sort near each other and names that
// are each other's copies; every option combination that changes what the walk does. Standard
// output, standard error, the exit code and every file's name and bytes afterwards must be
// the same at every thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "support/exe_image_builder.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/tree_listing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::runQorvit;
using testing_support::ScratchDir;

// The seeds of a run. The ordinary build runs two fixed ones, chosen because their trees
// catch the two faults planted in the walk with workers that slipped through with seed 16
// alone: a directory's files queued after its subdirectories' (caught by 17 to 22) and a
// worker's result kept for a file that a copy replaced meanwhile (17, 19 to 22). The fuzz
// build runs many (QORVIT_DIFFERENTIAL_SEEDS); the environment may ask for a range of its
// own (QORVIT_WALK_SEEDS, from QORVIT_WALK_FIRST_SEED or 16).
std::vector<unsigned> seeds() {
  int count = 0;
#ifdef QORVIT_DIFFERENTIAL_SEEDS
  count = QORVIT_DIFFERENTIAL_SEEDS;
#endif
  if (const char* asked = std::getenv("QORVIT_WALK_SEEDS")) count = std::max(1, std::atoi(asked));
  if (count == 0) return {17, 19};
  unsigned first = 16;
  if (const char* seed = std::getenv("QORVIT_WALK_FIRST_SEED")) {
    first = static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
  }
  std::vector<unsigned> range;
  for (int i = 0; i < count; ++i) range.push_back(first + static_cast<unsigned>(i));
  return range;
}

// Names that sort next to each other, dot names, and names that the extension rules of the
// table below turn into each other ("a" and "a.x" under +.x, "b.bin" and "b.$$$.bin").
const char* const kFileNames[] = {"a",     "a.x",  "a.x.x",    "A",         "a0",    "a~",
                                  "ab",    ".dot", "b.bin",    "b.$$$.bin", "b.BIN", "c",
                                  "c.$$$", "d d",  "\xE4.bin", "z"};
const char* const kDirectoryNames[] = {"d", "d0", "D", ".hidden", "e", "a"};
// The fourth piece stands for two zero bytes.
const char* const kPieces[] = {"ABC", "xAB", "C", "", "ABCABC", "zz", "abc", "AxC", "QRS"};

class TreeBuilder {
 public:
  TreeBuilder(unsigned seed, fs::path root) : random_(seed), root_(std::move(root)) {}

  void build() {
    fs::create_directories(root_);
    directory(root_, 0);
    links();
  }

 private:
  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  std::string content() {
    std::string bytes;
    switch (pick(24)) {
      case 0:
      case 1:
      case 2:
        return bytes;  // empty
      case 4: {
        // A PE file for -Section:, now and then with a section that points past its end.
        testing_support::PeImageLayout layout;
        layout.sections.push_back({".text", pieces(), 0, 0x60000020, std::nullopt, std::nullopt});
        layout.sections.push_back({".data", pieces(), 0, 0xC0000040, std::nullopt, std::nullopt});
        if (pick(4) == 0) layout.sections.back().pointerToRawData = 0x7FFFFF00u;
        return testing_support::buildPe(layout).bytes;
      }
      case 3: {
        // Large: the name is shown before its search, and hits lie far apart.
        bytes.assign((std::size_t{1} << 20) + 4096 * pick(64), 'y');
        for (int i = 0; i < 5; ++i) bytes.replace(pick(bytes.size() - 8), 3, "ABC");
        return bytes;
      }
      default:
        break;
    }
    return pieces();
  }

  std::string pieces() {
    std::string bytes;
    const std::size_t count = 1 + pick(12);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t which = pick(std::size(kPieces));
      bytes += which == 3 ? std::string("\0\0", 2) : std::string(kPieces[which]);
    }
    return bytes;
  }

  void directory(const fs::path& path, int depth) {
    std::vector<std::string> names;
    for (std::size_t i = pick(8); i > 0; --i)
      names.push_back(kFileNames[pick(std::size(kFileNames))]);
    // Often a file and its copy's name side by side.
    const char* const pairs[][2] = {
        {"a", "a.x"}, {"a.x", "a.x.x"}, {"b.bin", "b.$$$.bin"}, {"c", "c.x"}};
    for (std::size_t i = pick(3); i > 0; --i) {
      const auto& pair = pairs[pick(std::size(pairs))];
      names.insert(names.end(), {pair[0], pair[1]});
    }
    for (const std::string& name : names) {
      const fs::path file = path / name;
      std::ofstream(file, std::ios::binary) << content();
      files_.push_back(file);
    }
    if (depth >= 3) return;
    const std::size_t subdirectories = pick(5);
    for (std::size_t i = 0; i < subdirectories; ++i) {
      const fs::path sub =
          path / (kDirectoryNames[pick(std::size(kDirectoryNames))] + std::to_string(pick(2)));
      std::error_code error;
      if (fs::is_regular_file(sub, error)) continue;
      fs::create_directories(sub);
      directories_.push_back(sub);
      directory(sub, depth + 1);
    }
  }

  // Links where the platform makes them: to files (a link that a copy or patch may change
  // behind), to directories (never followed), hard links; and a few unreadable files.
  void links() {
    if (files_.empty()) return;
    std::error_code error;
    for (int i = 0; i < 4; ++i) {
      const fs::path target = files_[pick(files_.size())];
      const fs::path at = directories_.empty() ? root_ : directories_[pick(directories_.size())];
      const std::string suffix = std::to_string(i);
      fs::create_symlink(fs::relative(target, at), at / ("l" + suffix), error);
      fs::create_hard_link(target, at / ("h" + suffix), error);
      if (!directories_.empty()) {
        fs::create_directory_symlink(fs::relative(directories_[pick(directories_.size())], at),
                                     at / ("dl" + suffix), error);
      }
    }
    for (int i = 0; i < 2; ++i) {
      fs::permissions(files_[pick(files_.size())], fs::perms::none, error);
    }
  }

  std::mt19937 random_;
  fs::path root_;
  std::vector<fs::path> files_;
  std::vector<fs::path> directories_;
};

void removeTree(const fs::path& root) {
  std::error_code error;
  if (!fs::exists(root, error)) return;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root);
}

// The report of an unhandled error names an address that differs from run to run.
std::string withoutAddresses(const std::string& out) {
  static const std::regex address(" bei [0-9A-F]{8}\\.");
  return std::regex_replace(out, address, " bei ADDRESS.");
}

struct Outcome {
  ProgramResult result;
  testing_support::TreeSnapshot files;
};

Outcome runOnFreshTree(const fs::path& root, unsigned seed, std::vector<std::string> arguments,
                       int threads, const std::string& workingDirectory) {
  removeTree(root);
  TreeBuilder(seed, root).build();
  arguments.push_back("--threads=" + std::to_string(threads));
  ProgramOptions options;
  options.withoutPermissionOverride = true;  // the unreadable files stay unreadable
  Outcome outcome;
  outcome.result = runQorvit(arguments, workingDirectory, options);
  outcome.files = testing_support::snapshotTree(root);
  return outcome;
}

TEST(ThreadsDifferential, EveryThreadCountGivesTheOneThreadRun) {
  const std::vector<std::vector<std::string>> combinations = {
      {"tree/*", "-S", "-O=ABC"},
      {"tree", "-S", "-O=ABC", "-V"},
      {"tree/*", "-S", "-O=AB", "-M=2", "-V"},
      {"tree/*", "-S", "-O=abc", "-I"},
      {"tree/*", "-S", "-O=A?C", "-J"},
      {"tree/a*", "-S", "-O=\\00"},
      {"tree/*", "-S:D", "-O=ABC"},
      {"tree/*", "-S:#D", "-O=ABC"},
      {"tree/*", "-O=ABC"},
      {"tree/*", "tree/d0/*", "-S", "-O=ABC"},
      {"tree/*", "-S", "-O=ABC", "-N=QRS"},
      {"tree/*", "-S", "-O=ABC", "-N=QRS", "-E=+.x"},
      {"tree/*", "-S", "-O=ABC", "-N=QRS", "-E==x"},
      {"tree/*", "-S", "-O=ABC", "-N=Q", "-M=1"},
      {"tree/*", "-S", "-O=ABC", "-N=QR", "-P"},
      {"tree/*", "-S", "-O=A?C", "-J", "-N=Q??", "-P", "-V"},
      {"tree/*", "-S", "-O=ABC", "-N=QRS", "-E==../x"},
      {"tree/*", "-S", "-O=ABC", "-Section:.data", "-V"},
      {"tree/*", "-S", "-O=ABC", "-Section:.text", "-N=QRS", "-P"},
  };
  ScratchDir scratch;
  const fs::path root = scratch.path() / "tree";
  for (const unsigned seed : seeds()) {
    for (const auto& arguments : combinations) {
      std::string shown;
      for (const std::string& argument : arguments) shown += argument + " ";
      const Outcome one = runOnFreshTree(root, seed, arguments, 1, scratch.path().string());
      if (std::getenv("QORVIT_WALK_SHOW")) std::cout << shown << "\n" << one.result.out;
      for (const int threads : {2, 3, 4, 16}) {
        const Outcome many =
            runOnFreshTree(root, seed, arguments, threads, scratch.path().string());
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + shown +
                     "--threads=" + std::to_string(threads));
        EXPECT_EQ(withoutAddresses(many.result.out), withoutAddresses(one.result.out));
        EXPECT_EQ(many.result.err, one.result.err);
        EXPECT_EQ(many.result.exitCode, one.result.exitCode);
        // Names first: a difference in the bytes of a big file is then not all there is to read.
        std::vector<std::string> manyNames, oneNames;
        for (const auto& entry : many.files) manyNames.push_back(entry.first);
        for (const auto& entry : one.files) oneNames.push_back(entry.first);
        EXPECT_EQ(manyNames, oneNames);
        if (manyNames == oneNames) {
          for (std::size_t i = 0; i < one.files.size(); ++i) {
            EXPECT_TRUE(many.files[i].second == one.files[i].second) << one.files[i].first;
          }
        }
      }
    }
  }
  removeTree(root);
}

}  // namespace
