// The walk with workers against the one-thread walk where POSIX makes the cases: a file reached
// twice (hard links, links to a file before and after it in the walk, a directory given twice,
// a bind mount where root can make one), files and directories that cannot be read, a FIFO,
// a dangling link, a path beyond the length limit; and a big output read by a reader that
// stops or reads slowly, where the walk must neither hang nor hold the output in memory.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/every_thread_count.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/tree_listing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::runQorvit;
using testing_support::ScratchDir;

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A chain of directories whose path passes the platform's limit, made and removed through
// descriptors (a path that long cannot be named whole).
void makeDeepChain(const fs::path& at, int levels) {
  const std::string name(200, 'q');
  int fd = open(at.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (i == levels - 1 && next >= 0) {
      const int file = openat(next, "deep", O_WRONLY | O_CREAT, 0644);
      if (file >= 0) {
        (void)!write(file, "NEEDLE", 6);
        close(file);
      }
    }
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

void removeDeepChain(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    const std::string inner(200, 'q');
    removeDeepChain(fd, inner.c_str());
    unlinkat(fd, "deep", 0);
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

// Runs the arguments at one thread and at every other count on a tree made afresh for each
// run, and expects the same outcome every time.
void expectTheOneThreadRun(const ScratchDir& scratch, const std::function<void()>& make,
                           const std::vector<std::string>& arguments,
                           const ProgramOptions& options = {}) {
  testing_support::expectEveryThreadCountAsOne([&](int threads) {
    make();
    std::vector<std::string> withThreads = arguments;
    withThreads.push_back("--threads=" + std::to_string(threads));
    return testing_support::RunOutcome{runQorvit(withThreads, scratch.path().string(), options),
                                       testing_support::snapshotTree(scratch.path() / "t")};
  });
}

// Hard links before and after the file, links to it before and after it, a link to a
// directory (never followed).
void makeSameFileTwice(const fs::path& t) {
  fs::remove_all(t);
  writeFile(t / "m" / "file", "a NEEDLE and a NEEDLE");
  writeFile(t / "m" / "other", "no hit");
  fs::create_directories(t / "a");
  fs::create_directories(t / "z");
  fs::create_hard_link(t / "m" / "file", t / "a" / "early");
  fs::create_hard_link(t / "m" / "file", t / "z" / "late");
  fs::create_symlink("../m/file", t / "a" / "link");
  fs::create_symlink("../m/file", t / "z" / "link");
  fs::create_directory_symlink("m", t / "dl");
}

TEST(WalkWithWorkersPosixE2E, AFileReachedTwiceGivesTheOneThreadRun) {
  ScratchDir scratch;
  const fs::path t = scratch.path() / "t";
  const auto make = [&] { makeSameFileTwice(t); };
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"t", "-S", "-O=NEEDLE"},
           {"t", "t/m", "t", "-S", "-O=NEEDLE"},
           {"t/m", "t", "-S", "-O=NEEDLE", "-N=PATCH"},
           {"t", "t/z", "-S", "-O=NEEDLE", "-N=NEEDLF", "-P"},
       }) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    expectTheOneThreadRun(scratch, make, arguments);
  }
}

TEST(WalkWithWorkersPosixE2E, ADirectoryBoundTwiceIsWalkedOnceAsWithOneThread) {
  ScratchDir scratch;
  const fs::path t = scratch.path() / "t";
  makeSameFileTwice(t);
  fs::create_directories(t / "b");
  if (mount((t / "m").c_str(), (t / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a bind mount needs root";
  }
  // Made once: the mount stays for every run.
  expectTheOneThreadRun(scratch, [] {}, {"t", "-S", "-O=NEEDLE"});
  expectTheOneThreadRun(scratch, [] {}, {"t/b", "t", "-S", "-O=NEEDLE"});
  umount((t / "b").c_str());
}

TEST(WalkWithWorkersPosixE2E, WhatCannotBeReadStandsAtItsPlace) {
  ScratchDir scratch;
  const fs::path t = scratch.path() / "t";
  const auto make = [&] {
    if (fs::exists(t)) {
      fs::permissions(t / "c" / "closed", fs::perms::owner_all, fs::perm_options::add);
      removeDeepChain(AT_FDCWD, (t / "deep").c_str());
    }
    fs::remove_all(t);
    for (const char* name : {"a", "c", "e"}) {
      for (int i = 0; i < 3; ++i) {
        writeFile(t / name / ("f" + std::to_string(i)), i == 1 ? "NEEDLE" : "hay");
      }
    }
    writeFile(t / "c" / "unreadable", "NEEDLE");
    fs::permissions(t / "c" / "unreadable", fs::perms::none);
    writeFile(t / "c" / "closed" / "inside", "NEEDLE");
    fs::permissions(t / "c" / "closed", fs::perms::none);
    mkfifo((t / "c" / "fifo").c_str(), 0644);
    fs::create_symlink("nowhere", t / "c" / "dangling");
    fs::create_directories(t / "deep");
    makeDeepChain(t / "deep", 22);
  };
  ProgramOptions options;
  options.withoutPermissionOverride = true;  // root reads the unreadable too
  options.timeoutSeconds = 60;               // a FIFO that blocks fails instead of hanging
  expectTheOneThreadRun(scratch, make, {"t", "-S", "-O=NEEDLE"}, options);
  expectTheOneThreadRun(scratch, make, {"t", "-S", "-O=NEEDLE", "-N=PATCH"}, options);
  fs::permissions(t / "c" / "closed", fs::perms::owner_all, fs::perm_options::add);
  removeDeepChain(AT_FDCWD, (t / "deep").c_str());
}

// 50,000 files of 20 hits each: some 80 MB of dump lines.
void makeManyHits(const fs::path& t) {
  std::string content;
  for (int i = 0; i < 20; ++i) content += "..NEEDLE..";
  for (int d = 0; d < 50; ++d) {
    const fs::path directory = t / ("d" + std::to_string(10 + d));
    fs::create_directories(directory);
    for (int f = 0; f < 1000; ++f) {
      std::ofstream(directory / ("f" + std::to_string(1000 + f)), std::ios::binary) << content;
    }
  }
}

long residentKiB(int processId, const char* field) {
  std::ifstream status("/proc/" + std::to_string(processId) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;  // its shadow of every thread's memory dwarfs the rest
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The run read by a slow reader, and the most memory it held.
ProgramResult readSlowly(const ScratchDir& scratch, int threads, long& peakKiB) {
  ProgramOptions slow;
  slow.timeoutSeconds = 300;
  slow.whileRunning = [&](const std::string& out, int processId) {
    // Once it writes, the child is the program (before, it may be this test's fork).
    if (!out.empty()) peakKiB = std::max(peakKiB, residentKiB(processId, "VmHWM:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  };
  slow.environment = {"ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0"};
  return runQorvit({"t", "-S", "-O=NEEDLE", "-V", "--threads=" + std::to_string(threads)},
                   scratch.path().string(), slow);
}

TEST(WalkWithWorkersPosixE2E, AReaderThatStopsOrReadsSlowlyNeitherHangsNorFillsMemory) {
  ScratchDir scratch;
  makeManyHits(scratch.path() / "t");
  ProgramOptions plain;
  plain.timeoutSeconds = 300;
  long onePeak = 0;
  const ProgramResult one = readSlowly(scratch, 1, onePeak);
  ASSERT_GT(one.out.size(), std::size_t{50} << 20);

  // A reader that stops after the first 200,000 bytes: the run ends at once.
  const std::string command =
      testing_support::qorvitBinary() + " t -S -O=NEEDLE -V --threads=8 | head -c 200000";
  const ProgramResult stopped =
      testing_support::runProgram("/bin/sh", {"-c", command}, scratch.path().string(), plain);
  EXPECT_EQ(stopped.out, one.out.substr(0, 200000));
  // A slow reader: the output is the same, and what waits for it is not held in memory:
  // beyond the one-thread run's, well below the output (holding it took 1.5 times its size
  // under AddressSanitizer, bounded 0.5 times; without sanitizers 0.2 times).
  long peak = 0;
  const ProgramResult many = readSlowly(scratch, 8, peak);
  EXPECT_EQ(many.exitCode, one.exitCode);
  EXPECT_TRUE(many.out == one.out);
  if (!kThreadSanitizer) {
    EXPECT_LT(peak - onePeak, static_cast<long>(one.out.size() / 1024 * 2 / 3))
        << "KiB at the peak: " << peak << " against one thread's " << onePeak;
  }
}

// A reader that stops: the broken pipe ends the run as with one thread, by the signal and
// without a word, also when a worker meets it, in a search and in a write run.
TEST(WalkWithWorkersPosixE2E, ABrokenPipeEndsTheRunWithoutAWordAtEveryThreadCount) {
  ScratchDir scratch;
  for (int d = 10; d < 50; ++d) {
    for (int f = 100; f < 300; ++f) {
      scratch.write("t/d" + std::to_string(d) + "/f" + std::to_string(f), "needle\n");
    }
  }
  for (const std::string run : {" 't/*' -S -O=needle", " 't/*' -S -O=zzzz -N=yyyy"}) {
    for (const int threads : {1, 4, 8}) {
      SCOPED_TRACE(run + " at " + std::to_string(threads) + " threads");
      for (int attempt = 0; attempt < 3; ++attempt) {
        const ProgramResult ended = testing_support::runProgram(
            "/bin/sh",
            {"-c", testing_support::qorvitBinary() + run + " --threads=" + std::to_string(threads) +
                       " | head -1 >/dev/null"},
            scratch.path().string());
        EXPECT_EQ(ended.err, "");
      }
    }
  }
}

}  // namespace
