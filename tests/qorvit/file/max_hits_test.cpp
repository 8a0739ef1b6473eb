// -M stops a copy, a patch and a clone at exactly its count of hits, whichever threads find
// them: the search running ahead, the worker threads behind the first hit of a clone, the
// one pass behind the first hit of a copy front to back, or the writer's own thread alone
// (stretch by stretch). The file is long enough for the worker threads' default split.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qorvit/file/process_file.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

// 17 MiB: more than two workers' share of the default split, with hits before and inside
// the first block, at block borders and near the end.
const std::vector<int64_t> kHits = {5,
                                    (1 << 20) - 2,
                                    (3 << 20) + 17,
                                    (8 << 20) - 1,
                                    (9 << 20) + 4096,
                                    (16 << 20) + 3,
                                    (17 << 20) - 9};
constexpr int64_t kSize = int64_t{17} << 20;

std::string fileContent() {
  std::string content(static_cast<std::size_t>(kSize), '.');
  for (const int64_t at : kHits) content.replace(static_cast<std::size_t>(at), 5, "Trial");
  return content;
}

struct Outcome {
  std::string console;
  std::string written;  ///< the copy, or with -P the patched file
  int32_t totalHits = 0;
  int clones = 0;
};

enum class Mode { kClone, kCopy, kPatchClone, kPatchCopy };

enum class Where { kDefault, kWritersThread };

Outcome runWith(const std::string& content, Mode mode, int32_t maxHits, int32_t threads,
                Where where = Where::kDefault) {
  testing_support::FakeRun fake;
  const bool patch = mode == Mode::kPatchClone || mode == Mode::kPatchCopy;
  fake.fs.sharesStorage = mode == Mode::kClone || mode == Mode::kPatchClone;
  fake.fs.addFile("/d/f.bin", content);
  fake.settings.oldString = "Trial";
  fake.settings.newString = "Final";
  fake.settings.newGiven = true;
  fake.settings.patchInPlace = patch;
  if (maxHits > 0) fake.settings.maxHits = maxHits;
  fake.patterns = compilePatterns(fake.settings);
  fake.run.threads = ThreadPlan(fake.settings, threads);
  if (where == Where::kWritersThread) fake.run.threads.searchAheadFrom = INT64_MAX;
  auto directory = fake.fs.openDirectory("/d/");
  processFile("/d/", *directory, platform::DirEntry{"f.bin", 0, 0, 0}, fake.run);
  Outcome outcome;
  outcome.console = fake.console.out;
  outcome.written = fake.fs.content(patch ? "/d/f.bin" : "/d/f.$$$.bin");
  outcome.totalHits = fake.totals.totalHits;
  outcome.clones = fake.fs.clones;
  return outcome;
}

TEST(MaxHits, EveryThreadCountAndKindOfCopyStopsAtExactlyTheMaximum) {
  const std::string content = fileContent();
  const auto hits = static_cast<int32_t>(kHits.size());
  // 0: no -M.
  for (const int32_t maxHits : {1, 2, 3, hits, hits + 1, 0}) {
    const int32_t expectedHits = maxHits > 0 && maxHits < hits ? maxHits : hits;
    std::string expected = content;
    for (int32_t i = 0; i < expectedHits; ++i) {
      expected.replace(static_cast<std::size_t>(kHits[static_cast<std::size_t>(i)]), 5, "Final");
    }
    for (const Mode mode : {Mode::kClone, Mode::kCopy, Mode::kPatchClone, Mode::kPatchCopy}) {
      const Outcome one = runWith(content, mode, maxHits, 1);
      const std::string what =
          "max " + std::to_string(maxHits) + ", mode " + std::to_string(static_cast<int>(mode));
      EXPECT_EQ(one.totalHits, expectedHits) << what;
      EXPECT_TRUE(one.written == expected) << what << ": the written bytes differ";
      EXPECT_EQ(one.clones, mode == Mode::kClone || mode == Mode::kPatchClone ? 1 : 0) << what;
      const bool stopped = maxHits == expectedHits;
      EXPECT_EQ(one.console.find(", max Trefferzahl bei pos ") != std::string::npos, stopped)
          << what << ": " << one.console;
      const Outcome alone = runWith(content, mode, maxHits, 1, Where::kWritersThread);
      EXPECT_EQ(alone.console, one.console) << what << ", on the writer's thread";
      EXPECT_TRUE(alone.written == one.written)
          << what << ", on the writer's thread: the written bytes differ";
      for (const int32_t threads : {2, 8}) {
        const Outcome many = runWith(content, mode, maxHits, threads);
        EXPECT_EQ(many.console, one.console) << what << ", threads " << threads;
        EXPECT_EQ(many.totalHits, one.totalHits) << what << ", threads " << threads;
        EXPECT_TRUE(many.written == one.written)
            << what << ", threads " << threads << ": the written bytes differ";
      }
    }
  }
}

}  // namespace
}  // namespace qorvit
