// The window scan of the search: candidates are the starts that pass a filter on a few
// pattern positions (compared 64 starts at a time where the processor has vector
// instructions), and only those are compared in full. While candidates are rare, a
// filter on the two rarest positions is the cheapest; where they come thick and fail
// (a pattern of zero bytes in an executable), a guard hands over to the dense filter,
// and back again once the data thins out. A single filter position without folding goes
// to memchr, which the C library tunes better than anything here. A pattern longer than
// the checked words is compared in those only, and the linear scan decides the candidates
// that pass them (linear_scan.h).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "tfile/linear_scan.h"
#include "tfile/scan_kernels.h"
#include "tfile/search_plan.h"

namespace tfile {

namespace {

using scan::Pace;

/// The dense filter runs this far before the thin one is tried again...
constexpr int64_t kFirstProbe = 4096;
/// ...twice as far each time the thin filter soon fails again, up to this.
constexpr int64_t kLongestProbe = int64_t{1} << 20;

/// The longest stretch that the linear scan goes before the window scan is tried again.
constexpr int64_t kLongestLinearRun = int64_t{1} << 20;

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

int64_t pairPortable(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan,
                     Pace& pace) {
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  const uint8_t* a = data + plan.first;
  const uint8_t* b = data + second;
  const uint8_t foldA = plan.fold[plan.first], wantA = plan.want[plan.first];
  const uint8_t foldB = plan.fold[second], wantB = plan.want[second];
  for (int64_t s = from; s < to; ++s) {
    if ((a[s] | foldA) != wantA || (b[s] | foldB) != wantB) continue;
    const int64_t hit = scan::verifyThin(1, s, data, plan, pace);
    if (hit >= 0) return hit;
    if (pace.stop >= 0) return -1;
  }
  return -1;
}

uint64_t maskPortable(const uint8_t* p, uint8_t fold, uint8_t want) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= uint64_t{(p[i] | fold) == want} << i;
  return mask;
}

int64_t densePortable(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const DenseFilter& dense = plan.dense;
  const uint8_t runFold = plan.fold[dense.runStart], runWant = plan.want[dense.runStart];
  int64_t s = from;
  for (; to - s >= 64; s += 64) {
    const uint8_t* run = data + dense.runStart + s;
    uint64_t bits = scan::wholeRuns(maskPortable(run, runFold, runWant),
                                    maskPortable(run + 64, runFold, runWant), dense);
    if (dense.other >= 0)
      bits &= maskPortable(data + dense.other + s, plan.fold[dense.other], plan.want[dense.other]);
    const int64_t hit = scan::verifyDense(bits, s, data, plan);
    if (hit >= 0) return hit;
  }
  return scan::firstWhole(data, s, to, plan);
}

int inUse() {
  int set = instructionsInUse.load(std::memory_order_relaxed);
  if (set < 0) {
    set = static_cast<int>(bestScanInstructions());
    instructionsInUse.store(set, std::memory_order_relaxed);
  }
  return set;
}

const scan::Loops& loopsFor(const SearchPlan& plan, ScanGuard& guard) {
  const int set = inUse();
  if (guard.loops.plan != &plan || guard.loops.set != set) {
    const auto instructions = static_cast<ScanInstructions>(set);
    guard.loops = instructions == ScanInstructions::kPortable ? scan::portableLoops(plan)
                                                              : scan::x86Loops(instructions, plan);
    guard.loops.plan = &plan;
    guard.loops.set = set;
  }
  return guard.loops;
}

void toDense(ScanGuard& guard) {
  // A thin filter that failed again soon after it took over: the data is still dense.
  const bool soon = guard.probe > 0 && guard.thinRun < 2 * scan::kBurstSpan;
  guard.probe = soon ? std::min(2 * guard.probe, kLongestProbe) : kFirstProbe;
  guard.denseLeft = guard.probe;
  guard.dense = true;
  ++guard.switches;
}

void toThin(ScanGuard& guard) {
  guard.dense = false;
  guard.failures = 0;
  guard.stretch = 0;
  guard.thinRun = 0;
  ++guard.switches;
}

// For a capped plan, whose checked words alone pass every start of a long run: the
// positions that the filters test.
bool passesFilter(const uint8_t* p, const SearchPlan& plan) {
  const auto matches = [p, &plan](int32_t k) {
    return k < 0 || (p[k] | plan.fold[k]) == plan.want[k];
  };
  return matches(plan.first) && matches(plan.second) && matches(plan.dense.other);
}

// The first start in [from, to) that passes the filter and matches the checked words: for a
// plan that is not capped, the first whole match.
__attribute__((always_inline)) inline int64_t firstCandidate(const uint8_t* data, int64_t from,
                                                             int64_t to, const SearchPlan& plan,
                                                             ScanGuard& guard) {
  if (from >= to) return -1;
  // Hits back to back (a run of them) are found without setting up a filter.
  if (matchesWhole(data + from, plan) && (!plan.capped || passesFilter(data + from, plan)))
    return from;
  int64_t s = from + 1;
  if (plan.thin == ThinFilter::kOneByte) return scanMemchr(data, s, to, plan);
  const scan::Loops& loops = loopsFor(plan, guard);
  while (s < to) {
    if (guard.dense && guard.denseLeft <= 0) toThin(guard);
    if (guard.dense) {
      const int64_t end = std::min(to, s + guard.denseLeft);
      const int64_t hit = loops.dense(data, s, end, plan);
      guard.denseLeft -= (hit >= 0 ? hit + 1 : end) - s;
      if (hit >= 0) return hit;
      s = end;
      continue;
    }
    Pace pace{guard.failures, s - guard.stretch, plan.dense.usable ? scan::kBurstSpan : 0, -1};
    const int64_t hit = loops.thin(data, s, to, plan, pace);
    const int64_t reached = hit >= 0 ? hit : pace.stop >= 0 ? pace.stop : to;
    guard.thinRun += reached - s;
    if (pace.stop < 0) {
      guard.failures = pace.failures;
      guard.stretch = reached - pace.stretchStart;
      return hit;
    }
    s = pace.stop;
    toDense(guard);
  }
  return -1;
}

}  // namespace

namespace scan {

Loops portableLoops(const SearchPlan&) {
  Loops loops;
  loops.thin = pairPortable;
  loops.dense = densePortable;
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

int64_t findInBuffer(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan,
                     ScanGuard& guard) {
  if (!plan.capped) return firstCandidate(data, from, to, plan, guard);
  // The filter and the checked words pass few starts of typical data; each one that
  // passes goes to the linear scan, which decides it and those behind it without reading
  // a byte more than a bounded number of times.
  // Going back to the window scan costs the linear scan its tables' state, and the window
  // scan reads the first piece's partial match again: that pays once the linear scan has
  // gone twice the pattern's length, and twice as far each time the window scan hands
  // back at once.
  const int64_t shortestRun = 2 * int64_t{plan.length};
  int64_t run = shortestRun;
  for (int64_t s = from; s < to;) {
    const int64_t candidate = firstCandidate(data, s, to, plan, guard);
    if (candidate < 0) return -1;
    run = s != from && candidate == s ? std::min(2 * run, kLongestLinearRun) : shortestRun;
    const int64_t hit = scanLinear(data, candidate, to, run, plan, guard, s);
    if (hit >= 0) return hit;
  }
  return -1;
}

}  // namespace tfile
