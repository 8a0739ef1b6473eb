// The window scan of the search: candidates are the starts whose two rarest pattern
// positions match (compared 32 or 16 starts at a time where the processor has vector
// instructions), and only those are compared in full. A single filter position without
// folding goes to memchr, which the C library tunes better than anything here.
#include <cstring>

#include "TfileUnit2/search_plan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QORVIT_SCAN_X86 1
#endif

namespace {

using Scan = int64_t (*)(const uint8_t*, int64_t, int64_t, const SearchPlan&);

// Offsets into data of the two filter positions, with the second one doubling the first
// when there is only one (the test is then repeated, which costs next to nothing).
struct Filter {
  const uint8_t* a;
  const uint8_t* b;
  uint8_t foldA, wantA, foldB, wantB;
};

Filter filterOf(const uint8_t* data, const SearchPlan& plan) {
  const int32_t second = plan.second >= 0 ? plan.second : plan.first;
  return {data + plan.first,     data + second,     plan.fold[plan.first],
          plan.want[plan.first], plan.fold[second], plan.want[second]};
}

int64_t scanScalar(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  for (int64_t s = from; s < to; ++s) {
    if ((f.a[s] | f.foldA) == f.wantA && (f.b[s] | f.foldB) == f.wantB &&
        matchesWhole(data + s, plan))
      return s;
  }
  return -1;
}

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

#ifdef QORVIT_SCAN_X86

template <typename Mask>
int64_t verifyCandidates(Mask mask, int64_t s, const uint8_t* data, const SearchPlan& plan) {
  while (mask != 0) {
    const int bit = __builtin_ctzll(mask);
    if (matchesWhole(data + s + bit, plan)) return s + bit;
    mask &= mask - 1;
  }
  return -1;
}

int64_t scanSse2(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  const __m128i foldA = _mm_set1_epi8(static_cast<char>(f.foldA));
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(f.wantA));
  const __m128i foldB = _mm_set1_epi8(static_cast<char>(f.foldB));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(f.wantB));
  for (int64_t s = from; s < to; s += 16) {
    const __m128i x =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.a + s)), foldA);
    const __m128i y =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.b + s)), foldB);
    uint32_t mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, wantA), _mm_cmpeq_epi8(y, wantB))));
    if (mask == 0) continue;
    if (to - s < 16) mask &= (1u << (to - s)) - 1;
    const int64_t hit = verifyCandidates(mask, s, data, plan);
    if (hit >= 0) return hit;
  }
  return -1;
}

__attribute__((target("avx2"))) int64_t scanAvx2(const uint8_t* data, int64_t from, int64_t to,
                                                 const SearchPlan& plan) {
  const Filter f = filterOf(data, plan);
  const __m256i foldA = _mm256_set1_epi8(static_cast<char>(f.foldA));
  const __m256i wantA = _mm256_set1_epi8(static_cast<char>(f.wantA));
  const __m256i foldB = _mm256_set1_epi8(static_cast<char>(f.foldB));
  const __m256i wantB = _mm256_set1_epi8(static_cast<char>(f.wantB));
  int64_t s = from;
  // Two vectors per round keep the loop's own overhead out of the way.
  for (; to - s >= 64; s += 64) {
    const __m256i x0 =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.a + s)), foldA);
    const __m256i y0 =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.b + s)), foldB);
    const __m256i x1 =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.a + s + 32)), foldA);
    const __m256i y1 =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.b + s + 32)), foldB);
    const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, wantA), _mm256_cmpeq_epi8(y0, wantB));
    const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, wantA), _mm256_cmpeq_epi8(y1, wantB));
    if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1))) continue;
    const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(m0)) |
                          (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(m1))} << 32);
    const int64_t hit = verifyCandidates(mask, s, data, plan);
    if (hit >= 0) return hit;
  }
  for (; s < to; s += 32) {
    const __m256i x =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.a + s)), foldA);
    const __m256i y =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.b + s)), foldB);
    uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(x, wantA), _mm256_cmpeq_epi8(y, wantB))));
    if (mask == 0) continue;
    if (to - s < 32) mask &= (1u << (to - s)) - 1;
    const int64_t hit = verifyCandidates(mask, s, data, plan);
    if (hit >= 0) return hit;
  }
  return -1;
}

Scan vectorScan() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? scanAvx2 : scanSse2;
}

#else

Scan vectorScan() { return scanScalar; }

#endif

}  // namespace

int64_t findInBuffer(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) {
  if (from >= to) return -1;
  if (plan.second < 0 && plan.fold[plan.first] == 0) return scanMemchr(data, from, to, plan);
  // Short stretches (the rest of a window behind a hit) are not worth the vector set-up.
  if (to - from < 16) return scanScalar(data, from, to, plan);
  static const Scan scan = vectorScan();
  return scan(data, from, to, plan);
}
