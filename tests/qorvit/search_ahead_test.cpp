// The search that runs ahead of the copy on a thread of its own, against the search on the
// writer's thread: the same hits, and for whole files the same run, byte for byte (the
// copy's writes, the console, the counters), also when a write fails.
#include "qorvit/search_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "qorvit/hit_queue.h"
#include "qorvit/process_file.h"
#include "support/capture_console.h"
#include "support/fake_file_system.h"
#include "tfile/random_search_cases.h"

namespace qorvit {
namespace {

using testing_support::CaptureConsole;
using testing_support::FakeFileSystem;
using testing_support::FakeOperation;
using testing_support::kScenarios;
using testing_support::Scenario;

TEST(HitQueue, HoldsNoMoreThanItsCapacityAndHandsOverInOrder) {
  HitQueue queue(3);
  std::atomic<int> pushed{0};
  std::thread searcher([&] {
    for (int64_t hit = 0; hit < 10; ++hit) {
      if (!queue.push(hit)) return;
      ++pushed;
    }
    queue.finish(nullptr);
  });
  // However long the writer takes, the searcher waits at the capacity.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(pushed.load(), 3);
  int64_t hit = -1;
  for (int64_t expected = 0; expected < 10; ++expected) {
    ASSERT_TRUE(queue.pop(hit));
    EXPECT_EQ(hit, expected);
  }
  EXPECT_FALSE(queue.pop(hit));
  searcher.join();
}

TEST(HitQueue, AStoppedWriterReleasesTheWaitingSearcherAndAnErrorComesAfterTheHits) {
  HitQueue queue(2);
  std::atomic<bool> refused{false};
  std::thread searcher([&] {
    for (int64_t hit = 0;; ++hit) {
      if (!queue.push(hit)) break;
    }
    refused = true;
  });
  int64_t hit = -1;
  ASSERT_TRUE(queue.pop(hit));
  queue.stop();
  searcher.join();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(queue.stopped());

  HitQueue failing;
  ASSERT_TRUE(failing.push(7));
  failing.finish(std::make_exception_ptr(platform::IoError(EIO)));
  ASSERT_TRUE(failing.pop(hit));
  EXPECT_EQ(hit, 7);
  EXPECT_THROW((void)failing.pop(hit), platform::IoError);
}

// The hits of a source until it ends (or maxHits + 1 of them, which it must never give).
std::vector<int64_t> hitsOf(HitSource& source, int32_t maxHits) {
  std::vector<int64_t> hits;
  int64_t hit = 0;
  while (static_cast<int64_t>(hits.size()) <= std::max(maxHits, 1) && source.next(hit))
    hits.push_back(hit);
  return hits;
}

TEST(SearchAhead, FindsTheHitsOfTheSearchHereWhateverTheStretchesAndTheMaximum) {
  std::mt19937 rng(20261223);
  for (const Scenario& scenario : kScenarios) {
    for (int round = 0; round < 25; ++round) {
      const std::size_t size = rng() % static_cast<std::size_t>(scenario.maxFileSize + 1);
      const std::string content = testing_support::randomContent(rng, size, scenario);
      const uint8_t joker = rng() % 2 ? '?' : 0;
      HitSearch search{testing_support::scenarioPattern(rng, scenario, content, joker), joker,
                       rng() % 2 == 0};
      // Where the scenario has a base, the bytes (and the ranges) lie beyond 32-bit offsets.
      const int64_t base = scenario.base;
      search.rangeStart = base + (rng() % 4 == 0 ? static_cast<int64_t>(rng() % (size + 2)) : 0);
      search.rangeEnd =
          base + (rng() % 4 == 0 ? static_cast<int64_t>(rng() % (size + 3)) : int64_t(size));
      const int32_t maxima[] = {0, 1, 3, INT32_MAX};
      search.maxHits = maxima[rng() % 4];
      const int64_t stretch = 1 + static_cast<int64_t>(rng() % 40);

      FakeFileSystem fs;
      if (base == 0) {
        fs.addFile("/f", content);
      } else {
        fs.addSparseFile("/f", base + static_cast<int64_t>(size), {{base, content}});
      }
      tfile::Tfile here(scenario.windowSize, fs);
      ASSERT_TRUE(here.open("/f"));
      SearchHere sequential(here, search);
      const std::vector<int64_t> expected = hitsOf(sequential, search.maxHits);

      auto reader = std::make_unique<tfile::Tfile>(scenario.windowSize, fs);
      ASSERT_TRUE(reader->open("/f"));
      SearchAhead ahead(std::move(reader), search, stretch);
      ASSERT_EQ(hitsOf(ahead, search.maxHits), expected)
          << scenario.name << ", size " << size << ", pattern " << search.pattern << ", stretch "
          << stretch << ", range " << search.rangeStart << "-" << search.rangeEnd;
    }
  }
}

TEST(SearchAhead, AnErrorOfTheSearchComesAfterTheHitsBeforeIt) {
  FakeFileSystem fs;
  // The first read-ahead block holds the first hit; the read of the next one fails.
  const std::string content = "xx ab " + std::string(tfile::ReadAhead::kBlockSize * 2, '.') + " ab";
  fs.addFile("/f", content);
  std::atomic<int> reads{0};
  fs.fault = [&](FakeOperation operation) {
    return operation == FakeOperation::kRead && ++reads > 1 ? EIO : 0;
  };
  const HitSearch search{"ab", 0, false, 0, static_cast<int64_t>(content.size()), INT32_MAX};
  auto reader = std::make_unique<tfile::Tfile>(8192, fs);
  ASSERT_TRUE(reader->open("/f"));
  SearchAhead ahead(std::move(reader), search, 1000);
  int64_t hit = 0;
  ASSERT_TRUE(ahead.next(hit));
  EXPECT_EQ(hit, 3);
  EXPECT_THROW((void)ahead.next(hit), platform::IoError);
}

// One file's whole run, as the console, the counters and the file system saw it.
struct RunRecord {
  std::string console;
  RunTotals totals;
  std::vector<std::string> writes;
  bool copyExists = false;
  std::string copy;
  int raisedCode = 0;  ///< the code of an I/O error that ended the run, or 0
};

bool operator==(const RunRecord& a, const RunRecord& b) {
  return a.console == b.console && a.totals.totalHits == b.totals.totalHits &&
         a.totals.failedWrites == b.totals.failedWrites && a.writes == b.writes &&
         a.copyExists == b.copyExists && a.copy == b.copy && a.raisedCode == b.raisedCode;
}

std::ostream& operator<<(std::ostream& out, const RunRecord& r) {
  out << "{console \"" << r.console << "\", hits " << r.totals.totalHits << ", failed writes "
      << r.totals.failedWrites << ", " << r.writes.size() << " writes, copy "
      << (r.copyExists ? "\"" + r.copy + "\"" : "none") << ", raised " << r.raisedCode << "}";
  return out;
}

struct FileRun {
  const Scenario& scenario;
  std::string content;
  Settings settings;
  CompiledPatterns patterns;
  int failingWrite = 0;  ///< this write (counted from 1) fails with EIO; 0: none does

  RunRecord run(bool searchAhead) const {
    FakeFileSystem fs;
    fs.addFile("/d/f.bin", content);
    int writes = 0;
    fs.fault = [&](FakeOperation operation) {
      return operation == FakeOperation::kWrite && ++writes == failingWrite ? EIO : 0;
    };
    CaptureConsole console;
    RunTotals totals;
    tfile::Tfile sharedFile(scenario.windowSize, fs);
    exe::ExeAnalysis exe{fs};
    RunContext context{settings, patterns, totals, sharedFile, console, fs, exe, {}, {}};
    context.searchAheadFrom = searchAhead ? 0 : INT64_MAX;
    RunRecord record;
    try {
      auto directory = fs.openDirectory("/d/");
      processFile("/d/", *directory, platform::DirEntry{"f.bin", 0, 0, 0}, context);
    } catch (const platform::IoError& error) {
      record.raisedCode = error.code();
    }
    record.console = console.out;
    record.totals = totals;
    record.writes = fs.writes;
    record.copyExists = fs.hasFile("/d/f.$$$.bin");
    if (record.copyExists) record.copy = fs.content("/d/f.$$$.bin");
    return record;
  }
};

TEST(SearchAhead, ACopyWrittenBehindTheSearchThreadIsTheCopyOfTheSequentialRun) {
  std::mt19937 rng(20261224);
  int runsWithHits = 0;
  for (const Scenario& scenario : kScenarios) {
    // The copies are made in memory: files beyond 32-bit offsets are left to the search's
    // own comparison above.
    if (scenario.base != 0) continue;
    for (int round = 0; round < 12; ++round) {
      const std::size_t size = rng() % static_cast<std::size_t>(scenario.maxFileSize + 1);
      FileRun file{scenario, testing_support::randomContent(rng, size, scenario), {}, {}};
      Settings& settings = file.settings;
      CompiledPatterns& patterns = file.patterns;
      patterns.jokerByte = rng() % 2 ? '?' : 0;
      settings.ignoreCase = rng() % 2 == 0;
      patterns.oldPattern =
          testing_support::scenarioPattern(rng, scenario, file.content, patterns.jokerByte);
      patterns.oldMask = std::string(patterns.oldPattern.size(), 'S');
      settings.newGiven = true;
      patterns.newPattern = testing_support::randomBytes(rng, rng() % 12, "XYZ\x01");
      patterns.needsComposition = rng() % 3 == 0;
      patterns.newMask = testing_support::randomBytes(rng, patterns.newPattern.size(), "S?12");
      const int32_t maxima[] = {0, 1, 2, 5, 0xFFFFFF};
      settings.maxHits = maxima[rng() % 5];
      settings.verbose = rng() % 2 == 0;
      // No failure, then a failure at each of the first writes: a copy before a hit (which
      // ends the run with an I/O error) or a replacement (which ends the file's copy).
      for (int failing = 0; failing <= 5; ++failing) {
        file.failingWrite = failing;
        const RunRecord sequential = file.run(false);
        const RunRecord ahead = file.run(true);
        ASSERT_EQ(ahead, sequential)
            << scenario.name << ", size " << size << ", pattern \"" << patterns.oldPattern
            << "\", new \"" << patterns.newPattern << "\", max " << settings.maxHits
            << ", failing write " << failing;
        if (failing == 0 && sequential.totals.totalHits > 0) ++runsWithHits;
      }
    }
  }
  EXPECT_GT(runsWithHits, 20);  // the cases test copies, not only files without hits
}

}  // namespace
}  // namespace qorvit
