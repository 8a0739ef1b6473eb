// The program with several threads against itself with one: every byte of standard output
// and standard error and the exit code the same, for big files (searched in parallel
// blocks) with hits on the blocks' borders, dense overlapping hits, -M stops at a border,
// -V, -I, -J and -Section: ranges, and copies made as with one thread. (A worker takes
// 8 MiB at least: the files are big enough for two and for four.)
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/exe_image_builder.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ScratchDir;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Random bytes (none of them a letter of the patterns) with hits planted across the
// borders of 1 MiB blocks, a run of A across a border and scattered hits between them.
std::string bigContent(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string content(size, '\0');
  for (char& c : content) c = static_cast<char>(0x80 | (rng() & 0x7F));
  auto put = [&content](std::size_t offset, const std::string& bytes) {
    if (offset + bytes.size() <= content.size()) content.replace(offset, bytes.size(), bytes);
  };
  for (std::size_t border = kMiB; border < size; border += kMiB) {
    put(border - 1, "abc");
    put(border - 6, "aBc");
    put(border + 2, "abc");
  }
  put(3 * kMiB - 1000, std::string(2001, 'A'));
  for (int i = 0; i < 200; ++i) put(rng() % size, i % 2 ? "abc" : "AxC");
  put(size - 3, "abc");
  return content;
}

class ThreadsE2E : public ::testing::Test {
 protected:
  ScratchDir dir;

  ProgramResult run(std::vector<std::string> arguments, const std::string& threads,
                    const ProgramOptions& options = {}) {
    if (!threads.empty()) arguments.push_back("--threads=" + threads);
    return testing_support::runQorvit(arguments, dir.path().string(), options);
  }

  // Every thread count gives what one thread gives.
  void expectSameAtEveryThreadCount(const std::vector<std::string>& arguments) {
    const ProgramResult alone = run(arguments, "1");
    for (const char* threads : {"2", "4", "16"}) {
      const ProgramResult split = run(arguments, threads);
      EXPECT_EQ(split.out, alone.out) << arguments[1] << ", " << threads << " threads";
      EXPECT_EQ(split.err, alone.err) << arguments[1] << ", " << threads << " threads";
      EXPECT_EQ(split.exitCode, alone.exitCode) << arguments[1] << ", " << threads << " threads";
    }
  }
};

TEST_F(ThreadsE2E, ABigFileGivesTheOneThreadOutputForEveryOptionAtEveryThreadCount) {
  dir.write("big.bin", bigContent(33 * kMiB + 12345, 1));
  const std::vector<std::vector<std::string>> runs = {
      {"big.bin", "-O=abc"},
      {"big.bin", "-O=abc", "-V"},
      {"big.bin", "-O=AAA", "-V"},
      {"big.bin", "-O=AA", "-M=600"},
      // The 8th hit is the one across the second border.
      {"big.bin", "-O=abc", "-M=8"},
      {"big.bin", "-O=ABC", "-I", "-V"},
      {"big.bin", "-O=a?C", "-J", "-I"},
      {"big.bin", "-O=zzz"},
  };
  for (const auto& arguments : runs) expectSameAtEveryThreadCount(arguments);
  // The run really found the border hits.
  const ProgramResult alone = run({"big.bin", "-O=abc", "-M=8"}, "1");
  EXPECT_NE(alone.out.find(" 8 Treffer, max Trefferzahl bei pos "), std::string::npos) << alone.out;
}

TEST_F(ThreadsE2E, ASectionOfABigExecutableGivesTheOneThreadOutput) {
  testing_support::PeImageLayout layout;
  layout.sections = {
      {".text", "abc code abc"}, {".data", bigContent(17 * kMiB + 777, 2)}, {".rdata", "abc"}};
  dir.write("app.exe", testing_support::buildPe(layout).bytes);
  expectSameAtEveryThreadCount({"app.exe", "-Section:.data", "-O=abc", "-V"});
  expectSameAtEveryThreadCount({"app.exe", "-Section:.data", "-O=abc", "-M=3"});
}

TEST_F(ThreadsE2E, ACopyIsMadeAsWithOneThreadAndTheEnvironmentSetsTheCount) {
  const std::string content = bigContent(17 * kMiB, 3);
  dir.write("big.bin", content);
  const ProgramResult alone = run({"big.bin", "-O=abc", "-N=XYZ"}, "1");
  const std::string copy = dir.read("big.$$$.bin");
  const ProgramResult split = run({"big.bin", "-O=abc", "-N=XYZ"}, "4");
  EXPECT_EQ(split.out, alone.out);
  EXPECT_EQ(dir.read("big.$$$.bin"), copy);
  EXPECT_EQ(dir.read("big.bin"), content);

  ProgramOptions fromEnvironment;
  fromEnvironment.environment = {"QORVIT_THREADS=4"};
  const ProgramResult one = run({"big.bin", "-O=abc", "-V"}, "1", fromEnvironment);
  EXPECT_EQ(run({"big.bin", "-O=abc", "-V"}, "", fromEnvironment).out, one.out);
  fromEnvironment.environment = {"QORVIT_THREADS=none"};
  EXPECT_EQ(run({"big.bin", "-O=abc", "-V"}, "", fromEnvironment).out, one.out);
}

TEST_F(ThreadsE2E, EveryKindOfCopyOfABigFileIsWrittenAsWithOneThread) {
  // One thread runs ahead of the copy; where the copy is a clone (a same-length
  // replacement on XFS or btrfs) the workers search behind the first hit.
  const std::string content = bigContent(17 * kMiB + 321, 4);
  const std::vector<std::vector<std::string>> runs = {
      {"big.bin", "-O=abc", "-N=XYZ"},
      {"big.bin", "-O=abc", "-N=XYZ", "-P"},
      {"big.bin", "-O=abc", "-N=XY"},
      {"big.bin", "-O=AA", "-N=zz", "-M=600", "-V"},
      {"big.bin", "-O=a?C", "-J", "-I", "-N=Q?R", "-P"},
      {"big.bin", "-O=zzz", "-N=QRS"},
  };
  for (const auto& arguments : runs) {
    const bool patchMode = arguments.back() == "-P";
    const std::string written = patchMode ? "big.bin" : "big.$$$.bin";
    dir.write("big.bin", content);
    const ProgramResult alone = run(arguments, "1");
    const std::string copy = dir.exists(written) ? dir.read(written) : "";
    for (const char* threads : {"2", "4", "16"}) {
      dir.write("big.bin", content);
      std::filesystem::remove(dir.path() / "big.$$$.bin");
      const ProgramResult split = run(arguments, threads);
      EXPECT_EQ(split.out, alone.out) << arguments[2] << ", " << threads << " threads";
      EXPECT_EQ(split.err, alone.err) << arguments[2] << ", " << threads << " threads";
      EXPECT_EQ(split.exitCode, alone.exitCode) << arguments[2] << ", " << threads << " threads";
      EXPECT_TRUE((dir.exists(written) ? dir.read(written) : "") == copy)
          << arguments[2] << ", " << threads << " threads: the written bytes differ";
    }
    std::filesystem::remove(dir.path() / "big.$$$.bin");
  }
}

TEST_F(ThreadsE2E, APatchInPlaceIsMadeAtEveryThreadCountWithAndWithoutASection) {
  // Windows refuses to put a copy in the place of a file that is still open: every reader
  // of the file (the walk's workers, the section probe, the search ahead of a big file's
  // copy) must be closed before the replacement, whatever the thread count.
  testing_support::PeImageLayout layout;
  layout.sections = {{".text", "QQ code QQ"}, {".data", "QQ data"}};
  const testing_support::PeImage small = testing_support::buildPe(layout);
  layout.sections[1].data = bigContent(2 * kMiB, 5) + "QQ";
  const testing_support::PeImage big = testing_support::buildPe(layout);
  const auto patched = [](const testing_support::PeImage& image, bool sectionOnly) {
    std::string bytes = image.bytes;
    for (std::size_t at = 0; (at = bytes.find("QQ", at)) != std::string::npos; at += 2) {
      const bool inText = at >= image.rawDataOffsets[0] && at < image.rawDataOffsets[1];
      if (!sectionOnly || inText) bytes.replace(at, 2, "ZZ");
    }
    return bytes;
  };
  struct Tree {
    std::vector<std::string> arguments;
    std::vector<std::string> files;  ///< the big one last
  };
  const Tree trees[] = {
      {{"p.exe"}, {"p.exe"}},
      {{"*.exe", "-S"}, {"a.exe", "sub/b.exe", "sub/c.exe", "sub/deeper/d.exe", "z/big.exe"}},
  };
  for (const Tree& tree : trees) {
    for (const bool sectionOnly : {false, true}) {
      for (const char* threads : {"1", "3", "8"}) {
        const std::string what =
            tree.arguments[0] + (sectionOnly ? " -Section:.text, " : ", ") + threads + " threads";
        for (const std::string& name : tree.files) {
          dir.write(name,
                    name == tree.files.back() && tree.files.size() > 1 ? big.bytes : small.bytes);
          // A copy left by a failed case would be searched by the next one.
          std::filesystem::remove(dir.path() / (name.substr(0, name.size() - 4) + ".$$$.exe"));
        }
        std::vector<std::string> arguments = tree.arguments;
        arguments.insert(arguments.end(), {"-O=QQ", "-N=ZZ", "-P"});
        if (sectionOnly) arguments.push_back("-Section:.text");
        const ProgramResult result = run(arguments, threads);
        EXPECT_EQ(result.exitCode, 0) << what << ": " << result.out << result.err;
        EXPECT_EQ(result.err, "") << what;
        for (const std::string& name : tree.files) {
          const bool isBig = name == tree.files.back() && tree.files.size() > 1;
          EXPECT_TRUE(dir.read(name) == patched(isBig ? big : small, sectionOnly))
              << what << ": " << name << " is not patched as it should be";
          const std::string copy = name.substr(0, name.size() - 4) + ".$$$.exe";
          EXPECT_FALSE(dir.exists(copy)) << what << ": " << copy << " was left";
        }
      }
    }
  }
}

TEST_F(ThreadsE2E, AThreadCountThatIsNoNumberEndsTheRunWithTheUsageText) {
  const ProgramResult result = run({"x.bin", "-O=abc", "--threads=many"}, "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("--threads=many: keine Thread-Zahl von 1 bis 64"), std::string::npos)
      << result.err;
}

}  // namespace
