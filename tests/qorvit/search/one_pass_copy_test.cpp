// The one pass of a copy front to back against the search on the writer's thread: the same
// hits, whatever the block size, the range and the maximum, also beyond 32-bit offsets, and
// a copy that holds every byte of the file between and behind them; a file that shrinks
// leaves a copy that reports itself incomplete.
#include "qorvit/search/one_pass_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/errors.h"
#include "qorvit/search/random_hit_search.h"
#include "support/fake_file_system.h"
#include "support/sparse_file.h"

namespace qorvit {
namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;
using testing_support::kScenarios;
using testing_support::Scenario;

TEST(OnePassCopy, FindsTheHitsOfTheSearchHereAndCopiesEveryByteBetweenThem) {
  std::mt19937 rng(20270119);
  const int64_t blockSizes[] = {64, 100, 257, 4096, int64_t{1} << 20};
  for (const Scenario& scenario : kScenarios) {
    for (int round = 0; round < 25; ++round) {
      const std::size_t size = rng() % static_cast<std::size_t>(scenario.maxFileSize + 1);
      const std::string content = testing_support::randomContent(rng, size, scenario);
      HitSearch search = randomHitSearch(rng, scenario, content);
      const int64_t base = scenario.base;
      const int32_t maxima[] = {1, 3, INT32_MAX};
      search.maxHits = maxima[rng() % 3];
      const int64_t blockSize = blockSizes[rng() % 5];
      const auto reader = rng() % 2 ? OnePassCopy::Reader::kAhead : OnePassCopy::Reader::kWriter;

      FakeFileSystem fs;
      const int64_t fileSize = base + static_cast<int64_t>(size);
      addScenarioFile(fs, scenario, content);
      tfile::Tfile here(scenario.windowSize, fs);
      ASSERT_TRUE(here.open("/f"));
      SearchHere sequential(here, search);
      std::vector<int64_t> expected;
      for (int64_t hit = 0; sequential.next(hit);) expected.push_back(hit);

      // The copy from the range's start on, each hit replaced by a marker of its own length.
      auto output = fs.createOutput("/copy", "/f");
      OnePassCopy pass(fs.openForReading("/f"), fileSize, search, *output, 0, blockSize, reader);
      std::vector<int64_t> hits;
      std::string wanted;
      int64_t behind = search.rangeStart;
      for (int64_t hit = 0; pass.next(hit);) {
        hits.push_back(hit);
        const std::string marker = "<" + std::to_string(hits.size()) + ">";
        ASSERT_EQ(pass.writeReplacement(marker).errorCode, 0);
        wanted += content.substr(static_cast<std::size_t>(behind - base),
                                 static_cast<std::size_t>(hit - behind)) +
                  marker;
        behind = hit + static_cast<int64_t>(search.pattern.size());
      }
      ASSERT_TRUE(pass.copyTheRest());
      if (behind < fileSize) wanted += content.substr(static_cast<std::size_t>(behind - base));
      const std::string what = std::string(scenario.name) + ", size " + std::to_string(size) +
                               ", block " + std::to_string(blockSize) + ", range " +
                               std::to_string(search.rangeStart) + "-" +
                               std::to_string(search.rangeEnd) + ", read ahead " +
                               std::to_string(reader == OnePassCopy::Reader::kAhead);
      ASSERT_EQ(hits, expected) << what;
      ASSERT_TRUE(fs.content("/copy") == wanted) << what << ": the copy's bytes differ";
    }
  }
}

TEST(OnePassCopy, AFileThatShrinksGivesTheHitsBeforeItsNewEndAndAnIncompleteCopy) {
  std::string content(5000, '.');
  for (std::size_t at = 10; at + 3 < content.size(); at += 97) content.replace(at, 3, "abc");
  for (const int64_t newSize : {0, 1234, 4000}) {
    for (const auto reader : {OnePassCopy::Reader::kAhead, OnePassCopy::Reader::kWriter}) {
      FakeFileSystem fs;
      fs.addFile("/f", content);
      auto input = fs.openForReading("/f");
      fs.setContent("/f", content.substr(0, static_cast<std::size_t>(newSize)));
      auto output = fs.createOutput("/copy", "/f");
      HitSearch search{"abc", 0, false, 0, 5000, INT32_MAX};
      OnePassCopy pass(std::move(input), 5000, search, *output, 0, 256, reader);
      int64_t hits = 0;
      for (int64_t hit = 0; pass.next(hit); ++hits) {
        EXPECT_LE(hit + 3, newSize);
        ASSERT_EQ(pass.writeReplacement("abc").errorCode, 0);
      }
      EXPECT_EQ(hits, newSize < 13 ? 0 : (newSize - 13) / 97 + 1) << newSize;
      // The bytes up to the new end are written, and the copy is reported incomplete.
      EXPECT_FALSE(pass.copyTheRest()) << newSize;
      EXPECT_EQ(fs.content("/copy"), content.substr(0, static_cast<std::size_t>(newSize)));
    }
  }
}

// Stretches [first, second) in order, those that touch joined.
std::vector<std::pair<int64_t, int64_t>> joined(std::vector<std::pair<int64_t, int64_t>> pieces) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& piece : pieces) {
    if (piece.first >= piece.second) continue;
    if (!out.empty() && out.back().second >= piece.first) {
      out.back().second = std::max(out.back().second, piece.second);
    } else {
      out.push_back(piece);
    }
  }
  return out;
}

// A sparse file's holes of kHoleWorthKeeping bytes or more stay holes in the copy, but for
// the hits' replacements (a pattern of zero bytes has its hits in them); shorter ones are
// written as their zero bytes.
TEST(OnePassCopy, TheHolesOfASparseFileStayHolesButForTheHitsInThem) {
  constexpr int64_t kKeep = platform::InputFile::kHoleWorthKeeping;
  const int64_t size = 10 * kKeep;
  // Long holes [1000, 3 kKeep) and [5 kKeep, 9 kKeep), a short one of 90 bytes.
  const std::vector<std::pair<int64_t, int64_t>> data = {
      {0, 1000}, {3 * kKeep, 3 * kKeep + 10}, {3 * kKeep + 100, 5 * kKeep}, {9 * kKeep, size}};
  const std::vector<std::pair<int64_t, int64_t>> longHoles = {{1000, 3 * kKeep},
                                                              {5 * kKeep, 9 * kKeep}};
  struct Case {
    std::string pattern;
    int32_t maxHits;
    std::vector<int64_t> hits;
  } const cases[] = {
      {std::string("d\0\0", 3), INT32_MAX, {999, 3 * kKeep + 9, 5 * kKeep - 1}},
      {std::string(4, '\0'), 3, {1000, 1004, 1008}},
  };
  for (const Case& c : cases) {
    for (const auto reader : {OnePassCopy::Reader::kAhead, OnePassCopy::Reader::kWriter}) {
      testing_support::SparseInput input(size, data);
      std::string expected(static_cast<std::size_t>(size), '\0');
      ASSERT_EQ(input.readBlockAt(0, expected.data(), static_cast<int32_t>(size)), size);
      auto file = std::make_unique<testing_support::SparseInput>(size, data);
      testing_support::RecordingOutput output;
      const HitSearch search{c.pattern, 0, false, 0, size, c.maxHits};
      OnePassCopy pass(std::move(file), size, search, output, 0, 4096, reader);
      std::vector<int64_t> hits;
      std::vector<std::pair<int64_t, int64_t>> left = longHoles;
      for (int64_t hit = 0; pass.next(hit);) {
        hits.push_back(hit);
        const std::string replacement(c.pattern.size(), 'R');
        ASSERT_EQ(pass.writeReplacement(replacement).errorCode, 0);
        expected.replace(static_cast<std::size_t>(hit), replacement.size(), replacement);
        // The replacement is written where the hole was.
        std::vector<std::pair<int64_t, int64_t>> cut;
        for (const auto& [start, end] : left) {
          cut.emplace_back(start, std::min(end, hit));
          cut.emplace_back(std::max(start, hit + static_cast<int64_t>(c.pattern.size())), end);
        }
        left = joined(cut);
      }
      ASSERT_TRUE(pass.copyTheRest());
      EXPECT_EQ(hits, c.hits);
      EXPECT_TRUE(output.bytes == expected) << c.pattern.size();
      std::vector<std::pair<int64_t, int64_t>> holes;
      for (const auto& [at, count] : output.holes) holes.emplace_back(at, at + count);
      EXPECT_EQ(joined(holes), left) << c.pattern.size();
    }
  }
}

// The reading thread runs a few blocks ahead of the writer, no further: a writer that
// stops (a failed write) stops it. An error of a read reaches the writer after the hits of
// the blocks before it.
TEST(OnePassCopy, TheReaderStaysAFewBlocksAheadAndItsErrorComesAfterTheHitsBeforeIt) {
  std::string content(256 * 100, '.');
  for (std::size_t at = 50; at + 2 < content.size(); at += 256) content.replace(at, 2, "ab");
  const HitSearch search{"ab", 0, false, 0, static_cast<int64_t>(content.size()), INT32_MAX};
  {
    FakeFileSystem fs;
    fs.addFile("/f", content);
    std::atomic<int> reads{0};
    fs.fault = [&reads](FakeOperation operation) {
      if (operation == FakeOperation::kRead) ++reads;
      return 0;
    };
    auto output = fs.createOutput("/copy", "/f");
    OnePassCopy pass(fs.openForReading("/f"), static_cast<int64_t>(content.size()), search, *output,
                     0, 256);
    int64_t hit = 0;
    ASSERT_TRUE(pass.next(hit));
    EXPECT_EQ(hit, 50);
    // While the writer stays at its first block, the reader reads ahead as far as it may
    // and then waits: the count stands still for a while, or a second has passed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int seen = -1; seen != reads.load() && std::chrono::steady_clock::now() < until;) {
      seen = reads.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(reads.load(), OnePassCopy::kBlocksInFlight + 1);
  }
  for (const auto reader : {OnePassCopy::Reader::kAhead, OnePassCopy::Reader::kWriter}) {
    FakeFileSystem fs;
    fs.addFile("/f", content);
    int reads = 0;
    fs.fault = [&](FakeOperation operation) {
      return operation == FakeOperation::kRead && ++reads == 4 ? EIO : 0;
    };
    auto output = fs.createOutput("/copy", "/f");
    OnePassCopy pass(fs.openForReading("/f"), static_cast<int64_t>(content.size()), search, *output,
                     0, 256, reader);
    int64_t hit = 0;
    for (int64_t block = 0; block < 3; ++block) {
      ASSERT_TRUE(pass.next(hit));
      EXPECT_EQ(hit, 50 + 256 * block);
    }
    EXPECT_THROW((void)pass.next(hit), platform::IoError);
  }
}

}  // namespace
}  // namespace qorvit
