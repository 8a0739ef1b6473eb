// The walk with workers: a big file of a search-only run goes to the parallel search of one
// file (a worker alone would search it with one thread; the thread plan's sizes are shrunk,
// so a few KiB are "big"); and whatever order the workers finish their tasks in, chosen here
// by holding back the opens of chosen directories and files, the output is the one-thread
// walk's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "qorvit/file/process_file.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/walk/accept.h"
#include "qorvit/walk/ordered_walk.h"
#include "qorvit/walk/walk.h"
#include "support/capture_console.h"
#include "support/expected_output.h"
#include "support/fake_file_system.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

using testing_support::FakeFileSystem;

TEST(OrderedWalk, ABigFileOfASearchOnlyRunIsSearchedByTheRunsThreads) {
  constexpr int64_t kBlock = 1024;
  // The exact name is looked up without a listing (its size unknown until it is opened);
  // a mask lists it with its size.
  for (const std::string mask : {"big.bin", "*"}) {
    SCOPED_TRACE(mask);
    testing_support::FakeRun fake;
    FakeFileSystem& fs = fake.fs;
    fs.addSparseFile("/d/big.bin", 8 * kBlock, {{5 * kBlock + 17, "needle"}});
    fs.addFile("/d/small.bin", "a needle");
    fake.settings.oldString = "needle";
    fake.patterns = compilePatterns(fake.settings);
    RunContext& run = fake.run;
    run.threads = ThreadPlan(fake.settings, 4);
    run.threads.blockSize = kBlock;
    run.threads.perWorker = 2 * kBlock;

    walkWithWorkers("/d/", mask, run.threads.count(), run);

    EXPECT_NE(fake.console.out.find("/d/big.bin 1 Treffer"), std::string::npos) << fake.console.out;
    // The parallel search reads a block and the pattern's length less one behind it; the
    // reader of one thread reads otherwise.
    EXPECT_TRUE(
        std::any_of(fs.reads.begin(), fs.reads.end(),
                    [](const FakeFileSystem::ReadCall& read) { return read.count == kBlock + 5; }));
  }
}

// The fake file system with the opens of chosen paths held back until the paths before them
// in an order have been opened (or a moment has passed, so that an order the threads cannot
// meet ends as a wrong output, not as a hang); a name may be removed at the open of another.
class HeldFileSystem final : public platform::FileSystem {
 public:
  explicit HeldFileSystem(FakeFileSystem& fake) : fake_(fake) {}

  /// Paths (directories with a trailing "/") whose opens finish in this order.
  std::vector<std::string> order;
  /// At the open of the first path, the second is gone (as if another process removed it).
  std::vector<std::pair<std::string, std::string>> removals;

  std::unique_ptr<platform::Directory> openDirectory(const std::string& path) override;
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override {
    return fake_.lookupEntry(name);
  }
  std::unique_ptr<platform::InputFile> openForReading(const std::string& name) override {
    return fake_.openForReading(name);
  }
  std::unique_ptr<platform::OutputFile> createOutput(const std::string& name,
                                                     const std::string& model) override {
    return fake_.createOutput(name, model);
  }

  std::unique_ptr<platform::Directory> wrap(std::unique_ptr<platform::Directory> inner,
                                            const std::string& path);
  // Waits for the paths before this one in the order; notes the open.
  void opening(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const auto& [at, gone] : removals) {
      if (at == path) removed_.insert(gone);
    }
    const auto it = std::find(order.begin(), order.end(), path);
    if (it != order.end()) {
      const auto before = static_cast<std::size_t>(it - order.begin());
      changed_.wait_for(lock, std::chrono::milliseconds(200), [&] {
        return std::all_of(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(before),
                           [&](const std::string& p) { return opened_.count(p) != 0; });
      });
    }
    opened_.insert(path);
    changed_.notify_all();
  }
  bool removed(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_.count(path) != 0;
  }

 private:
  FakeFileSystem& fake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> opened_;
  std::set<std::string> removed_;
};

// A copy made in a held directory, given its name in another.
class HeldTemporary final : public platform::TemporaryFile {
 public:
  explicit HeldTemporary(std::unique_ptr<platform::TemporaryFile> inner)
      : inner_(std::move(inner)) {}
  platform::WriteResult write(const void* data, int32_t count) override {
    return inner_->write(data, count);
  }
  int leaveHole(int64_t count) override { return inner_->leaveHole(count); }
  int flushToStableStorage() override { return inner_->flushToStableStorage(); }
  int carryAttributes() override { return inner_->carryAttributes(); }
  void close() override { inner_->close(); }
  platform::FileIdentity identity() const override { return inner_->identity(); }
  int moveTo(platform::Directory& directory, const std::string& name) override;
  platform::ReplaceOutcome replace(const std::string& name, const platform::FileState& expected,
                                   std::unique_ptr<platform::RewriteLock> lock,
                                   int& errorCode) override {
    return inner_->replace(name, expected, std::move(lock), errorCode);
  }
  int dropPrivileges() override { return inner_->dropPrivileges(); }

 private:
  std::unique_ptr<platform::TemporaryFile> inner_;
};

class HeldDirectory final : public platform::Directory {
 public:
  HeldDirectory(HeldFileSystem& owner, std::unique_ptr<platform::Directory> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}
  platform::FileIdentity identity() const override { return inner_->identity(); }
  std::vector<platform::DirEntry> list(const std::string& mask, uint32_t attributes) override {
    return inner_->list(mask, attributes);
  }
  platform::OpenedFile openFile(const std::string& name) override {
    owner_.opening(path_ + name);
    if (owner_.removed(path_ + name)) throw platform::IoError(ENOENT);
    return inner_->openFile(name);
  }
  std::optional<platform::FileState> stateOf(const std::string& name) override {
    if (owner_.removed(path_ + name)) return std::nullopt;
    return inner_->stateOf(name);
  }
  std::unique_ptr<platform::Directory> openSubdirectory(const std::string& name) override {
    owner_.opening(path_ + name + "/");
    return owner_.wrap(inner_->openSubdirectory(name), path_ + name + "/");
  }
  std::unique_ptr<platform::TemporaryFile> createTemporary(const platform::FileState& model,
                                                           platform::InputFile* source,
                                                           platform::CopyPurpose purpose) override {
    return std::make_unique<HeldTemporary>(inner_->createTemporary(model, source, purpose));
  }
  platform::Directory& inner() { return *inner_; }

 private:
  HeldFileSystem& owner_;
  std::unique_ptr<platform::Directory> inner_;
  std::string path_;
};

int HeldTemporary::moveTo(platform::Directory& directory, const std::string& name) {
  return inner_->moveTo(static_cast<HeldDirectory&>(directory).inner(), name);
}

std::unique_ptr<platform::Directory> HeldFileSystem::wrap(
    std::unique_ptr<platform::Directory> inner, const std::string& path) {
  if (!inner) return nullptr;
  return std::make_unique<HeldDirectory>(*this, std::move(inner), path);
}

std::unique_ptr<platform::Directory> HeldFileSystem::openDirectory(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), platform::directorySeparator(), '/');
  return wrap(fake_.openDirectory(path), slashed);
}

struct OrderCase {
  const char* name;
  std::vector<std::string> order;
  std::vector<std::pair<std::string, std::string>> removals;
  std::vector<std::string> starts;  ///< the run's paths, each with the mask "*"
  std::string extensionRule;        ///< a write run: -N=QRS -E=...
};

// What the run writes for the paths: one thread's walk, or the walk with workers.
std::string runOn(const OrderCase& c, int threads) {
  FakeFileSystem fake;
  for (const char* directory : {"a", "b", "c", "d", "e"}) {
    for (int i = 0; i < 3; ++i) {
      fake.addFile(std::string("/t/") + directory + "/f" + std::to_string(i),
                   i == 1 ? "needle" : "hay");
    }
    fake.addFile(std::string("/t/") + directory + "/deeper/x", "a needle");
  }
  for (int i = 0; i < 200; ++i) {
    fake.addFile("/t/w/f" + std::to_string(1000 + i), i % 50 == 0 ? "needle" : "hay");
  }
  fake.addFile("/t/w/sub/y", "needle");  // after all of w's chunks
  // "p" is the last of q's first files, "p.x" the first of its next chunk.
  for (int i = 0; i < 63; ++i) fake.addFile("/t/q/a" + std::to_string(10 + i), "hay");
  fake.addFile("/t/q/p", "p needle");
  fake.addFile("/t/q/p.x", "p.x hay");
  fake.addBindMount("/t/m/", "/t/c/");  // walked once, as "c"
  HeldFileSystem fs(fake);
  if (threads > 1) fs.order = c.order;
  fs.removals = c.removals;

  testing_support::CaptureConsole console;
  Settings settings;
  settings.oldString = "needle";
  settings.recurse = true;
  if (!c.extensionRule.empty()) {
    settings.newGiven = true;
    settings.newString = "QRSTUV";
    settings.extensionRule = c.extensionRule;
  }
  const CompiledPatterns patterns = compilePatterns(settings);
  RunTotals totals;
  tfile::Tfile sharedFile(8192, fs);
  exe::ExeAnalysis exe(fs);
  RunContext run{settings, patterns, totals, sharedFile, console, fs, exe, {}, {}};
  run.threads = ThreadPlan(settings, threads);
  if (threads > 1) {
    std::vector<WalkedPath> paths;
    for (const std::string& start : c.starts) paths.push_back({start, "*", true});
    walkWithWorkers(paths, threads, run, {});
  } else {
    const FileVisitor visitor = [&run](const std::string& directory,
                                       const std::shared_ptr<platform::Directory>& handle,
                                       const platform::DirEntry& entry) {
      processAccepted(directory, *handle, entry, run);
    };
    for (const std::string& start : c.starts) {
      walkDirectory(start, "*", true, visitor, totals, fs);
    }
  }
  std::string files;
  for (const std::string& path : fake.paths()) {
    files += path + (fake.hasFile(path) ? " " + fake.content(path) : "") + "\n";
  }
  return console.out + files + "totals " + std::to_string(totals.filesSeen) + " " +
         std::to_string(totals.filesAccepted) + " " + std::to_string(totals.directoriesEntered) +
         " " + std::to_string(totals.totalHits);
}

TEST(OrderedWalk, WhateverOrderTheTasksFinishInTheOutputIsTheOneThreadWalks) {
  const std::vector<OrderCase> cases = {
      {"directories listed last first (the front reaches them unlisted)",
       {"/t/e/", "/t/d/", "/t/c/", "/t/b/", "/t/a/"},
       {},
       {"/t/"},
       ""},
      {"the later name of a directory reached twice listed first",
       {"/t/m/", "/t/c/"},
       {},
       {"/t/"},
       ""},
      {"a big directory's last chunk done before its first files",
       {"/t/w/f1199", "/t/w/f1130", "/t/w/f1064", "/t/w/f1000"},
       {},
       {"/t/"},
       ""},
      {"the files of a second path searched before the first path's",
       {"/t/c/f1", "/t/c/deeper/x", "/t/a/f0"},
       {},
       {"/t/", "/t/c/", "/t/m/"},
       ""},
      {"a file removed between its listing and its open",
       {},
       {{"/t/b/f0", "/t/b/f1"}, {"/t/w/f1010", "/t/w/f1050"}, {"/t/w/f1130", "/t/w/f1150"}},
       {"/t/"},
       ""},
      {"a copy takes the name of a file that a worker has read already",
       {"/t/q/p.x", "/t/q/p"},
       {},
       {"/t/"},
       "+.x"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = runOn(c, 1);
    for (const int threads : {2, 3, 8, 15}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(runOn(c, threads), one);
    }
  }
}

// A bind mount of the tree below itself: the front passes it as a directory entered
// before, and the workers do not walk it again and again meanwhile. The front is held at
// the first file until the workers have opened many directories, or a moment has passed.
TEST(OrderedWalk, ALoopOfDirectoriesIsNotWalkedAheadOfTheFront) {
  constexpr int kManyOpens = 50;
  testing_support::FakeRun fake;
  FakeFileSystem& fs = fake.fs;
  fs.addFile("/t/a.bin", "abc");
  fs.addFile("/t/x/b.bin", "abc");
  fs.addBindMount("/t/x/loop", "/t/");
  std::atomic<int> directoryOpens{0};
  fs.beforeOperation = [&directoryOpens](testing_support::FakeOperation operation,
                                         const std::string& path) {
    if (operation == testing_support::FakeOperation::kOpenDirectory) ++directoryOpens;
    if (operation != testing_support::FakeOperation::kOpen || path != "/t/a.bin") return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (directoryOpens.load() < kManyOpens && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  fake.settings.oldString = "abc";
  fake.settings.recurse = true;
  fake.patterns = compilePatterns(fake.settings);
  fake.run.threads = ThreadPlan(fake.settings, 4);

  walkWithWorkers("/t/", "*", 4, fake.run);

  const std::string b = std::string("/t/x") + platform::directorySeparator() + "b.bin";
  EXPECT_EQ(fake.console.out, testing_support::lines({"/t/a.bin 1 Treffer", b + " 1 Treffer"}));
  EXPECT_LT(directoryOpens.load(), kManyOpens);
}

}  // namespace
}  // namespace qorvit
