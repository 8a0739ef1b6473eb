#include "qorvit/file/process_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/temporary_name.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/walk/ordered_walk.h"
#include "qorvit/walk/walk.h"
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

class ProcessFileTest : public ::testing::Test, protected testing_support::FakeRun {
 protected:
  void process(const std::string& directory, const std::string& name) {
    patterns = compilePatterns(settings);
    auto handle = fs.openDirectory(directory);
    ASSERT_TRUE(handle);
    processFile(directory, *handle, platform::DirEntry{name, 0, 0, 0}, run);
  }
  /// The walk of a directory's files, each handed to processFile.
  void walk(const std::string& directory, const std::string& mask) {
    patterns = compilePatterns(settings);
    walkDirectory(
        directory, mask, false,
        [this](const std::string& path, const std::shared_ptr<platform::Directory>& handle,
               const platform::DirEntry& entry) { processFile(path, *handle, entry, run); },
        totals, fs);
  }
  void patch(const std::string& oldString, const std::string& newString, bool patchInPlace) {
    settings.oldString = oldString;
    settings.newString = newString;
    settings.newGiven = true;
    settings.patchInPlace = patchInPlace;
  }
  /// The warning that ended the file's work, or nothing when it ended without one.
  std::optional<std::string> warningOf(const std::function<void()>& work) {
    try {
      work();
    } catch (const FatalExit& fatal) {
      EXPECT_EQ(fatal.exitCode, 4);
      return fatal.text + fatal.fileName;
    }
    return std::nullopt;
  }
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& path : fs.paths()) {
      if (path.find("/.qorvit-") != std::string::npos) found.push_back(path);
    }
    return found;
  }
};

TEST_F(ProcessFileTest, AFileThatCannotBeOpenedIsReportedAsUnreadableNotAsSearched) {
  fs.addFile("/d/locked.bin", "abc");
  fs.fault = [](FakeOperation operation) { return operation == FakeOperation::kOpen ? EACCES : 0; };
  settings.oldString = "abc";
  settings.newGiven = true;
  settings.newString = "x";
  process("/d/", "locked.bin");
  EXPECT_EQ(console.out, "/d/locked.bin" + lines({" Datei nicht lesbar"}));
  EXPECT_EQ(totals.totalHits, 0);
  EXPECT_FALSE(fs.hasFile("/d/locked.$$$.bin"));
}

TEST_F(ProcessFileTest, TheRunsTotalOfHitsStopsAtTheLargestCountInsteadOfOverflowing) {
  fs.addFile("/d/a.bin", "abcabcabc");
  fs.addFile("/d/b.bin", "abc");
  settings.oldString = "abc";
  totals.totalHits = INT32_MAX - 2;  // as after files with billions of hits
  process("/d/", "a.bin");
  EXPECT_EQ(totals.totalHits, INT32_MAX);
  process("/d/", "b.bin");
  EXPECT_EQ(totals.totalHits, INT32_MAX);
  // The report lines count each file's own hits.
  EXPECT_EQ(console.out, "/d/a.bin" + lines({" 3 Treffer"}) + "/d/b.bin" + lines({" 1 Treffer"}));
}

TEST_F(ProcessFileTest, TheNameOfABigFileReachesTheScreenBeforeTheSearch) {
  fs.addFile("/d/big.bin", std::string(1 << 20, 'x'));
  fs.addFile("/d/small.bin", "xx");
  settings.oldString = "abc";
  int flushesBeforeReading = -1;
  fs.fault = [&](FakeOperation operation) {
    if (operation == FakeOperation::kRead && flushesBeforeReading < 0)
      flushesBeforeReading = console.flushes;
    return 0;
  };
  process("/d/", "big.bin");
  EXPECT_EQ(flushesBeforeReading, 1);
  process("/d/", "small.bin");
  EXPECT_EQ(console.flushes, 1);
  EXPECT_EQ(console.out,
            "/d/big.bin" + lines({" 0 Treffer"}) + "/d/small.bin" + lines({" 0 Treffer"}));

  // Through a pipe or into a file nobody watches: the name waits in its batch.
  fs.addFile("/d/big2.bin", std::string(1 << 20, 'x'));
  console.terminalOutput = false;
  console.out.clear();
  console.flushes = 0;
  flushesBeforeReading = -1;
  process("/d/", "big2.bin");
  EXPECT_EQ(flushesBeforeReading, 0);
  EXPECT_EQ(console.flushes, 0);
  EXPECT_EQ(console.out, "/d/big2.bin" + lines({" 0 Treffer"}));
}

TEST_F(ProcessFileTest, ACopyOrPatchThatCannotBeWrittenIsCountedAsAFailedWrite) {
  settings.oldString = "abc";
  settings.newString = "xyz";
  settings.newGiven = true;
  struct Case {
    const char* what;
    FakeOperation failing;  ///< the operation that fails
    bool shrinks;           ///< instead, the file shrinks at the replacement's write
    bool patchInPlace;
  };
  const Case cases[] = {{"write", FakeOperation::kWrite, false, false},
                        {"write, patch mode", FakeOperation::kWrite, false, true},
                        {"flush", FakeOperation::kFlush, false, true},
                        {"shrink", FakeOperation::kWrite, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = "one abc " + std::string(100, '.') + " two";
    fs.addFile("/d/f.bin", content);
    settings.patchInPlace = c.patchInPlace;
    int writes = 0;
    // The first write is the copy before the hit (its failure ends the run); the second
    // is the replacement.
    fs.fault = [&](FakeOperation operation) {
      if (operation == FakeOperation::kWrite && ++writes == 1) return 0;
      if (c.shrinks) {
        if (operation == FakeOperation::kWrite) fs.setContent("/d/f.bin", "one");
        return 0;
      }
      return operation == c.failing ? EIO : 0;
    };
    totals = RunTotals{};
    console.out.clear();
    process("/d/", "f.bin");
    EXPECT_EQ(console.out, "/d/f.bin" + lines({" 1 Treffer### Fehler beim Schreiben, Suche "
                                               "abgebrochen ###"}));
    EXPECT_EQ(totals.failedWrites, 1);
    EXPECT_EQ(totals.totalHits, 1);
    if (!c.shrinks) {
      EXPECT_EQ(fs.content("/d/f.bin"), content);
    }
    fs.fault = nullptr;
  }
}

TEST_F(ProcessFileTest, TemporaryNamesThatAreTakenAreNeverUsed) {
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    const std::string directory = patchInPlace ? "/p/" : "/c/";
    fs.addFile(directory + "f.bin", "one abc two");
    patch("abc", "xyz", patchInPlace);
    fs.takenTemporaryNames = 5;
    process(directory, "f.bin");
    EXPECT_EQ(fs.content(directory + (patchInPlace ? "f.bin" : "f.$$$.bin")), "one xyz two");
    // The five files that stood under the names tried first are as they were.
    std::vector<std::string> planted;
    for (const auto& path : temporaryFiles()) {
      if (path.rfind(directory, 0) == 0) planted.push_back(path);
    }
    EXPECT_EQ(planted.size(), 5u);
    for (const auto& path : planted) EXPECT_EQ(fs.content(path), "planted");
  }
  // When every name tried is taken, the copy cannot be made: an I/O error.
  fs.addFile("/e/f.bin", "abc");
  fs.takenTemporaryNames = platform::kTemporaryNameAttempts;
  EXPECT_THROW(process("/e/", "f.bin"), platform::IoError);
  EXPECT_EQ(fs.content("/e/f.bin"), "abc");
}

TEST_F(ProcessFileTest, ADirectorySwappedDuringTheWorkIsNeverLeft) {
  // After the listing, the attacker renames their directory d and puts another one (as a
  // link to /etc would lead) in its place, right before the open or the copy's creation.
  for (const FakeOperation moment : {FakeOperation::kOpen, FakeOperation::kCreate}) {
    for (const bool patchInPlace : {false, true}) {
      SCOPED_TRACE(std::string(testing_support::nameOf(moment)) +
                   (patchInPlace ? ", patch mode" : ", copy mode"));
      fs.addFile("/t/d/passwd", "evil:Trial");
      patch("Trial", "Final", patchInPlace);
      bool swapped = false;
      fs.beforeOperation = [&](FakeOperation operation, const std::string&) {
        if (operation != moment || swapped) return;
        fs.move("/t/d/", "/t/d_old/");
        fs.addFile("/t/d/passwd", "root:x");
        swapped = true;
      };
      console.out.clear();
      walk("/t/d/", "*");
      fs.beforeOperation = nullptr;
      ASSERT_TRUE(swapped);
      EXPECT_EQ(fs.content("/t/d/passwd"), "root:x");
      EXPECT_FALSE(fs.hasFile("/t/d/passwd.$$$"));
      EXPECT_EQ(fs.content(patchInPlace ? "/t/d_old/passwd" : "/t/d_old/passwd.$$$"), "evil:Final");
      // The report names the file as the walk found it.
      EXPECT_EQ(console.out, "/t/d/passwd" + lines({" 1 Treffer geschrieben zu /t/d/passwd.$$$"}));
      fs.move("/t/", "/old" + std::string(testing_support::nameOf(moment)) +
                         std::to_string(patchInPlace) + "/");
    }
  }
}

TEST_F(ProcessFileTest, AFileThatChangedWhileItWasCopiedIsLeftAsTheOtherWriterMadeIt) {
  struct Case {
    const char* change;
    std::function<void(FakeFileSystem&)> apply;
    const char* afterwards;  ///< the content of /d/f.bin, or nothing when it is gone
  };
  const Case cases[] = {
      {"appended", [](FakeFileSystem& f) { f.setContent("/d/f.bin", "one abc two+APPENDED"); },
       "one abc two+APPENDED"},
      {"rewritten, same size", [](FakeFileSystem& f) { f.setContent("/d/f.bin", "ONE abc two"); },
       "ONE abc two"},
      {"replaced", [](FakeFileSystem& f) { f.addFile("/d/f.bin", "new file"); }, "new file"},
      {"removed", [](FakeFileSystem& f) { f.move("/d/f.bin", "/elsewhere/f.bin"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    fs.addFile("/d/f.bin", "one abc two");
    patch("abc", "xyz", true);
    bool changed = false;
    fs.fault = [&](FakeOperation operation) {
      if (operation == FakeOperation::kWrite && !std::exchange(changed, true)) c.apply(fs);
      return 0;
    };
    EXPECT_EQ(warningOf([&] { process("/d/", "f.bin"); }), "Fehler beim L\xF6schen: /d/f.bin");
    fs.fault = nullptr;
    if (c.afterwards != nullptr) {
      EXPECT_EQ(fs.content("/d/f.bin"), c.afterwards);
    } else {
      EXPECT_FALSE(fs.hasFile("/d/f.bin"));
    }
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_FALSE(fs.hasFile("/d/f.$$$.bin"));
  }
}

TEST_F(ProcessFileTest, AFileThatAnotherRunRewritesIsNotTouched) {
  fs.addFile("/d/f.bin", "one abc two");
  fs.lockByAnotherRun("/d/f.bin");
  patch("abc", "xyz", true);
  EXPECT_EQ(warningOf([&] { process("/d/", "f.bin"); }), "Fehler beim L\xF6schen: /d/f.bin");
  EXPECT_EQ(fs.paths(), (std::vector<std::string>{"/", "/d/", "/d/f.bin"}));
  EXPECT_EQ(fs.content("/d/f.bin"), "one abc two");
}

TEST_F(ProcessFileTest, ARefusedReplacementLeavesTheCompleteCopyUnderItsOwnName) {
  fs.addFile("/d/f.bin", "one abc two");
  patch("abc", "xyz", true);
  fs.fault = [](FakeOperation operation) {
    return operation == FakeOperation::kReplace ? EACCES : 0;
  };
  EXPECT_EQ(warningOf([&] { process("/d/", "f.bin"); }), "Fehler beim L\xF6schen");
  EXPECT_EQ(fs.content("/d/f.bin"), "one abc two");
  EXPECT_EQ(fs.content("/d/f.$$$.bin"), "one xyz two");
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(ProcessFileTest, ACopyWhoseTemporaryNameWasSwappedIsAFailedWrite) {
  // Someone who may write the directory renames the temporary copy away and puts a file of
  // their own under its name, right before it is renamed: theirs is not the run's copy.
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    const std::string directory = patchInPlace ? "/p/" : "/c/";
    fs.addFile(directory + "f.bin", "one abc two");
    patch("abc", "xyz", patchInPlace);
    std::string stolen;
    fs.beforeOperation = [&](FakeOperation operation, const std::string& path) {
      if (operation != FakeOperation::kMove && operation != FakeOperation::kReplace) return;
      stolen = path;
      fs.move(path, directory + "stolen.tmp");
      fs.addFile(path, "ATTACKER CONTENT");
    };
    console.out.clear();
    const int32_t failedBefore = totals.failedWrites;
    process(directory, "f.bin");
    fs.beforeOperation = nullptr;
    ASSERT_FALSE(stolen.empty());
    EXPECT_EQ(console.out,
              directory + "f.bin" +
                  lines({" 1 Treffer### Fehler beim Schreiben, Suche abgebrochen ###"}));
    EXPECT_EQ(totals.failedWrites, failedBefore + 1);
    EXPECT_EQ(fs.content(directory + "f.bin"), "one abc two");
    EXPECT_FALSE(fs.hasFile(directory + "f.$$$.bin"));
    // What stands under the temporary name is the other user's, and stays.
    EXPECT_EQ(fs.content(stolen), "ATTACKER CONTENT");
    EXPECT_EQ(fs.content(directory + "stolen.tmp"), "one xyz two");
  }
}

TEST_F(ProcessFileTest, ACopyThatCannotTakeWhatItsFileWasIsAFailedWrite) {
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    const std::string directory = patchInPlace ? "/p/" : "/c/";
    fs.addFile(directory + "f.bin", "one abc two");
    patch("abc", "xyz", patchInPlace);
    fs.fault = [](FakeOperation operation) {
      return operation == FakeOperation::kAttributes ? EPERM : 0;
    };
    console.out.clear();
    process(directory, "f.bin");
    fs.fault = nullptr;
    EXPECT_EQ(console.out,
              directory + "f.bin" +
                  lines({" 1 Treffer### Fehler beim Schreiben, Suche abgebrochen ###"}));
    EXPECT_EQ(fs.content(directory + "f.bin"), "one abc two");
    EXPECT_FALSE(fs.hasFile(directory + "f.$$$.bin"));
    EXPECT_TRUE(temporaryFiles().empty());
  }
}

TEST_F(ProcessFileTest, ARuleThatNamesAnotherDirectoryWritesTheCopyThereNeverThroughALink) {
  const std::string sep(1, platform::directorySeparator());
  fs.addFile("/d/f.bin", "abc");
  fs.addDirectory("/d/f");
  patch("abc", "x", false);
  settings.extensionRule = "=" + sep + "copy.bin";  // "/d/f.bin" gives "/d/f/copy.bin"
  process("/d/", "f.bin");
  EXPECT_EQ(fs.content("/d/f/copy.bin"), "x");
  EXPECT_TRUE(temporaryFiles().empty());

  // Where the rule leads through a link or a file, the copy cannot be made: an I/O error,
  // and nothing is written anywhere.
  fs.addFile("/e/f.bin", "abc");
  fs.addDirectoryLink("/e/f");
  fs.addFile("/e/g.bin", "abc");
  for (const std::string& rule : {"=" + sep + "copy.bin", "+" + sep + ".." + sep + "up.bin"}) {
    for (const char* name : {"f.bin", "g.bin"}) {
      settings.extensionRule = rule;
      EXPECT_THROW(process("/e/", name), platform::IoError) << rule << " " << name;
    }
  }
  EXPECT_EQ(fs.paths(), (std::vector<std::string>{"/", "/d/", "/d/f.bin", "/d/f/", "/d/f/copy.bin",
                                                  "/e/", "/e/f.bin", "/e/f/", "/e/g.bin"}));
}

TEST(ProcessFileReaders, EveryReaderOfAFileIsClosedBeforeItsPatchTakesItsPlace) {
  // The fake refuses to replace a file that a reader still holds, as Windows does (POSIX
  // would let it pass): the walk's workers, the section probe, the search ahead of a big
  // file's copy and the workers that search a clone behind its first hit must all have
  // let go by then.
  testing_support::PeImageLayout layout;
  layout.sections = {{".text", "QQ code QQ"}, {".data", "QQ data"}};
  const std::string small = testing_support::buildPe(layout).bytes;
  // Big enough for the search ahead, and for two workers behind a clone's first hit.
  layout.sections[1].data = std::string(std::size_t{17} << 20, 'x') + "QQ";
  const std::string big = testing_support::buildPe(layout).bytes;
  for (const bool clones : {false, true}) {
    for (const bool sectionOnly : {false, true}) {
      for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + (sectionOnly ? " threads, -Section:" : " threads") +
                     (clones ? ", clones" : ""));
        testing_support::FakeRun fake;
        fake.fs.sharesStorage = clones;
        for (const char* name : {"/d/a.exe", "/d/b.exe", "/d/sub/c.exe"})
          fake.fs.addFile(name, small);
        fake.fs.addFile("/d/sub/big.exe", big);
        fake.settings.oldString = "QQ";
        fake.settings.newString = "ZZ";
        fake.settings.newGiven = true;
        fake.settings.patchInPlace = true;
        fake.settings.recurse = true;
        fake.settings.sectionGiven = sectionOnly;
        fake.settings.sectionName = std::string(".text\0\0\0", 8);
        fake.patterns = compilePatterns(fake.settings);
        RunContext& run = fake.run;
        run.threads = ThreadPlan(fake.settings, threads);
        const auto walk = [&] {
          if (run.threads.walksWithWorkers()) {
            walkWithWorkers("/d/", "*.exe", threads, run);
            return;
          }
          walkDirectory(
              "/d/", "*.exe", true,
              [&run](const std::string& path, const std::shared_ptr<platform::Directory>& handle,
                     const platform::DirEntry& entry) { processFile(path, *handle, entry, run); },
              fake.totals, fake.fs);
        };
        // A refused replacement ends the run with the warning "Fehler beim Löschen".
        EXPECT_NO_THROW(walk());
        for (const char* name : {"/d/a.exe", "/d/b.exe", "/d/sub/c.exe", "/d/sub/big.exe"}) {
          const std::string& bytes = fake.fs.content(name);
          std::size_t left = 0;
          for (std::size_t at = 0; (at = bytes.find("QQ", at)) != std::string::npos; at += 2)
            ++left;
          EXPECT_EQ(left, sectionOnly ? 1u : 0u) << name;  // .data's is outside the section
        }
        if (clones && !sectionOnly && threads > 1) {
          // The workers did search the big clone: they read whole blocks of 1 MiB.
          EXPECT_TRUE(std::any_of(
              fake.fs.reads.begin(), fake.fs.reads.end(),
              [](const FakeFileSystem::ReadCall& read) { return read.count >= (1 << 20); }));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qorvit
