// The scan's loops for x86-64 processors: SSE2, which every one of them has, and AVX2,
// chosen at run time where the processor has it. (This tests the processor, not the
// operating system: the same code serves every platform.)
#include "tfile/scan_kernels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>

namespace tfile {

namespace {

using scan::Pace;

// The two filter positions' bytes; the second doubles the first when there is only one
// (the test is then repeated, which costs next to nothing).
struct Filter {
  // a[s] and b[s] are the bytes that the start s puts under the two filter positions, because the
  // positions are already added to the pointers. The loops therefore index both by the start
  // alone.
  const uint8_t* a;
  const uint8_t* b;
  uint8_t foldA, wantA, foldB, wantB;
};

// A plan with one position has a negative second, which must not be used as an index into fold and
// want, so the first takes its place.
Filter filterOf(const uint8_t* data, const SearchPlan& plan) {
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  return {data + plan.first,     data + second,     plan.fold[plan.first],
          plan.want[plan.first], plan.fold[second], plan.want[second]};
}

// ---- SSE2 ----------------------------------------------------------------------------

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The mask is widened to 64 bits before the shift: the upper quarters move by 32 and 48, which a
// 32-bit value cannot hold.
inline uint64_t bits16(__m128i m, int shift) {
  return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(m))} << shift;
}

// Bit i set where (p[i] | fold) == want, for 64 bytes.
inline uint64_t mask64Sse2(const uint8_t* p, __m128i fold, __m128i want) {
  // The fold bits are set in the data before the comparison, so want must have them set too: with
  // fold 0x20 and want 0x61, the bytes 0x41 and 0x61 both match. Each shift equals its load's
  // distance from p, which keeps bit i on byte i.
  return bits16(_mm_cmpeq_epi8(_mm_or_si128(load16(p), fold), want), 0) |
         bits16(_mm_cmpeq_epi8(_mm_or_si128(load16(p + 16), fold), want), 16) |
         bits16(_mm_cmpeq_epi8(_mm_or_si128(load16(p + 32), fold), want), 32) |
         bits16(_mm_cmpeq_epi8(_mm_or_si128(load16(p + 48), fold), want), 48);
}

// Where both filter positions match, 16 starts from p's offset; the loops are written
// out (a compiler at -O2 keeps small loops over vectors, and their vectors in memory).
template <bool FoldA, bool FoldB>
inline __m128i pair16(const uint8_t* a, const uint8_t* b, __m128i foldA, __m128i wantA,
                      __m128i foldB, __m128i wantB) {
  __m128i x = load16(a);
  __m128i y = load16(b);
  // FoldA and FoldB are settled at compile time, so a position without folding costs no OR.
  // Passing false for a position whose fold is not zero would lose matches.
  if (FoldA) x = _mm_or_si128(x, foldA);
  if (FoldB) y = _mm_or_si128(y, foldB);
  return _mm_and_si128(_mm_cmpeq_epi8(x, wantA), _mm_cmpeq_epi8(y, wantB));
}

// Tests 64 starts a step and hands those that pass to verifyThin as a mask, bit i for the start s
// + i. A result of -1 has two meanings, which firstCandidate tells apart by pace.stop: still
// negative, the range holds no match; otherwise, the loop broke off there and the dense filter
// goes on from that start.
template <bool FoldA, bool FoldB>
int64_t pairSse2(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan,
                 Pace& pace) {
  const Filter f = filterOf(data, plan);
  const __m128i foldA = _mm_set1_epi8(static_cast<char>(f.foldA));
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(f.wantA));
  const __m128i foldB = _mm_set1_epi8(static_cast<char>(f.foldB));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(f.wantB));
  // The last step loads whole vectors even when fewer than 64 starts are left, so the bytes behind
  // the range must be readable: up to 63 more than the last start needs at each filter position.
  for (int64_t s = from; s < to; s += 64) {
    const __m128i m0 = pair16<FoldA, FoldB>(f.a + s, f.b + s, foldA, wantA, foldB, wantB);
    const __m128i m1 = pair16<FoldA, FoldB>(f.a + s + 16, f.b + s + 16, foldA, wantA, foldB, wantB);
    const __m128i m2 = pair16<FoldA, FoldB>(f.a + s + 32, f.b + s + 32, foldA, wantA, foldB, wantB);
    const __m128i m3 = pair16<FoldA, FoldB>(f.a + s + 48, f.b + s + 48, foldA, wantA, foldB, wantB);
    // One test covers all 64 starts; the four masks are put together only when at least one start
    // passed.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    // With to - s = 10 only bits 0 to 9 are starts of the range. The rest come from bytes behind
    // it and must go, or a hit at or after to could be returned.
    const uint64_t mask = scan::endingBefore(
        bits16(m0, 0) | bits16(m1, 16) | bits16(m2, 32) | bits16(m3, 48), to - s);
    const int64_t hit = scan::verifyThin(mask, s, data, plan, pace);
    if (hit >= 0) return hit;
    if (pace.stop >= 0) return -1;
  }
  return -1;
}

// The dense filter, 64 starts a step; Other: a position outside the run is tested too.
template <bool Other>
int64_t denseSse2(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const DenseFilter& dense = plan.dense;
  // With fewer than 64 starts before to, to - 64 would be negative and the first step would read
  // in front of data.
  if (to < 64) return scan::firstWhole(data, from, to, plan);
  const uint8_t* run = data + dense.runStart;
  // Without a position outside the run, dense.other is negative; the zeros here and below keep it
  // from being used as an index.
  const uint8_t* other = data + (Other ? dense.other : 0);
  const __m128i runFold = _mm_set1_epi8(static_cast<char>(plan.fold[dense.runStart]));
  const __m128i runWant = _mm_set1_epi8(static_cast<char>(plan.want[dense.runStart]));
  const __m128i otherFold = _mm_set1_epi8(static_cast<char>(Other ? plan.fold[dense.other] : 0));
  const __m128i otherWant = _mm_set1_epi8(static_cast<char>(Other ? plan.want[dense.other] : 0));
  // The first step may begin before from, and the last one ends at to, overlapping the
  // one before it; `keep` drops the starts outside the range or already tried.
  int64_t s = std::min(from, to - 64);
  // For from = 100 and to = 130, s is 66 and the first 34 bits are dropped, which are the starts
  // 66 to 99. In a range of 64 starts or more, s equals from and every bit stays. The range must
  // not be empty; firstCandidate sees to that.
  uint64_t keep = scan::startingAt(~uint64_t{0}, from - s);
  uint64_t low = mask64Sse2(run + s, runFold, runWant);
  for (;;) {
    // A run that begins at one of the last starts of this step continues in the next 64 bytes, so
    // their mask is needed as well. This reads up to 64 bytes beyond the run position of the last
    // start, even in the final step.
    const uint64_t high = mask64Sse2(run + s + 64, runFold, runWant);
    uint64_t bits = scan::wholeRuns(low, high, dense) & keep;
    if (Other && bits != 0) bits &= mask64Sse2(other + s, otherFold, otherWant);
    if (bits != 0) {
      const int64_t hit = scan::verifyDense(bits, s, data, plan);
      if (hit >= 0) return hit;
    }
    if (s + 64 >= to) return -1;
    // A full step from s + 64 would pass to, so the last step is moved back. For s = 0 and to =
    // 100 it begins at 36, and keep drops its first 28 bits, the starts 36 to 63 that were just
    // tried. With exactly 128 left the ordinary step ends at to by itself.
    if (to - s < 128) {
      keep = scan::startingAt(~uint64_t{0}, s + 64 - (to - 64));
      s = to - 64;
      // The moved step no longer lines up with high, so its mask has to be computed afresh.
      low = mask64Sse2(run + s, runFold, runWant);
    } else {
      keep = ~uint64_t{0};
      s += 64;
      // What was the following 64 bytes is now the current 64, so each ordinary step computes only
      // one new run mask.
      low = high;
    }
  }
}

// ---- AVX2 ----------------------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The cast to 32 bits without sign matters: a match in byte 31 makes the movemask result negative,
// and widening it directly would set bits 32 to 63 as well, as if all of the upper half had
// matched.
__attribute__((target("avx2"))) inline uint64_t bits64(__m256i low, __m256i high) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
         (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

template <bool Fold>
__attribute__((target("avx2"))) inline __m256i matches32(const uint8_t* p, __m256i fold,
                                                         __m256i want) {
  __m256i x = load32(p);
  if (Fold) x = _mm256_or_si256(x, fold);
  return _mm256_cmpeq_epi8(x, want);
}

// Bit i set where (p[i] | fold) == want, for 64 bytes.
__attribute__((target("avx2"))) inline uint64_t mask64Avx2(const uint8_t* p, __m256i fold,
                                                           __m256i want) {
  // The fold is applied even when it is zero, where the OR changes nothing.
  return bits64(matches32<true>(p, fold, want), matches32<true>(p + 32, fold, want));
}

// Both filter positions at every start, 64 starts a step.
template <bool FoldA, bool FoldB>
__attribute__((target("avx2"))) int64_t pairAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                 const SearchPlan& plan, Pace& pace) {
  const Filter f = filterOf(data, plan);
  const __m256i foldA = _mm256_set1_epi8(static_cast<char>(f.foldA));
  const __m256i wantA = _mm256_set1_epi8(static_cast<char>(f.wantA));
  const __m256i foldB = _mm256_set1_epi8(static_cast<char>(f.foldB));
  const __m256i wantB = _mm256_set1_epi8(static_cast<char>(f.wantB));
  for (int64_t s = from; s < to; s += 64) {
    __m256i x0 = load32(f.a + s), x1 = load32(f.a + s + 32);
    __m256i y0 = load32(f.b + s), y1 = load32(f.b + s + 32);
    if (FoldA) {
      x0 = _mm256_or_si256(x0, foldA);
      x1 = _mm256_or_si256(x1, foldA);
    }
    if (FoldB) {
      y0 = _mm256_or_si256(y0, foldB);
      y1 = _mm256_or_si256(y1, foldB);
    }
    const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, wantA), _mm256_cmpeq_epi8(y0, wantB));
    const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, wantA), _mm256_cmpeq_epi8(y1, wantB));
    const __m256i any = _mm256_or_si256(m0, m1);
    // testz returns 1 when its operands have no bit in common; given the same vector twice, that
    // means no start matched.
    if (_mm256_testz_si256(any, any)) continue;
    const uint64_t mask = scan::endingBefore(bits64(m0, m1), to - s);
    const int64_t hit = scan::verifyThin(mask, s, data, plan, pace);
    if (hit >= 0) return hit;
    if (pace.stop >= 0) return -1;
  }
  return -1;
}

// The rarest position alone over 128 starts; the second one only where the first matched.
// Pays where the first byte seldom occurs (see kRareFirstLimit).
template <bool FoldA, bool FoldB>
__attribute__((target("avx2"))) int64_t rareFirstAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                      const SearchPlan& plan, Pace& pace) {
  const Filter f = filterOf(data, plan);
  const __m256i foldA = _mm256_set1_epi8(static_cast<char>(f.foldA));
  const __m256i wantA = _mm256_set1_epi8(static_cast<char>(f.wantA));
  const __m256i foldB = _mm256_set1_epi8(static_cast<char>(f.foldB));
  const __m256i wantB = _mm256_set1_epi8(static_cast<char>(f.wantB));
  int64_t s = from;
  // Only whole steps of 128 run here, so no mask needs cutting at to.
  for (; to - s >= 128; s += 128) {
    const __m256i x0 = matches32<FoldA>(f.a + s, foldA, wantA);
    const __m256i x1 = matches32<FoldA>(f.a + s + 32, foldA, wantA);
    const __m256i x2 = matches32<FoldA>(f.a + s + 64, foldA, wantA);
    const __m256i x3 = matches32<FoldA>(f.a + s + 96, foldA, wantA);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3));
    if (_mm256_testz_si256(any, any)) continue;
    // The second position's bytes are loaded only now, after the first matched somewhere in the
    // 128 starts.
    const uint64_t low = bits64(_mm256_and_si256(x0, matches32<FoldB>(f.b + s, foldB, wantB)),
                                _mm256_and_si256(x1, matches32<FoldB>(f.b + s + 32, foldB, wantB)));
    const uint64_t high =
        bits64(_mm256_and_si256(x2, matches32<FoldB>(f.b + s + 64, foldB, wantB)),
               _mm256_and_si256(x3, matches32<FoldB>(f.b + s + 96, foldB, wantB)));
    // The lower half is verified first, so that the earliest match is the one returned. The upper
    // half's bits count from s + 64.
    if (low != 0) {
      const int64_t hit = scan::verifyThin(low, s, data, plan, pace);
      if (hit >= 0) return hit;
      if (pace.stop >= 0) return -1;
    }
    if (high != 0) {
      const int64_t hit = scan::verifyThin(high, s + 64, data, plan, pace);
      if (hit >= 0) return hit;
      if (pace.stop >= 0) return -1;
    }
  }
  // Fewer than 128 starts are left. The pair loop takes them with the same pace, so the failures
  // counted so far carry over.
  return pairAvx2<FoldA, FoldB>(data, s, to, plan, pace);
}

// As denseSse2, with the run's shift count a constant of the code (Shifts).
template <bool Other, int Shifts>
__attribute__((target("avx2"))) int64_t denseAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                  const SearchPlan& plan) {
  const DenseFilter& dense = plan.dense;
  if (to < 64) return scan::firstWhole(data, from, to, plan);
  const uint8_t* run = data + dense.runStart;
  const uint8_t* other = data + (Other ? dense.other : 0);
  // Guards against reading shifts[-1] when the run needs no shift.
  const int lastShift = Shifts > 0 ? dense.shifts[Shifts - 1] : 0;
  const __m256i runFold = _mm256_set1_epi8(static_cast<char>(plan.fold[dense.runStart]));
  const __m256i runWant = _mm256_set1_epi8(static_cast<char>(plan.want[dense.runStart]));
  const __m256i otherFold = _mm256_set1_epi8(static_cast<char>(Other ? plan.fold[dense.other] : 0));
  const __m256i otherWant = _mm256_set1_epi8(static_cast<char>(Other ? plan.want[dense.other] : 0));
  // As in denseSse2: the first step may begin before from, the last one ends at to.
  int64_t s = std::min(from, to - 64);
  uint64_t keep = scan::startingAt(~uint64_t{0}, from - s);
  uint64_t low = mask64Avx2(run + s, runFold, runWant);
  for (;;) {
    const uint64_t high = mask64Avx2(run + s + 64, runFold, runWant);
    uint64_t bits = scan::wholeRuns<Shifts>(low, high, lastShift) & keep;
    if (Other && bits != 0) bits &= mask64Avx2(other + s, otherFold, otherWant);
    if (bits != 0) {
      const int64_t hit = scan::verifyDense(bits, s, data, plan);
      if (hit >= 0) return hit;
    }
    if (s + 64 >= to) return -1;
    if (to - s < 128) {
      // As in denseSse2, drops the starts that the step before has already tried.
      keep = scan::startingAt(~uint64_t{0}, s + 64 - (to - 64));
      s = to - 64;
      low = mask64Avx2(run + s, runFold, runWant);
    } else {
      keep = ~uint64_t{0};
      s += 64;
      low = high;
    }
  }
}

// Turns the plan's shift count into a template argument. Every count outside 0 to 5 gets the loop
// for 6, so a plan with more shifts would need further cases here.
template <bool Other>
scan::DenseLoop denseAvx2For(int32_t shifts) {
  switch (shifts) {
    case 0:
      return denseAvx2<Other, 0>;
    case 1:
      return denseAvx2<Other, 1>;
    case 2:
      return denseAvx2<Other, 2>;
    case 3:
      return denseAvx2<Other, 3>;
    case 4:
      return denseAvx2<Other, 4>;
    case 5:
      return denseAvx2<Other, 5>;
    default:
      return denseAvx2<Other, 6>;
  }
}

// ---- choice of the loops -------------------------------------------------------------

template <template <bool, bool> class Choice>
scan::ThinLoop byFolding(const SearchPlan& plan) {
  // The same replacement as in filterOf; the two must agree, or the chosen loop could leave out a
  // fold that the filter needs.
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  const bool foldA = plan.fold[plan.first] != 0, foldB = plan.fold[second] != 0;
  if (foldA) return foldB ? Choice<true, true>::loop : Choice<true, false>::loop;
  return foldB ? Choice<false, true>::loop : Choice<false, false>::loop;
}

// A function template cannot be passed as a template template argument, so these structs carry the
// loops into byFolding.
template <bool A, bool B>
struct PairSse2 {
  static constexpr scan::ThinLoop loop = pairSse2<A, B>;
};
template <bool A, bool B>
struct PairAvx2 {
  static constexpr scan::ThinLoop loop = pairAvx2<A, B>;
};
template <bool A, bool B>
struct RareFirstAvx2 {
  static constexpr scan::ThinLoop loop = rareFirstAvx2<A, B>;
};

}  // namespace

namespace scan {

bool haveX86Loops() { return true; }

bool processorHasAvx2() {
  // Needed when a static constructor asks before the runtime has examined the processor; calling
  // it again does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Any set other than kSse2 gets AVX2 loops, so kPortable has to be dealt with before the call, as
// loopsFor does, and AVX2 asked for only where the processor has it.
Loops x86Loops(ScanInstructions set, const SearchPlan& plan) {
  const DenseFilter& dense = plan.dense;
  const bool other = dense.other >= 0;
  Loops loops;
  if (set == ScanInstructions::kSse2) {
    loops.thin = byFolding<PairSse2>(plan);
    loops.dense = other ? denseSse2<true> : denseSse2<false>;
    return loops;
  }
  // The rare-first filter exists for AVX2 only; with SSE2 such a plan runs the pair loop, which
  // finds the same matches.
  loops.thin = plan.thin == ThinFilter::kRareFirst ? byFolding<RareFirstAvx2>(plan)
                                                   : byFolding<PairAvx2>(plan);
  loops.dense =
      other ? denseAvx2For<true>(dense.shiftCount) : denseAvx2For<false>(dense.shiftCount);
  return loops;
}

}  // namespace scan

}  // namespace tfile

#else

namespace tfile {

namespace scan {

// With false here bestScanInstructions settles on kPortable, and loopsFor then takes the portable
// loops directly.
bool haveX86Loops() { return false; }
bool processorHasAvx2() { return false; }
Loops x86Loops(ScanInstructions, const SearchPlan& plan) { return portableLoops(plan); }

}  // namespace scan

}  // namespace tfile

#endif
