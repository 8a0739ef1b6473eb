// The range copy: all or nothing as far as the input goes, bounded memory, errors raised.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "support/fake_file_system.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

// Gives each test an opened /in of 25 bytes, A to Y, and a new output /out. Byte i is 'A' + i, so
// copied bytes show which offsets they came from.
class CopyRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = std::string(25, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i);
    fs.addFile("/in", content);
    ASSERT_TRUE(file.open("/in"));
    output = fs.createOutput("/out", "/in");
  }
  // Declared before file, which is built with it and must be destroyed first.
  FakeFileSystem fs;
  tfile::Tfile file{8192, fs};
  std::string content;
  std::unique_ptr<platform::OutputFile> output;
};

// Three copies into one output show that each appends: 3, 5 and 25 bytes make 33.
TEST_F(CopyRangeTest, CopiesTheRangeToTheOutputsEnd) {
  EXPECT_TRUE(file.copyRange(0, 3, *output));
  EXPECT_TRUE(file.copyRange(10, 5, *output));
  EXPECT_TRUE(file.copyRange(0, 25, *output));
  EXPECT_EQ(fs.content("/out"), content.substr(0, 3) + content.substr(10, 5) + content);
}

// One range that writes nothing; result tells whether copyRange still reports success.
struct RefusedRange {
  int32_t start;
  int32_t count;
  bool result;
};

// An empty range succeeds wherever it starts, even at 100 in a 25-byte file. Start 10 with count
// 20 would end at 30, so it is refused whole instead of copying the 15 bytes there are.
TEST_F(CopyRangeTest, WritesNothingForAnEmptyANegativeOrAnOverlongRange) {
  for (const RefusedRange& r :
       {RefusedRange{0, 0, true}, RefusedRange{25, 0, true}, RefusedRange{100, 0, true},
        RefusedRange{3, -1, false}, RefusedRange{10, 20, false}, RefusedRange{25, 1, false},
        RefusedRange{0, 26, false}}) {
    EXPECT_EQ(file.copyRange(r.start, r.count, *output), r.result) << r.start << " " << r.count;
  }
  EXPECT_EQ(fs.content("/out"), "");
}

// With no size query, the shrinking shows only while reading: of the bytes 5 to 14 asked for, 5 to
// 9 arrive before the copy returns false.
TEST_F(CopyRangeTest, AsksForNoSizeAndReportsAFileThatShrankSinceItsOpen) {
  int sizeCalls = 0;
  fs.fault = [&](FakeOperation operation) {
    if (operation == FakeOperation::kSize) ++sizeCalls;
    return 0;
  };
  EXPECT_TRUE(file.copyRange(0, 3, *output));
  fs.setContent("/in", content.substr(0, 10));
  EXPECT_FALSE(file.copyRange(5, 10, *output));  // the bytes up to the new end are written
  EXPECT_FALSE(file.copyRange(20, 5, *output));  // nothing there any more
  EXPECT_EQ(sizeCalls, 0);
  EXPECT_EQ(fs.content("/out"), content.substr(0, 3) + content.substr(5, 5));
}

// Reading one byte at 4 leaves the position at 5, and the copy must not move it. The read count
// rises by one over the copy and the last readAt together, so a lost window would show as a second
// read.
TEST_F(CopyRangeTest, LeavesTheWindowAsItWas) {
  char c = 0;
  ASSERT_TRUE(file.readAt(4, 1, &c));
  const std::size_t readsBefore = fs.reads.size();
  ASSERT_TRUE(file.copyRange(0, 25, *output));
  EXPECT_EQ(file.position(), 5);
  ASSERT_TRUE(file.readAt(20, 1, &c));  // held by the window: no read
  EXPECT_EQ(c, content[20]);
  EXPECT_EQ(fs.reads.size(), readsBefore + 1);  // the copy's own read
}

// The copy ends at offset 20100, among the q's. A refill that went on from there instead of from
// 30000 would not give "tail".
TEST_F(CopyRangeTest, ARefillAfterACopyReadsTheRightBytes) {
  const std::string big(30000, 'q');
  fs.addFile("/big", big + "tail");
  tfile::Tfile reader(8192, fs);
  ASSERT_TRUE(reader.open("/big"));
  char buffer[4];
  ASSERT_TRUE(reader.readAt(0, 4, buffer));
  ASSERT_TRUE(reader.copyRange(100, 20000, *output));
  ASSERT_TRUE(reader.readAt(30000, 4, buffer));
  EXPECT_EQ(std::string(buffer, 4), "tail");
}

// Starting at 1 leaves three full chunks and 16 bytes, so both full and short pieces occur.
TEST_F(CopyRangeTest, ALongRangeIsCopiedInBoundedPieces) {
  const std::string big(3 * platform::InputFile::kCopyChunk + 17, 'z');
  fs.addFile("/big", big);
  tfile::Tfile reader(8192, fs);
  ASSERT_TRUE(reader.open("/big"));
  ASSERT_TRUE(reader.copyRange(1, static_cast<int32_t>(big.size()) - 1, *output));
  EXPECT_EQ(fs.content("/out").size(), big.size() - 1);
  for (const auto& r : fs.reads) EXPECT_LE(r.count, platform::InputFile::kCopyChunk);
}

// An overlong count alone gives false, but a negative start raises whatever the count is.
TEST_F(CopyRangeTest, RaisesErrorsOfPositioningReadingAndWriting) {
  EXPECT_THROW((void)file.copyRange(-1, 5, *output), platform::IoError);
  EXPECT_THROW((void)file.copyRange(-1, 100, *output), platform::IoError);  // before the size
  for (const FakeOperation operation : {FakeOperation::kRead, FakeOperation::kWrite}) {
    // Fails one kind of operation at a time, so that an error of either is seen to come through.
    fs.fault = [operation](FakeOperation op) { return op == operation ? EIO : 0; };
    EXPECT_THROW((void)file.copyRange(0, 5, *output), platform::IoError) << operation;
  }
}

// Nothing is rolled back: the 10 bytes that fitted stay in the output.
TEST_F(CopyRangeTest, AFullDiskRaisesTheWriteError) {
  fs.outputSpace = 10;
  try {
    (void)file.copyRange(0, 25, *output);
    FAIL() << "no error raised";
  } catch (const platform::IoError& error) {
    EXPECT_EQ(error.code(), ENOSPC);
  }
  EXPECT_EQ(fs.content("/out"), content.substr(0, 10));
}

// A copy after close() reopens the same path. After the failed open of /gone it must raise and not
// fall back to /in.
TEST_F(CopyRangeTest, AClosedFileIsOpenedAgainAndAMissingOneRaises) {
  ASSERT_TRUE(file.close());
  EXPECT_TRUE(file.copyRange(0, 2, *output));
  EXPECT_EQ(fs.content("/out"), "AB");
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(file.open("/gone"));
  EXPECT_THROW((void)file.copyRange(0, 2, *output), platform::IoError);
}

}  // namespace
