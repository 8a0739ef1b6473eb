/*
 * Checks the POSIX file layer on real files, links, a fifo and locks, with a fresh scratch
 * directory for each test. The listing tests open a directory and compare the names it delivers
 * for a mask and an attribute set. The copy tests pass a FileState to createTemporary(), close the
 * copy, and then give it a name with moveTo() or replace(); a copy destroyed without a name
 * removes its file. The expected identities and permissions come from stat() and std::filesystem,
 * not from the layer under test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "qorvit/walk/walk.h"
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

// openDirectory() answers a failure with null; raising here lets the tests use the result without
// a check.
std::unique_ptr<Directory> opened(const ScratchDir& dir) {
  auto directory = realFileSystem().openDirectory(dir.prefix());
  if (!directory) throw std::runtime_error("cannot open " + dir.prefix());
  return directory;
}

// Builds the state straight from stat(), so that it can serve as a reference for what the layer
// reports. stat() follows links, so for a link this is the state of its target.
FileState stateOfPath(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  FileState state;
  state.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  state.size = info.st_size;
  // Nanoseconds in one number: 2 s and 5 ns give 2000000005. The seconds are widened first so that
  // the product is computed in 64 bits.
  state.lastWriteTime = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky: 0100750 becomes 0750.
  state.permissions = info.st_mode & 07777;
  state.owner = info.st_uid;
  state.group = info.st_gid;
  return state;
}

// Finds the copies by their name prefix, since a copy's full name is not known beforehand.
// Searching backwards from position 0 matches at the start of the name only.
std::vector<std::string> temporaryFiles(const ScratchDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".qorvit-", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(PosixFileSystem, ListIsSortedAndFiltersByAttributeSet) {
  ScratchDir dir;
  dir.write("b.bin", "1");
  dir.write("a.bin", "22");
  dir.write(".hidden.bin", "");
  dir.write("c.txt", "");
  dir.mkdir("d.bin");
  dir.mkdir(".git");

  auto directory = opened(dir);
  // The hidden file is delivered under this attribute set, while d.bin matches the mask but is
  // left out as a directory.
  EXPECT_EQ(names(directory->list("*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{".hidden.bin", "a.bin", "b.bin"}));
  // This set adds directories to the ordinary files instead of selecting directories alone, so a
  // caller has to test the attribute of each entry. The dot names .hidden.bin and .git are left
  // out.
  auto dirs = directory->list("*.*", qorvit::kDirectorySearchAttributes);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{"a.bin", "b.bin", "c.txt", "d.bin"}));
  EXPECT_EQ(dirs[3].attributes & kDirectory, kDirectory);
  EXPECT_EQ(realFileSystem().lookupEntry(dir.prefix() + "a.bin")->size, 2);
  // An empty mask matches nothing, however wide the attribute set.
  EXPECT_TRUE(directory->list("", 63).empty());
  // A missing path and a path that names a file both give null, not an exception.
  EXPECT_FALSE(realFileSystem().openDirectory(dir.prefix() + "missing/"));
  EXPECT_FALSE(realFileSystem().openDirectory(dir.prefix() + "a.bin"));
}

// The walk lists a directory twice (its files, then its subdirectories); one reading of
// the names serves both, and a file made in between, such as the run's copy, is in neither.
TEST(PosixFileSystem, ADirectoryReadsItsNamesOnceAndAnswersEveryListFromThem) {
  ScratchDir dir;
  dir.write("a.bin", "");
  dir.mkdir("sub.bin");
  auto directory = opened(dir);
  EXPECT_EQ(names(directory->list("*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{"a.bin"}));
  dir.write("b.bin", "");
  dir.mkdir("later.bin");
  EXPECT_EQ(names(directory->list("*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{"a.bin"}));
  EXPECT_EQ(names(directory->list("*", qorvit::kDirectorySearchAttributes)),
            (std::vector<std::string>{"a.bin", "sub.bin"}));
  // A directory opened afterwards reads the names as they are then.
  EXPECT_EQ(names(opened(dir)->list("*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(PosixFileSystem, LinksAreNeverDirectoriesAndOnlyRegularFilesAreDelivered) {
  ScratchDir dir;
  dir.write("target.bin", "x");
  dir.mkdir("realdir");
  fs::create_symlink(dir.path() / "target.bin", dir.path() / "link.bin");
  fs::create_symlink(dir.path() / "realdir", dir.path() / "dirlink.bin");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.bin");
  ASSERT_EQ(mkfifo((dir.path() / "fifo.bin").c_str(), 0600), 0);

  auto directory = opened(dir);
  // A link counts as what it leads to, so link.bin is delivered as a file. The link to a
  // directory, the dangling link and the fifo are left out.
  EXPECT_EQ(names(directory->list("*.bin", 63)),
            (std::vector<std::string>{"link.bin", "target.bin"}));
  EXPECT_EQ(names(directory->list("*", kDirectory)),
            (std::vector<std::string>{"link.bin", "realdir", "target.bin"}));
  // Nobody writes to this fifo, so a plain blocking open for reading would wait here for ever
  // instead of raising.
  EXPECT_THROW(directory->openFile("fifo.bin"), IoError);
  EXPECT_THROW(directory->openFile("realdir"), IoError);
  EXPECT_THROW(realFileSystem().openForReading((dir.path() / "fifo.bin").string()), IoError);
  // A linked file is searched: it is the file the link leads to.
  const OpenedFile linked = directory->openFile("link.bin");
  EXPECT_EQ(linked.state.identity, stateOfPath(dir.prefix() + "target.bin").identity);
  EXPECT_NO_THROW(directory->openSubdirectory("realdir"));
  // The target is a real directory, yet the link is refused: following it could lead out of the
  // tree or back into it.
  EXPECT_THROW(directory->openSubdirectory("dirlink.bin"), IoError);
}

TEST(PosixFileSystem, ReadOnlyMeansNoOwnerWritePermission) {
  ScratchDir dir;
  std::string file = dir.write("ro.bin", "");
  chmod(file.c_str(), 0444);
  auto entry = realFileSystem().lookupEntry(file);
  ASSERT_TRUE(entry);
  // Equality, not a bit test: a plain read-only file carries no other attribute.
  EXPECT_EQ(entry->attributes, kReadOnly);
  EXPECT_EQ(realFileSystem().lookupEntry(dir.path().string())->attributes, kDirectory);
  EXPECT_FALSE(realFileSystem().lookupEntry(file + "x"));
}

TEST(PosixFileSystem, ALinkBackIntoTheTreeNeverMakesTheWalkLoop) {
  ScratchDir dir;
  dir.write("top/a.bin", "");
  dir.write("top/sub/b.bin", "");
  // The link leads to its own ancestor. A walk that followed it would deliver a.bin again as
  // top/sub/loop/a.bin, and so on downwards.
  fs::create_directory_symlink(dir.path() / "top", dir.path() / "top/sub/loop");
  qorvit::RunTotals totals;
  std::vector<std::string> visited;
  qorvit::walkDirectory(
      dir.prefix() + "top/", "*.bin", true,
      [&visited](const std::string& d, const std::shared_ptr<Directory>&, const DirEntry& e) {
        visited.push_back(d + e.name);
      },
      totals, realFileSystem());
  EXPECT_EQ(visited,
            (std::vector<std::string>{dir.prefix() + "top/a.bin", dir.prefix() + "top/sub/b.bin"}));
}

TEST(PosixFileSystem, ATemporaryCopyIsANewDotFileThatTakesTheModelsPermissionsWhenComplete) {
  ScratchDir dir;
  const std::string model = dir.write("tool.bin", "x");
  chmod(model.c_str(), 0750);
  auto directory = opened(dir);
  {
    // The model's 0750 travels in the state; the new file does not have it until carryAttributes()
    // is called.
    auto copy = directory->createTemporary(stateOfPath(model), nullptr, CopyPurpose::kCopy);
    const std::vector<std::string> made = temporaryFiles(dir);
    ASSERT_EQ(made.size(), 1u);
    // Short and of fixed length, whatever the copied file is called.
    EXPECT_EQ(made[0].size(), std::string(".qorvit-0123456789abcdef.tmp").size());
    // Its maker's alone while it is written.
    EXPECT_EQ(fs::status(dir.path() / made[0]).permissions(), fs::perms(0600));
    EXPECT_EQ(copy->carryAttributes(), 0);
    EXPECT_EQ(fs::status(dir.path() / made[0]).permissions(), fs::perms(0750));
    EXPECT_EQ(copy->identity(), stateOfPath(dir.prefix() + made[0]).identity);
    // A second copy never shares the first one's name.
    auto second = directory->createTemporary(stateOfPath(model), nullptr, CopyPurpose::kCopy);
    // Both copies are still alive here, so two files mean two different names.
    EXPECT_EQ(temporaryFiles(dir).size(), 2u);
  }
  // Destroyed without a name: removed.
  EXPECT_TRUE(temporaryFiles(dir).empty());
}

TEST(PosixFileSystem, MovingACopyReplacesTheNameNeverTheFileBehindIt) {
  ScratchDir dir;
  const std::string outside = dir.write("outside.bin", "keep me");
  const std::string model = dir.write("f.bin", "x");
  // Both names lead to outside.bin, one by path and one by inode. Opening either for writing would
  // change that file; a rename only replaces the name.
  fs::create_symlink(outside, dir.path() / "link.out");
  fs::create_hard_link(outside, dir.path() / "hard.out");
  auto directory = opened(dir);
  for (const char* name : {"link.out", "hard.out", "new.out"}) {
    auto copy = directory->createTemporary(stateOfPath(model), nullptr, CopyPurpose::kCopy);
    ASSERT_EQ(copy->write("copy", 4).written, 4);
    copy->close();
    // Taken before the move and compared after it: the same identity under the new name shows that
    // the file itself was renamed, not its content copied.
    const FileIdentity identity = copy->identity();
    EXPECT_EQ(copy->moveTo(*directory, name), 0) << name;
    EXPECT_FALSE(fs::is_symlink(dir.path() / name));
    EXPECT_EQ(dir.read(name), "copy");
    EXPECT_EQ(stateOfPath(dir.prefix() + name).identity, identity);
  }
  EXPECT_EQ(dir.read("outside.bin"), "keep me");
  EXPECT_TRUE(temporaryFiles(dir).empty());

  dir.mkdir("taken.out");
  auto copy = directory->createTemporary(stateOfPath(model), nullptr, CopyPurpose::kCopy);
  copy->close();
  // A directory under the wanted name makes the move fail with a code, not an exception, and the
  // directory stays.
  EXPECT_NE(copy->moveTo(*directory, "taken.out"), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken.out"));
}

TEST(PosixFileSystem, ReplacingAFileThatChangedSinceItWasReadIsLeftUndone) {
  ScratchDir dir;
  const std::string file = dir.write("f.bin", "original");
  auto directory = opened(dir);
  struct Case {
    const char* change;
    std::function<void()> apply;
  };
  // Each case leaves a different trace: a new size (9 bytes instead of 8), a new time with the
  // size unchanged, a new identity with the same content, and no file at all.
  const Case cases[] = {
      {"appended", [&] { dir.write("f.bin", "original+"); }},
      {"rewritten in place, same size", [&] { dir.write("f.bin", "ORIGINAL"); }},
      {"replaced by another file",
       [&] {
         dir.write("other.bin", "original");
         fs::rename(dir.path() / "other.bin", file);
       }},
      {"removed", [&] { fs::remove(file); }},
  };
  for (const auto& c : cases) {
    // The round before has changed, replaced or removed the file, so each round starts by writing
    // it anew.
    dir.write("f.bin", "original");
    const FileState expected = directory->openFile("f.bin").state;
    // Give the file system's clock a tick, so that a rewrite shows in the time too.
    usleep(10000);
    c.apply();
    auto copy = directory->createTemporary(expected, nullptr, CopyPurpose::kCopy);
    copy->close();
    int code = 0;
    EXPECT_EQ(copy->replace("f.bin", expected, nullptr, code), ReplaceOutcome::kFileChanged)
        << c.change;
    // A refused replace() leaves the copy under its temporary name; destroying the object is what
    // removes it.
    copy.reset();
    EXPECT_TRUE(temporaryFiles(dir).empty()) << c.change;
  }

  // The counterpart with an unchanged file: without it, a replace() that always refused would pass
  // the cases above.
  dir.write("f.bin", "original");
  const FileState now = directory->openFile("f.bin").state;
  auto copy = directory->createTemporary(now, nullptr, CopyPurpose::kCopy);
  ASSERT_EQ(copy->write("patched", 7).written, 7);
  copy->close();
  int code = 0;
  EXPECT_EQ(copy->replace("f.bin", now, nullptr, code), ReplaceOutcome::kReplaced);
  EXPECT_EQ(dir.read("f.bin"), "patched");
}

TEST(PosixFileSystem, ARewriteLockIsHeldAgainstOthersAfterTheReaderIsClosed) {
  ScratchDir dir;
  const std::string file = dir.write("f.bin", "x");
  auto directory = opened(dir);
  OpenedFile reader = directory->openFile("f.bin");
  // The lock is an object of its own and has to outlive the reader, so that the file stays locked
  // between closing the reader and replacing the file.
  auto lock = reader.file->rewriteLock();
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock->tryAcquire());
  reader.file->close();
  // flock() locks belong to the open file description, so a second open() in this same process
  // competes for the lock as another process would.
  const int other = open(file.c_str(), O_RDONLY);
  // LOCK_NB matters: the lock is held by this very test, so a waiting call would never return.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  // Destroying the lock object releases it, and the same request through the other descriptor now
  // succeeds.
  lock.reset();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  OpenedFile second = directory->openFile("f.bin");
  // The other descriptor holds the lock now, and tryAcquire() reports that with false instead of
  // waiting.
  EXPECT_FALSE(second.file->rewriteLock()->tryAcquire());
  close(other);
}

}  // namespace
}  // namespace platform
