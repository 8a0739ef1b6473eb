// What the scan's tests share: data on which the scan's guard has to change its filter,
// and a way to run the scan with each instruction set this processor has.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tfile/search_plan.h"

namespace testing_support {

/// Stretches of random lengths in [minStretch, maxStretch] that alternate between thin
/// ones (bytes drawn from `thin`) and dense ones: runs of 1 to longestRun bytes drawn from
/// `fill`, each run followed by one byte of `thin`. On a dense stretch a filter on two
/// positions of a pattern made of `fill` bytes finds candidates that keep failing.
inline std::string stretchedData(std::mt19937& rng, std::size_t length, const std::string& fill,
                                 int longestRun, const std::string& thin, int minStretch,
                                 int maxStretch) {
  std::uniform_int_distribution<std::size_t> pickThin(0, thin.size() - 1);
  std::uniform_int_distribution<std::size_t> pickFill(0, fill.size() - 1);
  std::uniform_int_distribution<int> runLength(1, longestRun);
  std::uniform_int_distribution<int> stretchLength(minStretch, maxStretch);
  std::string data;
  bool dense = rng() % 2 == 0;
  while (data.size() < length) {
    const std::size_t end = std::min(length, data.size() + stretchLength(rng));
    while (data.size() < end) {
      if (dense)
        for (int n = runLength(rng); n > 0 && data.size() < end; --n) data += fill[pickFill(rng)];
      if (data.size() < end) data += thin[pickThin(rng)];
    }
    dense = !dense;
  }
  return data;
}

/// The instruction sets that the scan can use on this processor, lowest first.
inline std::vector<tfile::ScanInstructions> availableScanInstructions() {
  std::vector<tfile::ScanInstructions> sets;
  for (tfile::ScanInstructions set :
       {tfile::ScanInstructions::kPortable, tfile::ScanInstructions::kSse2,
        tfile::ScanInstructions::kAvx2}) {
    if (set <= tfile::bestScanInstructions()) sets.push_back(set);
  }
  return sets;
}

inline const char* nameOf(tfile::ScanInstructions set) {
  switch (set) {
    case tfile::ScanInstructions::kPortable:
      return "portable";
    case tfile::ScanInstructions::kSse2:
      return "SSE2";
    case tfile::ScanInstructions::kAvx2:
      return "AVX2";
  }
  return "?";
}

/// Limits the scan to one instruction set while it lives.
class ScanInstructionsLimit {
 public:
  explicit ScanInstructionsLimit(tfile::ScanInstructions set) { tfile::limitScanInstructions(set); }
  ~ScanInstructionsLimit() { tfile::limitScanInstructions(tfile::bestScanInstructions()); }
  ScanInstructionsLimit(const ScanInstructionsLimit&) = delete;
  ScanInstructionsLimit& operator=(const ScanInstructionsLimit&) = delete;
};

}  // namespace testing_support

/// Names the set in test listings.
inline void PrintTo(tfile::ScanInstructions set, std::ostream* out) {
  *out << testing_support::nameOf(set);
}
