// Limits that once cut a run's work without a word: a tree deeper than PATH_MAX, a file
// in a directory that may be entered but not listed, a sparse file whose copy took the
// disk space of every hole.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::runProgram;
using testing_support::runQorvit;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

// Removes everything below the directory fd, however deep, by descriptors alone (a path
// beyond PATH_MAX can be named to no call).
void removeBelow(int fd) {
  DIR* listing = fdopendir(dup(fd));
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      removeBelow(sub);
      close(sub);
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);
    }
  }
}

TEST(SilentLimitsE2E, ATreeDeeperThanPathMaxIsWalkedToItsBottomAndNamedInFull) {
  constexpr int kLevels = 3000;
  const std::string level = "d123456789";  // 3,000 of them: 33,000 bytes of path
  const std::vector<int> withFiles = {0, 1000, kLevels - 1};
  ScratchDir dir;
  std::vector<std::string> expected = {"Trial"};
  {
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string path = dir.prefix();
    for (int depth = 0; depth < kLevels; ++depth) {
      if (std::find(withFiles.begin(), withFiles.end(), depth) != withFiles.end()) {
        const int file = openat(fd, "f.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(write(file, "x Trial y", 9), 9);
        close(file);
        expected.push_back(path + "f.bin 1 Treffer");
      }
      ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
      const int sub = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = sub;
      path += level + "/";
    }
    close(fd);
    ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));
  }
  // The lines are some 33,000 bytes long: compared, not printed.
  for (const char* threads : {"--threads=1", "--threads=4"}) {
    SCOPED_TRACE(threads);
    const auto result = runQorvit({".", "-S", "-O=Trial", threads}, dir.path().string());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out == lines(expected)) << result.out.substr(0, 200);
    EXPECT_EQ(result.err, "");
  }
  const auto patched = runQorvit({".", "-S", "-O=Trial", "-N=Final", "-P"}, dir.path().string());
  EXPECT_EQ(patched.exitCode, 0);
  const auto after = runQorvit({".", "-S", "-O=Final"}, dir.path().string());
  EXPECT_TRUE(after.out == lines(expected).replace(0, 5, "Final")) << after.out.substr(0, 200);
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  removeBelow(fd);
  close(fd);
}

TEST(SilentLimitsE2E, AFileNamedInADirectoryThatCannotBeListedIsSearched) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  struct Case {
    const char* what;
    mode_t directoryMode;
    std::vector<std::string> options;
    std::string report;   ///< after the file's name
    const char* content;  ///< of f.bin afterwards
  };
  const Case cases[] = {
      {"search, mode 0711", 0711, {"-O=Trial"}, " 1 Treffer", "x Trial y"},
      {"-P, mode 0733",
       0733,
       {"-O=Trial", "-N=Final", "-P"},
       " 1 Treffer geschrieben zu {dir}f.$$$.bin",
       "x Final y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const std::string file = scratch.write("hidden/f.bin", "x Trial y");
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((scratch.path() / "hidden").c_str(), c.directoryMode), 0);
    const std::string directory = scratch.prefix() + "hidden/";
    std::vector<std::string> arguments = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          testing_support::qorvitBinary(), directory + "f.bin"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = runProgram("/usr/bin/setpriv", arguments, "/");
    std::string report = c.report;
    if (report.find("{dir}") != std::string::npos)
      report.replace(report.find("{dir}"), 5, directory);
    const std::string echo = c.options.size() > 1 ? "Trial =>Final" : "Trial";
    EXPECT_EQ(result.out, lines({echo, directory + "f.bin" + report}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(scratch.read("hidden/f.bin"), c.content);
    // A mask still needs the listing that nobody may read.
    const auto masked = runProgram("/usr/bin/setpriv",
                                   {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    testing_support::qorvitBinary(), directory + "f.*", "-O=Trial"},
                                   "/");
    EXPECT_EQ(masked.exitCode, 1);
  }
}

int64_t allocatedBytes(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int64_t{info.st_blocks} * 512 : -1;
}

TEST(SilentLimitsE2E, ACopyOrPatchOfASparseFileKeepsItsHoles) {
  constexpr int64_t kSize = int64_t{2} << 30;
  constexpr int64_t kData = int64_t{1} << 30;  // a piece of data amid the holes
  // -M=1 stops at the first hit and copies the rest with the range copy; without it the
  // rest goes in one pass with the search (a second hit lies amid the holes).
  for (const bool patchInPlace : {false, true}) {
    for (const bool oneHit : {true, false}) {
      SCOPED_TRACE(std::string(patchInPlace ? "-P" : "copy") + (oneHit ? ", -M=1" : ", one pass"));
      ScratchDir dir;
      const std::string file = dir.write("disk.img", "");
      {
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(pwrite(fd, "Trial", 5, 1 << 20), 5);
        ASSERT_EQ(pwrite(fd, "DATA", 4, kData), 4);
        ASSERT_EQ(pwrite(fd, "Trial", 5, kData + (int64_t{1} << 20)), 5);
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        close(fd);
      }
      const int64_t before = allocatedBytes(file);
      if (before >= int64_t{64} << 20) GTEST_SKIP() << "the file system keeps no holes";
      std::vector<std::string> arguments = {"disk.img", "-O=Trial", "-N=Final"};
      if (oneHit) arguments.push_back("-M=1");
      if (patchInPlace) arguments.push_back("-P");
      const auto result = runQorvit(arguments, dir.path().string());
      EXPECT_EQ(result.exitCode, 0) << result.out;
      const std::string written = dir.prefix() + (patchInPlace ? "disk.img" : "disk.$$$.img");
      EXPECT_EQ(fs::file_size(written), static_cast<std::uintmax_t>(kSize));
      // As much on the disk as before, give or take the file system's blocks around the data.
      EXPECT_LE(allocatedBytes(written), before + (int64_t{1} << 20));
      std::string bytes(5, '\0');
      const int fd = open(written.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(pread(fd, bytes.data(), 5, 1 << 20), 5);
      EXPECT_EQ(bytes, "Final");
      ASSERT_EQ(pread(fd, bytes.data(), 4, kData), 4);
      EXPECT_EQ(bytes.substr(0, 4), "DATA");
      ASSERT_EQ(pread(fd, bytes.data(), 4, kData - 4), 4);
      EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
      ASSERT_EQ(pread(fd, bytes.data(), 5, kData + (int64_t{1} << 20)), 5);
      EXPECT_EQ(bytes, oneHit ? "Trial" : "Final");
      close(fd);
    }
  }
}

}  // namespace
