// The range copy keeps a sparse file's holes: a hole of kHoleWorthKeeping bytes or more in
// the range is left a hole in the output, a shorter one is copied as its zero bytes, and a
// file that ends inside the range ends the copy there, hole or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/sparse_file.h"

namespace platform {
namespace {

using testing_support::RecordingOutput;
using testing_support::SparseInput;

constexpr int64_t kKeep = InputFile::kHoleWorthKeeping;

std::string contentOf(SparseInput& input, int64_t offset, int64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  bytes.resize(static_cast<std::size_t>(
      input.readBlockAt(offset, bytes.data(), static_cast<int32_t>(count))));
  return bytes;
}

TEST(RangeCopyHoles, LongHolesStayHolesShortOnesAreCopiedAndTheFilesEndEndsTheCopy) {
  struct Case {
    const char* what;
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> data;
    int64_t offset;
    int64_t count;
    std::vector<std::pair<int64_t, int64_t>> holes;  ///< in the output
  };
  const Case cases[] = {
      {"all data", 4 * kKeep, {{0, 4 * kKeep}}, 0, 4 * kKeep, {}},
      {"a long hole between data",
       10 * kKeep,
       {{0, kKeep}, {9 * kKeep, 10 * kKeep}},
       0,
       10 * kKeep,
       {{kKeep, 8 * kKeep}}},
      {"a short hole between data",
       3 * kKeep,
       {{0, kKeep}, {kKeep + 10, 3 * kKeep}},
       0,
       3 * kKeep,
       {}},
      {"a range that begins in a hole and ends in one",
       10 * kKeep,
       {{4 * kKeep, 5 * kKeep}},
       kKeep,
       8 * kKeep,
       {{0, 3 * kKeep}, {4 * kKeep, 4 * kKeep}}},
      {"nothing but a hole", 10 * kKeep, {}, 0, 10 * kKeep, {{0, 10 * kKeep}}},
      {"a range shorter than a hole worth keeping", 10 * kKeep, {}, 5, kKeep - 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SparseInput input(c.size, c.data);
    RecordingOutput output;
    EXPECT_EQ(input.copyTo(c.offset, c.count, output), c.count);
    EXPECT_TRUE(output.bytes == contentOf(input, c.offset, c.count));
    EXPECT_EQ(output.holes, c.holes);
  }
}

TEST(RangeCopyHoles, AFileThatEndsInsideTheRangeEndsTheCopyThere) {
  for (const bool endsInAHole : {false, true}) {
    SCOPED_TRACE(endsInAHole ? "in a hole" : "in data");
    const int64_t size = 5 * kKeep;
    SparseInput input(size, {{0, endsInAHole ? kKeep : size}});
    RecordingOutput output;
    EXPECT_EQ(input.copyTo(0, 10 * kKeep, output), size);
    EXPECT_EQ(static_cast<int64_t>(output.bytes.size()), size);
  }
}

}  // namespace
}  // namespace platform
