// Full names beyond MAX_PATH (260 characters with the terminating zero) on Windows: they
// are found, searched, copied and patched, under -S too, and the report shows them as they
// were typed or listed, never in the long form that the system is handed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

// The long form of an ASCII full name, for the test's own file operations.
std::wstring longName(const std::string& fullName) {
  return L"\\\\?\\" + std::wstring(fullName.begin(), fullName.end());
}

void makeDirectory(const std::string& fullName) {
  ASSERT_TRUE(CreateDirectoryW(longName(fullName).c_str(), nullptr)) << fullName;
}

void writeFile(const std::string& fullName, const std::string& content) {
  HANDLE file = CreateFileW(longName(fullName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << fullName;
  DWORD written = 0;
  EXPECT_TRUE(
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);
}

// The content, or "(missing)".
std::string readFile(const std::string& fullName) {
  HANDLE file = CreateFileW(longName(fullName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string content(4096, '\0');
  DWORD got = 0;
  (void)ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  CloseHandle(file);
  content.resize(got);
  return content;
}

// Removes a tree that the scratch directory's own removal cannot reach.
void removeTree(const std::string& fullName) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((longName(fullName) + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::string child = fullName + "\\" + std::string(name.begin(), name.end());
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(child);
      } else {
        (void)DeleteFileW(longName(child).c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  (void)RemoveDirectoryW(longName(fullName).c_str());
}

class LongPathsWin32E2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seven levels of 40 characters: the deepest directory lies beyond 260 characters
    // whatever the scratch directory's own path, the middle one within them.
    std::string path = dir.prefix() + "tree";
    makeDirectory(path);
    top = path + "\\";
    for (int level = 1; level <= 7; ++level) {
      path += "\\level" + std::to_string(level) + std::string(33, 'x');
      makeDirectory(path);
      if (level == 3) middle = path + "\\";
    }
    deepest = path + "\\";
    ASSERT_LT(middle.size() + 8, 260u);
    ASSERT_GT(deepest.size(), 280u);
    writeFile(top + "a.bin", "one abc");
    writeFile(middle + "b.bin", "two abc");
    writeFile(deepest + "c.bin", "three abc");
  }
  void TearDown() override { removeTree(dir.prefix() + "tree"); }

  testing_support::ProgramResult run(std::vector<std::string> arguments,
                                     const std::string& threads) {
    arguments.push_back("--threads=" + threads);
    return testing_support::runQorvit(arguments, dir.path().string());
  }

  ScratchDir dir;
  std::string top;      ///< the tree's top directory, with its backslash
  std::string middle;   ///< within MAX_PATH
  std::string deepest;  ///< beyond it
};

TEST_F(LongPathsWin32E2E, ATreeDeeperThanMaxPathIsSearchedAndCopiedWhole) {
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    const auto result = run({top + "*.bin", "/S", "/O=abc", "/N=xyz"}, threads);
    EXPECT_EQ(result.out,
              lines({"abc =>xyz", top + "a.bin 1 Treffer geschrieben zu " + top + "a.$$$.bin",
                     middle + "b.bin 1 Treffer geschrieben zu " + middle + "b.$$$.bin",
                     deepest + "c.bin 1 Treffer geschrieben zu " + deepest + "c.$$$.bin"}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(deepest + "c.$$$.bin"), "three xyz");
    EXPECT_EQ(readFile(deepest + "c.bin"), "three abc");
    for (const std::string& copy : {top + "a.$$$.bin", middle + "b.$$$.bin", deepest + "c.$$$.bin"})
      (void)DeleteFileW(longName(copy).c_str());
  }
}

TEST_F(LongPathsWin32E2E, AFileBeyondMaxPathIsFoundByItsFullOrRelativeNameAndPatched) {
  const std::string relative = deepest.substr(dir.prefix().size()) + "c.bin";
  ASSERT_GT(relative.size(), 260u);  // as typed, too
  struct Case {
    std::string typed;
    const char* threads;
    const char* patched;
  };
  const Case cases[] = {
      {deepest + "c.bin", "1", "three XYZ"},
      {relative, "8", "three QRS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string replacement = std::string(c.patched).substr(6);
    const std::string old = readFile(deepest + "c.bin").substr(6);
    const auto result = run({c.typed, "/O=" + old, "/N=" + replacement, "/P"}, c.threads);
    EXPECT_EQ(result.out,
              lines({old + " =>" + replacement,
                     deepest + "c.bin 1 Treffer geschrieben zu " + deepest + "c.$$$.bin"}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(deepest + "c.bin"), c.patched);
    EXPECT_EQ(readFile(deepest + "c.$$$.bin"), "(missing)");
  }
}

}  // namespace
