// The walk with workers hands a big file of a search-only run to the parallel search of one
// file: a worker alone would search it with one thread.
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
  // The exact name is looked up without a listing (its size unknown until it is opened);
  // a mask lists it with its size.
  for (const std::string mask : {"big.bin", "*"}) {
    SCOPED_TRACE(mask);
    testing_support::FakeRun fake;
    FakeFileSystem& fs = fake.fs;
    fs.addSparseFile("/d/big.bin", int64_t{40} << 20, {{int64_t{17} << 20, "needle"}});
    fs.addFile("/d/small.bin", "a needle");
    fake.settings.oldString = "needle";
    fake.patterns = compilePatterns(fake.settings);
    RunContext& run = fake.run;
    run.searchThreads = 4;

    walkWithWorkers("/d/", mask, run.searchThreads, run);

    EXPECT_NE(fake.console.out.find("/d/big.bin 1 Treffer"), std::string::npos) << fake.console.out;
    // The parallel search reads blocks of 1 MiB; the reader of one thread reads less.
    EXPECT_TRUE(
        std::any_of(fs.reads.begin(), fs.reads.end(),
                    [](const FakeFileSystem::ReadCall& read) { return read.count >= (1 << 20); }));
  }
}

}  // namespace
}  // namespace qorvit
