// What the scan's tests share: a way to run the scan with each instruction set this
// processor has.
#pragma once

#include <vector>

#include "TfileUnit2/search_plan.h"

namespace testing_support {

/// The instruction sets that the scan can use on this processor, lowest first.
inline std::vector<ScanInstructions> availableScanInstructions() {
  std::vector<ScanInstructions> sets;
  for (ScanInstructions set :
       {ScanInstructions::kPortable, ScanInstructions::kSse2, ScanInstructions::kAvx2}) {
    if (set <= bestScanInstructions()) sets.push_back(set);
  }
  return sets;
}

inline const char* nameOf(ScanInstructions set) {
  switch (set) {
    case ScanInstructions::kPortable:
      return "portable";
    case ScanInstructions::kSse2:
      return "SSE2";
    case ScanInstructions::kAvx2:
      return "AVX2";
  }
  return "?";
}

/// Limits the scan to one instruction set while it lives.
class ScanInstructionsLimit {
 public:
  explicit ScanInstructionsLimit(ScanInstructions set) { limitScanInstructions(set); }
  ~ScanInstructionsLimit() { limitScanInstructions(bestScanInstructions()); }
  ScanInstructionsLimit(const ScanInstructionsLimit&) = delete;
  ScanInstructionsLimit& operator=(const ScanInstructionsLimit&) = delete;
};

}  // namespace testing_support
