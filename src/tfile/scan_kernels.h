// The loops of the window scan, one set per instruction set, and the small pieces they
// share. Every loop reports exactly the first whole match in its range; they differ only
// in speed.
#pragma once

#include <cstdint>

#include "tfile/search_plan.h"

namespace tfile {

namespace scan {

/// A thin filter whose candidates keep failing hands over to the dense one: this many
/// failures...
constexpr int32_t kBurst = 16;
/// ...within this many bytes (one failure per 128 bytes costs more than the dense filter).
constexpr int64_t kBurstSpan = 2048;

/// The thin filter's failure count while one range is scanned; starts are offsets of the
/// buffer the loop was given.
struct Pace {
  int32_t failures;
  int64_t stretchStart;
  int64_t span;  ///< kBurstSpan, or 0 when there is no dense filter to hand over to
  int64_t stop;  ///< set when the loop stopped for the dense filter: the first untried start
};

/// The candidates in mask (bit i: the start s + i), verified in order: the first whole
/// match, or -1. Counts the failures; when they come too thick, sets pace.stop behind the
/// last one tried.
inline int64_t verifyThin(uint64_t mask, int64_t s, const uint8_t* data, const SearchPlan& plan,
                          Pace& pace) {
  while (mask != 0) {
    const int64_t candidate = s + __builtin_ctzll(mask);
    if (matchesWhole(data + candidate, plan)) return candidate;
    if (++pace.failures >= kBurst) {
      if (candidate - pace.stretchStart < pace.span) {
        pace.stop = candidate + 1;
        return -1;
      }
      pace.failures = 0;
      pace.stretchStart = candidate;
    }
    mask &= mask - 1;
  }
  return -1;
}

/// The dense filter's candidates, verified in order (they seldom fail).
inline int64_t verifyDense(uint64_t mask, int64_t s, const uint8_t* data, const SearchPlan& plan) {
  while (mask != 0) {
    const int64_t candidate = s + __builtin_ctzll(mask);
    if (matchesWhole(data + candidate, plan)) return candidate;
    mask &= mask - 1;
  }
  return -1;
}

/// The first whole match in [from, to), start by start: for ranges too short for a step.
inline int64_t firstWhole(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  for (int64_t s = from; s < to; ++s)
    if (matchesWhole(data + s, plan)) return s;
  return -1;
}

/// Bit i set where the run's byte fills the run from i on; low and high mark the run's
/// byte in 128 consecutive bytes. Shifts is the filter's shiftCount: all but the last
/// shift are the powers of two 1, 2, 4, ..., so they are constants of the code.
template <int Shifts>
inline uint64_t wholeRuns(uint64_t low, uint64_t high, int lastShift) {
  for (int i = 0; i + 1 < Shifts; ++i) {
    low &= (low >> (1 << i)) | (high << (64 - (1 << i)));
    high &= high >> (1 << i);
  }
  if (Shifts > 0) low &= (low >> lastShift) | (high << (64 - lastShift));
  return low;
}

/// The same for any shift count (the portable loop's form).
inline uint64_t wholeRuns(uint64_t low, uint64_t high, const DenseFilter& dense) {
  for (int32_t i = 0; i < dense.shiftCount; ++i) {
    const int k = dense.shifts[i];
    low &= (low >> k) | (high << (64 - k));
    high &= high >> k;
  }
  return low;
}

/// Starts that are smaller than `first` are no candidates.
inline uint64_t startingAt(uint64_t mask, int64_t first) {
  return first <= 0 ? mask : first >= 64 ? 0 : mask & (~uint64_t{0} << first);
}
/// Starts from `end` on are no candidates.
inline uint64_t endingBefore(uint64_t mask, int64_t end) {
  return end >= 64 ? mask : end <= 0 ? 0 : mask & ((uint64_t{1} << end) - 1);
}

/// The loops of one instruction set for a plan: its thin filter (pair or rarest first)
/// with its folding, and its dense filter.
using Loops = ScanLoops;
using ThinLoop = decltype(Loops::thin);
using DenseLoop = decltype(Loops::dense);

Loops portableLoops(const SearchPlan& plan);
/// False when this build has no x86 code (another processor, or another compiler).
bool haveX86Loops();
Loops x86Loops(ScanInstructions set, const SearchPlan& plan);
/// True when the processor runs AVX2 code.
bool processorHasAvx2();

}  // namespace scan

}  // namespace tfile
