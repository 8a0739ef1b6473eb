#include <gtest/gtest.h>

#include "platform/platform.h"
#include "qorvit/walk.h"
#include "support/scratch_dir.h"
#include "support/win32/file_attributes.h"

namespace platform {
namespace {

using testing_support::ScratchDir;
using testing_support::setFileAttributes;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& e : entries) result.push_back(e.name);
  return result;
}

TEST(Win32FileSystem, FindEntriesIsSortedCaseBlindAndFiltersByAttributeSet) {
  ScratchDir dir;
  dir.write("b.bin", "1");
  dir.write("A.BIN", "22");
  setFileAttributes(dir.write("hidden.bin", ""), kHidden);
  setFileAttributes(dir.write("system.bin", ""), kSystem);
  dir.write("c.txt", "");
  dir.mkdir("d.bin");
  setFileAttributes(dir.mkdir("hiddendir"), kDirectory | kHidden);

  auto& real = realFileSystem();
  EXPECT_EQ(names(real.findEntries(dir.prefix(), "*.bin", qorvit::kFileSearchAttributes)),
            (std::vector<std::string>{"A.BIN", "b.bin", "hidden.bin", "system.bin"}));
  auto dirs = real.findEntries(dir.prefix(), "*.*", qorvit::kDirectorySearchAttributes);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{".", "..", "A.BIN", "b.bin", "c.txt", "d.bin"}));
  EXPECT_EQ(dirs.back().attributes & kDirectory, kDirectory);
  EXPECT_EQ(real.findEntries(dir.prefix(), "a.bin", 39).at(0).size, 2);
  EXPECT_TRUE(real.findEntries(dir.prefix(), "", 63).empty());
  EXPECT_TRUE(real.findEntries(dir.prefix() + "missing\\", "*", 63).empty());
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
  setFileAttributes(file, 0);
}

TEST(Win32FileSystem, AFileThatAnotherHandleWritesCanStillBeRead) {
  ScratchDir dir;
  const std::string file = dir.prefix() + "busy.bin";
  auto writer = realFileSystem().createOutput(file, "");
  ASSERT_EQ(writer->write("xyz", 3).written, 3);
  ASSERT_EQ(writer->flushToStableStorage(), 0);
  auto reader = realFileSystem().openForReading(file);
  EXPECT_EQ(reader->size(), 3);
  char bytes[8] = {};
  reader->seek(1);
  EXPECT_EQ(reader->read(bytes, 8), 2);
  EXPECT_EQ(std::string(bytes, 2), "yz");
  reader->close();
  writer->close();
}

TEST(Win32FileSystem, OnlyFilesOnADiskAreOpenedForReading) {
  ScratchDir dir;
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
  EXPECT_EQ(dir.read("out.bin"), "new");
}

TEST(Win32FileSystem, ReplaceFilePutsTheCopyInPlaceOrLeavesBothAsTheyWere) {
  ScratchDir dir;
  const std::string target = dir.write("prog.exe", "original");
  const std::string copy = dir.write("prog.$$$.exe", "patched");

  {
    // The searched file is still open (without delete sharing): the move is refused.
    auto reader = realFileSystem().openForReading(target);
    EXPECT_NE(realFileSystem().replaceFile(copy, target), 0);
    EXPECT_EQ(dir.read("prog.exe"), "original");
    EXPECT_EQ(dir.read("prog.$$$.exe"), "patched");
  }

  EXPECT_EQ(realFileSystem().replaceFile(copy, target), 0);
  EXPECT_EQ(dir.read("prog.exe"), "patched");
  EXPECT_FALSE(dir.exists("prog.$$$.exe"));
}

}  // namespace
}  // namespace platform
