// Files far beyond what 32-bit offsets reach, observed from outside: hits planted across
// 2^31 and 2^32 and in the last bytes of a 5 GiB file are counted, shown, replaced and
// reported at their full offsets. The files are sparse, so they cost no disk space, and
// only the bytes a test checks are read back; the scratch directory removes them.
#include <gtest/gtest.h>

#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/large_file.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::readAtOffset;
using testing_support::ScratchDir;

constexpr int64_t k2GiB = int64_t{1} << 31;
constexpr int64_t k4GiB = int64_t{1} << 32;
constexpr int64_t k5GiB = int64_t{5} << 30;
// "needle" across 2^31, just above it, across 2^32, just above it, and in the last bytes.
const int64_t kNeedles[] = {k2GiB - 3, k2GiB + 5, k4GiB - 2, k4GiB + 7, k5GiB - 6};

class LargeFileE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string full(const std::string& name) const { return dir.prefix() + name; }
  testing_support::ProgramResult run(const std::vector<std::string>& arguments) {
    return testing_support::runQorvit(arguments, dir.path().string());
  }
  /// A file of length zero bytes with "needle" at each offset.
  std::string plant(const std::string& name, int64_t length, const std::vector<int64_t>& at) {
    const std::string path = full(name);
    testing_support::makeSparseFile(path, length);
    for (const int64_t offset : at) testing_support::writeAtOffset(path, offset, "needle");
    return path;
  }
};

TEST_F(LargeFileE2E, HitsBeyond32BitsAreCountedAndDumpedAtTheirFullOffsets) {
  plant("big.bin", k5GiB, {std::begin(kNeedles), std::end(kNeedles)});
  auto result = run({"big.bin", "-O=needle", "-V"});
  // Below 4 GiB the offset keeps its 8 digits; beyond, it takes the digits it needs.
  EXPECT_EQ(result.out,
            lines({"needle", full("big.bin"),
                   "7FFFFFF9: 00 00 00 00  - 6E 65 65 64 6C 65  - 00 00 6E 65 65 64 6C 65 00 00 "
                   "00 00 ",
                   "80000001: 6C 65 00 00  - 6E 65 65 64 6C 65  - 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 ",
                   "FFFFFFFA: 00 00 00 00  - 6E 65 65 64 6C 65  - 00 00 00 6E 65 65 64 6C 65 00 "
                   "00 00 ",
                   "100000003: 65 00 00 00  - 6E 65 65 64 6C 65  - 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 ",
                   "13FFFFFF6: 00 00 00 00  - 6E 65 65 64 6C 65  - 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 ",
                   " 5 Treffer"}));
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(LargeFileE2E, ACopyReplacesHitsAcross32BitBordersAndTheMaximumNamesItsFullPosition) {
  plant("big.bin", k5GiB, {std::begin(kNeedles), std::end(kNeedles)});
  auto result = run({"big.bin", "-O=needle", "-N=NEEDLE", "-M=4"});
  EXPECT_EQ(result.out,
            lines({"needle =>NEEDLE", full("big.bin") +
                                          " 4 Treffer, max Trefferzahl bei pos 4294967309 erreicht "
                                          "geschrieben zu " +
                                          full("big.$$$.bin")}));
  EXPECT_EQ(result.exitCode, 0);
  const std::string copy = full("big.$$$.bin");
  EXPECT_EQ(testing_support::lengthOf(copy), k5GiB);
  // The first four replaced, with the bytes around them as they were; the fifth, behind
  // the maximum, copied unchanged up to the very last byte.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(readAtOffset(copy, kNeedles[i] - 2, 10), std::string("\0\0NEEDLE\0\0", 10))
        << kNeedles[i];
  }
  EXPECT_EQ(readAtOffset(copy, k5GiB - 8, 100), std::string("\0\0needle", 8));
  EXPECT_EQ(readAtOffset(copy, 0, 4), std::string(4, '\0'));
}

TEST_F(LargeFileE2E, ASectionBeyond2GiBIsSearchedAndOneAcross4GiBIsNotCut) {
  // A small PE header at the front; one section's raw data begins beyond 2 GiB, another's
  // sum of PointerToRawData and SizeOfRawData lies beyond 4 GiB.
  testing_support::PeImageLayout layout;
  layout.sections = {{".text", "code"},
                     {".far", "", 0, 0x40000040, static_cast<uint32_t>(k2GiB + 0x1000), 0x1000},
                     {".edge", "", 0, 0x40000040, 0xFFFFF000u, 0x2000}};
  const std::string header = testing_support::buildPe(layout).bytes;
  const std::string path =
      plant("big.exe", k4GiB + 0x10000,
            {k2GiB + 0x100, k2GiB + 0x1010, k2GiB + 0x2010, k4GiB - 2, k4GiB + 0xFF0});
  testing_support::writeAtOffset(path, 0, header);

  auto far = run({"big.exe", "-Section:.far", "-O=needle", "-M=1"});
  EXPECT_EQ(far.out, lines({"needle", full("big.exe"),
                            " 1 Treffer, max Trefferzahl bei pos 2147487766 erreicht"}));
  auto edge = run({"big.exe", "-Section:.edge", "-O=needle"});
  EXPECT_EQ(edge.out, lines({"needle", full("big.exe"), " 2 Treffer"}));
}

}  // namespace
