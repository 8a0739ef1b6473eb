// The reader on a real file of the platform's own file layer, read ahead in big blocks, and
// on a sparse file of 5 GiB, far beyond what 32-bit offsets reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/file_system.h"
#include "support/file_length.h"
#include "support/large_file.h"
#include "support/scratch_dir.h"
#include "tfile/read_ahead.h"
#include "tfile/tfile.h"

namespace {

using testing_support::ScratchDir;
constexpr int32_t kReadAhead = tfile::ReadAhead::kBlockSize;

TEST(TfileRealFile, AFileTruncatedWhileItIsReadEndsTheSearchAndRefusesTheCopy) {
  ScratchDir dir;
  const std::string content(2 * kReadAhead, 'a');
  const std::string path = dir.write("f.bin", content);
  tfile::Tfile file(8192);
  ASSERT_TRUE(file.open(path));
  int64_t hit = 0;
  ASSERT_TRUE(file.search(0, 100, "aa", hit, 0, false));
  testing_support::setFileLength(path, 1000);
  EXPECT_FALSE(file.search(kReadAhead + 10, kReadAhead, "b", hit, 0, false));
  EXPECT_EQ(hit, 2 * kReadAhead + 1);
  auto output = platform::realFileSystem().createOutput(dir.prefix() + "out.bin", path);
  // The copy does not ask for the size again: it finds the new end where the bytes stop,
  // having written those before it, and reports the range as not copied.
  EXPECT_FALSE(file.copyRange(0, 5000, *output));
  EXPECT_TRUE(file.copyRange(0, 1000, *output));
  EXPECT_FALSE(file.copyRange(999, 2, *output));
  ASSERT_TRUE(file.close());
  output->close();
  EXPECT_EQ(dir.read("out.bin"), content.substr(0, 1000) + content.substr(0, 1000) + "a");
}

constexpr int64_t k2GiB = int64_t{1} << 31;
constexpr int64_t k4GiB = int64_t{1} << 32;
constexpr int64_t k5GiB = int64_t{5} << 30;
// "needle" across 2^31, just above it, across 2^32, just above it, and in the last bytes.
const int64_t kNeedles[] = {k2GiB - 3, k2GiB + 5, k4GiB - 2, k4GiB + 7, k5GiB - 6};

// Takes what a copy writes without keeping it: counts the bytes and notes every byte other
// than zero at its place in the output.
class SpotCheckOutput : public platform::OutputFile {
 public:
  platform::WriteResult write(const void* data, int32_t count) override {
    static const char zeros[4096] = {};
    const char* bytes = static_cast<const char*>(data);
    for (int32_t done = 0; done < count;) {
      const int32_t n = std::min<int32_t>(count - done, sizeof zeros);
      if (std::memcmp(bytes + done, zeros, static_cast<std::size_t>(n)) != 0) {
        for (int32_t i = 0; i < n; ++i)
          if (bytes[done + i] != 0) nonZero[written + done + i] = bytes[done + i];
      }
      done += n;
    }
    written += count;
    return {count, 0};
  }
  int flushToStableStorage() override { return 0; }
  void close() override {}

  int64_t written = 0;
  std::map<int64_t, char> nonZero;
};

TEST(TfileRealFile, AFileOf5GiBIsSearchedReadAndCopiedAtOffsetsBeyond32Bits) {
  ScratchDir dir;
  const std::string path = dir.prefix() + "big.bin";
  testing_support::makeSparseFile(path, k5GiB);
  for (const int64_t at : kNeedles) testing_support::writeAtOffset(path, at, "needle");

  tfile::Tfile file(8192);
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(file.fileSize(), k5GiB);
  // Hit by hit, as the per-file step searches, from a few read-aheads before each.
  int64_t start = 0;
  for (const int64_t at : kNeedles) {
    start = std::max(start, at - 300000);
    int64_t hit = 0;
    ASSERT_TRUE(file.search(start, 600000, "needle", hit, 0, false)) << at;
    EXPECT_EQ(hit, at);
    EXPECT_EQ(file.position(), at + 6);
    start = hit + 6;
    char bytes[8] = {};
    ASSERT_TRUE(file.readAt(at - 1, at == k5GiB - 6 ? 7 : 8, bytes)) << at;
    EXPECT_EQ(std::string(bytes, 8), std::string("\0needle\0", 8)) << at;
  }
  int64_t hit = 0;
  EXPECT_FALSE(file.search(k5GiB - 5, 100, "needle", hit, 0, false));
  EXPECT_EQ(hit, k5GiB + 1);  // one past the range's end, not cut to 32 bits
  uint8_t beyond = 0;
  EXPECT_FALSE(file.readAt(k5GiB, 1, &beyond));
  EXPECT_TRUE(file.seek(k4GiB + 7));
  EXPECT_EQ(file.readByte(), 'n');

  // The copies: a range across 2^32, one to the last byte, one past it, and one of more
  // than 4 GiB in one piece.
  SpotCheckOutput across;
  ASSERT_TRUE(file.copyRange(k4GiB - 10, 30, across));
  EXPECT_EQ(across.written, 30);
  std::map<int64_t, char> expected;
  for (int i = 0; i < 6; ++i) {
    expected[8 + i] = "needle"[i];
    expected[17 + i] = "needle"[i];
  }
  EXPECT_EQ(across.nonZero, expected);
  SpotCheckOutput tail;
  EXPECT_FALSE(file.copyRange(k5GiB - 6, 7, tail));
  EXPECT_EQ(tail.written, 0);
  ASSERT_TRUE(file.copyRange(k5GiB - 6, 6, tail));
  EXPECT_EQ(tail.written, 6);
  SpotCheckOutput whole;
  ASSERT_TRUE(file.copyRange(100, k5GiB - 100, whole));
  EXPECT_EQ(whole.written, k5GiB - 100);
  expected.clear();
  for (const int64_t at : kNeedles)
    for (int i = 0; i < 6; ++i) expected[at - 100 + i] = "needle"[i];
  EXPECT_EQ(whole.nonZero, expected);
  ASSERT_TRUE(file.close());
}

}  // namespace
