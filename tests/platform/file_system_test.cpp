// The file layer's contracts that both platforms keep, on real files: every directory
// lists its own entries, the size that an open saw comes with the open while size() asks
// the system at every call, and a copy is renamed only while its name still holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "qorvit/walk/walk.h"
#include "support/file_length.h"
#include "support/scratch_dir.h"
#include "tfile/tfile.h"

namespace platform {
namespace {

using testing_support::ScratchDir;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& e : entries) result.push_back(e.name);
  return result;
}

std::unique_ptr<Directory> openedAt(const std::string& path) {
  auto directory = realFileSystem().openDirectory(path);
  if (!directory) throw std::runtime_error("cannot open " + path);
  return directory;
}

TEST(FileSystem, EveryDirectoryListsItsOwnEntriesWhateverWasListedBefore) {
  ScratchDir dir;
  dir.write("a/one.bin", "");
  dir.write("a/two.txt", "");
  dir.write("a/inner/deep.bin", "");
  dir.write("b/other.bin", "");
  const std::string separator(1, directorySeparator());
  auto a = openedAt(dir.prefix() + "a" + separator);
  auto b = openedAt(dir.prefix() + "b" + separator);
  const uint32_t files = qorvit::kFileSearchAttributes;
  // Each list in turn, as the walk makes them: every answer is that directory's own, for
  // that mask and attribute set.
  EXPECT_EQ(names(a->list("*.bin", files)), (std::vector<std::string>{"one.bin"}));
  EXPECT_EQ(names(b->list("*.bin", files)), (std::vector<std::string>{"other.bin"}));
  EXPECT_EQ(names(a->list("*.txt", files)), (std::vector<std::string>{"two.txt"}));
  auto inner = a->openSubdirectory("inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(names(inner->list("*.*", files)), (std::vector<std::string>{"deep.bin"}));
  EXPECT_EQ(names(b->list("*.*", files)), (std::vector<std::string>{"other.bin"}));
  auto again = openedAt(dir.prefix() + "a" + separator);
  EXPECT_EQ(names(again->list("*.*", files)), (std::vector<std::string>{"one.bin", "two.txt"}));
}

TEST(FileSystem, TheSizeAtTheOpenComesWithTheOpenAndSizeAsksTheSystemEveryTime) {
  ScratchDir dir;
  const std::string path = dir.write("f.bin", "12345");
  auto directory = openedAt(dir.prefix());

  OpenedFile opened = directory->openFile("f.bin");
  ASSERT_TRUE(opened.file);
  EXPECT_EQ(opened.state.size, 5);
  testing_support::appendToFile(path, "678");
  EXPECT_EQ(opened.file->size(), 8);  // the first call too
  testing_support::appendToFile(path, "9");
  EXPECT_EQ(opened.file->size(), 9);
  opened.file->close();

  FileSystem::EntryAndFile byName = realFileSystem().lookupAndOpen(path);
  ASSERT_TRUE(byName.entry && byName.file);
  EXPECT_EQ(byName.entry->size, 9);
  testing_support::setFileLength(path, 4);
  EXPECT_EQ(byName.file->size(), 4);
  byName.file->close();

  // The reader takes the size that the open saw, not the size at its own first look.
  OpenedFile handed = directory->openFile("f.bin");
  testing_support::appendToFile(path, "abcdef");
  tfile::Tfile reader(8192);
  ASSERT_TRUE(reader.open(path, std::move(handed)));
  EXPECT_EQ(reader.fileSize(), 4);
  ASSERT_TRUE(reader.close());
}

TEST(FileSystem, ACopyWhoseTemporaryNameWasSwappedIsNeverRenamed) {
  // Whoever may write the directory renames the closed copy away and puts a file (or a
  // link to the copy) of their own under its name before the rename.
  struct Swap {
    const char* what;
    std::function<void(const fs::path& temporary, const fs::path& stolen)> plant;
  };
  const Swap swaps[] = {
      {"a file of their own",
       [](const fs::path& temporary, const fs::path&) {
         std::ofstream(temporary) << "ATTACKER CONTENT";
       }},
      {"a link to the copy", [](const fs::path& temporary,
                                const fs::path& stolen) { fs::create_symlink(stolen, temporary); }},
  };
  for (const bool patchInPlace : {false, true}) {
    for (const Swap& swap : swaps) {
      SCOPED_TRACE(std::string(swap.what) + (patchInPlace ? ", replace" : ", move"));
      ScratchDir dir;
      dir.write("f.bin", "original");
      auto directory = openedAt(dir.prefix());
      const FileState read = directory->openFile("f.bin").state;
      auto copy = directory->createTemporary(read, nullptr, CopyPurpose::kReplacement);
      ASSERT_EQ(copy->write("patched", 7).written, 7);
      copy->close();
      std::string temporary;
      for (const std::string& name : dir.names()) {
        if (name.rfind(".qorvit-", 0) == 0) temporary = name;
      }
      ASSERT_FALSE(temporary.empty());
      fs::rename(dir.path() / temporary, dir.path() / "stolen.tmp");
      try {
        swap.plant(dir.path() / temporary, dir.path() / "stolen.tmp");
      } catch (const fs::filesystem_error& error) {
        std::cout << "skipped (" << error.what() << "): " << swap.what << "\n";
        continue;
      }
      int code = 0;
      if (patchInPlace) {
        EXPECT_EQ(copy->replace("f.bin", read, nullptr, code), ReplaceOutcome::kNotTheCopy);
      } else {
        EXPECT_EQ(copy->moveTo(*directory, "f.$$$.bin"), kNotTheCopyCode);
      }
      copy.reset();
      EXPECT_EQ(dir.read("f.bin"), "original");
      EXPECT_FALSE(dir.exists("f.$$$.bin"));
      EXPECT_EQ(dir.read("stolen.tmp"), "patched");
      // What stands under the temporary name is theirs, and stays.
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / temporary)));
    }
  }
}

}  // namespace
}  // namespace platform
