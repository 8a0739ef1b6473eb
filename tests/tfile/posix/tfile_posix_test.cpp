// The reader on real POSIX files: positioned reads at the read-ahead's borders, files that
// are not regular, and the kernel's range copy with its fallback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/file_system.h"
#include "support/fake_file_system.h"
#include "support/forwarding_output.h"
#include "support/scratch_dir.h"
#include "tfile/read_ahead.h"
#include "tfile/reference_search.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::ScratchDir;

// File sizes, offsets and planted patterns below are derived from this block size, so they stay on
// the read-ahead's borders when it changes.
constexpr int32_t kReadAhead = tfile::ReadAhead::kBlockSize;

// Draws each byte independently from the alphabet; a letter listed twice comes up twice as often.
// The alphabet must not be empty: size() - 1 would wrap around and the index would run past its
// end.
std::string randomBytes(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, '\0');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : bytes) c = alphabet[pick(rng)];
  return bytes;
}

// One open input serves all the reads, at offsets that jump back and forth, so a block kept from
// an earlier read must not leak into a later answer.
TEST(TfilePosix, ReadsAgreeWithTheFileAcrossReadAheadBorders) {
  ScratchDir dir;
  std::mt19937 rng(7);
  const std::string content = randomBytes(rng, 3 * kReadAhead + 123, "abcdefghij\x01\x02\xFF");
  const std::string path = dir.write("f.bin", content);
  auto input = platform::realFileSystem().openForReading(path);
  // As large as the biggest count drawn below, so that no read can overrun it.
  std::vector<char> buffer(2 * kReadAhead);
  const int64_t size = static_cast<int64_t>(content.size());
  // Goes up to ten bytes past the end, where a read must give 0 bytes and not an error.
  std::uniform_int_distribution<int64_t> offsetPick(0, size + 10);
  std::uniform_int_distribution<int32_t> countPick(0, 2 * kReadAhead);
  std::vector<int64_t> offsets = {kReadAhead - 1, kReadAhead, 2 * kReadAhead - 5000, size - 1,
                                  size};
  for (int i = 0; i < 300; ++i) offsets.push_back(offsetPick(rng));
  for (int64_t offset : offsets) {
    const int32_t count = countPick(rng);
    const int32_t got = input->readBlockAt(offset, buffer.data(), count);
    // A read across the end is cut short: at offset size - 1 a count of 10 gives 1 byte, at size +
    // 10 the difference is -10 and the outer max makes it 0.
    const int64_t expected = std::max<int64_t>(0, std::min<int64_t>(count, size - offset));
    ASSERT_EQ(got, expected) << offset << " " << count;
    // The offset is capped at size because substr throws for a position beyond the end.
    ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(got)),
              content.substr(static_cast<std::size_t>(std::min(offset, size)),
                             static_cast<std::size_t>(got)));
  }
}

TEST(TfilePosix, SearchOnARealFileAgreesWithTheReferenceAcrossReadAheadBorders) {
  ScratchDir dir;
  std::mt19937 rng(11);
  std::string content = randomBytes(rng, 3 * kReadAhead + 5000, "xyXY");
  // Plant patterns across the read-ahead's and the window's borders.
  for (int64_t border : {int64_t{8192}, int64_t{kReadAhead}, int64_t{2 * kReadAhead}})
    for (int64_t back = 1; back < 9; back += 3)
      content.replace(static_cast<std::size_t>(border - back), 9, "needle\0Ab", 9);
  const std::string path = dir.write("f.bin", content);
  FakeFileSystem fake;
  fake.addFile("/f", content);
  // The fast search reads the file on disk, the reference the same bytes from memory, so an error
  // in the real reads can't show up on both sides.
  tfile::Tfile fast(8192), slow(8192, fake);
  ASSERT_TRUE(fast.open(path));
  ASSERT_TRUE(slow.open("/f"));
  const std::string patterns[] = {"needle", std::string("e\0A", 3), "NEEDLE", "n??dle", "xyXYx"};
  for (const std::string& pattern : patterns) {
    for (const bool ignoreCase : {false, true}) {
      int64_t start = 0;
      const int64_t size = static_cast<int64_t>(content.size());
      for (int hit = 0; hit < 50; ++hit) {
        int64_t fastHit = 0, slowHit = 0;
        const bool fastFound = fast.search(start, size - start, pattern, fastHit, '?', ignoreCase);
        const bool slowFound = testing_support::referenceSearch(slow, start, size - start, pattern,
                                                                slowHit, '?', ignoreCase);
        ASSERT_EQ(fastFound, slowFound) << pattern << " from " << start;
        // Compared after a failed search too: both must then leave the same value behind.
        ASSERT_EQ(fastHit, slowHit) << pattern << " from " << start;
        if (!fastFound) break;
        // One byte on, not behind the hit, so that overlapping hits are compared as well.
        start = fastHit + 1;
      }
    }
  }
}

// No process writes to the fifo, so a plain blocking open for reading would hang the test here
// instead of failing it.
TEST(TfilePosix, DirectoriesAndFifosAreRefusedWithoutBlocking) {
  ScratchDir dir;
  const std::string directory = dir.mkdir("sub");
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tfile::Tfile file(8192);
  EXPECT_FALSE(file.open(directory));
  EXPECT_FALSE(file.open(fifo));
  EXPECT_FALSE(file.open((dir.path() / "missing").string()));
}

using testing_support::ForwardingOutput;

// Each target is written twice, directly and through the forwarding wrapper, and the result
// compared with the expected bytes. The content is longer than three copy chunks, so the second
// range can't be done in one chunk.
TEST(TfilePosix, TheKernelCopyAndThePortableCopyWriteTheSameBytes) {
  ScratchDir dir;
  std::mt19937 rng(3);
  const std::string content =
      randomBytes(rng, 3 * platform::InputFile::kCopyChunk + 999, "0123456789");
  const std::string path = dir.write("in.bin", content);
  tfile::Tfile file(8192);
  ASSERT_TRUE(file.open(path));
  char first = 0;
  ASSERT_TRUE(file.readAt(0, 1, &first));
  // Beside the input (the kernel copies), in shared memory (another file system, where
  // the kernel may refuse) and through an output of no known kind.
  const std::string targets[] = {dir.write("out.bin", ""),
                                 "/dev/shm/qorvit-copy-test-" + std::to_string(getpid())};
  for (const std::string& target : targets) {
    for (const bool portable : {false, true}) {
      auto output = platform::realFileSystem().createOutput(target, path);
      ForwardingOutput forwarding(*output);
      platform::OutputFile& out = portable ? forwarding : *output;
      ASSERT_TRUE(file.copyRange(5, 100, out));
      ASSERT_TRUE(file.copyRange(7, static_cast<int32_t>(content.size()) - 7, out));
      // Seven bytes more than the file has from there: the copy must fail, and the comparison
      // below shows that it left nothing in the output.
      EXPECT_FALSE(file.copyRange(7, static_cast<int32_t>(content.size()), out));
      output->close();
      std::ifstream in(target, std::ios::binary);
      const std::string copied((std::istreambuf_iterator<char>(in)), {});
      // A plain truth check, so a mismatch doesn't print several chunks of content.
      EXPECT_TRUE(copied == content.substr(5, 100) + content.substr(7)) << target << portable;
    }
  }
  // This target lies outside the scratch directory and needs its own removal.
  std::filesystem::remove(targets[1]);
  // The window and the read position survive the copies.
  char c = 0;
  ASSERT_TRUE(file.readAt(3, 1, &c));
  EXPECT_EQ(c, content[3]);
  ASSERT_TRUE(file.readAt(kReadAhead + 1, 1, &c));
  EXPECT_EQ(c, content[kReadAhead + 1]);
}

}  // namespace
