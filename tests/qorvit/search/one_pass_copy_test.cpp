// The one pass of a copy front to back against the search on the writer's thread: the same
// hits, whatever the block size, the range and the maximum, also beyond 32-bit offsets, and
// a copy that holds every byte of the file between and behind them; a file that shrinks
// leaves a copy that reports itself incomplete.
#include "qorvit/search/one_pass_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "platform/errors.h"
#include "qorvit/search/random_hit_search.h"
#include "support/fake_file_system.h"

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
    auto output = fs.createOutput("/copy", "/f");
    {
      OnePassCopy pass(fs.openForReading("/f"), static_cast<int64_t>(content.size()), search,
                       *output, 0, 256);
      int64_t hit = 0;
      ASSERT_TRUE(pass.next(hit));
      EXPECT_EQ(hit, 50);
    }
    EXPECT_LE(fs.reads.size(), static_cast<std::size_t>(OnePassCopy::kBlocksInFlight) + 1);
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
