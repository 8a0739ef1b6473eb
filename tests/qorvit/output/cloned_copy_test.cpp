// Copies made as clones where the file system shares storage between files: only the hits'
// pages are written into them, and every outcome (the bytes, the report line, a failure, a
// fallback to the copy front to back) is the one the copy front to back has.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "qorvit/file/process_file.h"
#include "qorvit/output/cloned_copy.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/capture_console.h"
#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/fake_file_system.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

using testing_support::CaptureConsole;
using testing_support::FakeFileSystem;
using testing_support::FakeOperation;
using testing_support::lines;

class ClonedCopyTest : public ::testing::Test, protected testing_support::FakeRun {
 protected:
  void patch(const std::string& oldString, const std::string& newString, bool patchInPlace) {
    settings.oldString = oldString;
    settings.newString = newString;
    settings.newGiven = true;
    settings.patchInPlace = patchInPlace;
  }
  /// The file's work in a directory of its own; returns its report line with the
  /// directory taken out, so that two runs' lines compare.
  std::string process(const std::string& directory, const std::string& content) {
    fs.addFile(directory + "f.bin", content);
    console.out.clear();
    patterns = compilePatterns(settings);
    auto handle = fs.openDirectory(directory);
    processFile(directory, *handle, platform::DirEntry{"f.bin", 0, 0, 0}, run);
    std::string report = console.out;
    for (std::size_t at; (at = report.find(directory)) != std::string::npos;) {
      report.replace(at, directory.size(), "/d/");
    }
    return report;
  }
  /// What the file's work left: the copy in copy mode, the file itself in patch mode.
  std::string result(const std::string& directory) const {
    const std::string name = directory + (settings.patchInPlace ? "f.bin" : "f.$$$.bin");
    return fs.hasFile(name) ? fs.content(name) : "(none)";
  }
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& path : fs.paths()) {
      if (path.find("/.qorvit-") != std::string::npos) found.push_back(path);
    }
    return found;
  }
};

// A PE file with "abc" in two sections, for a search confined to one of them.
std::string twoSections() {
  testing_support::PeImageLayout layout;
  layout.sections = {{".text", "code abc code"}, {".rdata", "--abc--abc--"}};
  return testing_support::buildPe(layout).bytes;
}

TEST_F(ClonedCopyTest, ACloneTakesOnlyTheHitsAndEndsAsTheCopyFrontToBackWould) {
  struct Case {
    const char* what;
    std::string newString;
    bool joker;  ///< -J: a "?" in the new string writes the hit's byte
    int32_t maxHits;
    const char* section;  ///< the section searched, or nothing
    int32_t hits;
    bool cloned;
  };
  const Case cases[] = {
      {"plain", "xyz", false, 0xFFFFFF, nullptr, 4, true},
      {"at most two hits", "xyz", false, 2, nullptr, 2, true},
      {"bytes copied through from the hit", "x?z", true, 0xFFFFFF, nullptr, 4, true},
      {"one section", "xyz", false, 0xFFFFFF, ".rdata", 2, true},
      {"a longer replacement", "wxyz", false, 0xFFFFFF, nullptr, 4, false},
      {"a shorter replacement", "", false, 0xFFFFFF, nullptr, 4, false},
  };
  // Two hits in the first page, one across the second page's end, one at the file's end.
  std::string plain = "abc one abc two ";
  plain.resize(2 * ClonedCopy::kPageSize - 2, '.');
  plain += "abc" + std::string(100000, '.') + "abc";
  int directories = 0;
  for (const auto& c : cases) {
    for (const bool patchInPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (patchInPlace ? ", patch mode" : ", copy mode"));
      patch("abc", c.newString, patchInPlace);
      settings.jokerOn = c.joker;
      settings.maxHits = c.maxHits;
      settings.sectionGiven = c.section != nullptr;
      settings.sectionName = c.section ? std::string(c.section) + std::string(2, '\0') : "";
      const std::string content = c.section ? twoSections() : plain;

      fs.sharesStorage = false;
      const std::string dirCopied = "/copied" + std::to_string(++directories) + "/";
      const std::string copiedReport = process(dirCopied, content);

      fs.sharesStorage = true;
      fs.clones = 0;
      fs.bytesWritten = 0;
      const std::string dirCloned = "/cloned" + std::to_string(directories) + "/";
      EXPECT_EQ(process(dirCloned, content), copiedReport);
      EXPECT_EQ(result(dirCloned), result(dirCopied));
      EXPECT_NE(result(dirCloned), content);
      EXPECT_EQ(fs.clones, c.cloned ? 1 : 0);
      if (c.cloned) {
        // Each hit with the rest of its page or two, no more.
        EXPECT_LE(fs.bytesWritten, c.hits * 2 * ClonedCopy::kPageSize);
        if (!c.section) {
          EXPECT_LT(fs.bytesWritten, static_cast<int64_t>(content.size()) / 2);
        }
      }
      EXPECT_TRUE(temporaryFiles().empty());
    }
  }
  EXPECT_EQ(totals.failedWrites, 0);
}

TEST_F(ClonedCopyTest, AFailureWhileAClonedCopyIsWrittenLeavesNothingAsInACopyFrontToBack) {
  const std::string content = "abc one abc two abc";
  struct Case {
    const char* what;
    int failingWrite;      ///< the write of a hit that fails (from 1), or 0
    int64_t outputSpace;   ///< the bytes the disk still takes, or -1
    bool shrinks;          ///< the file is cut short after the clone
    bool flushFails;       ///< patch mode only
    int32_t hitsReported;  ///< the count before the failure
  };
  const Case cases[] = {
      {"the first hit's write fails", 1, -1, false, false, 1},
      {"the second hit's write fails", 2, -1, false, false, 2},
      {"the disk fills up at the second hit", 0, static_cast<int64_t>(content.size()) + 1, false,
       false, 2},
      // The search goes on to the end while the clone still has every byte; the clone
      // then stands for a file that is no more.
      {"the file is cut short", 0, -1, true, false, 3},
      {"the patched file cannot be flushed", 0, -1, false, true, 3},
  };
  int directories = 0;
  for (const auto& c : cases) {
    for (const bool patchInPlace : {false, true}) {
      if (c.flushFails && !patchInPlace) continue;
      SCOPED_TRACE(std::string(c.what) + (patchInPlace ? ", patch mode" : ", copy mode"));
      patch("abc", "xyz", patchInPlace);
      fs.sharesStorage = true;
      fs.outputSpace = c.outputSpace;
      const std::string directory = "/d" + std::to_string(++directories) + "/";
      int writes = 0;
      fs.fault = [&](FakeOperation operation) {
        if (operation == FakeOperation::kWrite) {
          ++writes;
          if (c.shrinks && writes == 1) fs.setContent(directory + "f.bin", "abc");
          if (writes == c.failingWrite) return EIO;
        }
        return operation == FakeOperation::kFlush && c.flushFails ? EIO : 0;
      };
      totals = RunTotals{};
      EXPECT_EQ(process(directory, content),
                "/d/f.bin" + lines({" " + std::to_string(c.hitsReported) +
                                    " Treffer### Fehler beim Schreiben, Suche abgebrochen ###"}));
      fs.fault = nullptr;
      EXPECT_EQ(totals.failedWrites, 1);
      EXPECT_TRUE(temporaryFiles().empty());
      EXPECT_FALSE(fs.hasFile(directory + "f.$$$.bin"));
      if (!c.shrinks) {
        EXPECT_EQ(fs.content(directory + "f.bin"), content);
      }
    }
  }
}

TEST_F(ClonedCopyTest, WhereNoCloneCanBeMadeTheCopyGoesFrontToBack) {
  const std::string content = "abc one abc two";
  struct Case {
    const char* what;
    bool refused;  ///< the file system refuses the clone
    bool grows;    ///< the file grows before the clone is made
  };
  const Case cases[] = {
      {"the file system refuses the clone", true, false},
      {"the file has grown since it was opened", false, true},
  };
  int directories = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    patch("abc", "xyz", false);
    fs.sharesStorage = true;
    fs.clones = 0;
    const std::string directory = "/d" + std::to_string(++directories) + "/";
    fs.fault = [&](FakeOperation operation) {
      return operation == FakeOperation::kClone && c.refused ? EOPNOTSUPP : 0;
    };
    fs.beforeOperation = [&](FakeOperation operation, const std::string&) {
      if (operation == FakeOperation::kCreate && c.grows) {
        fs.setContent(directory + "f.bin", content + " and more");
      }
    };
    EXPECT_EQ(process(directory, content),
              "/d/f.bin" + lines({" 2 Treffer geschrieben zu /d/f.$$$.bin"}));
    fs.fault = nullptr;
    fs.beforeOperation = nullptr;
    EXPECT_EQ(fs.clones, 0);
    // As the file was when it was opened, as the copy front to back makes it.
    EXPECT_EQ(result(directory), "xyz one xyz two");
  }
}

}  // namespace
}  // namespace qorvit
