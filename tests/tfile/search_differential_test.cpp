// The fast search against the byte-by-byte reference on random files and patterns: the
// same results, and the same window refills at the same offsets, with every instruction
// set the scan has on this processor.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/fake_file_system.h"
#include "tfile/reference_search.h"
#include "tfile/scan_test_data.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::referenceSearch;

struct Scenario {
  const char* name;
  int32_t windowSize;
  int32_t maxFileSize;
  std::string alphabet;  ///< file bytes are drawn from it
  /// When not empty: the file alternates stretches of the alphabet with dense stretches
  /// of runs of these bytes (at most longestRun long), and half the patterns are runs.
  std::string fill = {};
  int longestRun = 0;
};

// Small alphabets make candidates and near misses frequent; small windows make
// candidates that cross the window's end frequent; bytes that are rare in typical data
// make the scan test the rarest one alone first; dense stretches make the scan change
// its filter, inside a window and from one window to the next.
const Scenario kScenarios[] = {
    {"tiny window", 7, 200, "aAbB?"},
    {"small window", 64, 2000, std::string("aAbBxX?\0", 8)},
    {"odd window", 100, 3000, "aAzZ@[`{\xE4\xC4"},
    {"default window", 8192, 40000, "abAB"},
    {"rare bytes", 8192, 40000, "\xA7\xD5QZq?"},
    {"zero-rich stretches", 8192, 30000, "abc\x01?", std::string(1, '\0'), 14},
    {"letter runs, small window", 256, 20000, "xyXY?", "aA", 10},
};

std::string randomBytes(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, '\0');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : bytes) c = alphabet[pick(rng)];
  return bytes;
}

// A pattern taken from the file (so that hits exist), mutated now and then: case flips,
// joker positions, a changed byte.
std::string randomPattern(std::mt19937& rng, const std::string& content, uint8_t joker) {
  std::uniform_int_distribution<int> lengthPick(1, 12);
  const std::size_t length = static_cast<std::size_t>(lengthPick(rng));
  std::string pattern;
  if (content.size() >= length) {
    std::uniform_int_distribution<std::size_t> at(0, content.size() - length);
    pattern = content.substr(at(rng), length);
  } else {
    pattern = content + std::string(length - content.size(), 'a');
  }
  std::uniform_int_distribution<int> percent(0, 99);
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const int roll = percent(rng);
    if (roll < 10)
      pattern[k] = static_cast<char>(pattern[k] ^ 0x20);
    else if (roll < 20 && joker != 0)
      pattern[k] = static_cast<char>(joker);
    else if (roll < 23)
      pattern[k] = static_cast<char>(rng());
  }
  return pattern;
}

// A run of one fill byte, now and then with a joker or another byte in it.
std::string runPattern(std::mt19937& rng, const Scenario& scenario, uint8_t joker) {
  const std::size_t length = 2 + rng() % 20;
  std::string pattern(length, scenario.fill[rng() % scenario.fill.size()]);
  if (rng() % 3 == 0) pattern[rng() % length] = scenario.alphabet[rng() % scenario.alphabet.size()];
  if (rng() % 3 == 0 && joker != 0) pattern[rng() % length] = static_cast<char>(joker);
  return pattern;
}

struct Outcome {
  bool found;
  int32_t hitOffset;
  int32_t position;
  bool readFailed;
  int32_t lastReadCount;
};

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
  const std::string& alphabet = scenario.alphabet;
  for (int round = 0; round < 60; ++round) {
    {
      std::uniform_int_distribution<int32_t> sizePick(0, scenario.maxFileSize);
      const std::size_t length = static_cast<std::size_t>(sizePick(rng));
      const std::string content =
          scenario.fill.empty()
              ? randomBytes(rng, length, alphabet)
              : testing_support::stretchedData(rng, length, scenario.fill, scenario.longestRun,
                                               alphabet, 200, 4000);
      FakeFileSystem fastFs, slowFs;
      fastFs.addFile("/f", content);
      slowFs.addFile("/f", content);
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
        const std::string pattern = !scenario.fill.empty() && rng() % 2 == 0
                                        ? runPattern(rng, scenario, joker)
                                        : randomPattern(rng, content, joker);
        std::uniform_int_distribution<int32_t> startPick(-1, size + 2);
        std::uniform_int_distribution<int32_t> countPick(-2, size + 3);
        int32_t start = call % 3 == 0 ? 0 : startPick(rng);
        int32_t count = call % 4 == 0 ? size : countPick(rng);
        // Walk the range hit by hit, as the per-file step does.
        for (int hit = 0; hit < 200; ++hit) {
          int32_t fastHit = 0, slowHit = 0;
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
          const int32_t next = fastHit + static_cast<int32_t>(pattern.size());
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
  std::mt19937 rng(20261222);
  for (const Scenario& scenario : kScenarios) {
    compareOnRandomFiles(rng, scenario);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, SearchDifferential,
                         ::testing::ValuesIn(testing_support::availableScanInstructions()),
                         [](const ::testing::TestParamInfo<tfile::ScanInstructions>& info) {
                           return std::string(testing_support::nameOf(info.param));
                         });

}  // namespace
