// The window scan against a start-by-start comparison, with every instruction set this
// processor has, on data that makes its guard change the filter: inside one buffer and
// from buffer to buffer, hit by hit as the search walks a file. Each buffer is its own
// allocation of exactly the bytes the scan may read, so that a read beyond them shows
// under the address sanitizer.
#include <gtest/gtest.h>

#include <random>

#include "tfile/reference_search.h"
#include "tfile/scan_test_data.h"
#include "tfile/search_plan.h"

namespace {

using testing_support::availableScanInstructions;
using testing_support::nameOf;
using testing_support::referenceFold;
using testing_support::ScanInstructionsLimit;
using testing_support::stretchedData;

struct ScanCase {
  const char* what;
  std::string pattern;
  uint8_t joker;
  bool ignoreCase;
  std::string fill;  ///< the bytes of the dense stretches' runs
  int longestRun;
  std::string thin;    ///< the bytes of the thin stretches
  bool guardSwitches;  ///< the data makes the guard change the filter
};

const ScanCase kCases[] = {
    {"zero bytes in zero-rich data", std::string(8, '\0'), 0, false, std::string(1, '\0'), 12,
     "abcdefgh\x48\x8B\x89", true},
    {"a run and another byte", std::string("\0\0\0\x01", 4), 0, false, std::string(1, '\0'), 6,
     "\x01\x02xyz", true},
    {"a run longer than 64 bytes", std::string(70, '\xFF'), 0, false, "\xFF", 90, "\x01\xFE", true},
    {"a run of a folded letter", "aaaaaaaaB", 0, true, "aA", 11, "bBcC", true},
    {"folding, no letter in the run", std::string("\0\0\0\0\0x", 6), 0, true, std::string(1, '\0'),
     7, "xXyY", true},
    {"a joker inside the run", std::string("\0\0\0?\0\0\0\0", 8), '?', false, std::string("\0?", 2),
     9, "pq?", true},
    {"a pattern of two zero bytes (no dense filter)", std::string(2, '\0'), 0, false,
     std::string(1, '\0'), 3, "ab", false},
    {"a rare first byte", "\xA7QZ", 0, false, "Q", 3, "\xA7QZabc", false},
    {"a single byte", std::string(1, '\0'), 0, false, std::string(1, '\0'), 4, "ab", false},
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

// The first start in [from, to) where the whole pattern matches, byte by byte.
int64_t firstMatch(const uint8_t* data, int64_t from, int64_t to, const ScanCase& c) {
  for (int64_t s = from; s < to; ++s) {
    bool matched = true;
    for (std::size_t k = 0; k < c.pattern.size() && matched; ++k) {
      uint8_t b = data[s + static_cast<int64_t>(k)];
      uint8_t p = static_cast<uint8_t>(c.pattern[k]);
      if (c.ignoreCase) {
        b = referenceFold(b);
        p = referenceFold(p);
      }
      matched = b == p || (k > 0 && c.joker != 0 && p == c.joker);
    }
    if (matched) return s;
  }
  return -1;
}

class CandidateScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CandidateScan, FindsWhatTheByteByByteComparisonFinds) {
  const ScanCase& c = GetParam();
  const tfile::SearchPlan plan = tfile::makeSearchPlan(c.pattern, c.joker, c.ignoreCase);
  const int64_t m = plan.length;
  for (tfile::ScanInstructions set : availableScanInstructions()) {
    ScanInstructionsLimit limit(set);
    std::mt19937 rng(1522);
    bool inAndOutInOneBuffer = false, denseIntoNextBuffer = false;
    uint64_t switches = 0;
    for (int round = 0; round < 6; ++round) {
      const std::string content =
          stretchedData(rng, 40000, c.fill, c.longestRun, c.thin, 300, 6000);
      tfile::ScanGuard guard;
      // Buffers as the search's windows cut the file: of one size per round, a big one first.
      const int64_t size = static_cast<int64_t>(content.size());
      const int64_t window =
          round == 0 ? size : std::uniform_int_distribution<int64_t>(1, 9000)(rng);
      for (int64_t at = 0; at < size; at += window) {
        const int64_t held = std::min(window, size - at);
        const int64_t to = held - m + 1;
        if (to <= 0) continue;
        std::vector<uint8_t> buffer(static_cast<std::size_t>(held + 64));
        std::copy(content.begin() + at, content.begin() + at + held, buffer.begin());
        if (guard.dense) denseIntoNextBuffer = true;
        const uint64_t before = guard.switches;
        int64_t from = 0;
        for (;;) {
          const int64_t hit = tfile::findInBuffer(buffer.data(), from, to, plan, guard);
          ASSERT_EQ(hit, firstMatch(buffer.data(), from, to, c))
              << nameOf(set) << ", round " << round << ", buffer at " << at << ", from " << from;
          if (hit < 0) break;
          // Behind the whole hit, as the per-file step goes on, or one further.
          from = hit + (rng() % 4 == 0 ? 1 : m);
        }
        if (guard.switches >= before + 2) inAndOutInOneBuffer = true;
      }
      switches += guard.switches;
    }
    if (c.guardSwitches) {
      EXPECT_TRUE(inAndOutInOneBuffer) << nameOf(set);
      EXPECT_TRUE(denseIntoNextBuffer) << nameOf(set);
    } else {
      EXPECT_EQ(switches, 0u) << nameOf(set);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CandidateScan, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
