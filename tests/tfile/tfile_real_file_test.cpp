// The reader on a real file of the platform's own file layer, read ahead in big blocks.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/file_length.h"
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
  int32_t hit = 0;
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

}  // namespace
