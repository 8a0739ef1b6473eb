// The search that runs ahead of the copy on a thread of its own, and the worker threads that
// search for a copy that may be a clone, against the search on the writer's thread: the
// same hits, and for whole files the same run, byte for byte (the copy's writes, the
// console, the counters), also when a write fails.
#include "qorvit/search/search_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "qorvit/file/process_file.h"
#include "qorvit/parallel/hit_queue.h"
#include "qorvit/search/random_hit_search.h"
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
      HitSearch search = randomHitSearch(rng, scenario, content);
      const int32_t maxima[] = {0, 1, 3, INT32_MAX};
      search.maxHits = maxima[rng() % 4];
      const int64_t stretch = 1 + static_cast<int64_t>(rng() % 40);

      FakeFileSystem fs;
      addScenarioFile(fs, scenario, content);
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
  int clones = 0;
  int64_t bytesWritten = 0;
  bool copyExists = false;
  std::string copy;
  int raisedCode = 0;  ///< the code of an I/O error that ended the run, or 0
};

bool operator==(const RunRecord& a, const RunRecord& b) {
  return a.console == b.console && a.totals.totalHits == b.totals.totalHits &&
         a.totals.failedWrites == b.totals.failedWrites && a.writes == b.writes &&
         a.clones == b.clones && a.bytesWritten == b.bytesWritten && a.copyExists == b.copyExists &&
         a.copy == b.copy && a.raisedCode == b.raisedCode;
}

// The same run, with the copy's unchanged bytes written in other pieces: the one pass
// writes them a block at a time. The bytes that the copy took are the same (a write that
// failed may have been given more or fewer).
bool sameRunInOtherPieces(const RunRecord& a, const RunRecord& b) {
  const auto taken = [](const RunRecord& r) {
    RunRecord joined = r;
    joined.writes = {std::accumulate(r.writes.begin(), r.writes.end(), std::string())
                         .substr(0, static_cast<std::size_t>(r.bytesWritten))};
    return joined;
  };
  return taken(a) == taken(b);
}

std::ostream& operator<<(std::ostream& out, const RunRecord& r) {
  out << "{console \"" << r.console << "\", hits " << r.totals.totalHits << ", failed writes "
      << r.totals.failedWrites << ", " << r.writes.size() << " writes, " << r.clones << " clones, "
      << r.bytesWritten << " bytes written, copy " << (r.copyExists ? "\"" + r.copy + "\"" : "none")
      << ", raised " << r.raisedCode << "}";
  return out;
}

// Where a file's hits come from: the writer's thread (its copy stretch by stretch), one
// thread running ahead for the first hit and then, for a copy front to back, the one pass
// in a single block, or that thread for the first hit and worker threads over small
// blocks for the rest of a clone (a copy front to back: the one pass over those blocks).
enum class Search { kHere, kAhead, kByThreads };

struct FileRun {
  const Scenario& scenario;
  std::string content;
  Settings settings;
  CompiledPatterns patterns;
  int failingWrite = 0;        ///< this write (counted from 1) fails with EIO; 0: none does
  int64_t outputSpace = -1;    ///< the disk fills up at this byte of the copy (-1: never)
  bool sharesStorage = false;  ///< the copy may be a clone

  RunRecord run(Search how, int threads = 4) const {
    FakeFileSystem fs;
    fs.sharesStorage = sharesStorage;
    fs.outputSpace = outputSpace;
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
    if (how == Search::kByThreads) {
      context.threads = ThreadPlan(settings, threads);
      context.threads.blockSize = 64;
      context.threads.perWorker = 64;
    }
    context.threads.searchAheadFrom = how == Search::kHere ? INT64_MAX : 0;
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
    record.clones = fs.clones;
    record.bytesWritten = fs.bytesWritten;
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
      // Half the replacements are as long as the old string: those copies may be clones.
      const std::size_t newLength = rng() % 2 ? patterns.oldPattern.size() : rng() % 12;
      patterns.newPattern = testing_support::randomBytes(rng, newLength, "XYZ\x01");
      file.sharesStorage = rng() % 2 == 0;
      const int threads[] = {2, 4, 16};
      const int workers = threads[rng() % 3];
      patterns.needsComposition = rng() % 3 == 0;
      patterns.newMask = testing_support::randomBytes(rng, patterns.newPattern.size(), "S?12");
      const int32_t maxima[] = {0, 1, 2, 5, 0xFFFFFF};
      settings.maxHits = maxima[rng() % 5];
      settings.verbose = rng() % 2 == 0;
      // No failure, then a failure at each of the first writes: a copy before a hit (which
      // ends the run with an I/O error) or a replacement (which ends the file's copy).
      bool onePassOverBlocks = false;
      for (int failing = 0; failing <= 5; ++failing) {
        file.failingWrite = failing;
        file.outputSpace = -1;
        const RunRecord sequential = file.run(Search::kHere);
        const std::string what =
            std::string(scenario.name) + ", size " + std::to_string(size) + ", pattern \"" +
            patterns.oldPattern + "\", new \"" + patterns.newPattern + "\", max " +
            std::to_string(settings.maxHits) + ", failing write " + std::to_string(failing) +
            ", clones " + std::to_string(file.sharesStorage);
        ASSERT_EQ(file.run(Search::kAhead, workers), sequential) << what << ", ahead";
        // Behind the first hit of a copy front to back the one pass over small blocks writes
        // the unchanged bytes in other pieces: a failing write is then the one at the byte
        // where the sequential run's fails, as on a disk that fills up there.
        if (failing == 0) {
          onePassOverBlocks =
              sequential.clones == 0 && sequential.totals.totalHits > 0 && settings.maxHits > 1;
        }
        if (!onePassOverBlocks) {
          ASSERT_EQ(file.run(Search::kByThreads, workers), sequential)
              << what << ", by threads " << workers;
        } else if (failing == 0) {
          const RunRecord blocks = file.run(Search::kByThreads, workers);
          ASSERT_PRED2(sameRunInOtherPieces, blocks, sequential) << what << ", one pass";
        } else if (static_cast<std::size_t>(failing) <= sequential.writes.size()) {
          int64_t before = 0;
          for (int w = 0; w + 1 < failing; ++w)
            before += static_cast<int64_t>(sequential.writes[static_cast<std::size_t>(w)].size());
          file.failingWrite = 0;
          file.outputSpace =
              before + static_cast<int64_t>(sequential.writes[failing - 1].size()) / 2;
          const RunRecord full = file.run(Search::kHere);
          ASSERT_PRED2(sameRunInOtherPieces, file.run(Search::kByThreads, workers), full)
              << what << ", one pass, the disk full at " << file.outputSpace;
        }
        if (failing == 0 && sequential.totals.totalHits > 0) ++runsWithHits;
      }
    }
  }
  EXPECT_GT(runsWithHits, 20);  // the cases test copies, not only files without hits
}

TEST(SearchAhead, WorkersSearchTheRestOfAClonedCopyOnlyAndStopAtAFailedWrite) {
  // A hit in every 4 KiB block, so that no block can be skipped: the workers run ahead of
  // the writer by the few blocks they hold, and not further.
  constexpr int64_t kBlock = 4096;
  constexpr int64_t kBlocks = 4096;
  std::string content(static_cast<std::size_t>(kBlock * kBlocks), '.');
  for (std::size_t at = 100; at + 2 < content.size(); at += 1000) content.replace(at, 2, "ab");
  // What the workers read: every block, none, or the few they held when a write failed; or
  // what the one pass of a copy front to back reads, every block behind the first hit
  // once (its blocks are the workers' size).
  enum class Reads { kAll, kNone, kFew, kOnePass };
  struct Case {
    bool clones;
    int failingWrite;
    Reads workers;
  } const cases[] = {
      // The first hit comes from the search ahead; where the copy is a clone, whose writes
      // are only its pages, the workers search the rest...
      {true, 0, Reads::kAll},
      // ...unless its first write failed; a later failed write stops them
      {true, 1, Reads::kNone},
      {true, 2, Reads::kFew},
      {true, 4, Reads::kFew},
      // A copy front to back takes its first hit from the search ahead and the rest from
      // its one pass, unless the first hit's replacement failed.
      {false, 0, Reads::kOnePass},
      {false, 2, Reads::kNone},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.sharesStorage = c.clones;
    fs.addFile("/d/f.bin", content);
    int writes = 0;
    fs.fault = [&](FakeOperation operation) {
      return operation == FakeOperation::kWrite && ++writes == c.failingWrite ? EIO : 0;
    };
    Settings settings;
    settings.newGiven = true;
    CompiledPatterns patterns;
    patterns.oldPattern = "ab";
    patterns.oldMask = "SS";
    patterns.newPattern = "XY";
    patterns.newMask = "SS";
    CaptureConsole console;
    RunTotals totals;
    tfile::Tfile sharedFile(8192, fs);
    exe::ExeAnalysis exe{fs};
    RunContext context{settings, patterns, totals, sharedFile, console, fs, exe, {}, {}};
    context.threads = ThreadPlan(settings, 4);
    context.threads.searchAheadFrom = 0;
    context.threads.blockSize = kBlock;
    context.threads.perWorker = kBlock;
    auto directory = fs.openDirectory("/d/");
    try {
      processFile("/d/", *directory, platform::DirEntry{"f.bin", 0, 0, 0}, context);
    } catch (const platform::IoError&) {
      // A copy before the first hit that fails ends the run; the reads are what counts.
    }
    // A worker (or the one pass) reads a block and the pattern's length less one behind it.
    int64_t workerReads = 0;
    for (const FakeFileSystem::ReadCall& read : fs.reads) workerReads += read.count == kBlock + 1;
    const std::string what = std::string("clones ") + (c.clones ? "yes" : "no") + ", failing " +
                             std::to_string(c.failingWrite);
    if (c.workers == Reads::kOnePass) {
      // Behind the first hit at 100: the last block is shorter.
      EXPECT_EQ(workerReads, kBlocks - 1) << what;
      EXPECT_EQ(fs.clones, 0);
    } else if (c.workers == Reads::kAll) {
      // The first block begins behind the first hit and the last ends early: shorter reads.
      EXPECT_EQ(workerReads, kBlocks - 2) << what;
      EXPECT_EQ(fs.clones, 1);
    } else if (c.workers == Reads::kNone) {
      EXPECT_EQ(workerReads, 0) << what;
    } else {
      // 4 workers hold 4 blocks each; those being searched when the stop comes are finished.
      // How many they had begun by then is the scheduler's business: on a busy machine the
      // stop may come before the first whole block.
      EXPECT_LE(workerReads, 4 * 4 + 4 + 2) << what;
    }
    const bool failed = c.failingWrite != 0;
    EXPECT_EQ(console.out.find("Fehler beim Schreiben") != std::string::npos, failed)
        << console.out;
    EXPECT_EQ(fs.hasFile("/d/f.$$$.bin"), !failed);
    if (!failed) {
      EXPECT_EQ(totals.totalHits, static_cast<int32_t>((content.size() - 100 + 999) / 1000));
    }
  }
}

}  // namespace
}  // namespace qorvit
