// The walk with workers hands a big file of a search-only run to the parallel search of one
// file: a worker alone would search it with one thread. The thread plan's sizes are shrunk,
// so a few KiB are "big".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/walk/ordered_walk.h"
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

}  // namespace
}  // namespace qorvit
