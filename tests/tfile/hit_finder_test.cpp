// The hits of a search split over worker threads against the one-thread search: the same
// hits in the same order, with -M-like stops, at every thread count, with blocks small
// enough that hits, overlapping candidates and stops fall on block borders everywhere.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "platform/errors.h"
#include "support/fake_file_system.h"
#include "tfile/hit_chain.h"
#include "tfile/hit_finder.h"
#include "tfile/scan_test_data.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

// One search as walk() runs it. The range bounds where a hit may start, not where its bytes end,
// and joker 0 means none.
struct Search {
  std::string pattern;
  uint8_t joker = 0;
  bool ignoreCase = false;
  int64_t rangeStart = 0;
  int64_t rangeEnd = -1;  ///< -1: the file's end
  // Applied by walk() and not told to the finder; the default is larger than any hit count here.
  int32_t maxHits = 1 << 30;
};

// The hits in the order found, and whether the finder split the work.
struct Walk {
  std::vector<int64_t> hits;
  bool parallel = false;
};

// The hit loop of the per-file step: each search from behind the whole hit before it.
Walk walk(FakeFileSystem& fs, const std::string& path, const Search& search, int threads,
          int64_t blockSize) {
  tfile::Tfile file(8192, fs);
  EXPECT_TRUE(file.open(path));
  tfile::SearchThreads split;
  split.threads = threads;
  split.blockSize = blockSize;
  // The smallest share, so that even these short files are split over workers.
  split.perWorker = 1;
  // A negative end becomes the file's size; any other is passed on as it is, even beyond the file.
  const int64_t end = search.rangeEnd < 0 ? file.fileSize() : search.rangeEnd;
  tfile::HitFinder finder(file, search.pattern, search.joker, search.ignoreCase, search.rangeStart,
                          end, split);
  Walk result;
  result.parallel = finder.parallel();
  int64_t from = search.rangeStart;
  // With maxHits 0 the finder is never asked.
  while (static_cast<int32_t>(result.hits.size()) < search.maxHits) {
    const int64_t hit = finder.next(from);
    if (hit < 0) break;
    result.hits.push_back(hit);
    // Keeps hits from overlapping: "AAA" in 1000 A's is found at 0, 3, 6 and so on up to 996.
    from = hit + static_cast<int64_t>(search.pattern.size());
  }
  return result;
}

// Includes more threads than blocks: 256 bytes in blocks of 64 leave four blocks for 16 threads.
constexpr int kThreadCounts[] = {2, 4, 16};

struct BorderCase {
  const char* name;
  std::string content;
  Search search;
  int64_t blockSize;
  // Where given, these also check the one-thread search, which is otherwise just the yardstick.
  std::vector<int64_t> expected;  ///< empty: only compared with one thread
};

// Builds size bytes of fill with the given pieces laid over it. Each piece must end within size,
// or the replacement would lengthen the content.
std::string at(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& put,
               char fill = '.') {
  std::string content(size, fill);
  for (const auto& [offset, bytes] : put) content.replace(offset, bytes.size(), bytes);
  return content;
}

// The cases place hits around the block borders; with blocks of 64 from offset 0 these lie at 64,
// 128, 192 and so on. A four-byte hit at 62 covers 62 to 65 and so crosses the first.
std::vector<BorderCase> borderCases() {
  std::vector<BorderCase> cases;
  cases.push_back({"a hit across every border",
                   at(640, {{62, "abcd"}, {127, "abcd"}, {191, "abcd"}}),
                   {"abcd"},
                   64,
                   {62, 127, 191}});
  // The hit at 60 ends with byte 63, so the next search starts exactly on the border and must
  // neither lose nor repeat the hit at 64.
  cases.push_back({"hits ending and beginning at a border",
                   at(256, {{60, "abcd"}, {64, "abcd"}, {124, "abcd"}, {128, "abcd"}}),
                   {"abcd"},
                   64,
                   {60, 64, 124, 128}});
  // 64 is no multiple of 3: the hit before each border reaches into the next block at
  // another phase than that block's own chain, which the caller must search again.
  cases.push_back(
      {"overlapping candidates over many borders", std::string(1000, 'A'), {"AAA"}, 64, {}});
  // The run covers 30 to 529, so the hits go 30, 35, up to 525. Where they fall in a later block
  // depends on a start that this block does not contain.
  cases.push_back({"a run that starts inside a block",
                   at(700, {{30, std::string(500, 'A')}}),
                   {"AAAAA"},
                   64,
                   {}});
  // Each hit touches two or three blocks: the one at 100 covers 100 to 199 and so parts of the
  // blocks at 64, 128 and 192.
  cases.push_back({"a pattern longer than a block",
                   std::string(400, 'x'),
                   {std::string(100, 'x')},
                   64,
                   {0, 100, 200, 300}});
  // 256 hits in a full block would take 1024 bytes as 4-byte offsets but 32 bytes as bits.
  cases.push_back(
      {"every byte a hit (the chain as a bitmap)", std::string(2000, 'q'), {"q"}, 256, {}});
  // 32 hits of two bytes fill 0 to 63, so the last allowed hit ends with the first block.
  cases.push_back(
      {"a stop at a border", std::string(600, 'A'), {"AA", 0, false, 0, -1, 32}, 64, {}});
  // The second hit ends at 64, where the next block has one ready that must not be reported.
  cases.push_back({"a stop just before a border",
                   at(300, {{60, "ab"}, {62, "ab"}, {64, "ab"}}),
                   {"ab", 0, false, 0, -1, 2},
                   64,
                   {60, 62}});
  // Folding makes "aBc" and "abc" match; "AxC" fails at its second byte, which the joker in third
  // place does not cover.
  cases.push_back({"folded letters and a joker across borders",
                   at(400, {{62, "aBc"}, {126, "AxC"}, {190, "abc"}}),
                   {"ab?", '?', true},
                   64,
                   {62, 190}});
  // 199 + 4 is 203, the file's size: the last start that still leaves room for the pattern.
  cases.push_back({"a hit that ends at the file's end",
                   at(203, {{130, "wxyz"}, {199, "wxyz"}}),
                   {"wxyz"},
                   64,
                   {130, 199}});
  cases.push_back({"a candidate that runs past the file's end",
                   at(200, {{130, "wxyz"}, {197, "wxy"}}),
                   {"wxyz"},
                   64,
                   {130}});
  // 36 lies before the range and 503 behind it. The hit at 499 counts although its bytes run to
  // 501, beyond the range's end at 500.
  cases.push_back({"a range that starts and ends inside blocks",
                   at(640, {{36, "abc"}, {40, "abc"}, {126, "abc"}, {499, "abc"}, {503, "abc"}}),
                   {"abc", 0, false, 37, 500},
                   64,
                   {40, 126, 499}});
  // The end at 5000 must not lead to hits or errors behind byte 299; the hit at 297 just fits.
  cases.push_back({"a range beyond the file's end",
                   at(300, {{250, "abc"}, {297, "abc"}}),
                   {"abc", 0, false, 100, 5000},
                   64,
                   {250, 297}});
  return cases;
}

TEST(HitFinder, BorderAndDenseCasesGiveTheOneThreadHitsAtEveryThreadCount) {
  for (const BorderCase& c : borderCases()) {
    FakeFileSystem fs;
    fs.addFile("/f", c.content);
    const Walk alone = walk(fs, "/f", c.search, 1, c.blockSize);
    EXPECT_FALSE(alone.parallel);
    if (!c.expected.empty()) {
      EXPECT_EQ(alone.hits, c.expected) << c.name;
    }
    for (const int threads : kThreadCounts) {
      const Walk split = walk(fs, "/f", c.search, threads, c.blockSize);
      // Without this check the comparison could pass with no worker having run.
      EXPECT_TRUE(split.parallel) << c.name;
      EXPECT_EQ(split.hits, alone.hits) << c.name << ", " << threads << " threads";
    }
  }
}

TEST(HitFinder, RandomFilesAndPatternsGiveTheOneThreadHits) {
  // The fixed seed repeats the same rounds in each run, so the round in a failure message can be
  // found again.
  std::mt19937 rng(20261223);
  // Few different bytes make hits and overlaps frequent. Repeats weigh the choice: in the third
  // alphabet a zero byte is three times as likely as x.
  const std::string alphabets[] = {"aAbB?", "ab", std::string("\0\0\0x", 4), "abcdefgh"};
  const int64_t blockSizes[] = {64, 100, 257, 4096};
  for (int round = 0; round < 150; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    const std::size_t size = rng() % 20000;
    const std::string content =
        round % 3 == 0 ? testing_support::stretchedData(rng, size, "aA", 40, alphabet, 50, 3000)
                       : [&] {
                           std::string bytes(size, '\0');
                           for (char& c : bytes) c = alphabet[rng() % alphabet.size()];
                           return bytes;
                         }();
    Search search;
    // 1 to 6 bytes, but up to 80 in every fifth round, which can exceed the smallest block of 64.
    const std::size_t length = 1 + rng() % (round % 5 == 0 ? 80 : 6);
    // Cutting the pattern from the content gives the search something to find. A content no longer
    // than the pattern would make the modulus zero or wrap, so a's are used then.
    search.pattern = content.size() > length
                         ? content.substr(rng() % (content.size() - length), length)
                         : std::string(length, 'a');
    if (rng() % 3 == 0) {
      search.joker = '?';
      // May also replace the first byte, a place where the byte-by-byte comparison of the scan
      // test takes the joker literally.
      search.pattern[rng() % length] = '?';
    }
    search.ignoreCase = rng() % 2 == 0;
    if (rng() % 3 == 0) {
      search.rangeStart = static_cast<int64_t>(rng() % (size + 1));
      // The range may be empty, and its end may lie beyond the file's.
      search.rangeEnd = search.rangeStart + static_cast<int64_t>(rng() % (size + 100));
    }
    // 0 to 49, so a search that may report nothing occurs as well.
    if (rng() % 3 == 0) search.maxHits = static_cast<int32_t>(rng() % 50);
    const int64_t blockSize = blockSizes[rng() % 4];

    FakeFileSystem fs;
    fs.addFile("/f", content);
    const Walk alone = walk(fs, "/f", search, 1, blockSize);
    for (const int threads : {2, 4, 16}) {
      const Walk split = walk(fs, "/f", search, threads, blockSize);
      ASSERT_EQ(split.hits, alone.hits)
          << "round " << round << ", size " << size << ", pattern length " << length << ", block "
          << blockSize << ", " << threads << " threads, range " << search.rangeStart << ".."
          << search.rangeEnd << ", joker " << int{search.joker} << ", ignoreCase "
          << search.ignoreCase << ", max " << search.maxHits;
    }
  }
}

// The file as it was opened is larger than what its reads deliver: beyond the new end
// nothing is found, and what lies before it is found as with one thread.
TEST(HitFinder, AFileThatShrinksWhileItIsReadYieldsNoHitBeyondItsNewEnd) {
  // Hits stand at 10, 107, 204 and so on, far enough apart to be counted by a formula.
  std::string content(5000, '.');
  for (std::size_t offset = 10; offset + 3 < content.size(); offset += 97)
    content.replace(offset, 3, "abc");
  const std::size_t newSize = 2345;
  for (const bool beforeTheFirstRead : {true, false}) {
    std::vector<int64_t> results[2];
    for (const int threads : {1, 4}) {
      FakeFileSystem fs;
      fs.addFile("/f", content);
      tfile::Tfile file(8192, fs);
      ASSERT_TRUE(file.open("/f"));
      if (beforeTheFirstRead) fs.setContent("/f", content.substr(0, newSize));
      // Otherwise at the first read: every block read after it sees the shorter file.
      bool shrunk = beforeTheFirstRead;
      fs.fault = [&](FakeOperation operation) {
        if (operation == FakeOperation::kRead && !shrunk) {
          shrunk = true;
          fs.setContent("/f", content.substr(0, newSize));
        }
        return 0;
      };
      tfile::SearchThreads split;
      split.threads = threads;
      split.blockSize = 256;
      split.perWorker = 1;
      tfile::HitFinder finder(file, "abc", 0, false, 0, file.fileSize(), split);
      for (int64_t from = 0;;) {
        const int64_t hit = finder.next(from);
        if (hit < 0) break;
        results[threads == 1 ? 0 : 1].push_back(hit);
        from = hit + 3;
      }
      // Drops the lambda before shrunk, which it refers to, is destroyed ahead of file and fs.
      fs.fault = nullptr;
    }
    EXPECT_EQ(results[1], results[0]);
    // Must hold before back() is called on the list.
    ASSERT_FALSE(results[0].empty());
    EXPECT_LE(results[0].back() + 3, static_cast<int64_t>(newSize));
    // (2345 - 13) / 97 + 1 is 25: the last hit starts at 2338 and ends at 2341, before the new
    // end.
    EXPECT_EQ(results[0].size(), (newSize - 10 - 3) / 97 + 1);
  }
}

// Whichever thread meets the failed read, the error must come out of next() in the calling thread.
TEST(HitFinder, AReadErrorIsRaisedAsWithOneThread) {
  for (const int threads : {1, 4}) {
    FakeFileSystem fs;
    fs.addFile("/f", std::string(3000, 'a'));
    tfile::Tfile file(8192, fs);
    ASSERT_TRUE(file.open("/f"));
    fs.fault = [](FakeOperation operation) { return operation == FakeOperation::kRead ? 5 : 0; };
    tfile::SearchThreads split;
    split.threads = threads;
    split.blockSize = 128;
    split.perWorker = 1;
    tfile::HitFinder finder(file, "aa", 0, false, 0, file.fileSize(), split);
    EXPECT_THROW((void)finder.next(0), platform::IoError) << threads << " threads";
  }
}

// perWorker is the least share that makes a second worker worthwhile: 1000 bytes give two workers
// 500 each, but not 501.
TEST(HitFinder, ShortRangesAndOneThreadStayWithTheCallingThread) {
  FakeFileSystem fs;
  fs.addFile("/f", std::string(1000, 'a'));
  tfile::Tfile file(8192, fs);
  ASSERT_TRUE(file.open("/f"));
  tfile::SearchThreads split;
  split.threads = 4;
  split.blockSize = 64;
  split.perWorker = 501;
  EXPECT_FALSE(tfile::HitFinder(file, "a", 0, false, 0, 1000, split).parallel());
  split.perWorker = 500;
  EXPECT_TRUE(tfile::HitFinder(file, "a", 0, false, 0, 1000, split).parallel());
  // Blocks are the smallest share: a range of one block has no second worker.
  split.blockSize = 1000;
  EXPECT_FALSE(tfile::HitFinder(file, "a", 0, false, 0, 1000, split).parallel());
  split.blockSize = 64;
  split.threads = 1;
  EXPECT_FALSE(tfile::HitFinder(file, "a", 0, false, 0, 1000, split).parallel());
}

// The chain's answers against a set of the same offsets, as a list and once it has turned
// into a bitmap.
TEST(HitChain, AnswersAsASortedSetWouldAsAListAndAsABitmap) {
  std::mt19937 rng(7);
  for (const int64_t blockSize : {64, 1000, 4096}) {
    for (const int spacing : {1, 3, 40, 200}) {
      tfile::HitChain chain(blockSize);
      std::vector<uint32_t> scratch;
      std::set<int64_t> offsets;
      // Steps are 1 to spacing long: spacing 1 fills the block, 200 leaves it thin, so that both
      // forms of the chain occur.
      for (int64_t offset = rng() % spacing; offset < blockSize;
           offset += 1 + static_cast<int64_t>(rng() % spacing)) {
        chain.add(static_cast<uint32_t>(offset), scratch);
        offsets.insert(offset);
      }
      // The chain must change form once 4 bytes per hit exceed the bitmap's 8 bytes per started 64
      // offsets. A block of 1000 needs 16 words, or 128 bytes: 32 hits stay a list, and the 33rd
      // makes a bitmap.
      EXPECT_EQ(chain.isBitmap(),
                offsets.size() * 4 > static_cast<std::size_t>((blockSize + 63) / 64 * 8))
          << blockSize << ", spacing " << spacing;
      // Also asks one place before the block and one behind its end.
      for (int64_t x = -1; x <= blockSize + 1; ++x) {
        // An offset equal to x answers firstAtOrAfter, while lastBefore must take the one ahead of
        // it.
        auto after = offsets.lower_bound(x);
        EXPECT_EQ(chain.firstAtOrAfter(x), after == offsets.end() ? -1 : *after) << x;
        // lowest cuts off the backward search: with hits at 10 and 20 and x at 18, lowest 0 gives
        // 10, but lowest 13 gives -1.
        for (const int64_t lowest : {int64_t{0}, x - 5}) {
          int64_t expected = -1;
          if (after != offsets.begin() && *std::prev(after) >= lowest) expected = *std::prev(after);
          EXPECT_EQ(chain.lastBefore(x, lowest), expected) << x << ", lowest " << lowest;
        }
      }
      // Clearing must also bring a bitmap back to the list form, so that the chain can be filled
      // afresh.
      chain.clear();
      EXPECT_EQ(chain.firstAtOrAfter(0), -1);
      EXPECT_FALSE(chain.isBitmap());
    }
  }
}

}  // namespace
