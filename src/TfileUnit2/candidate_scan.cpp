// The window scan of the search: candidates are the starts whose two rarest pattern
// positions match (compared 64 starts at a time where the processor has vector
// instructions), and only those are compared in full. A single filter position without
// folding goes to memchr, which the C library tunes better than anything here.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "TfileUnit2/scan_kernels.h"
#include "TfileUnit2/search_plan.h"

namespace {

/// The instruction set in use; -1 until the first scan asks.
std::atomic<int> instructionsInUse{-1};

int64_t scanMemchr(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const uint8_t* a = data + plan.first;
  const uint8_t value = plan.want[plan.first];
  int64_t s = from;
  while (s < to) {
    const void* found = std::memchr(a + s, value, static_cast<std::size_t>(to - s));
    if (found == nullptr) return -1;
    s = static_cast<const uint8_t*>(found) - a;
    if (matchesWhole(data + s, plan)) return s;
    ++s;
  }
  return -1;
}

int64_t pairPortable(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  const uint8_t* a = data + plan.first;
  const uint8_t* b = data + second;
  const uint8_t foldA = plan.fold[plan.first], wantA = plan.want[plan.first];
  const uint8_t foldB = plan.fold[second], wantB = plan.want[second];
  for (int64_t s = from; s < to; ++s) {
    if ((a[s] | foldA) == wantA && (b[s] | foldB) == wantB && matchesWhole(data + s, plan))
      return s;
  }
  return -1;
}

int inUse() {
  int set = instructionsInUse.load(std::memory_order_relaxed);
  if (set < 0) {
    set = static_cast<int>(bestScanInstructions());
    instructionsInUse.store(set, std::memory_order_relaxed);
  }
  return set;
}

scan::Loops loopsFor(const SearchPlan& plan) {
  const auto set = static_cast<ScanInstructions>(inUse());
  return set == ScanInstructions::kPortable ? scan::portableLoops(plan) : scan::x86Loops(set, plan);
}

}  // namespace

namespace scan {

Loops portableLoops(const SearchPlan&) {
  Loops loops;
  loops.thin = pairPortable;
  return loops;
}

}  // namespace scan

ScanInstructions bestScanInstructions() {
  if (!scan::haveX86Loops()) return ScanInstructions::kPortable;
  return scan::processorHasAvx2() ? ScanInstructions::kAvx2 : ScanInstructions::kSse2;
}

ScanInstructions limitScanInstructions(ScanInstructions most) {
  const ScanInstructions set = std::min(bestScanInstructions(), most);
  instructionsInUse.store(static_cast<int>(set), std::memory_order_relaxed);
  return set;
}

int64_t findInBuffer(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  if (from >= to) return -1;
  if (plan.thin == ThinFilter::kOneByte) return scanMemchr(data, from, to, plan);
  return loopsFor(plan).thin(data, from, to, plan);
}
