// The buffered reader: window refills, positioned reads, open, close and seek, observed
// through the reader's record of its refills and a file system in memory that records
// every block read (the read-ahead's fills).
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "support/fake_file_system.h"
#include "tfile/read_ahead.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

// The bytes repeat neither per page nor per window, so data taken from a wrong offset shows up as
// a wrong value. Stepping 256 on leaves i * 7 the same modulo 256 but raises i / 251 by 1 or 2;
// stepping a window of 8192 on raises it by 32 or 33.
std::string numberedBytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Offsets of the block reads in the order they happened. The lengths are left out, so a test that
// cares about them looks at fs.reads itself.
std::vector<int64_t> readOffsets(const FakeFileSystem& fs) {
  std::vector<int64_t> offsets;
  for (const auto& r : fs.reads) offsets.push_back(r.offset);
  return offsets;
}

// Expected offsets are built from this constant and follow a change of it, but the scan of 20000
// bytes below expects a single fill, which holds only while a block is no shorter than that.
constexpr int32_t kBlock = tfile::ReadAhead::kBlockSize;

// fs stands before file because members are constructed in order of declaration and the reader is
// given fs. The 8192 is the length of the reader's window; refills receives the offset of each
// refill, including those that find no bytes.
class TfileTest : public ::testing::Test {
 protected:
  void SetUp() override { file.recordRefills(&refills); }
  FakeFileSystem fs;
  tfile::Tfile file{8192, fs};
  std::vector<int64_t> refills;
};

TEST_F(TfileTest, ASmallFileIsReadInOneRefillAndEndsWithAFailedRead) {
  fs.addFile("/ten", "0123456789");
  ASSERT_TRUE(file.open("/ten"));
  EXPECT_EQ(file.fileSize(), 10);
  char buffer[10] = {};
  EXPECT_TRUE(file.readAt(0, 10, buffer));
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(file.position(), 10);
  char one = 'x';
  EXPECT_FALSE(file.readAt(10, 1, &one));
  EXPECT_EQ(one, 'x');
  EXPECT_TRUE(file.readFailed());
  EXPECT_EQ(file.lastReadCount(), 0);
  EXPECT_EQ(file.position(), 10);
  EXPECT_EQ(file.readByte(), 0);
  EXPECT_EQ(file.position(), 10);
  // The read at 10 and the readByte after it each try a refill, so a failure at the end is not
  // remembered. Both fills start at 0 because offset 10 is rounded down to its page.
  EXPECT_EQ(refills, (std::vector<int64_t>{0, 10, 10}));
  // The read-ahead asks for a whole block, and asks again at the end: the file may grow.
  EXPECT_EQ(fs.reads.front().count, kBlock);
  EXPECT_EQ(readOffsets(fs), (std::vector<int64_t>{0, 0, 0}));
}

TEST_F(TfileTest, ASequentialScanRefillsOncePerWindowAtTheOffsetThatNeededIt) {
  const std::string content = numberedBytes(20000);
  fs.addFile("/big", content);
  ASSERT_TRUE(file.open("/big"));
  for (int32_t i = 0; i < 20000; ++i)
    ASSERT_EQ(file.readByte(), static_cast<uint8_t>(content[static_cast<std::size_t>(i)])) << i;
  EXPECT_EQ(refills, (std::vector<int64_t>{0, 8192, 16384}));
  // The last window starts at 16384 and gets only the 3616 bytes that are left.
  EXPECT_EQ(file.lastReadCount(), 20000 - 16384);
  EXPECT_EQ(readOffsets(fs), (std::vector<int64_t>{0}));  // one block holds the whole file
}

TEST_F(TfileTest, TheReadAheadReadsWholeBlocksFromThePageBelowTheRefill) {
  const std::string content = numberedBytes(3 * kBlock);
  fs.addFile("/big", content);
  ASSERT_TRUE(file.open("/big"));
  uint8_t b = 0;
  // Each offset lies outside the window left by the one before; the second is the first byte past
  // it. The window at kBlock - 100 would end at kBlock + 8092, beyond the block filled from 0, so
  // a new block is read from kBlock - 4096.
  for (int32_t offset : {kBlock + 4097, kBlock + 4097 + 8192, 10, kBlock - 100, kBlock + 100000}) {
    ASSERT_TRUE(file.readAt(offset, 1, &b));
    EXPECT_EQ(b, static_cast<uint8_t>(content[static_cast<std::size_t>(offset)])) << offset;
  }
  // The second refill and the last lie in blocks read already; a window that runs past a
  // block's end is read anew from the page below it.
  EXPECT_EQ(refills, (std::vector<int64_t>{kBlock + 4097, kBlock + 4097 + 8192, 10, kBlock - 100,
                                           kBlock + 100000}));
  EXPECT_EQ(readOffsets(fs), (std::vector<int64_t>{kBlock + 4096, 0, kBlock - 4096}));
  for (const auto& r : fs.reads) EXPECT_EQ(r.count, kBlock);
}

TEST_F(TfileTest, ARefillStartsExactlyWhereTheReadNeedsIt) {
  const std::string content = numberedBytes(20000);
  fs.addFile("/big", content);
  ASSERT_TRUE(file.open("/big"));
  char buffer[16];
  ASSERT_TRUE(file.readAt(0, 1, buffer));
  // The seek records no refill of its own: 8192 appears once in refills, for the readByte that
  // follows.
  ASSERT_TRUE(file.seek(8192));  // outside the window: the file is repositioned
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(content[8192]));
  ASSERT_TRUE(file.readAt(5000, 16, buffer));  // before the window: refill at 5000
  EXPECT_EQ(std::string(buffer, 16), content.substr(5000, 16));
  ASSERT_TRUE(file.readAt(13000, 16, buffer));  // inside [5000, 13192): no file access
  EXPECT_EQ(std::string(buffer, 16), content.substr(13000, 16));
  // The window supplies bytes 13190 and 13191, and the refill starts at the first byte it lacks,
  // not at the start of the read.
  ASSERT_TRUE(file.readAt(13190, 4, buffer));  // runs past the window: refill at 13192
  EXPECT_EQ(std::string(buffer, 4), content.substr(13190, 4));
  EXPECT_EQ(refills, (std::vector<int64_t>{0, 8192, 5000, 13192}));
}

TEST_F(TfileTest, ZeroAndNegativeCountsOnlySetThePosition) {
  fs.addFile("/f", "abcdefgh");
  ASSERT_TRUE(file.open("/f"));
  for (int32_t count : {0, -1, -100}) {
    // The null buffer is allowed because nothing is delivered for a count of zero or less; the
    // call still moves the position and reports success.
    EXPECT_TRUE(file.readAt(5, count, nullptr));
    EXPECT_EQ(file.position(), 5);
  }
  EXPECT_TRUE(refills.empty());
  EXPECT_TRUE(fs.reads.empty());
}

TEST_F(TfileTest, AReadPastTheEndDeliversWhatThereIsAndLeavesTheRestUntouched) {
  fs.addFile("/f", numberedBytes(102));
  ASSERT_TRUE(file.open("/f"));
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // Two bytes come from the window, then the refill at 102 finds nothing. The position ends after
  // the bytes delivered, not at 104.
  EXPECT_FALSE(file.readAt(100, 4, buffer));
  const std::string content = fs.content("/f");
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(content[100]));
  EXPECT_EQ(buffer[1], static_cast<uint8_t>(content[101]));
  EXPECT_EQ(buffer[2], 0xEE);
  EXPECT_EQ(buffer[3], 0xEE);
  EXPECT_EQ(file.position(), 102);
  ASSERT_TRUE(file.seek(101));
  // With one byte left, the word holds it as the low byte and zero as the high one: 195 here. From
  // offset 100 both bytes exist, low byte first: 188 + 195 * 256 = 50108.
  EXPECT_EQ(file.readWord(), static_cast<uint8_t>(content[101]));
  EXPECT_EQ(file.position(), 102);  // left by the refill that found the end
  ASSERT_TRUE(file.seek(100));
  EXPECT_EQ(file.readWord(),
            static_cast<uint8_t>(content[100]) | (static_cast<uint8_t>(content[101]) << 8));
  EXPECT_EQ(file.position(), 102);
}

TEST_F(TfileTest, OpenRefusesWhatIsNoReadableFile) {
  fs.addFile("/ok", "data");
  fs.addDirectory("/dir");
  fs.addFile("/label", "", platform::kVolumeLabel);
  // Each round first fills the window from a good file, so that the failed open is seen to drop
  // it: otherwise the read at 0 would still deliver the 'd' of "data".
  for (const char* name : {"/missing", "/dir", "/label"}) {
    ASSERT_TRUE(file.open("/ok"));
    char c;
    ASSERT_TRUE(file.readAt(0, 1, &c));
    ASSERT_TRUE(file.close());
    EXPECT_FALSE(file.open(name)) << name;
    EXPECT_EQ(file.fileName(), "") << name;
    EXPECT_EQ(file.fileSize(), 0) << name;
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.readAt(0, 1, &c)) << name;
    EXPECT_EQ(file.readByte(), 0);
  }
}

TEST_F(TfileTest, ADirectoryWithFurtherAttributeBitsIsRefusedByTheOpenItself) {
  fs.addDirectory("/hiddendir", platform::kDirectory | platform::kHidden);
  EXPECT_FALSE(file.open("/hiddendir"));
  // The attributes found by the refused open stay readable, while the name is cleared.
  EXPECT_EQ(file.attributes(), platform::kDirectory | platform::kHidden);
  EXPECT_EQ(file.fileName(), "");
}

// Hidden, system and read-only bits do not stop an open; the directory and volume label bits do.
TEST_F(TfileTest, HiddenAndSystemFilesOpen) {
  fs.addFile("/h", "x", platform::kHidden);
  fs.addFile("/s", "y", platform::kSystem | platform::kReadOnly);
  EXPECT_TRUE(file.open("/h"));
  EXPECT_EQ(file.attributes(), platform::kHidden);
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.open("/s"));
  EXPECT_EQ(file.readByte(), 'y');
}

TEST_F(TfileTest, FailuresOfTheOpenOrTheSizeMakeTheOpenFail) {
  fs.addFile("/f", "data");
  for (const FakeOperation operation : {FakeOperation::kOpen, FakeOperation::kSize}) {
    // The fault returns an error code for the one operation under test and 0, meaning no error,
    // for the others. A failing size query therefore comes after an open that worked, and the
    // reader must still end up without a file name.
    fs.fault = [operation](FakeOperation op) { return op == operation ? EACCES : 0; };
    EXPECT_FALSE(file.open("/f")) << operation;
    EXPECT_EQ(file.fileName(), "");
  }
}

TEST_F(TfileTest, SeekBeyondTheEndSucceedsAndTheReadThereFails) {
  fs.addFile("/f", "small");
  ASSERT_TRUE(file.open("/f"));
  EXPECT_TRUE(file.seek(1000000));
  EXPECT_EQ(file.position(), 1000000);
  // Zero is also a valid byte, so only readFailed tells this result from data.
  EXPECT_EQ(file.readByte(), 0);
  EXPECT_TRUE(file.readFailed());
  EXPECT_TRUE(file.seek(2));  // clears readFailed
  EXPECT_FALSE(file.readFailed());
}

TEST_F(TfileTest, AFailedSeekLeavesThePositionAndMakesTheRefillFail) {
  fs.addFile("/f", numberedBytes(30000));
  ASSERT_TRUE(file.open("/f"));
  ASSERT_TRUE(file.seek(7));
  EXPECT_FALSE(file.seek(-1));
  EXPECT_EQ(file.position(), 7);
  // A refill positions first: at a negative offset, and on a closed file, that fails.
  uint8_t buffer[2] = {0xEE, 0xEE};
  EXPECT_FALSE(file.readAt(-3, 2, buffer));
  EXPECT_TRUE(file.readFailed());
  EXPECT_EQ(buffer[0], 0xEE);
  // A refill that cannot position leaves the position where it was, unlike one that reaches the
  // end of the file, which moves it there.
  EXPECT_EQ(file.position(), 7);
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(file.readAt(9000, 2, buffer));
  EXPECT_TRUE(file.readFailed());
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(file.position(), 7);
  // Both refills failed before any block was asked for.
  EXPECT_TRUE(fs.reads.empty());
}

TEST_F(TfileTest, AnErrorOfTheBlockReadIsRaised) {
  fs.addFile("/f", "data");
  ASSERT_TRUE(file.open("/f"));
  fs.fault = [](FakeOperation op) { return op == FakeOperation::kRead ? EIO : 0; };
  // A device error is thrown, whereas the end of the file is only reported through the return
  // value and readFailed.
  EXPECT_THROW(file.readByte(), platform::IoError);
}

TEST_F(TfileTest, SeekToTheStartReopensTheFileByNameOnceItHasBeenRead) {
  const std::string content = numberedBytes(20000);
  fs.addFile("/f", content);
  ASSERT_TRUE(file.open("/f"));
  EXPECT_EQ(fs.opens, 1);
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(content[0]));  // still at its first byte
  EXPECT_EQ(fs.opens, 1);
  ASSERT_TRUE(file.seek(10000));
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(content[10000]));
  fs.setContent("/f", "replaced");  // the name now stands for other bytes
  ASSERT_TRUE(file.seek(0));
  EXPECT_EQ(fs.opens, 2);
  // The window at 10000 does not hold byte 0, so this needs a refill. The first block read covered
  // offset 0 of the old content, whose byte there is 0, so an 'r' shows that the reopen made the
  // read-ahead forget it.
  EXPECT_EQ(file.readByte(), 'r');
  // A reopen that fails keeps the position.
  fs.setContent("/f", content);
  ASSERT_TRUE(file.seek(9000));
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(content[9000]));
  fs.fault = [](FakeOperation op) { return op == FakeOperation::kOpen ? ENOENT : 0; };
  EXPECT_FALSE(file.seek(0));
  EXPECT_EQ(file.position(), 9001);
  uint8_t b = 0;
  // After the failed reopen there is no handle to refill from, and offset 100 lies before the
  // window that starts at 9000.
  EXPECT_FALSE(file.readAt(100, 1, &b));
}

TEST_F(TfileTest, CloseTwiceIsFineAndAFailedCloseKeepsTheFileOpen) {
  fs.addFile("/f", "data");
  ASSERT_TRUE(file.open("/f"));
  fs.fault = [](FakeOperation op) { return op == FakeOperation::kClose ? EIO : 0; };
  EXPECT_FALSE(file.close());
  // isOpen stays true after a failed close so that close can be called again; it does not mean
  // that the file can still be read.
  EXPECT_TRUE(file.isOpen());
  // The handle is gone all the same: a refill fails as on a closed file, raising nothing.
  uint8_t b = 0;
  EXPECT_FALSE(file.readAt(2, 1, &b));
  EXPECT_TRUE(file.readFailed());
  EXPECT_TRUE(fs.reads.empty());
  fs.fault = nullptr;
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.isOpen());
}

TEST_F(TfileTest, AClosedFileServesOnlyWhatItsWindowStillHolds) {
  fs.addFile("/a", numberedBytes(20000));
  ASSERT_TRUE(file.open("/a"));
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(numberedBytes(1)[0]));
  ASSERT_TRUE(file.close());
  uint8_t b = 0;
  // The first readByte filled the window with [0, 8192), so offset 100 needs no handle and 9000
  // does.
  EXPECT_TRUE(file.readAt(100, 1, &b));
  EXPECT_FALSE(file.readAt(9000, 1, &b));
  fs.fault = [](FakeOperation) { return 0; };
  // No "/b" exists. Even a failed open discards the old window, so offset 100, served a moment
  // ago, now fails.
  EXPECT_FALSE(file.open("/b"));
  EXPECT_FALSE(file.readAt(100, 1, &b));
}

TEST_F(TfileTest, DestroyRaisesAFailedCloseAndReleasesTheWindow) {
  fs.addFile("/f", "data");
  ASSERT_TRUE(file.open("/f"));
  fs.fault = [](FakeOperation op) { return op == FakeOperation::kClose ? EIO : 0; };
  // Where close returns false, destroy throws. It can be called again afterwards and then
  // completes.
  EXPECT_THROW(file.destroy(), platform::IoError);
  fs.fault = nullptr;
  file.destroy();
  EXPECT_FALSE(file.isOpen());
}

}  // namespace

namespace {

// The window is a view into the reader's read-ahead: every step that refills the read-ahead
// or makes it forget its blocks must leave the window serving the same bytes.
TEST(TfileWindow, ServesTheSameBytesAfterEverythingThatRefillsOrForgetsTheReadAhead) {
  FakeFileSystem fs;
  const std::string content = numberedBytes(50000);
  fs.addFile("/f", content);
  tfile::Tfile file(8192, fs);
  std::vector<int64_t> refills;
  file.recordRefills(&refills);
  ASSERT_TRUE(file.open("/f"));
  // An unchanged refill count proves that the byte came from the window and was not fetched again.
  // A failed ASSERT_TRUE in here leaves only the lambda, so the test goes on with the next step.
  auto expectHeld = [&](int32_t offset, const char* after) {
    const std::size_t refillsBefore = refills.size();
    uint8_t c = 0;
    ASSERT_TRUE(file.readAt(offset, 1, &c)) << after;
    EXPECT_EQ(c, static_cast<uint8_t>(content[static_cast<std::size_t>(offset)])) << after;
    EXPECT_EQ(refills.size(), refillsBefore) << after << ": the window should hold it";
  };
  uint8_t c = 0;
  ASSERT_TRUE(file.readAt(45000, 1, &c));
  // The refill at 50000 gets no bytes and must not replace the window [45000, 50000) that the next
  // check reads from.
  EXPECT_FALSE(file.readAt(50000, 1, &c));  // a fill that finds the end of the file
  expectHeld(45001, "a failed refill");
  ASSERT_TRUE(file.readAt(30000, 1, &c));
  auto output = fs.createOutput("/out", "/f");
  ASSERT_TRUE(file.copyRange(0, 1000, *output));
  expectHeld(30002, "a copy");
  ASSERT_TRUE(file.readAt(10000, 1, &c));
  // The reopen empties the read-ahead but not the window, which still covers [10000, 18192)
  // although the position is now 0.
  ASSERT_TRUE(file.seek(0));  // reopens: the read-ahead forgets the old file's blocks
  expectHeld(10003, "the reopen");
  ASSERT_TRUE(file.readAt(20000, 1, &c));
  ASSERT_TRUE(file.close());
  expectHeld(20001, "the close");
  file.destroy();
}

}  // namespace
