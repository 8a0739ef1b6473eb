// The scan's loops for x86-64 processors: SSE2, which every one of them has, and AVX2,
// chosen at run time where the processor has it. (This tests the processor, not the
// operating system: the same code serves every platform.)
#include "TfileUnit2/scan_kernels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

namespace {

// The two filter positions' bytes; the second doubles the first when there is only one
// (the test is then repeated, which costs next to nothing).
struct Filter {
  // Both pointers are already moved to their filter position, so a[s] and b[s] belong to the match
  // that would start at data + s. With plan.first = 5, a[10] is data[15].
  const uint8_t* a;
  const uint8_t* b;
  uint8_t foldA, wantA, foldB, wantB;
};

Filter filterOf(const uint8_t* data, const SearchPlan& plan) {
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  return {data + plan.first,     data + second,     plan.fold[plan.first],
          plan.want[plan.first], plan.fold[second], plan.want[second]};
}

// ---- SSE2 ----------------------------------------------------------------------------

inline __m128i load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Turns 16 byte results into 16 bits and moves them to their place in a 64-bit mask: a match in
// byte 3 with shift 32 becomes bit 35, which stands for start s + 35.
inline uint64_t bits16(__m128i m, int shift) {
  return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(m))} << shift;
}

// Where both filter positions match, 16 starts from p's offset; the loops are written
// out (a compiler at -O2 keeps small loops over vectors, and their vectors in memory).
template <bool FoldA, bool FoldB>
inline __m128i pair16(const uint8_t* a, const uint8_t* b, __m128i foldA, __m128i wantA,
                      __m128i foldB, __m128i wantB) {
  __m128i x = load16(a);
  __m128i y = load16(b);
  // A byte matches when it equals the wanted value after the fold bits are set, so the wanted
  // value must contain those bits itself. With fold 0x20 and want 0x71, both 'Q' (0x51) and 'q'
  // (0x71) match.
  if (FoldA) x = _mm_or_si128(x, foldA);
  if (FoldB) y = _mm_or_si128(y, foldB);
  return _mm_and_si128(_mm_cmpeq_epi8(x, wantA), _mm_cmpeq_epi8(y, wantB));
}

// The flags drop the OR for a position whose fold is zero. A false flag with a nonzero fold would
// miss matches, so byFolding derives the flags from the same two positions as filterOf.
template <bool FoldA, bool FoldB>
int64_t pairSse2(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  const __m128i foldA = _mm_set1_epi8(static_cast<char>(f.foldA));
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(f.wantA));
  const __m128i foldB = _mm_set1_epi8(static_cast<char>(f.foldB));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(f.wantB));
  // Each step loads 64 starts even if fewer remain, so up to 63 bytes behind the filter bytes of
  // start to - 1 must be readable.
  for (int64_t s = from; s < to; s += 64) {
    const __m128i m0 = pair16<FoldA, FoldB>(f.a + s, f.b + s, foldA, wantA, foldB, wantB);
    const __m128i m1 = pair16<FoldA, FoldB>(f.a + s + 16, f.b + s + 16, foldA, wantA, foldB, wantB);
    const __m128i m2 = pair16<FoldA, FoldB>(f.a + s + 32, f.b + s + 32, foldA, wantA, foldB, wantB);
    const __m128i m3 = pair16<FoldA, FoldB>(f.a + s + 48, f.b + s + 48, foldA, wantA, foldB, wantB);
    // One test of the four results joined together lets a step without candidates go on before any
    // mask is built.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    // The last step can also match at starts from `to` on, which are no candidates. With 100
    // starts in all, the second step tests 64 but only to - s = 36 of them count.
    const uint64_t mask = scan::endingBefore(
        bits16(m0, 0) | bits16(m1, 16) | bits16(m2, 32) | bits16(m3, 48), to - s);
    const int64_t hit = scan::verify(mask, s, data, plan);
    if (hit >= 0) return hit;
  }
  return -1;
}

// ---- AVX2 ----------------------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline uint64_t bits64(__m256i low, __m256i high) {
  // The cast to 32 bits unsigned comes before the widening: a match in byte 31 makes the movemask
  // result negative, and sign extension would then set bits 32 to 63 as well.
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

// Both filter positions at every start, 64 starts a step.
template <bool FoldA, bool FoldB>
__attribute__((target("avx2"))) int64_t pairAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                 const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  const __m256i foldA = _mm256_set1_epi8(static_cast<char>(f.foldA));
  const __m256i wantA = _mm256_set1_epi8(static_cast<char>(f.wantA));
  const __m256i foldB = _mm256_set1_epi8(static_cast<char>(f.foldB));
  const __m256i wantB = _mm256_set1_epi8(static_cast<char>(f.wantB));
  // Reads ahead like the SSE2 loop, up to 63 bytes behind the filter bytes of the last start.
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
    // testz yields 1 when no bit is set, which here means that none of the 64 starts matched at
    // both positions.
    if (_mm256_testz_si256(any, any)) continue;
    const uint64_t mask = scan::endingBefore(bits64(m0, m1), to - s);
    const int64_t hit = scan::verify(mask, s, data, plan);
    if (hit >= 0) return hit;
  }
  return -1;
}

// The rarest position alone over 128 starts; the second one only where the first matched.
// Pays where the first byte seldom occurs (see kRareFirstLimit).
template <bool FoldA, bool FoldB>
__attribute__((target("avx2"))) int64_t rareFirstAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                      const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  const __m256i foldA = _mm256_set1_epi8(static_cast<char>(f.foldA));
  const __m256i wantA = _mm256_set1_epi8(static_cast<char>(f.wantA));
  const __m256i foldB = _mm256_set1_epi8(static_cast<char>(f.foldB));
  const __m256i wantB = _mm256_set1_epi8(static_cast<char>(f.wantB));
  int64_t s = from;
  // Only full steps run here, so all 128 starts lie before `to` and the masks need no trimming.
  // For 300 starts, two steps cover 256 and the pair loop at the end takes the other 44.
  for (; to - s >= 128; s += 128) {
    const __m256i x0 = matches32<FoldA>(f.a + s, foldA, wantA);
    const __m256i x1 = matches32<FoldA>(f.a + s + 32, foldA, wantA);
    const __m256i x2 = matches32<FoldA>(f.a + s + 64, foldA, wantA);
    const __m256i x3 = matches32<FoldA>(f.a + s + 96, foldA, wantA);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(x0, x1), _mm256_or_si256(x2, x3));
    if (_mm256_testz_si256(any, any)) continue;
    // The second position is loaded only after the test above found a match at the first. Byte i
    // of both vectors belongs to the same start, so the AND leaves the starts where both match.
    const uint64_t low = bits64(_mm256_and_si256(x0, matches32<FoldB>(f.b + s, foldB, wantB)),
                                _mm256_and_si256(x1, matches32<FoldB>(f.b + s + 32, foldB, wantB)));
    const uint64_t high =
        bits64(_mm256_and_si256(x2, matches32<FoldB>(f.b + s + 64, foldB, wantB)),
               _mm256_and_si256(x3, matches32<FoldB>(f.b + s + 96, foldB, wantB)));
    // The lower 64 starts go first, so that a hit among them is returned before a later one.
    // Either half can be zero here, when the second position ruled out its candidates.
    if (low != 0) {
      const int64_t hit = scan::verify(low, s, data, plan);
      if (hit >= 0) return hit;
    }
    if (high != 0) {
      const int64_t hit = scan::verify(high, s + 64, data, plan);
      if (hit >= 0) return hit;
    }
  }
  // Continues at s, the first start not yet tested; with fewer than 128 starts in all, this call
  // does the whole scan.
  return pairAvx2<FoldA, FoldB>(data, s, to, plan);
}

// ---- choice of the loops -------------------------------------------------------------

template <template <bool, bool> class Choice>
scan::ThinLoop byFolding(const SearchPlan& plan) {
  // Must choose the second position as filterOf does, or the flags would describe another byte
  // than the one compared.
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  const bool foldA = plan.fold[plan.first] != 0, foldB = plan.fold[second] != 0;
  if (foldA) return foldB ? Choice<true, true>::loop : Choice<true, false>::loop;
  return foldB ? Choice<false, true>::loop : Choice<false, false>::loop;
}

// Function templates cannot be passed as template arguments, so these structs wrap each loop for
// byFolding to pick from.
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
  // Fills in the processor data that the next call reads; needed if this runs before the static
  // constructors have.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Any set but kSse2 gets AVX2 loops, which a processor without AVX2 cannot execute. The caller
// therefore handles kPortable itself and passes a set capped by bestScanInstructions.
Loops x86Loops(ScanInstructions set, const SearchPlan& plan) {
  Loops loops;
  // There is no rare-first loop for SSE2, so a kRareFirst plan uses the pair loop here; the filter
  // positions stay the same.
  if (set == ScanInstructions::kSse2)
    loops.thin = byFolding<PairSse2>(plan);
  else
    loops.thin = plan.thin == ThinFilter::kRareFirst ? byFolding<RareFirstAvx2>(plan)
                                                     : byFolding<PairAvx2>(plan);
  return loops;
}

}  // namespace scan

#else

namespace scan {

// With this answer bestScanInstructions settles on kPortable; the other two functions keep the
// callers compiling and linking unchanged.
bool haveX86Loops() { return false; }
bool processorHasAvx2() { return false; }
Loops x86Loops(ScanInstructions, const SearchPlan& plan) { return portableLoops(plan); }

}  // namespace scan

#endif
