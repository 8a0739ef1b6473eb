// The reader's read-ahead on real files of the platform's own file layer: every byte around
// the blocks' borders, read through the read-ahead, through the file's positioned read and
// through the reader's window, with copies in between, and files that another program
// shortens or extends while they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/file_system.h"
#include "support/file_length.h"
#include "support/forwarding_output.h"
#include "support/scratch_dir.h"
#include "tfile/read_ahead.h"
#include "tfile/tfile.h"

namespace {

using testing_support::ScratchDir;

constexpr int32_t kReadAhead = tfile::ReadAhead::kBlockSize;
constexpr int64_t kContentSize = 600 * 1024 + 77;

std::string knownBytes(std::size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 255);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(pick(rng));
  return bytes;
}

// Drives one file and its read-ahead and checks each result against the file's content.
class CheckedInput {
 public:
  CheckedInput(platform::InputFile& input, const std::string& content)
      : input_(input), content_(content), readAhead_(8192) {}

  enum Kind { kRead, kView, kCopy };
  struct Step {
    Kind kind;
    int64_t offset;  ///< where to read (kCopy: where to copy from)
    int32_t count;
  };

  void run(const Step& step, platform::OutputFile& output) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << step.kind << " offset " << step.offset << " count " << step.count);
    const int64_t expected = available(step.offset, step.count);
    if (step.kind == kCopy) {
      const int64_t copied = input_.copyTo(step.offset, step.count, output);
      ASSERT_EQ(copied, expected);
      copied_ +=
          content_.substr(static_cast<std::size_t>(step.offset), static_cast<std::size_t>(copied));
      return;
    }
    int32_t got = 0;
    std::string bytes;
    if (step.kind == kRead) {
      std::vector<char> buffer(static_cast<std::size_t>(std::max(step.count, 1)));
      got = input_.readBlockAt(step.offset, buffer.data(), step.count);
      bytes.assign(buffer.data(), static_cast<std::size_t>(std::max(got, 0)));
    } else {
      const uint8_t* view = readAhead_.view(input_, step.offset, step.count, got);
      ASSERT_EQ(view == nullptr, got == 0);
      if (view != nullptr)
        bytes.assign(reinterpret_cast<const char*>(view), static_cast<std::size_t>(got));
    }
    ASSERT_EQ(got, expected);
    ASSERT_TRUE(bytes == content_.substr(static_cast<std::size_t>(std::min(step.offset, size())),
                                         static_cast<std::size_t>(got)));
  }

  const std::string& copied() const { return copied_; }

 private:
  int64_t size() const { return static_cast<int64_t>(content_.size()); }
  int64_t available(int64_t at, int64_t count) const {
    return std::max<int64_t>(0, std::min<int64_t>(count, size() - at));
  }

  platform::InputFile& input_;
  const std::string& content_;
  tfile::ReadAhead readAhead_;
  std::string copied_;
};

TEST(ReadAhead, TheFileAndItsReadAheadServeTheBytesAtEveryOffsetAcrossEveryBorder) {
  ScratchDir dir;
  const std::string content = knownBytes(kContentSize, 17);
  const std::string path = dir.write("f.bin", content);
  auto input = platform::realFileSystem().openForReading(path);
  auto output = platform::realFileSystem().createOutput(dir.prefix() + "out.bin", path);
  CheckedInput checked(*input, content);
  using S = CheckedInput;
  constexpr int64_t kEnd = kContentSize;
  const S::Step steps[] = {
      {S::kView, 0, 100},                      // the first view fills a block
      {S::kView, 100, 8192},                   // and the next one is served from it
      {S::kRead, kReadAhead - 100, 8192},      // straddles the block's end
      {S::kView, kReadAhead - 100, 8192},      // a view that the block holds in part
      {S::kView, kReadAhead - 1 + 4096, 100},  // forward inside the new block
      {S::kView, 10, 50},                      // back in the first block
      {S::kView, kReadAhead - 1, 1},           // and in the second
      {S::kRead, 5000, 300 * 1024},            // larger than a block
      {S::kCopy, 200 * 1024, 100 * 1024},      // copies beside the read-ahead
      {S::kView, 200 * 1024, 8192},
      {S::kCopy, 10, 5000},
      {S::kView, 5000, 8192},
      {S::kCopy, kEnd - 3000, 100 * 1024},  // a copy that meets the end
      {S::kView, kEnd, 10},                 // at the end: nothing
      {S::kRead, kEnd - 10, 100},           // a read that meets the end
      {S::kView, kEnd - 10, 100},
      {S::kRead, kEnd + 1000, 10},  // beyond the end
      {S::kView, kEnd + 1000, 10},
      {S::kView, kEnd - 5000, 8192},  // a view that meets the end
      {S::kView, kEnd - 1, 8192},
      {S::kRead, 2 * kReadAhead - 3, 2 * kReadAhead},  // a large read that meets the end
      {S::kView, 0, 0},
      {S::kRead, 0, 0},
  };
  for (const S::Step& step : steps) ASSERT_NO_FATAL_FAILURE(checked.run(step, *output));
  // Then at random, so that the blocks are met in every state.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> kindPick(0, 9);
  std::uniform_int_distribution<int64_t> offsetPick(0, kEnd + 100);
  std::uniform_int_distribution<int32_t> countPick(0, kReadAhead + 9000);
  for (int i = 0; i < 400; ++i) {
    const int kind = kindPick(rng);
    S::Step step{kind < 4   ? S::kRead
                 : kind < 9 ? S::kView
                            : S::kCopy,
                 offsetPick(rng), countPick(rng)};
    if (step.kind == S::kView) step.count = std::max(step.count % 8192, 1);
    ASSERT_NO_FATAL_FAILURE(checked.run(step, *output));
  }
  output->close();
  EXPECT_TRUE(dir.read("out.bin") == checked.copied());
}

TEST(ReadAhead, TheWindowDeliversEveryByteAcrossSeeksAndCopies) {
  ScratchDir dir;
  std::string content = knownBytes(kContentSize, 29);
  // A pattern across the window's and the buffer's borders, found only there.
  const std::string needle = "\x01needle\xFF";
  for (char& c : content) {
    if (c == needle[0]) c = 'x';
  }
  const int64_t planted[] = {8192 - 3, kReadAhead - 5, 2 * kReadAhead - 1};
  for (int64_t at : planted) content.replace(static_cast<std::size_t>(at), needle.size(), needle);
  const std::string path = dir.write("f.bin", content);
  auto output = platform::realFileSystem().createOutput(dir.prefix() + "out.bin", path);
  tfile::Tfile file(8192);
  ASSERT_TRUE(file.open(path));
  const int32_t size = static_cast<int32_t>(content.size());
  ASSERT_EQ(file.fileSize(), size);

  auto expectBytes = [&](int32_t offset, int32_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    ASSERT_TRUE(file.readAt(offset, count, &bytes[0])) << offset;
    ASSERT_TRUE(bytes ==
                content.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)))
        << offset;
  };
  // Front to back in pieces that fall across the window's borders.
  for (int32_t offset = 0; offset < size; offset += 5003) {
    ASSERT_NO_FATAL_FAILURE(expectBytes(offset, std::min(5003, size - offset)));
  }
  // Back and forth, with copies of the file in between.
  std::string expectedCopy;
  auto copy = [&](int32_t offset, int32_t count) {
    ASSERT_TRUE(file.copyRange(offset, count, *output));
    expectedCopy +=
        content.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  };
  ASSERT_NO_FATAL_FAILURE(expectBytes(kReadAhead - 10, 20));
  ASSERT_NO_FATAL_FAILURE(copy(100, 1000));
  ASSERT_NO_FATAL_FAILURE(expectBytes(kReadAhead - 9, 20));  // held in the window
  ASSERT_NO_FATAL_FAILURE(expectBytes(3, 20000));
  ASSERT_NO_FATAL_FAILURE(copy(kReadAhead - 500, kReadAhead + 1000));
  ASSERT_NO_FATAL_FAILURE(expectBytes(2 * kReadAhead - 4000, 8192));
  ASSERT_NO_FATAL_FAILURE(expectBytes(kReadAhead + 1, 1));
  ASSERT_NO_FATAL_FAILURE(copy(size - 77, 77));
  ASSERT_NO_FATAL_FAILURE(expectBytes(size - 8192, 8192));
  ASSERT_NO_FATAL_FAILURE(expectBytes(0, 8192 * 3));
  char c = 0;
  EXPECT_FALSE(file.readAt(size, 1, &c));
  ASSERT_NO_FATAL_FAILURE(expectBytes(1, 1));
  EXPECT_FALSE(file.copyRange(size - 10, 11, *output));

  std::vector<int64_t> hits;
  int64_t start = 0;
  int64_t hit = 0;
  while (file.search(start, size - start, needle, hit, 0, false)) {
    hits.push_back(hit);
    start = hit + 1;
  }
  EXPECT_EQ(hits, (std::vector<int64_t>(std::begin(planted), std::end(planted))));
  ASSERT_TRUE(file.close());
  output->close();
  EXPECT_TRUE(dir.read("out.bin") == expectedCopy);
}

TEST(ReadAhead, AFileThatChangesUnderTheReaderIsReadAsItIsNow) {
  ScratchDir dir;
  const std::string content = knownBytes(kContentSize, 31);
  const std::string more = knownBytes(5000, 37);
  for (const bool throughReadAhead : {false, true}) {
    SCOPED_TRACE(throughReadAhead ? "read-ahead" : "positioned read");
    const std::string path = dir.write("f.bin", content);
    auto input = platform::realFileSystem().openForReading(path);
    tfile::ReadAhead readAhead(8192);
    auto at = [&](int64_t offset, int32_t count) {
      std::vector<char> buffer(static_cast<std::size_t>(count));
      int32_t got = 0;
      const char* bytes = buffer.data();
      if (throughReadAhead) {
        bytes = reinterpret_cast<const char*>(readAhead.view(*input, offset, count, got));
      } else {
        got = input->readBlockAt(offset, buffer.data(), count);
      }
      return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
    };
    // Grown behind a block that ended with the file.
    EXPECT_TRUE(at(kContentSize - 100, 8192) == content.substr(kContentSize - 100));
    testing_support::appendToFile(path, more);
    EXPECT_EQ(input->size(), kContentSize + 5000);
    EXPECT_TRUE(at(kContentSize, 8192) == more);
    EXPECT_EQ(at(kContentSize + 5000, 8192), "");
    // Shortened: what lay behind the new end is gone, what lies before it is read.
    EXPECT_TRUE(at(10, 100) == content.substr(10, 100));
    testing_support::setFileLength(path, kReadAhead + 300);
    EXPECT_EQ(input->size(), kReadAhead + 300);
    EXPECT_TRUE(at(kReadAhead + 200, 8192) == content.substr(kReadAhead + 200, 100));
    EXPECT_EQ(at(kReadAhead + 400, 8192), "");
    EXPECT_EQ(at(2 * kReadAhead, 8192), "");
    input->close();
  }
}

using testing_support::ForwardingOutput;

// The window is a view into the read-ahead; it must serve the right bytes after
// everything that refills the read-ahead or makes it forget what it holds.
TEST(ReadAhead, TheWindowKeepsItsBytesAcrossEverythingThatRefillsTheReadAhead) {
  ScratchDir dir;
  const std::string content = knownBytes(2 * kReadAhead + 777, 5);
  const std::string path = dir.write("f.bin", content);
  const int32_t size = static_cast<int32_t>(content.size());
  const int32_t inside = kReadAhead + 100;
  tfile::Tfile file(8192);
  ASSERT_TRUE(file.open(path));
  auto expectHeld = [&](int32_t offset, const char* after) {
    char c = 0;
    ASSERT_TRUE(file.readAt(offset, 1, &c)) << after;
    EXPECT_EQ(c, content[static_cast<std::size_t>(offset)]) << after;
  };
  char c = 0;
  ASSERT_TRUE(file.readAt(inside, 1, &c));
  // A failed refill at the end of the file.
  EXPECT_FALSE(file.readAt(size, 1, &c));
  expectHeld(inside + 1, "a failed refill");
  // A read far away refills; its neighbourhood is then the window.
  ASSERT_TRUE(file.readAt(100, 1, &c));
  auto output = platform::realFileSystem().createOutput(dir.write("out.bin", ""), path);
  ForwardingOutput portable(*output);
  ASSERT_TRUE(file.copyRange(2 * kReadAhead, 500, portable));
  expectHeld(101, "a portable copy");
  ASSERT_TRUE(file.copyRange(0, 500, *output));
  expectHeld(102, "the platform's copy");
  // The reopen of seek(0) makes the read-ahead forget the old file.
  ASSERT_TRUE(file.readAt(inside, 1, &c));
  ASSERT_TRUE(file.seek(0));
  expectHeld(inside + 2, "the reopen");
  ASSERT_TRUE(file.readAt(kReadAhead + 9000, 1, &c));
  ASSERT_TRUE(file.close());
  tfile::Tfile other(8192);  // a reader of its own, with a read-ahead of its own
  ASSERT_TRUE(other.open(path));
  ASSERT_TRUE(other.readAt(0, 1, &c));
  expectHeld(kReadAhead + 9001, "close");
  output->close();
}

}  // namespace
