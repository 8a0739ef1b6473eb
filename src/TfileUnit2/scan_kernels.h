// The loops of the window scan, one set per instruction set, and the small pieces they
// share. Every loop reports exactly the first whole match in its range; they differ only
// in speed.
#pragma once

#include <cstdint>

#include "TfileUnit2/search_plan.h"

namespace scan {

/// The candidates in mask (bit i: the start s + i), verified in order: the first whole
/// match, or -1.
inline int64_t verify(uint64_t mask, int64_t s, const uint8_t* data, const SearchPlan& plan) {
  while (mask != 0) {
    const int64_t candidate = s + __builtin_ctzll(mask);
    if (matchesWhole(data + candidate, plan)) return candidate;
    mask &= mask - 1;
  }
  return -1;
}

/// Starts from `end` on are no candidates.
inline uint64_t endingBefore(uint64_t mask, int64_t end) {
  return end >= 64 ? mask : end <= 0 ? 0 : mask & ((uint64_t{1} << end) - 1);
}

using ThinLoop = int64_t (*)(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan);

/// The loops of one instruction set for a plan: its filter (pair or rarest first) with its
/// folding.
struct Loops {
  ThinLoop thin = nullptr;
};

Loops portableLoops(const SearchPlan& plan);
/// False when this build has no x86 code (another processor, or another compiler).
bool haveX86Loops();
Loops x86Loops(ScanInstructions set, const SearchPlan& plan);
/// True when the processor runs AVX2 code.
bool processorHasAvx2();

}  // namespace scan
