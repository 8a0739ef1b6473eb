// Patterns longer than the scan compares in one go, on self-similar data where candidates
// match far into the pattern and then fail: the search gives the byte-by-byte scan's hits,
// one thread or many, with jokers and folding, in small and large windows, and reads each
// byte of the file a bounded number of times (the plain scan reads it up to pattern-length
// times and refills the window as often).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/fake_file_system.h"
#include "tfile/hit_finder.h"
#include "tfile/read_ahead.h"
#include "tfile/reference_search.h"
#include "tfile/scan_test_data.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::referenceSearch;

// A period of a few letters repeated, now and then one byte changed; or runs of one letter
// in both cases between other letters.
std::string selfSimilar(std::mt19937& rng, std::size_t size) {
  if (rng() % 3 == 0) return testing_support::stretchedData(rng, size, "aA", 400, "bBc", 100, 2000);
  const std::string letters = "aAbBc";
  std::string period(1 + rng() % 6, 'a');
  for (char& c : period) c = letters[rng() % letters.size()];
  std::string content;
  while (content.size() < size) content += period;
  content.resize(size);
  const std::size_t defects = rng() % 4 == 0 ? 0 : 1 + rng() % 8;
  for (std::size_t d = 0; d < defects && size > 0; ++d)
    content[rng() % size] = letters[rng() % letters.size()];
  return content;
}

// A stretch of the file, changed: letters flipped, joker runs, and a byte changed late in
// it, so that candidates fail only after most of their bytes matched.
std::string longPattern(std::mt19937& rng, const std::string& content, std::size_t length,
                        uint8_t joker) {
  std::string pattern = content.size() > length
                            ? content.substr(rng() % (content.size() - length), length)
                            : std::string(length, 'a');
  for (char& c : pattern)
    if (rng() % 10 == 0) c = static_cast<char>(c ^ 0x20);
  if (joker != 0) {
    for (int runs = static_cast<int>(rng() % 4); runs > 0; --runs) {
      const std::size_t at = 1 + rng() % (length - 1);
      for (std::size_t k = at; k < std::min(length, at + 1 + rng() % 3); ++k)
        pattern[k] = static_cast<char>(joker);
    }
  }
  if (rng() % 2 == 0) pattern[length - 1 - rng() % std::min<std::size_t>(length, 40)] = 'c';
  return pattern;
}

TEST(LongPatternSearch, GivesTheByteByByteScansHitsOnSelfSimilarData) {
  std::mt19937 rng(20270117);
  const int32_t windows[] = {8192, 512, 100};
  const uint8_t jokers[] = {0, '?', 'B', 'a'};
  for (int round = 0; round < 120; ++round) {
    const std::size_t size = 1000 + rng() % 5000;
    const std::string content = selfSimilar(rng, size);
    const uint8_t joker = jokers[rng() % 4];
    const bool ignoreCase = rng() % 2 == 0;
    // Longer than the checked words; a fifth of them longer than the small windows.
    const std::size_t length = 65 + rng() % (round % 5 == 0 ? 1500 : 300);
    const std::string pattern = longPattern(rng, content, length, joker);
    const int32_t window = windows[round % 3];
    // A quarter of the files shrink after the open: no hit reaches beyond the new end.
    const bool shrinks = round % 4 == 3;

    FakeFileSystem fastFs, slowFs;
    fastFs.addFile("/f", content);
    slowFs.addFile("/f", content);
    tfile::Tfile fast(window, fastFs), slow(window, slowFs);
    ASSERT_TRUE(fast.open("/f"));
    ASSERT_TRUE(slow.open("/f"));
    if (shrinks) {
      const std::string shorter = content.substr(0, size / 2 + rng() % (size / 2));
      fastFs.setContent("/f", shorter);
      slowFs.setContent("/f", shorter);
    }
    int64_t start = round % 2 == 0 ? 0 : static_cast<int64_t>(rng() % size);
    int64_t count =
        round % 3 == 0 ? static_cast<int64_t>(rng() % size) : static_cast<int64_t>(size);
    // Hit by hit, from behind the whole hit as the per-file step goes, or from the next
    // byte (overlapping hits, as the threads' chains need them).
    const int64_t step = round % 4 == 1 ? 1 : static_cast<int64_t>(length);
    for (int hit = 0; hit < 400; ++hit) {
      int64_t fastHit = 0, slowHit = 0;
      const bool fastFound = fast.search(start, count, pattern, fastHit, joker, ignoreCase);
      const bool slowFound =
          referenceSearch(slow, start, count, pattern, slowHit, joker, ignoreCase);
      ASSERT_EQ(fastFound, slowFound) << "round " << round;
      ASSERT_EQ(fastHit, slowHit) << "round " << round << ", start " << start << ", length "
                                  << length << ", window " << window;
      if (!shrinks) {
        ASSERT_EQ(fast.position(), slow.position()) << "round " << round;
      }
      if (!fastFound) break;
      count -= fastHit + step - start;
      start = fastHit + step;
    }
  }
}

std::vector<int64_t> hitsAlone(tfile::Tfile& file, const std::string& pattern, uint8_t joker,
                               bool ignoreCase) {
  std::vector<int64_t> hits;
  const int64_t m = static_cast<int64_t>(pattern.size());
  int64_t hit = 0;
  for (int64_t from = 0;
       referenceSearch(file, from, file.fileSize() - from, pattern, hit, joker, ignoreCase);
       from = hit + m)
    hits.push_back(hit);
  return hits;
}

TEST(LongPatternSearch, WorkerThreadsGiveTheByteByByteScansHits) {
  std::mt19937 rng(20270118);
  for (int round = 0; round < 40; ++round) {
    const std::size_t size = 3000 + rng() % 5000;
    const std::string content = selfSimilar(rng, size);
    const uint8_t joker = rng() % 2 == 0 ? 0 : '?';
    const bool ignoreCase = rng() % 2 == 0;
    const std::size_t length = 65 + rng() % 400;
    const std::string pattern = longPattern(rng, content, length, joker);
    FakeFileSystem fs;
    fs.addFile("/f", content);
    tfile::Tfile slow(8192, fs);
    ASSERT_TRUE(slow.open("/f"));
    const std::vector<int64_t> expected = hitsAlone(slow, pattern, joker, ignoreCase);
    for (const int threads : {2, 5}) {
      tfile::Tfile file(8192, fs);
      ASSERT_TRUE(file.open("/f"));
      tfile::SearchThreads split;
      split.threads = threads;
      split.blockSize = round % 2 == 0 ? 256 : 1000;
      split.perWorker = 1;
      tfile::HitFinder finder(file, pattern, joker, ignoreCase, 0, file.fileSize(), split);
      ASSERT_TRUE(finder.parallel());
      std::vector<int64_t> hits;
      for (int64_t from = 0, hit = 0; (hit = finder.next(from)) >= 0;
           from = hit + static_cast<int64_t>(length))
        hits.push_back(hit);
      ASSERT_EQ(hits, expected) << "round " << round << ", " << threads << " threads";
    }
  }
}

struct WorkCase {
  const char* what;
  std::string content;
  std::string pattern;
  uint8_t joker;
  bool ignoreCase;
  std::vector<int64_t> hits;
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<WorkCase> workCases() {
  const std::string a1000(1000, 'A');
  std::vector<WorkCase> cases;
  cases.push_back({"A^1000 B A^1000 in A only",
                   std::string(2'000'000, 'A'),
                   a1000 + "B" + a1000,
                   0,
                   false,
                   {}});
  cases.push_back({"120,000 A over 300,000 A",
                   std::string(300'000, 'A'),
                   std::string(120'000, 'A'),
                   0,
                   false,
                   {0, 120'000}});
  // Every third start passes a filter on two positions and the first 64 bytes, and fails
  // at byte 999.
  cases.push_back({"a period of three, the pattern's second half at another phase",
                   repeated("ABC", 600'000),
                   repeated("ABC", 333) + repeated("ACB", 333),
                   0,
                   false,
                   {}});
  cases.push_back({"the same with jokers and folding",
                   repeated("aBc", 600'000),
                   repeated("AbC", 100) + "?" + repeated("bCa", 232) + "?" + repeated("ACB", 333),
                   '?',
                   true,
                   {}});
  // Every start matches: the hits come back to back, each one read once.
  std::string mixedCase(2'000'000, 'a');
  for (std::size_t i = 0; i < mixedCase.size(); i += 3) mixedCase[i] = 'A';
  const std::string everywhere = repeated("a?", 600) + std::string(200, 'A');
  std::vector<int64_t> backToBack;
  for (int64_t f = 0; f + 1400 <= 2'000'000; f += 1400) backToBack.push_back(f);
  cases.push_back(
      {"jokers and folding over one letter", mixedCase, everywhere, '?', true, backToBack});
  return cases;
}

TEST(LongPatternSearch, ReadsEachByteABoundedNumberOfTimes) {
  for (const WorkCase& c : workCases()) {
    const int64_t size = static_cast<int64_t>(c.content.size());
    const int64_t m = static_cast<int64_t>(c.pattern.size());
    FakeFileSystem fs;
    fs.addFile("/f", c.content);
    tfile::Tfile file(8192, fs);
    ASSERT_TRUE(file.open("/f"));
    std::vector<int64_t> refills;
    file.recordRefills(&refills);
    std::vector<int64_t> hits;
    int64_t hit = 0;
    for (int64_t from = 0; file.search(from, size - from, c.pattern, hit, c.joker, c.ignoreCase);
         from = hit + m)
      hits.push_back(hit);
    EXPECT_EQ(hits, c.hits) << c.what;
    // The window goes through the file about once: each stretch of candidates that runs
    // past its end is read once more, and the plain scan refilled it per byte compared.
    EXPECT_LE(static_cast<int64_t>(refills.size()), 3 * (size + m) / 8192 + 8) << c.what;
    EXPECT_LE(file.scanGuard().linearBytes, static_cast<uint64_t>(3 * size)) << c.what;

    // The scan of one buffer, as the worker threads run it on their blocks.
    const tfile::SearchPlan plan = tfile::makeSearchPlan(c.pattern, c.joker, c.ignoreCase);
    ASSERT_TRUE(plan.capped);
    std::vector<uint8_t> buffer(c.content.begin(), c.content.end());
    buffer.resize(buffer.size() + tfile::ReadAhead::kSlack);
    tfile::ScanGuard guard;
    std::vector<int64_t> bufferHits;
    for (int64_t s = 0;;) {
      const int64_t found = tfile::findInBuffer(buffer.data(), s, size - m + 1, plan, guard);
      if (found < 0) break;
      bufferHits.push_back(found);
      s = found + m;
    }
    EXPECT_EQ(bufferHits, c.hits) << c.what;
    EXPECT_LE(guard.linearBytes, static_cast<uint64_t>(3 * size)) << c.what;
  }
}

}  // namespace
