/*
 * Runs walkDirectory over trees built in a FakeFileSystem and checks which files reach the
 * visitor, in which order, and what the totals count. The tests go through walk(), whose visitor
 * records each path with "/", so one set of expectations serves every platform. A tree is complete
 * before the walk starts, except where a beforeOperation hook changes it midway.
 */
#include "qorvit/walk/walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/fake_file_system.h"

namespace qorvit {
namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

struct Walked {
  std::vector<std::string> files;
  RunTotals totals;
};

Walked walk(FakeFileSystem& fs, const std::string& start, const std::string& mask, bool recurse) {
  Walked walked;
  // The visitor holds walked by reference, so it is valid only while this function runs.
  FileVisitor visitor = [&walked](const std::string& directory,
                                  const std::shared_ptr<platform::Directory>&,
                                  const platform::DirEntry& entry) {
    // Recorded with "/", as the fake file system names its paths.
    std::string path = directory + entry.name;
    std::replace(path.begin(), path.end(), platform::directorySeparator(), '/');
    walked.files.push_back(path);
  };
  walkDirectory(start, mask, recurse, visitor, walked.totals, fs);
  return walked;
}

TEST(Walk, DepthFirstPreOrderWithFilesBeforeSubdirectories) {
  FakeFileSystem fs;
  fs.addFile("/t/b.exe", "");
  fs.addFile("/t/a.exe", "");
  fs.addFile("/t/a.txt", "");
  fs.addFile("/t/sub1/x.exe", "");
  fs.addFile("/t/sub1/deeper/y.exe", "");
  fs.addFile("/t/sub2/z.exe", "");
  fs.addFile("/t/zz.exe", "");

  Walked walked = walk(fs, "/t/", "*.exe", true);
  // The order within a directory is by name, not by when a file was added; zz.exe precedes
  // everything under sub1 because a directory's own files come first.
  EXPECT_EQ(walked.files,
            (std::vector<std::string>{"/t/a.exe", "/t/b.exe", "/t/zz.exe", "/t/sub1/x.exe",
                                      "/t/sub1/deeper/y.exe", "/t/sub2/z.exe"}));
  // Seven files were added, but a.txt does not match the mask and is not counted.
  EXPECT_EQ(walked.totals.filesSeen, 6);
  // These are sub1, deeper and sub2; the start directory is not counted.
  EXPECT_EQ(walked.totals.directoriesEntered, 3);
}

TEST(Walk, WithoutRecurseOnlyTheStartDirectory) {
  FakeFileSystem fs;
  fs.addFile("/t/a.exe", "");
  fs.addFile("/t/sub/b.exe", "");
  Walked walked = walk(fs, "/t/", "*.exe", false);
  EXPECT_EQ(walked.files, (std::vector<std::string>{"/t/a.exe"}));
  EXPECT_EQ(walked.totals.directoriesEntered, 0);
}

TEST(Walk, HiddenAndSystemFilesAreVisitedButSuchDirectoriesAreNotEntered) {
  FakeFileSystem fs;
  fs.addFile("/t/hidden.exe", "", platform::kHidden);
  fs.addFile("/t/system.exe", "", platform::kSystem | platform::kReadOnly);
  fs.addFile("/t/.dotfile.exe", "");
  fs.addDirectory("/t/hid", platform::kDirectory | platform::kHidden);
  fs.addFile("/t/hid/in.exe", "");
  fs.addDirectory("/t/sys", platform::kDirectory | platform::kSystem);
  fs.addFile("/t/sys/in.exe", "");
  // addFile creates .git with no hidden attribute, so its name alone has to keep the walk out,
  // while .dotfile.exe with such a name is still visited.
  fs.addFile("/t/.git/in.exe", "");
  fs.addFile("/t/open/in.exe", "");

  Walked walked = walk(fs, "/t/", "*.exe", true);
  EXPECT_EQ(walked.files, (std::vector<std::string>{"/t/.dotfile.exe", "/t/hidden.exe",
                                                    "/t/system.exe", "/t/open/in.exe"}));
  EXPECT_EQ(walked.totals.directoriesEntered, 1);
}

TEST(Walk, ADirectoryMatchingTheMaskIsNeverVisited) {
  FakeFileSystem fs;
  // inner.bin does not match the mask, so a second result could only come from visiting dir.exe
  // itself.
  fs.addFile("/t/dir.exe/inner.bin", "");
  fs.addFile("/t/file.exe", "");
  Walked walked = walk(fs, "/t/", "*.exe", true);
  EXPECT_EQ(walked.files, (std::vector<std::string>{"/t/file.exe"}));
}

TEST(Walk, ASubdirectorySwappedForALinkAfterTheListingIsNotEntered) {
  FakeFileSystem fs;
  fs.addFile("/t/a.exe", "");
  fs.addFile("/t/sub/b.exe", "");
  fs.addFile("/t/zz/c.exe", "");
  fs.addFile("/etc/secret.exe", "");
  // The walk opens /t/sub/ after it has listed /t/, so the name is already in the listing when the
  // hook puts a link in its place.
  fs.beforeOperation = [&fs](FakeOperation operation, const std::string& path) {
    if (operation != FakeOperation::kOpenDirectory || path != "/t/sub/") return;
    fs.move("/t/sub/", "/t/sub_old/");
    fs.addDirectoryLink("/t/sub");  // a link to /etc
  };
  Walked walked = walk(fs, "/t/", "*.exe", true);
  // The refused directory ends nothing but itself: the walk goes on to zz.
  EXPECT_EQ(walked.files, (std::vector<std::string>{"/t/a.exe", "/t/zz/c.exe"}));
  EXPECT_EQ(walked.totals.directoriesEntered, 1);
}

TEST(Walk, ADirectoryReachedTwiceIsWalkedOnce) {
  FakeFileSystem fs;
  fs.addFile("/t/a.exe", "");
  fs.addFile("/t/x/b.exe", "");
  // Both mounts share the node of their target, so they report the same identity as the directory
  // already walked.
  fs.addBindMount("/t/x/loop", "/t/");  // the tree again, below itself
  fs.addBindMount("/t/y", "/t/x/");     // a subtree a second time
  Walked walked = walk(fs, "/t/", "*.exe", true);
  EXPECT_EQ(walked.files, (std::vector<std::string>{"/t/a.exe", "/t/x/b.exe"}));
  EXPECT_EQ(walked.totals.directoriesEntered, 1);
}

TEST(Walk, AMissingStartDirectoryYieldsNothing) {
  FakeFileSystem fs;
  fs.addFile("/t/a.exe", "");
  Walked walked = walk(fs, "/nowhere/", "*.exe", true);
  EXPECT_TRUE(walked.files.empty());
  EXPECT_EQ(walked.totals.filesSeen, 0);
}

}  // namespace
}  // namespace qorvit
