// Both walks, one output: each tree of the table is walked by the walk of one thread
// (walkDirectory with processAccepted) and by the walk with workers at 3, 4 and 16 threads,
// each on a fresh fake file system. The console, standard error, the totals and every file
// afterwards must be the same; the one-thread walk's output is also the one the rules say.
// Each row is a rule that the walk with workers keeps in its own code (the order of a
// tree, an open that failed ahead tried again, a directory reached twice, a copy that
// replaces a file listed later) or one that accept() decides for both walks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "qorvit/cli/command_line.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/walk/accept.h"
#include "qorvit/walk/ordered_walk.h"
#include "qorvit/walk/walk.h"
#include "support/expected_output.h"
#include "support/fake_file_system.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;
using testing_support::FakeRun;
using testing_support::lines;

// A path as the walk shows it: the start directory as given, the rest joined with the
// platform's separator.
std::string shown(const std::string& path) {
  std::string result = path;
  for (std::size_t i = 3; i < result.size(); ++i) {
    if (result[i] == '/') result[i] = platform::directorySeparator();
  }
  return result;
}

// Something that one thread of a walk waits for, for a second at most: a walk that never
// gets there must not hang the test.
class Signal {
 public:
  void raise() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  bool raised() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }
  void awaitBriefly() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(1), [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

struct SearchPath {
  std::string prefix;
  std::string mask;
};

struct Row {
  const char* what;
  std::vector<std::string> options;
  std::function<void(FakeFileSystem&)> build;
  std::string out;  ///< what the one-thread walk writes
  std::string err = {};
  std::vector<SearchPath> paths = {{"/t/", "*"}};
  /// Sets hooks for a run with this many threads; true when the run met what the row is
  /// about (the walk with workers may take a path where it does not show, then it is run
  /// again).
  std::function<std::function<bool()>(FakeRun&, int32_t threads)> hooks = {};
};

struct Outcome {
  std::string ending;  ///< the warning that ended the walk, if one did
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::string>> files;
  RunTotals totals;
  bool met = true;
};

Outcome walkRow(const Row& row, int32_t threads) {
  FakeRun fake;
  row.build(fake.fs);
  fake.settings = parseCommandLine(row.options);
  fake.patterns = compilePatterns(fake.settings);
  fake.run.threads = ThreadPlan(fake.settings, threads);
  fake.run.rememberNames = row.paths.size() > 1;
  std::function<bool()> met;
  if (row.hooks) met = row.hooks(fake, threads);
  const FileVisitor visitor = [&fake](const std::string& directory,
                                      const std::shared_ptr<platform::Directory>& handle,
                                      const platform::DirEntry& entry) {
    processAccepted(directory, *handle, entry, fake.run);
  };
  Outcome outcome;
  try {
    for (const SearchPath& path : row.paths) {
      if (threads == 1) {
        walkDirectory(path.prefix, path.mask, fake.settings.recurse, visitor, fake.totals, fake.fs);
      } else {
        walkWithWorkers(path.prefix, path.mask, threads, fake.run);
      }
    }
  } catch (const FatalExit& fatal) {
    outcome.ending = fatal.text + fatal.fileName;
  }
  outcome.out = fake.console.out;
  outcome.err = fake.console.err;
  for (const std::string& path : fake.fs.paths()) {
    outcome.files.emplace_back(path, path.back() == '/' ? "" : fake.fs.content(path));
  }
  outcome.totals = fake.totals;
  if (met) outcome.met = met();
  return outcome;
}

// The open of /t/b/ ahead of the output fails (a descriptor short, say); tried again at its
// turn, it succeeds. Every open of a directory by the walk with workers is ahead of its turn
// (a directory is listed before the output comes to it), so the first one fails.
std::function<bool()> openAheadFails(FakeRun& fake, int32_t threads) {
  auto failed = std::make_shared<Signal>();
  fake.fs.faultAt = [failed, threads](FakeOperation operation, const std::string& path) {
    if (threads == 1 || operation != FakeOperation::kOpenDirectory || path != "/t/b/" ||
        failed->raised()) {
      return 0;
    }
    failed->raise();
    return EMFILE;
  };
  return [failed, threads] { return threads == 1 || failed->raised(); };
}

// A worker that looks ahead at `held` keeps it open while the committer writes over
// `written` (the same file by another name, or the name its copy takes): the committer
// creates that copy only once the worker holds the file, and the worker's first read waits
// until `written` has changed, or a fifth of a second, for the committer must wait for the
// worker to let go. Windows, as the fake, refuses to replace a file that a reader holds, or
// to rename over it; a refusal caused by the run's own worker would fail the write.
std::function<bool()> heldWhileWritten(FakeRun& fake, int32_t threads, const std::string& held,
                                       const std::string& written) {
  auto holding = std::make_shared<Signal>();
  auto heldAtCreate = std::make_shared<Signal>();
  FakeFileSystem& fs = fake.fs;
  const std::string before = fs.content(written);
  const std::string directory = written.substr(0, written.rfind('/') + 1);
  const std::thread::id committer = std::this_thread::get_id();
  fs.beforeOperation = [&fs, holding, heldAtCreate, committer, held, written, before, directory,
                        threads](FakeOperation operation, const std::string& path) {
    if (threads == 1) return;
    const bool onCommitter = std::this_thread::get_id() == committer;
    if (operation == FakeOperation::kRead && path == held && !onCommitter && !holding->raised()) {
      holding->raise();
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (fs.content(written) == before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else if (operation == FakeOperation::kCreate && path == directory && onCommitter) {
      holding->awaitBriefly();
      if (holding->raised()) heldAtCreate->raise();
    }
  };
  return [heldAtCreate, threads] { return threads == 1 || heldAtCreate->raised(); };
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"files at every depth of a three-level tree",
       {"-S", "-O=abc"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/a.bin", "abc");
         fs.addFile("/t/z.bin", "x");
         fs.addFile("/t/b/c.bin", "abc abc");
         fs.addFile("/t/b/y.bin", "");
         fs.addFile("/t/b/d/e.bin", "abc");
         fs.addFile("/t/b/d/f/g.bin", "abc");
         fs.addFile("/t/c/h.bin", "abc");
       },
       lines({"/t/a.bin 1 Treffer", "/t/z.bin 0 Treffer", shown("/t/b/c.bin") + " 2 Treffer",
              shown("/t/b/y.bin") + " 0 Treffer", shown("/t/b/d/e.bin") + " 1 Treffer",
              shown("/t/b/d/f/g.bin") + " 1 Treffer", shown("/t/c/h.bin") + " 1 Treffer"})},
      {"an open that fails ahead of the output but not at its turn",
       {"-S", "-O=abc"},
       [](FakeFileSystem& fs) {
         for (int i = 0; i < 30; ++i) fs.addFile("/t/a/f" + std::to_string(100 + i), "");
         fs.addFile("/t/b/x.bin", "abc");
         fs.addFile("/t/c/y.bin", "abc");
       },
       [] {
         std::vector<std::string> expected;
         for (int i = 0; i < 30; ++i) {
           expected.push_back(shown("/t/a/f" + std::to_string(100 + i)) + " 0 Treffer");
         }
         expected.push_back(shown("/t/b/x.bin") + " 1 Treffer");
         expected.push_back(shown("/t/c/y.bin") + " 1 Treffer");
         return lines(expected);
       }(),
       {},
       {{"/t/", "*"}},
       openAheadFails},
      {"a directory reached twice: a loop and a bind mount",
       {"-S", "-O=abc"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/a.bin", "abc");
         fs.addFile("/t/x/b.bin", "abc");
         fs.addBindMount("/t/x/loop", "/t/");  // the tree again, below itself
         fs.addBindMount("/t/y", "/t/x/");     // a subtree a second time
       },
       lines({"/t/a.bin 1 Treffer", shown("/t/x/b.bin") + " 1 Treffer"})},
      {"-N -E=+.x: the copy of a replaces a.x, which the walk lists later",
       {"-O=abc", "-N=xyz", "-E=+.x"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/a", "abc");
         fs.addFile("/t/a.x", "old");
         fs.addFile("/t/b", "none");
       },
       lines({"/t/a 1 Treffer geschrieben zu /t/a.x", "/t/b 0 Treffer"}),
       {},
       {{"/t/", "*"}},
       [](FakeRun& fake, int32_t threads) {
         return heldWhileWritten(fake, threads, "/t/a.x", "/t/a.x");
       }},
      {"-P: both names of a hard link and a symbolic link with its target are patched",
       {"-S", "-O=abc", "-N=xyz", "-P"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/x/f.bin", "1 abc");
         fs.addHardLink("/t/y/f.bin", "/t/x/f.bin");
         fs.addFile("/t/sub/real.bin", "2 abc");
         fs.addFileLink("/t/link.bin", "/t/sub/real.bin");
       },
       lines(
           {"/t/link.bin 1 Treffer geschrieben zu /t/link.$$$.bin",
            shown("/t/sub/real.bin") + " 1 Treffer geschrieben zu " + shown("/t/sub/real.$$$.bin"),
            shown("/t/x/f.bin") + " 1 Treffer geschrieben zu " + shown("/t/x/f.$$$.bin") +
                " (1 weiterer Name beh\xE4lt den alten Inhalt)",
            shown("/t/y/f.bin") + " 1 Treffer geschrieben zu " + shown("/t/y/f.$$$.bin")}),
       {},
       {{"/t/", "*"}},
       [](FakeRun& fake, int32_t threads) {
         return heldWhileWritten(fake, threads, "/t/y/f.bin", "/t/x/f.bin");
       }},
      {"a search: each name of a file gets its line",
       {"-S", "-O=abc"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/x/f.bin", "abc");
         fs.addHardLink("/t/y/f.bin", "/t/x/f.bin");
         fs.addFile("/t/sub/real.bin", "abc abc");
         fs.addFileLink("/t/link.bin", "/t/sub/real.bin");
       },
       lines({"/t/link.bin 2 Treffer", shown("/t/sub/real.bin") + " 2 Treffer",
              shown("/t/x/f.bin") + " 1 Treffer", shown("/t/y/f.bin") + " 1 Treffer"})},
      {"a stale temporary copy is noted, not taken",
       {"-S", "-O=abc", "-N=xyz"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/.qorvit-0123456789abcdef.tmp", "half a copy abc");
         fs.addFile("/t/f.bin", "abc");
         fs.addFile("/t/s/.qorvit-00000000000000ff.tmp", "abc");
       },
       lines({"/t/f.bin 1 Treffer geschrieben zu /t/f.$$$.bin"}),
       lines({"Hinweis: \xFC"
              "brig gebliebene Arbeitsdatei eines abgebrochenen Laufs: "
              "/t/.qorvit-0123456789abcdef.tmp",
              "Hinweis: \xFC"
              "brig gebliebene Arbeitsdatei eines abgebrochenen Laufs: " +
                  shown("/t/s/.qorvit-00000000000000ff.tmp")})},
      {"a directory given twice, and a file in it once more",
       {"-S", "-O=abc", "-N=abcabc"},
       [](FakeFileSystem& fs) {
         fs.addFile("/t/a.bin", "abc");
         fs.addFile("/t/s/b.bin", "abc");
       },
       lines({"/t/a.bin 1 Treffer geschrieben zu /t/a.$$$.bin",
              shown("/t/s/b.bin") + " 1 Treffer geschrieben zu " + shown("/t/s/b.$$$.bin")}),
       {},
       {{"/t/", "*"}, {"/t/", "*"}, {"/t/", "a.bin"}}},
  };
  return all;
}

TEST(BothWalks, EveryThreadCountWritesWhatTheOneThreadWalkWrites) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    const Outcome one = walkRow(row, 1);
    EXPECT_EQ(one.ending, "");
    EXPECT_EQ(one.out, row.out);
    EXPECT_EQ(one.err, row.err);
    for (const int32_t threads : {3, 4, 16}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      Outcome many = walkRow(row, threads);
      // The walk with workers may have taken a path where the row's rule does not show.
      for (int attempt = 1; attempt < 20 && !many.met; ++attempt) many = walkRow(row, threads);
      EXPECT_TRUE(many.met) << "the walk with workers never met what the row is about";
      EXPECT_EQ(many.ending, one.ending);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.files, one.files);
      EXPECT_EQ(many.totals.filesAccepted, one.totals.filesAccepted);
      EXPECT_EQ(many.totals.totalHits, one.totals.totalHits);
      EXPECT_EQ(many.totals.filesSeen, one.totals.filesSeen);
      EXPECT_EQ(many.totals.directoriesEntered, one.totals.directoriesEntered);
    }
  }
}

}  // namespace
}  // namespace qorvit
