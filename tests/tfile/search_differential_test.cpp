// The fast search against the byte-by-byte reference on random files and patterns, also
// at offsets beyond 32 bits: the same results, and the same window refills at the same
// offsets, with every instruction set the scan has on this processor.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/fake_file_system.h"
#include "tfile/random_search_cases.h"
#include "tfile/reference_search.h"
#include "tfile/scan_test_data.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::kScenarios;
using testing_support::randomContent;
using testing_support::referenceSearch;
using testing_support::Scenario;

// Runs the same random searches twice, once through Tfile's own search and once through the
// reference scan, and stops at the first call after which the two readers differ. Each reader has
// its own fake file system with the same content, so results, reader state, window refills and
// file reads can be compared side by side. One pair of readers serves all calls of a round, so the
// state that one search leaves behind is where the next begins.
struct Outcome {
  bool found;
  int64_t hitOffset;
  int64_t position;
  bool readFailed;
  int32_t lastReadCount;
};

// Position and read state count as part of the result: a search that reports the right hit but
// leaves the reader elsewhere is unequal.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.found == b.found && a.hitOffset == b.hitOffset && a.position == b.position &&
         a.readFailed == b.readFailed && a.lastReadCount == b.lastReadCount;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{found " << o.found << ", hit " << o.hitOffset << ", position " << o.position
             << ", readFailed " << o.readFailed << ", lastReadCount " << o.lastReadCount << "}";
}

// Random files of the scenario, searched hit by hit from random ranges.
void compareOnRandomFiles(std::mt19937& rng, const Scenario& scenario) {
  for (int round = 0; round < 60; ++round) {
    {
      std::uniform_int_distribution<int32_t> sizePick(0, scenario.maxFileSize);
      const std::size_t length = static_cast<std::size_t>(sizePick(rng));
      const std::string content = randomContent(rng, length, scenario);
      // Two file systems keep two separate logs of reads; with one, the reads of both searches
      // would be mixed and could not be compared.
      FakeFileSystem fastFs, slowFs;
      const int64_t base = scenario.base;
      if (base == 0) {
        fastFs.addFile("/f", content);
        slowFs.addFile("/f", content);
      } else {
        const int64_t fileSize = base + static_cast<int64_t>(content.size());
        fastFs.addSparseFile("/f", fileSize, {{base, content}});
        slowFs.addSparseFile("/f", fileSize, {{base, content}});
      }
      tfile::Tfile fast(scenario.windowSize, fastFs), slow(scenario.windowSize, slowFs);
      std::vector<int64_t> fastRefills, slowRefills;
      fast.recordRefills(&fastRefills);
      slow.recordRefills(&slowRefills);
      ASSERT_TRUE(fast.open("/f"));
      ASSERT_TRUE(slow.open("/f"));
      const int32_t size = static_cast<int32_t>(content.size());
      std::size_t readsCompared = 0;

      for (int call = 0; call < 12; ++call) {
        const uint8_t joker =
            (rng() % 3 == 0) ? 0 : (rng() % 2 ? '?' : static_cast<uint8_t>(rng()));
        const bool ignoreCase = rng() % 2 == 0;
        const std::string pattern = testing_support::scenarioPattern(rng, scenario, content, joker);
        // Both ranges reach past the content: starts lie from one byte before it to two behind its
        // end, and counts may be negative or too large.
        std::uniform_int_distribution<int32_t> startPick(-1, size + 2);
        std::uniform_int_distribution<int32_t> countPick(-2, size + 3);
        // Call 0 takes both fixed choices and searches the whole content; the other calls leave
        // the start, the count or both to chance.
        int64_t start = base + (call % 3 == 0 ? 0 : startPick(rng));
        int64_t count = call % 4 == 0 ? size : countPick(rng);
        // Walk the range hit by hit, as the per-file step does.
        for (int hit = 0; hit < 200; ++hit) {
          int64_t fastHit = 0, slowHit = 0;
          const bool fastFound = fast.search(start, count, pattern, fastHit, joker, ignoreCase);
          const bool slowFound =
              referenceSearch(slow, start, count, pattern, slowHit, joker, ignoreCase);
          const Outcome fastOutcome{fastFound, fastHit, fast.position(), fast.readFailed(),
                                    fast.lastReadCount()};
          const Outcome slowOutcome{slowFound, slowHit, slow.position(), slow.readFailed(),
                                    slow.lastReadCount()};
          ASSERT_EQ(fastOutcome, slowOutcome)
              << scenario.name << ", size " << size << ", pattern length " << pattern.size()
              << ", start " << start << ", count " << count << ", joker " << int{joker}
              << ", ignoreCase " << ignoreCase;
          // The window is refilled where the plain scan refills it, and so the file is read
          // where the plain scan reads it.
          ASSERT_EQ(fastRefills, slowRefills) << scenario.name;
          ASSERT_EQ(fastFs.reads.size(), slowFs.reads.size()) << scenario.name;
          for (; readsCompared < fastFs.reads.size(); ++readsCompared)
            ASSERT_EQ(fastFs.reads[readsCompared].offset, slowFs.reads[readsCompared].offset)
                << scenario.name;
          if (!fastFound) break;
          // The end of the range stays fixed while the start moves behind the hit: start 10, count
          // 50 and a 4-byte hit at 20 give start 24 and count 36, still ending at 60. A hit at 59
          // gives start 63 and count -3, which both searches must also treat alike.
          const int64_t next = fastHit + static_cast<int64_t>(pattern.size());
          count -= next - start;
          start = next;
        }
      }
    }
  }
}

class SearchDifferential : public ::testing::TestWithParam<tfile::ScanInstructions> {};

TEST_P(SearchDifferential, AgreesWithTheByteByByteScanOnRandomFilesAndPatterns) {
  testing_support::ScanInstructionsLimit limit(GetParam());
  // The fixed seed is set anew for each instruction set, so all sets get the same files and
  // patterns and a failure can be repeated.
  std::mt19937 rng(20261222);
  for (const Scenario& scenario : kScenarios) {
    compareOnRandomFiles(rng, scenario);
    // A failed ASSERT leaves only the function it stands in, so the loop has to stop by itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, SearchDifferential,
                         ::testing::ValuesIn(testing_support::availableScanInstructions()),
                         [](const ::testing::TestParamInfo<tfile::ScanInstructions>& info) {
                           return std::string(testing_support::nameOf(info.param));
                         });

}  // namespace
