#include "tfile/search_plan.h"

#include <algorithm>
#include <cstring>

namespace tfile {

namespace {

constexpr uint32_t kTypicalFrequency[256] = {
#include "tfile/byte_frequencies.inc"
};

// How often a pattern position is expected to match a file byte: under folding a letter
// matches both of its cases.
uint32_t expectedMatches(uint8_t value, uint8_t fold) {
  if (fold == 0) return kTypicalFrequency[value];
  return kTypicalFrequency[value & ~0x20u] + kTypicalFrequency[value | 0x20u];
}

// Below this expected frequency (parts per million) the rarest byte shows up in so few
// 128-byte steps of typical data that testing it alone first pays; measured break-even in
// executables lies between 350 and 550.
constexpr uint32_t kRareFirstLimit = 512;

uint64_t loadWord(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

bool sameClass(const SearchPlan& plan, int32_t a, int32_t b) {
  return plan.care[a] != 0 && plan.care[b] != 0 && plan.want[a] == plan.want[b] &&
         plan.fold[a] == plan.fold[b];
}

DenseFilter makeDenseFilter(const SearchPlan& plan) {
  DenseFilter dense;
  // The longest run of one compared byte (the rarer one of equally long runs).
  uint32_t runScore = UINT32_MAX;
  for (int32_t k = 0; k < plan.length;) {
    int32_t end = k + 1;
    while (end < plan.length && sameClass(plan, k, end)) ++end;
    if (plan.care[k] != 0) {
      const int32_t length = std::min(end - k, 64);
      const uint32_t score = expectedMatches(plan.want[k], plan.fold[k]);
      if (length > dense.runLength || (length == dense.runLength && score < runScore)) {
        dense.runStart = k;
        dense.runLength = length;
        runScore = score;
      }
    }
    k = end;
  }
  uint32_t otherScore = UINT32_MAX;
  for (int32_t k = 0; k < plan.length; ++k) {
    if (plan.care[k] == 0 || (k >= dense.runStart && k < dense.runStart + dense.runLength))
      continue;
    const uint32_t score = expectedMatches(plan.want[k], plan.fold[k]);
    if (score < otherScore) {
      dense.other = k;
      otherScore = score;
    }
  }
  // A mask of the run's byte ANDed with itself shifted by 1, 2, 4, ... marks the starts
  // of ever longer runs; a last, shorter shift completes a length that is no power of two.
  int32_t covered = 1;
  while (covered * 2 <= dense.runLength) {
    dense.shifts[dense.shiftCount++] = static_cast<uint8_t>(covered);
    covered *= 2;
  }
  if (covered < dense.runLength)
    dense.shifts[dense.shiftCount++] = static_cast<uint8_t>(dense.runLength - covered);
  dense.usable = dense.runLength >= 2 && dense.runLength + (dense.other >= 0 ? 1 : 0) >= 3;
  return dense;
}

// The pieces of a capped plan and their prefix tables over the folded bytes.
void addPieces(SearchPlan& plan) {
  for (int32_t k = 0; k < plan.length;) {
    if (plan.care[k] == 0) {
      ++k;
      continue;
    }
    PatternPiece piece;
    piece.offset = k;
    while (k < plan.length && plan.care[k] != 0) ++k;
    piece.length = k - piece.offset;
    piece.borders = static_cast<int32_t>(plan.borders.size());
    const char* p = plan.folded.data() + piece.offset;
    plan.borders.push_back(0);
    for (int32_t i = 1, border = 0; i < piece.length; ++i) {
      while (border > 0 && p[i] != p[border]) border = plan.borders[piece.borders + border - 1];
      if (p[i] == p[border]) ++border;
      plan.borders.push_back(border);
    }
    plan.pieces.push_back(piece);
  }
}

}  // namespace

SearchPlan makeSearchPlan(const std::string& pattern, uint8_t jokerByte, bool ignoreCase) {
  SearchPlan plan;
  plan.pattern = pattern;
  plan.jokerByte = jokerByte;
  plan.ignoreCase = ignoreCase;
  plan.length = static_cast<int32_t>(pattern.size());
  const std::size_t words = (pattern.size() + 7) / 8;
  plan.want.assign(words * 8, 0);
  plan.fold.assign(words * 8, 0);
  plan.care.assign(words * 8, 0);
  plan.folded.resize(pattern.size());
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const uint8_t raw = static_cast<uint8_t>(pattern[k]);
    const uint8_t value = ignoreCase ? foldLetterCase(raw) : raw;
    plan.folded[k] = static_cast<char>(value);
    // The first byte is compared exactly; the joker is compared with the folded pattern.
    const bool joker = k > 0 && jokerByte != 0 && value == jokerByte;
    if (joker) continue;
    const bool letter = ignoreCase && value >= 'A' && value <= 'Z';
    plan.fold[k] = letter ? 0x20 : 0;
    plan.care[k] = 0xFF;
    plan.want[k] = static_cast<uint8_t>(value | plan.fold[k]);
  }
  plan.wantWords.resize(words);
  plan.foldWords.resize(words);
  plan.careWords.resize(words);
  for (std::size_t w = 0; w < words; ++w) {
    plan.wantWords[w] = loadWord(&plan.want[w * 8]);
    plan.foldWords[w] = loadWord(&plan.fold[w * 8]);
    plan.careWords[w] = loadWord(&plan.care[w * 8]);
  }
  plan.checkedWords = std::min(words, SearchPlan::kCheckedWords);
  plan.capped = words > SearchPlan::kCheckedWords;
  if (plan.capped) addPieces(plan);

  // The two rarest positions that are compared at all; position 0 always is.
  auto rarest = [&plan](int32_t except) {
    int32_t best = -1;
    uint32_t bestScore = UINT32_MAX;
    for (int32_t k = 0; k < plan.length; ++k) {
      if (k == except || plan.care[k] == 0) continue;
      const uint32_t score = expectedMatches(plan.want[k], plan.fold[k]);
      if (score < bestScore) {
        best = k;
        bestScore = score;
      }
    }
    return best;
  };
  plan.first = rarest(-1);
  plan.second = rarest(plan.first);
  const bool foldsFirst = plan.fold[plan.first] != 0;
  if (plan.second < 0 && !foldsFirst)
    plan.thin = ThinFilter::kOneByte;
  else if (expectedMatches(plan.want[plan.first], plan.fold[plan.first]) < kRareFirstLimit)
    plan.thin = ThinFilter::kRareFirst;
  else
    plan.thin = ThinFilter::kPair;
  plan.dense = makeDenseFilter(plan);
  return plan;
}

bool matchesPrefix(const uint8_t* p, int64_t available, const SearchPlan& plan) {
  for (int64_t k = 0; k < available && k < plan.length; ++k) {
    if (((p[k] | plan.fold[k]) & plan.care[k]) != plan.want[k]) return false;
  }
  return true;
}

}  // namespace tfile
