/*
 * Runs the file system interface on real files and checks behaviour that depends on Windows
 * itself: attribute filters, sharing between open handles, and replacing a file that may be in
 * use. The replacement tests follow one path: open the directory, take the file's state, create a
 * temporary copy, close it, then replace the original by name. The state taken at the start is
 * handed back to the replace, which can thus notice a change made in between. Each test has its
 * own scratch directory, so none depends on files that another left.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "qorvit/walk/walk.h"
#include "support/scratch_dir.h"
#include "support/win32/file_attributes.h"
#include "support/win32/held_open_file.h"
#include "support/win32/wine.h"

namespace platform {
namespace {

using testing_support::ScratchDir;
using testing_support::setFileAttributes;

// Keeps the order of the entries, so that the comparisons also check the sorting.
std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& e : entries) result.push_back(e.name);
  return result;
}

TEST(Win32FileSystem, ListIsSortedCaseBlindAndFiltersByAttributeSet) {
  ScratchDir dir;
  dir.write("b.bin", "1");
  dir.write("A.BIN", "22");
  setFileAttributes(dir.write("hidden.bin", ""), kHidden);
  setFileAttributes(dir.write("system.bin", ""), kSystem);
  dir.write("c.txt", "");
  dir.mkdir("d.bin");
  setFileAttributes(dir.mkdir("hiddendir"), kDirectory | kHidden);

  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  // Hidden and system files are found with this set, but d.bin is not, although its name fits the
  // mask: it is a directory.
  EXPECT_EQ(names(directory->list("*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{"A.BIN", "b.bin", "hidden.bin", "system.bin"}));
  // This set adds directories to the ordinary files instead of selecting directories alone, and
  // leaves out hidden and system entries, hiddendir included. A caller that wants directories must
  // still test the attribute.
  auto dirs = directory->list("*.*", qorvit::kDirectorySearchAttributes);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{".", "..", "A.BIN", "b.bin", "c.txt", "d.bin"}));
  EXPECT_EQ(dirs.back().attributes & kDirectory, kDirectory);
  // The lower-case mask finds A.BIN, whose content "22" gives the size 2. With an empty result
  // at(0) would throw and fail the test.
  EXPECT_EQ(directory->list("a.bin", 39).at(0).size, 2);
  EXPECT_TRUE(directory->list("", 63).empty());
  // A directory that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(realFileSystem().openDirectory(dir.prefix() + "missing\\"));
}

TEST(Win32FileSystem, LookupEntryGivesTheModelledAttributes) {
  ScratchDir dir;
  const std::string file = dir.write("ro.bin", "abc");
  setFileAttributes(file, kReadOnly);
  auto entry = realFileSystem().lookupEntry(file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "ro.bin");
  EXPECT_EQ(entry->attributes & ~kArchive, kReadOnly);  // Windows may add the archive bit
  EXPECT_EQ(entry->size, 3);
  EXPECT_EQ(realFileSystem().lookupEntry(dir.path().string())->attributes & kDirectory, kDirectory);
  EXPECT_FALSE(realFileSystem().lookupEntry(file + "x"));
  // Windows refuses to delete a read-only file, so the attribute is cleared before the scratch
  // directory goes out of scope.
  setFileAttributes(file, 0);
}

TEST(Win32FileSystem, AFileThatAnotherHandleWritesCanStillBeRead) {
  ScratchDir dir;
  const std::string file = dir.prefix() + "busy.bin";
  auto writer = realFileSystem().createOutput(file, "");
  ASSERT_EQ(writer->write("xyz", 3).written, 3);
  // The writer stays open throughout, so its bytes must have left any buffer of its own before the
  // reader asks for the size.
  ASSERT_EQ(writer->flushToStableStorage(), 0);
  auto reader = realFileSystem().openForReading(file);
  EXPECT_EQ(reader->size(), 3);
  char bytes[8] = {};
  // Eight bytes are asked for at offset 1 of a three-byte file; the two that remain are delivered
  // and counted, without an error.
  EXPECT_EQ(reader->readBlockAt(1, bytes, 8), 2);
  EXPECT_EQ(std::string(bytes, 2), "yz");
  reader->close();
  writer->close();
}

TEST(Win32FileSystem, OnlyFilesOnADiskAreOpenedForReading) {
  ScratchDir dir;
  // A directory, a device and a missing name all end in an exception, so a caller never has to
  // check for a null reader.
  EXPECT_THROW(realFileSystem().openForReading(dir.path().string()), IoError);
  EXPECT_THROW(realFileSystem().openForReading("NUL"), IoError);
  EXPECT_THROW(realFileSystem().openForReading(dir.prefix() + "missing.bin"), IoError);
}

TEST(Win32FileSystem, CreateOutputReplacesAnExistingFile) {
  ScratchDir dir;
  const std::string file = dir.write("out.bin", "old content");
  auto output = realFileSystem().createOutput(file, file);
  ASSERT_EQ(output->write("new", 3).written, 3);
  output->close();
  // The new content is shorter than the old, so a file that was merely overwritten from its start
  // would still show the old tail.
  EXPECT_EQ(dir.read("out.bin"), "new");
}

TEST(Win32FileSystem, ACopyReplacesTheSearchedFileOnlyWhenNothingHoldsItOpen) {
  ScratchDir dir;
  const std::string target = dir.write("prog.exe", "original");
  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  // Only the state is kept. The opened file goes at the end of this statement, so no reader of the
  // test's own stands in the way of the replace.
  const FileState read = directory->openFile("prog.exe").state;
  auto copy = directory->createTemporary(read, nullptr, CopyPurpose::kReplacement);
  ASSERT_EQ(copy->write("patched", 7).written, 7);
  ASSERT_EQ(copy->flushToStableStorage(), 0);
  copy->close();
  int code = 0;
  {
    // Another program holds the file open without delete sharing: the move is refused.
    testing_support::HeldOpenFile held(target);
    // A refusal reports the system's error in code and leaves both files alone, so the same copy
    // can be tried again below once the other handle is gone.
    EXPECT_EQ(copy->replace("prog.exe", read, nullptr, code), ReplaceOutcome::kRefused);
    EXPECT_NE(code, 0);
    EXPECT_EQ(dir.read("prog.exe"), "original");
  }
  EXPECT_EQ(copy->replace("prog.exe", read, nullptr, code), ReplaceOutcome::kReplaced);
  EXPECT_EQ(dir.read("prog.exe"), "patched");
}

TEST(Win32FileSystem, AFileThatChangedSinceItWasReadIsNotReplaced) {
  ScratchDir dir;
  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  struct Case {
    const char* change;
    // Returns void because the ASSERT macros leave the enclosing function without a value; inside
    // a lambda they end that lambda only, not the test.
    std::function<void()> apply;
  };
  // The second change leaves name, length and content as they were, so comparing those would miss
  // it; the state has to tell one file from another.
  const Case cases[] = {
      {"appended", [&] { dir.write("f.bin", "original+"); }},
      {"replaced by another file",
       [&] {
         dir.write("other.bin", "original");
         ASSERT_TRUE(MoveFileExA((dir.prefix() + "other.bin").c_str(),
                                 (dir.prefix() + "f.bin").c_str(), MOVEFILE_REPLACE_EXISTING));
       }},
      {"removed", [&] { ASSERT_TRUE(DeleteFileA((dir.prefix() + "f.bin").c_str())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    dir.write("f.bin", "original");
    // The order matters: the state is read before the change and the copy made after it, so the
    // replace is what must notice the difference.
    const FileState read = directory->openFile("f.bin").state;
    c.apply();
    auto copy = directory->createTemporary(read, nullptr, CopyPurpose::kReplacement);
    copy->close();
    int code = 0;
    EXPECT_EQ(copy->replace("f.bin", read, nullptr, code), ReplaceOutcome::kFileChanged);
  }
}

TEST(Win32FileSystem, ATemporaryCopyIsANewFileThatGoesUnlessItGetsItsName) {
  ScratchDir dir;
  dir.write("taken.out", "keep me");
  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  {
    // This copy never gets a final name, so its file has to vanish with the object at the end of
    // the block; the listing below checks that.
    auto copy = directory->createTemporary(FileState{}, nullptr, CopyPurpose::kReplacement);
    copy->close();
  }
  auto copy = directory->createTemporary(FileState{}, nullptr, CopyPurpose::kReplacement);
  ASSERT_EQ(copy->write("copy", 4).written, 4);
  copy->close();
  // Still available after close. Taken before the move, it shows afterwards that taken.out is this
  // very file and not a second one with the same bytes.
  const FileIdentity identity = copy->identity();
  EXPECT_EQ(copy->moveTo(*directory, "taken.out"), 0);
  EXPECT_EQ(dir.read("taken.out"), "copy");
  EXPECT_EQ(directory->stateOf("taken.out")->identity, identity);
  std::vector<std::string> left;
  for (const auto& entry : directory->list("*", 63)) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (entry.name.rfind(".qorvit-", 0) == 0) left.push_back(entry.name);
  }
  EXPECT_TRUE(left.empty());
}

TEST(Win32FileSystem, OurReadersLetOtherProgramsRenameAndDeleteTheFile) {
  // A reader that denied deletion would keep the file from being replaced by a patch (its
  // own run's or another's); the reader goes on reading the file it opened.
  ScratchDir dir;
  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  struct Case {
    const char* reader;
    std::function<std::unique_ptr<InputFile>(const std::string&)> open;
  };
  // In the last case the original reader is destroyed as the lambda returns, so the duplicate
  // alone holds the file open and its own sharing is what gets tested.
  const Case cases[] = {
      {"openFile", [&](const std::string& name) { return directory->openFile(name).file; }},
      {"openForReading",
       [&](const std::string& name) {
         return realFileSystem().openForReading(dir.prefix() + name);
       }},
      {"duplicate",
       [&](const std::string& name) { return directory->openFile(name).file->duplicate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    const std::string file = dir.write("f.bin", "content");
    const auto reader = c.open("f.bin");
    ASSERT_TRUE(reader);
    const std::string renamed = dir.prefix() + "renamed.bin";
    // Windows allows a rename or deletion only if every open handle on the file shares deletion,
    // so success here shows how the reader was opened.
    EXPECT_TRUE(MoveFileExA(file.c_str(), renamed.c_str(), 0)) << GetLastError();
    char bytes[7] = {};
    EXPECT_EQ(reader->readBlockAt(0, bytes, 7), 7);
    EXPECT_EQ(std::string(bytes, 7), "content");
    // The next round renames to this same name without permission to overwrite, so the file must
    // be gone by then, at the latest when the reader closes at the end of this round.
    EXPECT_TRUE(DeleteFileA(renamed.c_str())) << GetLastError();
  }
}

TEST(Win32FileSystem, ADirectoryInUseCannotBeRenamed) {
  if (testing_support::runningUnderWine()) {
    GTEST_SKIP() << "Wine renames a directory that a handle without delete sharing holds open; "
                    "Windows refuses that";
  }
  ScratchDir dir;
  dir.write("d/f.bin", "x");
  const std::string from = dir.prefix() + "d";
  const std::string to = dir.prefix() + "d_old";
  {
    // The open directory object is what blocks the rename; it is released at the end of this
    // block.
    auto directory = realFileSystem().openDirectory(from + "\\");
    ASSERT_TRUE(directory);
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  }
  // The same call now succeeds, which shows that the refusal came from the open handle and not
  // from the paths.
  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), 0));
}

TEST(Win32FileSystem, AReplacedFileIsTheCopyItself) {
  // The run knows its own output by the copy's identity, and checks it after the replace.
  ScratchDir dir;
  dir.write("prog.exe", "original");
  auto directory = realFileSystem().openDirectory(dir.prefix());
  ASSERT_TRUE(directory);
  const FileState read = directory->openFile("prog.exe").state;
  auto copy = directory->createTemporary(read, nullptr, CopyPurpose::kReplacement);
  ASSERT_EQ(copy->write("patched", 7).written, 7);
  ASSERT_EQ(copy->carryAttributes(), 0);
  copy->close();
  int code = 0;
  ASSERT_EQ(copy->replace("prog.exe", read, nullptr, code), ReplaceOutcome::kReplaced);
  // Equal identities mean that the copy itself took over the name; writing its bytes into the old
  // file would have kept the old identity.
  EXPECT_EQ(directory->stateOf("prog.exe")->identity, copy->identity());
  // The temporary name must be gone as well, leaving a single entry.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"prog.exe"});
}

}  // namespace
}  // namespace platform
