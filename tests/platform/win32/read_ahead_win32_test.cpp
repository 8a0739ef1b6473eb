// The file layer's read-ahead on real files: every byte around the buffer's borders, read
// through the reader's window and through the file directly, with seeks and copies in
// between, and files that another program shortens or extends while they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/file_system.h"
#include "platform/read_ahead_input_file.h"
#include "support/file_length.h"
#include "support/scratch_dir.h"
#include "tfile/tfile.h"

namespace {

using testing_support::ScratchDir;

constexpr int32_t kReadAhead = platform::ReadAheadInputFile::kReadAhead;
constexpr int64_t kContentSize = 600 * 1024 + 77;

std::string knownBytes(std::size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 255);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(pick(rng));
  return bytes;
}

// Drives one InputFile and checks each result against the file's content and the position
// that the operations so far must have left.
class CheckedInput {
 public:
  CheckedInput(platform::InputFile& input, const std::string& content)
      : input_(input), content_(content) {}

  enum Kind { kRead, kReadInPlace, kCopy };
  struct Step {
    Kind kind;
    int64_t offset;  ///< where to seek first (kCopy: where to copy from); -1: no seek
    int32_t count;
  };

  void run(const Step& step, platform::OutputFile& output) {
    SCOPED_TRACE(testing::Message() << "kind " << step.kind << " offset " << step.offset
                                    << " count " << step.count << " at " << position_);
    if (step.kind == kCopy) {
      const int64_t copied = input_.copyTo(step.offset, step.count, output);
      const int64_t expected = available(step.offset, step.count);
      ASSERT_EQ(copied, expected);
      copied_ +=
          content_.substr(static_cast<std::size_t>(step.offset), static_cast<std::size_t>(copied));
      position_ = step.offset + copied;
      return;
    }
    if (step.offset >= 0) {
      input_.seek(step.offset);
      position_ = step.offset;
    }
    const int64_t expected = available(position_, step.count);
    int32_t got = 0;
    std::string bytes;
    if (step.kind == kRead) {
      std::vector<char> buffer(static_cast<std::size_t>(std::max(step.count, 1)));
      got = input_.read(buffer.data(), step.count);
      bytes.assign(buffer.data(), static_cast<std::size_t>(std::max(got, 0)));
    } else {
      const uint8_t* view = input_.readInPlace(step.count, got);
      ASSERT_NE(view, nullptr);
      bytes.assign(reinterpret_cast<const char*>(view), static_cast<std::size_t>(std::max(got, 0)));
    }
    ASSERT_EQ(got, expected);
    ASSERT_TRUE(bytes == content_.substr(static_cast<std::size_t>(std::min(position_, size())),
                                         static_cast<std::size_t>(got)));
    position_ += got;
  }

  const std::string& copied() const { return copied_; }

 private:
  int64_t size() const { return static_cast<int64_t>(content_.size()); }
  int64_t available(int64_t at, int64_t count) const {
    return std::max<int64_t>(0, std::min<int64_t>(count, size() - at));
  }

  platform::InputFile& input_;
  const std::string& content_;
  int64_t position_ = 0;
  std::string copied_;
};

TEST(Win32ReadAhead, TheFileServesTheBytesAtItsPositionAcrossEveryBorder) {
  ScratchDir dir;
  const std::string content = knownBytes(kContentSize, 17);
  const std::string path = dir.write("f.bin", content);
  auto input = platform::realFileSystem().openForReading(path);
  auto output = platform::realFileSystem().createOutput(dir.prefix() + "out.bin", path);
  CheckedInput checked(*input, content);
  using S = CheckedInput;
  constexpr int64_t kEnd = kContentSize;
  const S::Step steps[] = {
      {S::kRead, -1, 100},                            // the first read fills the buffer
      {S::kReadInPlace, -1, 8192},                    // and the next one is lent from it
      {S::kRead, kReadAhead - 100, 8192},             // straddles the buffer's end
      {S::kRead, 10, 50},                             // back before the buffer
      {S::kReadInPlace, kReadAhead - 1, 8192},        // a view that the buffer holds in part
      {S::kReadInPlace, kReadAhead - 1 + 4096, 100},  // forward inside the buffer
      {S::kRead, kReadAhead - 1, 1},                  // back inside the buffer
      {S::kRead, 5000, 300 * 1024},                   // larger than the buffer
      {S::kRead, -1, 8192},                           // and on behind it
      {S::kCopy, 200 * 1024, 100 * 1024},             // a copy moves the position
      {S::kRead, -1, 8192},
      {S::kReadInPlace, -1, 8192},
      {S::kCopy, 10, 5000},  // a copy smaller than the buffer
      {S::kReadInPlace, -1, 8192},
      {S::kCopy, kEnd - 3000, 100 * 1024},  // a copy that meets the end
      {S::kRead, -1, 10},                   // after the end: nothing
      {S::kReadInPlace, -1, 10},
      {S::kRead, kEnd - 10, 100},  // a read that meets the end
      {S::kRead, -1, 100},
      {S::kRead, kEnd + 1000, 10},  // beyond the end
      {S::kReadInPlace, kEnd + 1000, 10},
      {S::kReadInPlace, kEnd - 5000, 8192},  // a view that meets the end
      {S::kReadInPlace, -1, 8192},
      {S::kRead, 2 * kReadAhead - 3, 2 * kReadAhead},  // a large read that meets the end
      {S::kReadInPlace, 2 * kReadAhead, kReadAhead},   // a view as large as the buffer
      {S::kReadInPlace, 0, kReadAhead},
      {S::kReadInPlace, -1, kReadAhead},
      {S::kRead, 0, 0},
  };
  for (const S::Step& step : steps) ASSERT_NO_FATAL_FAILURE(checked.run(step, *output));
  // Then at random, so that the buffer is met in every state.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> kindPick(0, 9);
  std::uniform_int_distribution<int64_t> offsetPick(-kEnd / 2, kEnd + 100);
  std::uniform_int_distribution<int32_t> countPick(0, kReadAhead + 9000);
  for (int i = 0; i < 400; ++i) {
    const int kind = kindPick(rng);
    S::Step step{kind < 5   ? S::kRead
                 : kind < 9 ? S::kReadInPlace
                            : S::kCopy,
                 offsetPick(rng), countPick(rng)};
    if (step.kind == S::kReadInPlace) step.count = std::max(step.count % kReadAhead, 1);
    if (step.kind == S::kCopy) step.offset = std::max<int64_t>(step.offset, 0);
    if (step.kind != S::kCopy && step.offset < 0) step.offset = -1;  // half the reads go on
    ASSERT_NO_FATAL_FAILURE(checked.run(step, *output));
  }
  output->close();
  EXPECT_TRUE(dir.read("out.bin") == checked.copied());
}

TEST(Win32ReadAhead, TheWindowDeliversEveryByteAcrossSeeksAndCopies) {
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

  std::vector<int32_t> hits;
  int32_t start = 0;
  int32_t hit = 0;
  while (file.search(start, size - start, needle, hit, 0, false)) {
    hits.push_back(hit);
    start = hit + 1;
  }
  EXPECT_EQ(hits, (std::vector<int32_t>(std::begin(planted), std::end(planted))));
  ASSERT_TRUE(file.close());
  output->close();
  EXPECT_TRUE(dir.read("out.bin") == expectedCopy);
}

TEST(Win32ReadAhead, AFileThatChangesUnderTheReaderIsReadAsItIsNow) {
  ScratchDir dir;
  const std::string content = knownBytes(kContentSize, 31);
  const std::string more = knownBytes(5000, 37);
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "readInPlace" : "read");
    const std::string path = dir.write("f.bin", content);
    auto input = platform::realFileSystem().openForReading(path);
    auto next = [&](int32_t count) {
      std::vector<char> buffer(static_cast<std::size_t>(count));
      int32_t got = 0;
      const char* bytes = buffer.data();
      if (inPlace) {
        bytes = reinterpret_cast<const char*>(input->readInPlace(count, got));
        if (bytes == nullptr) return std::string("no view");
      } else {
        got = input->read(buffer.data(), count);
      }
      return std::string(bytes, static_cast<std::size_t>(got));
    };
    // Grown behind a buffer that ended with the file.
    input->seek(kContentSize - 100);
    EXPECT_TRUE(next(8192) == content.substr(kContentSize - 100));
    testing_support::appendToFile(path, more);
    EXPECT_EQ(input->size(), kContentSize + 5000);
    EXPECT_TRUE(next(8192) == more);
    EXPECT_EQ(next(8192), "");
    // Shortened: what lay behind the new end is gone, what lies before it is read.
    input->seek(10);
    EXPECT_TRUE(next(100) == content.substr(10, 100));
    testing_support::setFileLength(path, kReadAhead + 300);
    EXPECT_EQ(input->size(), kReadAhead + 300);
    input->seek(kReadAhead + 200);
    EXPECT_TRUE(next(8192) == content.substr(kReadAhead + 200, 100));
    input->seek(kReadAhead + 400);
    EXPECT_EQ(next(8192), "");
    input->seek(2 * kReadAhead);
    EXPECT_EQ(next(8192), "");
    input->close();
  }
}

}  // namespace
