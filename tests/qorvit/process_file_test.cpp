/*
 * Runs processFile on one directory entry at a time and checks what it leaves behind: the console
 * text, the totals and the files' contents. A test first fills the fixture's file system, settings
 * and patterns, then calls process, which ties them into a RunContext. That state lives as long as
 * the test, so output and totals add up over several calls unless the test resets them. Failures
 * come from fs.fault, which receives an operation's name and returns an errno value, or 0 to let
 * it pass.
 */
#include "qorvit/process_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/capture_console.h"
#include "support/expected_output.h"
#include "support/fake_file_system.h"

namespace qorvit {
namespace {

using testing_support::CaptureConsole;
using testing_support::FakeFileSystem;
using testing_support::lines;

class ProcessFileTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  CaptureConsole console;
  Settings settings;
  CompiledPatterns patterns;
  RunTotals totals;

  // The directory must end in a slash, since the name is appended to it directly. A failed
  // ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void process(const std::string& directory, const std::string& name) {
    Tfile sharedFile(8192, fs);
    ExeAnalysis exe(fs);
    RunContext run{settings, patterns, totals, sharedFile, console, fs, exe, {}, {}};
    auto handle = fs.openDirectory(directory);
    ASSERT_TRUE(handle);
    processFile(directory, *handle, platform::DirEntry{name, 0, 0, 0}, run);
  }
};

TEST_F(ProcessFileTest, AFileThatCannotBeOpenedIsReportedAsUnreadableNotAsSearched) {
  fs.addFile("/d/locked.bin", "abc");
  fs.fault = [](const std::string& operation) { return operation == "open" ? EACCES : 0; };
  settings.oldString = "abc";
  settings.newGiven = true;
  settings.newString = "x";
  patterns.oldMask = patterns.newMask = "S";
  process("/d/", "locked.bin");
  EXPECT_EQ(console.out, "/d/locked.bin" + lines({" Datei nicht lesbar"}));
  // A file counts as accepted even if it then cannot be opened; only a rejected one stays out of
  // this total.
  EXPECT_EQ(totals.filesAccepted, 1);
  EXPECT_EQ(totals.totalHits, 0);
  EXPECT_FALSE(fs.hasFile("/d/locked.$$$.bin"));
}

TEST_F(ProcessFileTest, TheNameOfABigFileReachesTheScreenBeforeTheSearch) {
  fs.addFile("/d/big.bin", std::string(1 << 20, 'x'));
  fs.addFile("/d/small.bin", "xx");
  settings.oldString = "abc";
  patterns.oldMask = "SSS";
  int flushesBeforeReading = -1;
  fs.fault = [&](const std::string& operation) {
    // Only the first read is recorded: -1 means that none has happened yet.
    if (operation == "read" && flushesBeforeReading < 0) flushesBeforeReading = console.flushes;
    return 0;
  };
  process("/d/", "big.bin");
  EXPECT_EQ(flushesBeforeReading, 1);
  process("/d/", "small.bin");
  // The counter runs on from the big file, so still 1 means that the small one caused no flush.
  EXPECT_EQ(console.flushes, 1);
  EXPECT_EQ(console.out,
            "/d/big.bin" + lines({" 0 Treffer"}) + "/d/small.bin" + lines({" 0 Treffer"}));
}

TEST_F(ProcessFileTest, ACopyOrPatchThatCannotBeWrittenIsCountedAsAFailedWrite) {
  settings.oldString = "abc";
  settings.newString = "xyz";
  settings.newGiven = true;
  patterns.oldMask = patterns.newMask = "SSS";
  struct Case {
    const char* failing;  ///< the operation that fails, or "shrink": the file shrinks
    bool patchInPlace;
  };
  const Case cases[] = {{"write", false}, {"write", true}, {"flush", true}, {"shrink", true}};
  for (const auto& c : cases) {
    const std::string content = "one abc " + std::string(100, '.') + " two";
    fs.addFile("/d/f.bin", content);
    settings.patchInPlace = c.patchInPlace;
    const std::string failing = c.failing;
    int writes = 0;
    // The first write is the copy before the hit (its failure ends the run); the second
    // is the replacement.
    fs.fault = [&](const std::string& operation) {
      if (operation == "write" && ++writes == 1) return 0;
      // No operation is called "shrink", so the write itself succeeds; the file just drops from
      // 112 bytes to 3 under it.
      if (failing == "shrink" && operation == "write") fs.setContent("/d/f.bin", "one");
      return operation == failing ? EIO : 0;
    };
    totals = RunTotals{};
    console.out.clear();
    process("/d/", "f.bin");
    EXPECT_EQ(console.out, "/d/f.bin" + lines({" 1 Treffer### Fehler beim Schreiben, Suche "
                                               "abgebrochen ###"}))
        << failing;
    EXPECT_EQ(totals.failedWrites, 1) << failing;
    EXPECT_EQ(totals.totalHits, 1) << failing;
    if (failing != "shrink") {
      EXPECT_EQ(fs.content("/d/f.bin"), content) << failing;
    }
    // The fault refers to locals of this round and must not outlive them.
    fs.fault = nullptr;
  }
}

TEST_F(ProcessFileTest, ARejectedFileLeavesNoTrace) {
  fs.addFile("/d/old/a.bin", "abc");
  settings.oldString = "abc";
  settings.pathMustNotContain = "/OLD/";
  process("/d/old/", "a.bin");
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(totals.filesAccepted, 0);
}

}  // namespace
}  // namespace qorvit
