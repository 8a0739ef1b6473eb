// Copies made as clones, for real, on a file system that shares storage between files
// (XFS, btrfs): the copy and the patched file hold the bytes that a copy front to back
// holds, and share every block but the hits' with the searched file, also where the hits
// lie beyond what 32-bit offsets reach. The scratch directory must be on such a file
// system: tests/e2e/posix/cloned_copy_mounts.sh runs these tests on XFS and btrfs loop
// mounts (as root). Elsewhere they are skipped, unless QORVIT_CLONES_REQUIRED is set, which
// that script does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/large_file.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ScratchDir;

// The note of a patch whose file has a second name (original.*), which keeps the old bytes.
const std::string kOriginalKeepsTheOldBytes = " (1 weiterer Name beh\xE4lt den alten Inhalt)";
namespace fs = std::filesystem;

bool canClone(const ScratchDir& dir) {
  const std::string source = dir.write("probe-source", std::string(4096, 'p'));
  const int in = open(source.c_str(), O_RDONLY);
  const int out = open((dir.prefix() + "probe-clone").c_str(), O_WRONLY | O_CREAT, 0600);
  const bool cloned = in >= 0 && out >= 0 && ioctl(out, FICLONE, in) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  fs::remove(dir.prefix() + "probe-source");
  fs::remove(dir.prefix() + "probe-clone");
  return cloned;
}

// How a file's bytes are stored, as the file system tells once everything written is on
// the disk: shared with another file, or the file's own. A hole is neither.
struct Storage {
  int64_t shared = 0;
  int64_t own = 0;
};

Storage storageOf(const std::string& path) {
  Storage storage;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return {-1, -1};
  constexpr unsigned kExtents = 256;
  std::vector<char> buffer(sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  uint64_t start = 0;
  for (bool last = false; !last;) {
    std::memset(buffer.data(), 0, buffer.size());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      const auto length = static_cast<int64_t>(extent.fe_length);
      ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0 ? storage.shared : storage.own) += length;
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) last = true;
      start = extent.fe_logical + extent.fe_length;
    }
  }
  close(fd);
  return storage;
}

int64_t sharedBytes(const std::string& path) { return storageOf(path).shared; }

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

void replaceAt(std::string& bytes, std::size_t offset, const std::string& with) {
  bytes.replace(offset, with.size(), with);
}

class ClonedCopyPosixE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (canClone(dir)) return;
    if (std::getenv("QORVIT_CLONES_REQUIRED") != nullptr) {
      FAIL() << dir.path() << " is on a file system that shares no storage between files";
    }
    GTEST_SKIP() << "the scratch directory's file system makes no clones (tmpfs, ext4); "
                    "tests/e2e/posix/cloned_copy_mounts.sh runs this on XFS and btrfs";
  }
  std::string full(const std::string& name) const { return dir.prefix() + name; }
  /// A same-length copy (or with patchMode a patch) of a sparse file of over 4 GiB whose
  /// hits lie on both sides of 2^31 and 2^32.
  void replaceHitsBeyond32Bits(bool patchMode);
  int64_t blockSize() const {
    struct stat info;
    return stat(dir.path().c_str(), &info) == 0 ? info.st_blksize : 4096;
  }

  ScratchDir dir;
};

TEST_F(ClonedCopyPosixE2E, ACopyOrPatchOfTheSameLengthSharesAllButTheHitsBlocks) {
  // 17 MiB (enough for worker threads to search it) with four hits: in the first block,
  // across a block border, inside, near the end.
  std::string content = randomBytes(17u << 20, 1);
  const std::size_t at[] = {3, 409600 - 2, 3u << 20, (17u << 20) - 9};
  for (std::size_t offset : at) replaceAt(content, offset, "Trial");
  auto patched = [&](int hits, const std::string& with) {
    std::string expected = content;
    for (int i = 0; i < hits; ++i) replaceAt(expected, at[i], with);
    return expected;
  };
  auto lengthened = [&] {
    std::string expected = content;
    for (auto it = std::rbegin(at); it != std::rend(at); ++it) expected.replace(*it, 5, "Finale");
    return expected;
  };
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string expected;
    bool shares;  ///< the copy is a clone: a replacement as long as the hit
    int hits;
    bool maxReached;  ///< -M stopped the search at the last of the hits
  };
  // With -M the hits behind the first are searched by worker threads: each count must
  // stop them at exactly the maximum.
  const Case cases[] = {
      {"copy", {"-N=Final"}, patched(4, "Final"), true, 4, false},
      {"patch", {"-N=Final", "-P"}, patched(4, "Final"), true, 4, false},
      {"at most one hit", {"-N=Final", "-M=1"}, patched(1, "Final"), true, 1, true},
      {"at most three hits", {"-N=Final", "-M=3"}, patched(3, "Final"), true, 3, true},
      {"a patch of at most two", {"-N=Final", "-M=2", "-P"}, patched(2, "Final"), true, 2, true},
      {"at most as many as there are",
       {"-N=Final", "-M=4", "-P"},
       patched(4, "Final"),
       true,
       4,
       true},
      {"bytes copied through", {"-J", "-N=F??al"}, patched(4, "Frial"), true, 4, false},
      {"a longer replacement", {"-N=Finale"}, lengthened(), false, 4, false},
  };
  for (const auto& c : cases) {
    for (const char* threads : {"--threads=1", "--threads=2", "--threads=8"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + threads);
      const bool patchMode = c.options.back() == "-P";
      dir.write("f.bin", content);
      // A second name of the searched file keeps its storage alive after -P replaced it.
      fs::create_hard_link(full("f.bin"), full("original.bin"));
      std::vector<std::string> arguments = {"f.bin", "-O=Trial", threads};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const auto result = testing_support::runQorvit(arguments, dir.path().string());
      const std::string written = patchMode ? "f.bin" : "f.$$$.bin";
      ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
      const std::string maxReached =
          ", max Trefferzahl bei pos " + std::to_string(at[c.hits - 1] + 5) + " erreicht";
      EXPECT_EQ(result.out.substr(result.out.find('\n') + 1),
                lines({full("f.bin") + " " + std::to_string(c.hits) + " Treffer" +
                       (c.maxReached ? maxReached : "") + " geschrieben zu " + full("f.$$$.bin") +
                       (patchMode ? kOriginalKeepsTheOldBytes : "")}));
      EXPECT_TRUE(dir.read(written) == c.expected) << "the written bytes differ";
      EXPECT_TRUE(dir.read("original.bin") == content) << "the searched file's bytes changed";
      const int64_t shared = sharedBytes(full(written));
      if (c.shares) {
        // Each hit's block or two have storage of their own.
        EXPECT_GE(shared, static_cast<int64_t>(content.size()) - 8 * blockSize());
      }
      std::vector<std::string> names = {"f.$$$.bin", "f.bin", "original.bin"};
      if (patchMode) names.erase(names.begin());
      EXPECT_EQ(dir.names(), names);
      for (const auto& name : dir.names()) fs::remove(full(name));
    }
  }
}

TEST_F(ClonedCopyPosixE2E, ASearchConfinedToASectionReplacesOnlyItsHitsInAClone) {
  testing_support::PeImageLayout layout;
  std::string code = randomBytes(2u << 20, 2);
  std::string data = randomBytes(2u << 20, 3);
  replaceAt(code, 1000, "Trial");
  replaceAt(data, 5000, "Trial");
  layout.sections = {{".text", code}, {".rdata", data}};
  const testing_support::PeImage image = testing_support::buildPe(layout);
  for (const bool patchMode : {false, true}) {
    SCOPED_TRACE(patchMode ? "patch" : "copy");
    dir.write("app.exe", image.bytes);
    fs::create_hard_link(full("app.exe"), full("original.exe"));
    std::vector<std::string> arguments = {"app.exe", "-Section:.rdata", "-O=Trial", "-N=Final"};
    if (patchMode) arguments.push_back("-P");
    const auto result = testing_support::runQorvit(arguments, dir.path().string());
    EXPECT_EQ(result.out, lines({"Trial =>Final", full("app.exe"),
                                 " 1 Treffer geschrieben zu " + full("app.$$$.exe") +
                                     (patchMode ? kOriginalKeepsTheOldBytes : "")}));
    std::string expected = image.bytes;
    replaceAt(expected, image.rawDataOffsets[1] + 5000, "Final");
    const std::string written = patchMode ? "app.exe" : "app.$$$.exe";
    EXPECT_TRUE(dir.read(written) == expected) << "the written bytes differ";
    EXPECT_GE(sharedBytes(full(written)), static_cast<int64_t>(expected.size()) - 2 * blockSize());
    for (const auto& name : dir.names()) fs::remove(full(name));
  }
}

void ClonedCopyPosixE2E::replaceHitsBeyond32Bits(bool patchMode) {
  // A sparse file of a little over 4 GiB with hits 64 KiB below 2^31, in the page that
  // starts at 2^31, across a page border above 2^32, and ending with the file's last byte,
  // which ends inside a page. Around each hit stand random bytes, so that a page taken from
  // anywhere but the hit's own place shows in the written bytes.
  constexpr int64_t k2GiB = int64_t{1} << 31;
  constexpr int64_t k4GiB = int64_t{1} << 32;
  constexpr int64_t kLength = k4GiB + 0x9123;
  const int64_t at[] = {k2GiB - 0x10000 + 11, k2GiB + 0x10, k4GiB + 0x2000 - 2, kLength - 5};
  constexpr int64_t kAround = 6000;         // random bytes on each side of a hit
  constexpr int64_t kSeen = kAround + 100;  // and some of the zeros beyond them
  // The bytes from kSeen before the hit to kSeen after it, or to the file's end.
  auto around = [&](int64_t hit, const std::string& with) {
    const std::string random = randomBytes(2 * kAround + 5, static_cast<unsigned>(hit));
    std::string bytes =
        std::string(kSeen - kAround, '\0') + random + std::string(kSeen - kAround, '\0');
    replaceAt(bytes, kSeen, with);
    bytes.resize(static_cast<std::size_t>(std::min<int64_t>(2 * kSeen + 5, kLength - hit + kSeen)));
    return bytes;
  };
  const std::string path = full("f.bin");
  testing_support::makeSparseFile(path, kLength);
  for (const int64_t hit : at) {
    testing_support::writeAtOffset(path, hit - kSeen, around(hit, "Trial"));
  }
  fs::create_hard_link(path, full("original.bin"));
  std::vector<std::string> arguments = {"f.bin", "-O=Trial", "-N=Final"};
  if (patchMode) arguments.push_back("-P");
  const auto result = testing_support::runQorvit(arguments, dir.path().string());
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out, lines({"Trial =>Final", full("f.bin") + " 4 Treffer geschrieben zu " +
                                                    full("f.$$$.bin") +
                                                    (patchMode ? kOriginalKeepsTheOldBytes : "")}));
  const std::string written = full(patchMode ? "f.bin" : "f.$$$.bin");
  EXPECT_EQ(testing_support::lengthOf(written), kLength);
  for (const int64_t hit : at) {
    SCOPED_TRACE(hit);
    const auto length = static_cast<int32_t>(2 * kSeen + 5);
    EXPECT_TRUE(testing_support::readAtOffset(written, hit - kSeen, length) == around(hit, "Final"))
        << "the written bytes around the hit differ";
    EXPECT_TRUE(testing_support::readAtOffset(full("original.bin"), hit - kSeen, length) ==
                around(hit, "Trial"))
        << "the searched file's bytes changed";
  }
  // Storage of its own only for the hits' pages, one or two each; the random bytes
  // around them are still shared with the searched file, the rest is a hole.
  const Storage storage = storageOf(written);
  EXPECT_GT(storage.shared, 0);
  EXPECT_LE(storage.own, 8 * blockSize());
}

// Each a test of its own, so that cloned_copy_mounts.sh can run them side by side: the
// search through the 4 GiB takes most of their time.
TEST_F(ClonedCopyPosixE2E, ACopyWithHitsBeyond2GiBAnd4GiBIsWrittenIntoAClone) {
  replaceHitsBeyond32Bits(false);
}

TEST_F(ClonedCopyPosixE2E, APatchWithHitsBeyond2GiBAnd4GiBIsWrittenIntoAClone) {
  replaceHitsBeyond32Bits(true);
}

}  // namespace
