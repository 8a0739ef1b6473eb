#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/platform.h"
#include "qorvit/walk.h"
#include "support/scratch_dir.h"

namespace platform {
namespace {

using testing_support::ScratchDir;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& e : entries) result.push_back(e.name);
  return result;
}

TEST(PosixFileSystem, FindEntriesIsSortedAndFiltersByAttributeSet) {
  ScratchDir dir;
  dir.write("b.bin", "1");
  dir.write("a.bin", "22");
  dir.write(".hidden.bin", "");
  dir.write("c.txt", "");
  dir.mkdir("d.bin");
  dir.mkdir(".git");

  auto& real = realFileSystem();
  EXPECT_EQ(names(real.findEntries(dir.prefix(), "*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{".hidden.bin", "a.bin", "b.bin"}));
  auto dirs = real.findEntries(dir.prefix(), "*.*", qorvit::kDirectorySearchAttributes);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{"a.bin", "b.bin", "c.txt", "d.bin"}));
  EXPECT_EQ(dirs[3].attributes & kDirectory, kDirectory);
  EXPECT_EQ(real.lookupEntry(dir.prefix() + "a.bin")->size, 2);
  EXPECT_TRUE(real.findEntries(dir.prefix(), "", 63).empty());
  EXPECT_TRUE(real.findEntries(dir.prefix() + "missing/", "*", 63).empty());
}

TEST(PosixFileSystem, LinksAreNeverDirectoriesAndOnlyRegularFilesAreDelivered) {
  ScratchDir dir;
  dir.write("target.bin", "x");
  dir.mkdir("realdir");
  fs::create_symlink(dir.path() / "target.bin", dir.path() / "link.bin");
  fs::create_symlink(dir.path() / "realdir", dir.path() / "dirlink.bin");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.bin");
  ASSERT_EQ(mkfifo((dir.path() / "fifo.bin").c_str(), 0600), 0);

  auto& real = realFileSystem();
  EXPECT_EQ(names(real.findEntries(dir.prefix(), "*.bin", 63)),
            (std::vector<std::string>{"link.bin", "target.bin"}));
  EXPECT_EQ(names(real.findEntries(dir.prefix(), "*", kDirectory)),
            (std::vector<std::string>{"link.bin", "realdir", "target.bin"}));
  EXPECT_THROW(real.openForReading((dir.path() / "fifo.bin").string()), IoError);
  EXPECT_THROW(real.openForReading((dir.path() / "realdir").string()), IoError);
  EXPECT_NO_THROW(real.openForReading((dir.path() / "link.bin").string()));
}

TEST(PosixFileSystem, ReadOnlyMeansNoOwnerWritePermission) {
  ScratchDir dir;
  std::string file = dir.write("ro.bin", "");
  chmod(file.c_str(), 0444);
  auto entry = realFileSystem().lookupEntry(file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->attributes, kReadOnly);
  EXPECT_EQ(realFileSystem().lookupEntry(dir.path().string())->attributes, kDirectory);
  EXPECT_FALSE(realFileSystem().lookupEntry(file + "x"));
}

TEST(PosixFileSystem, ALinkBackIntoTheTreeNeverMakesTheWalkLoop) {
  ScratchDir dir;
  dir.write("top/a.bin", "");
  dir.write("top/sub/b.bin", "");
  fs::create_directory_symlink(dir.path() / "top", dir.path() / "top/sub/loop");
  qorvit::RunTotals totals;
  std::vector<std::string> visited;
  qorvit::walkDirectory(
      dir.prefix() + "top/", "*.bin", true,
      [&visited](const std::string& d, const DirEntry& e) { visited.push_back(d + e.name); },
      totals, realFileSystem());
  EXPECT_EQ(visited,
            (std::vector<std::string>{dir.prefix() + "top/a.bin", dir.prefix() + "top/sub/b.bin"}));
}

}  // namespace
}  // namespace platform
