// The pattern search's outcomes, case by case.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "support/fake_file_system.h"
#include "tfile/tfile.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

// Runs Tfile's search on fake files and checks what it returns and the offset it stores. One table
// covers single calls on a freshly opened file; the fixture tests cover what needs more, such as
// searches in a row, a closed, missing or shrunken file, and the windows that a scan loads. A hit
// stores its first offset, a finished scan without one stores the end of the range plus 1, and a
// search that cannot start stores -1.
struct SearchCase {
  const char* what;
  std::string content;
  std::string pattern;
  int64_t start;
  int64_t count;
  uint8_t joker;
  bool ignoreCase;
  bool found;
  int64_t hitOffset;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.what; }

// A miss shows how the range was clamped. In 20 bytes, start 10 and count 1000 end at 20 and give
// 21; start 2 and count -5 leave an empty range at 2 and give 3. A start equal to the size is
// still an empty range, one beyond it gives -1.
const SearchCase kCases[] = {
    {"plain hit", "xABy", "AB", 0, 4, 0, false, true, 1},
    {"hit at the start", "AAAA", "AA", 0, 4, 0, false, true, 0},
    {"behind the first hit", "AAAA", "AA", 2, 2, 0, false, true, 2},
    {"last byte cannot start a hit", "AAAA", "AA", 3, 1, 0, false, false, 5},
    {"overlap after a failed candidate", "AAAB", "AAB", 0, 4, 0, false, true, 1},
    {"joker matches any byte", "__AxC", "AJC", 0, 5, 'J', false, true, 2},
    {"joker matches itself", "__AJC", "AJC", 0, 5, 'J', false, true, 2},
    {"joker matches a letter", "__AAC", "AJC", 0, 5, 'J', false, true, 2},
    {"first byte is never a joker", "xBC", "JBC", 0, 3, 'J', false, false, 4},
    {"first byte equal to the joker", "xJBC", "JBC", 0, 4, 'J', false, true, 1},
    {"a file byte equal to the joker is no joker", "AJC", "AxC", 0, 3, 'J', false, false, 4},
    {"joker compared with the folded pattern", "AxC", "aJc", 0, 3, 'J', true, true, 0},
    {"lower-case joker never matches after folding", "AxC", "aja", 0, 3, 'j', true, false, 4},
    {"folding finds upper case", "..ABC", "abc", 0, 5, 0, true, true, 2},
    {"folding finds lower case", "..abc", "abc", 0, 5, 0, true, true, 2},
    {"folding finds mixed case", "..aBc", "abc", 0, 5, 0, true, true, 2},
    {"folding touches a-z only", "\xC4", "\xE4", 0, 1, 0, true, false, 2},
    {"folding leaves neighbours of the letters", "@[`{", "`{", 0, 4, 0, true, true, 2},
    {"no folding without ignoreCase", "ABC", "abc", 0, 3, 0, false, false, 4},
    {"start equal to the size", "abc", "a", 3, 10, 0, false, false, 4},
    {"start beyond the size", "abc", "a", 4, 10, 0, false, false, -1},
    {"count clamped to the file", std::string(20, 'z'), "q", 10, 1000, 0, false, false, 21},
    {"count 0", "aaaa", "a", 1, 0, 0, false, false, 2},
    {"negative count", "aaaa", "a", 2, -5, 0, false, false, 3},
    {"one-byte pattern", "xxYxY", "Y", 3, 2, 0, false, true, 4},
    {"a hit must lie inside the file", std::string("ab\0", 3), std::string("b\0\0", 3), 0, 3, 0,
     false, false, 4},
    {"a hit must lie inside the file, jokers too", "abJ", "bJJ", 0, 3, 'J', false, false, 4},
    {"pattern of zero bytes", std::string("x\0\0\0y", 5), std::string("\0\0", 2), 0, 5, 0, false,
     true, 1},
};

class SearchOutcome : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOutcome, IsTheExpectedOne) {
  const SearchCase& c = GetParam();
  FakeFileSystem fs;
  fs.addFile("/f", c.content);
  tfile::Tfile file(8192, fs);
  ASSERT_TRUE(file.open("/f"));
  // No row expects this value, so a search that leaves the offset unset fails.
  int64_t hit = 12345;
  EXPECT_EQ(file.search(c.start, c.count, c.pattern, hit, c.joker, c.ignoreCase), c.found);
  EXPECT_EQ(hit, c.hitOffset);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchOutcome, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

class SearchTest : public ::testing::Test {
 protected:
  // Declared before the reader, which is constructed with it, so it exists first and is destroyed
  // last.
  FakeFileSystem fs;
  tfile::Tfile file{8192, fs};
};

TEST_F(SearchTest, TheRangeBoundsOnlyWhereAHitBegins) {
  std::string content(400, '.');
  content.replace(199, 4, "WXYZ");
  content.replace(300, 4, "WXYZ");
  fs.addFile("/f", content);
  ASSERT_TRUE(file.open("/f"));
  int64_t hit = 0;
  // The range is 100 to 199, so a hit may begin at its last offset although its other three bytes
  // lie behind it.
  EXPECT_TRUE(file.search(100, 100, "WXYZ", hit, 0, false));
  EXPECT_EQ(hit, 199);
  // The range now ends at 299: the pattern at 300 is no hit, and 301 is the offset of a miss. One
  // more in count takes 300 in.
  EXPECT_FALSE(file.search(200, 100, "WXYZ", hit, 0, false));
  EXPECT_EQ(hit, 301);
  EXPECT_TRUE(file.search(200, 101, "WXYZ", hit, 0, false));
  EXPECT_EQ(hit, 300);
}

TEST_F(SearchTest, AOneBytePatternFindsEveryOffsetInOrder) {
  fs.addFile("/f", "a.a..aa");
  ASSERT_TRUE(file.open("/f"));
  std::vector<int64_t> hits;
  int64_t start = 0, hit = 0;
  while (file.search(start, 7 - start, "a", hit, 0, false)) {
    hits.push_back(hit);
    start = hit + 1;
  }
  EXPECT_EQ(hits, (std::vector<int64_t>{0, 2, 5, 6}));
  // The last search starts at 7, the size, with count 0, so the miss gives 7 + 1.
  EXPECT_EQ(hit, 8);
}

TEST_F(SearchTest, AFileThatCannotBeOpenedGivesMinusOneForEveryStart) {
  EXPECT_FALSE(file.open("/missing"));
  for (int64_t start : {0, 1, 100}) {
    int64_t hit = 0;
    EXPECT_FALSE(file.search(start, 10, "a", hit, 0, false));
    EXPECT_EQ(hit, -1);
  }
}

TEST_F(SearchTest, AClosedFileIsOpenedAgainByItsName) {
  fs.addFile("/f", "..needle");
  ASSERT_TRUE(file.open("/f"));
  ASSERT_TRUE(file.close());
  int64_t hit = 0;
  EXPECT_TRUE(file.search(0, 8, "needle", hit, 0, false));
  EXPECT_EQ(hit, 2);
  EXPECT_TRUE(file.isOpen());
}

TEST_F(SearchTest, AFailedPositioningAtStartGivesMinusOne) {
  fs.addFile("/f", std::string(20000, 'a'));
  ASSERT_TRUE(file.open("/f"));
  int64_t hit = 0;
  EXPECT_FALSE(file.search(-5, 10, "a", hit, 0, false));  // the file refuses the offset
  EXPECT_EQ(hit, -1);
  // Positioning at 0 opens the file again by its name, once it has been read.
  EXPECT_TRUE(file.search(10000, 10, "a", hit, 0, false));
  // From here each open fails while the other operations go on, so the search fails at the
  // reopening and not at a read.
  fs.fault = [](FakeOperation op) { return op == FakeOperation::kOpen ? ENOENT : 0; };
  EXPECT_FALSE(file.search(0, 10, "a", hit, 0, false));
  EXPECT_EQ(hit, -1);
}

TEST_F(SearchTest, TheCallersPatternIsNotChanged) {
  fs.addFile("/f", "ABC");
  ASSERT_TRUE(file.open("/f"));
  const std::string pattern = "abc";
  int64_t hit = 0;
  EXPECT_TRUE(file.search(0, 3, pattern, hit, 0, true));
  EXPECT_EQ(pattern, "abc");
}

TEST_F(SearchTest, AScanRefillsOncePerWindowAndOnlyWhereACandidateCrossesTheEnd) {
  std::string content(30000, 'x');
  content.replace(8190, 3, "abq");  // a candidate "abc" that crosses into the next window
  fs.addFile("/f", content);
  ASSERT_TRUE(file.open("/f"));
  std::vector<int64_t> refills;
  file.recordRefills(&refills);
  int64_t hit = 0;
  // The first window covers 0 to 8191, so the q at 8192 needs a new one. After the step back to
  // 8191, each further window begins 8192 bytes later, at 16383 and 24575, and the last reaches
  // past the end at 30000.
  EXPECT_FALSE(file.search(0, 30000, "abc", hit, 0, false));
  // The failed candidate at 8190 read 8192 from a new window, then stepped back to 8191.
  EXPECT_EQ(refills, (std::vector<int64_t>{0, 8192, 8191, 16383, 24575}));
  EXPECT_EQ(fs.reads.size(), 1u);  // all of them from one block of the read-ahead
  EXPECT_EQ(file.position(), 30000);
}

TEST_F(SearchTest, AHitAcrossTheWindowsEndIsFound) {
  std::string content(20000, 'x');
  content.replace(8189, 6, "needle");
  fs.addFile("/f", content);
  ASSERT_TRUE(file.open("/f"));
  int64_t hit = 0;
  EXPECT_TRUE(file.search(0, 20000, "needle", hit, 0, false));
  EXPECT_EQ(hit, 8189);
  // Three bytes of the hit lie in the first window and three in the next; the position ends right
  // behind the hit, at 8189 + 6.
  EXPECT_EQ(file.position(), 8195);
}

TEST_F(SearchTest, AFileThatShrankWhileItIsSearchedEndsTheScanWithoutAHit) {
  fs.addFile("/f", std::string(100000, 'x'));
  ASSERT_TRUE(file.open("/f"));
  // The file shrinks after it was opened; the miss below still gives 100000 + 1, so the range
  // follows the size known from the open.
  fs.setContent("/f", std::string(9000, 'x'));
  int64_t hit = 0;
  EXPECT_FALSE(file.search(0, 100000, "y", hit, 0, false));
  EXPECT_EQ(hit, 100001);
  // The scan has to stop once no more bytes come; asking again for each of the 91000 missing
  // offsets would take far more reads.
  EXPECT_LE(fs.reads.size(), 3u);
}

}  // namespace
