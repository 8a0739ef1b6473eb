/*
 * Provides the benchmarks with one input file of fixed size and hands back its path. binaryData
 * checks for the file and calls make when the check fails; make joins up the ELF files it finds,
 * then overwrites bytes at the offsets plantOffsets draws. The work is done under a temporary name
 * and renamed last, so a run killed midway puts no half-made file at the final path.
 */
#include "bench_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

const std::string kRarePattern = "qZxJvKwY";
// The length is given because a string built from the literal alone would stop at its leading zero
// byte.
const std::string kZeroFirstPattern = std::string("\0pVnHtRs", 8);

namespace {

namespace fs = std::filesystem;

const char* kDirectory = "/tmp/qorvit-bench";
const char* kFile = "/tmp/qorvit-bench/bin.dat";

bool isElf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
         magic[3] == 'F';
}

// Every 4th planted copy straddles an 8 KiB and a 128 KiB border (and so a read-ahead
// border); the others lie at random offsets.
std::vector<int64_t> plantOffsets(std::size_t length, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> pick(0, kDataSize - 1 - static_cast<int64_t>(length));
  std::vector<int64_t> offsets;
  for (int i = 0; i < kPlanted; ++i) {
    if (i % 4 == 0) {
      // Goes up to the next multiple of 128 KiB: a pick of 200000 gives 262144, and the copy
      // starts at 262141. When the border is the end of the data, the minimum puts the copy 16
      // bytes before the end, so that it still fits.
      const int64_t border = (pick(rng) / (128 * 1024) + 1) * (128 * 1024);
      offsets.push_back(std::min<int64_t>(border - 3, kDataSize - 16));
    } else {
      offsets.push_back(pick(rng));
    }
  }
  return offsets;
}

void make() {
  fs::create_directories(kDirectory);
  const std::string partial = std::string(kFile) + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 20);
    int64_t written = 0;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator("/usr/lib",
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      std::error_code error;
      if (it->is_regular_file(error) && !it->is_symlink(error) && isElf(it->path()))
        files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same data for the same set of files.
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error("no executable files below /usr/lib");
    // Repeat the files only if /usr/lib holds less than 1 GiB of them.
    for (std::size_t i = 0; written < kDataSize; i = (i + 1) % files.size()) {
      std::ifstream in(files[i], std::ios::binary);
      while (written < kDataSize && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(
                                   std::min<int64_t>(buffer.size(), kDataSize - written)));
        out.write(buffer.data(), in.gcount());
        written += in.gcount();
      }
    }
  }
  {
    // Opening for in as well as out keeps the bytes already written; out alone would truncate
    // them.
    std::fstream file(partial, std::ios::binary | std::ios::in | std::ios::out);
    unsigned seed = 42;
    for (const std::string* pattern : {&kRarePattern, &kZeroFirstPattern}) {
      for (int64_t offset : plantOffsets(pattern->size(), seed++)) {
        file.seekp(offset);
        file.write(pattern->data(), static_cast<std::streamsize>(pattern->size()));
      }
    }
  }
  fs::rename(partial, kFile);
}

}  // namespace

std::string binaryData() {
  struct stat info;
  if (stat(kFile, &info) != 0 || info.st_size != kDataSize) {
    std::fprintf(stderr, "making %s from the executables in /usr/lib...\n", kFile);
    make();
  }
  return kFile;
}

}  // namespace bench
