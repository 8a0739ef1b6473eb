// The compiled form of one search: the folded pattern as per-byte masks for comparing
// whole candidates at once, and the pattern positions that the window scan filters on.
// Built once per pattern, not per candidate.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tfile {

/// How the window scan picks its candidates while they are rare.
enum class ThinFilter : uint8_t {
  kOneByte,    ///< a single filter position without folding: memchr
  kPair,       ///< both filter positions tested at every start
  kRareFirst,  ///< the rarest position alone, the second only where the first matched
};

/// A stretch of a long pattern without joker positions, for the linear scan: it is
/// searched with its own prefix table (Knuth-Morris-Pratt) over the folded bytes.
struct PatternPiece {
  int32_t offset = 0;
  int32_t length = 0;
  int32_t borders = 0;  ///< where its prefix table begins in SearchPlan::borders
};

/// The filter for data dense in candidates: the longest run of equal compared pattern
/// bytes, tested at every start in one go on bit masks, and the rarest compared position
/// outside it. Exact for those positions, so a candidate seldom fails.
struct DenseFilter {
  bool usable = false;  ///< it tests more positions than the pair does
  int32_t runStart = 0;
  int32_t runLength = 0;  ///< at most 64
  int32_t other = -1;     ///< -1: every compared position lies in the run
  /// The shifts that turn a mask of the run's byte into a mask of whole runs.
  uint8_t shifts[7] = {};
  int32_t shiftCount = 0;
};

struct SearchPlan {
  std::string pattern;  ///< the caller's pattern, as given (the key of the plan)
  uint8_t jokerByte = 0;
  bool ignoreCase = false;

  std::string folded;  ///< the pattern with a-z upper-cased when ignoreCase is set
  int32_t length = 0;
  /// Per pattern byte: a file byte c matches when ((c | fold) & care) == want. fold is
  /// 0x20 for a letter under ignoreCase, care is 0 for a joker position.
  std::vector<uint8_t> want, fold, care;
  /// The same masks, eight bytes to a word, padded with "don't care".
  std::vector<uint64_t> wantWords, foldWords, careWords;
  /// The words that the window scan compares of a candidate that passed its filter: all
  /// of them up to kCheckedWords. A longer pattern is capped: the scan's candidate is one
  /// whose first bytes match, and the linear scan decides it (a full compare of each
  /// candidate would cost file times pattern length on self-similar data).
  static constexpr std::size_t kCheckedWords = 8;
  std::size_t checkedWords = 0;
  bool capped = false;
  /// Capped plans only: the pattern's pieces between joker positions, in order, and their
  /// prefix tables (for each prefix of a piece, the length of its longest proper border).
  std::vector<PatternPiece> pieces;
  std::vector<int32_t> borders;

  /// Filter positions, never a joker position; second is -1 when there is only one.
  int32_t first = 0;
  int32_t second = -1;
  ThinFilter thin = ThinFilter::kPair;
  DenseFilter dense;
};

/// Compiles pattern (at least one byte) for search.
SearchPlan makeSearchPlan(const std::string& pattern, uint8_t jokerByte, bool ignoreCase);

/// True when the bytes at p match the pattern's checked words (the whole pattern unless
/// the plan is capped). Reads up to the checked words' bytes from p. Inline: the scan's loops call
/// it, and an out-of-line call there would push the loops' vectors out of their registers.
inline bool matchesWhole(const uint8_t* p, const SearchPlan& plan) {
  const std::size_t words = plan.checkedWords;
  for (std::size_t w = 0; w < words; ++w) {
    uint64_t word;
    std::memcpy(&word, p + w * 8, sizeof word);
    if (((word | plan.foldWords[w]) & plan.careWords[w]) != plan.wantWords[w]) return false;
  }
  return true;
}

/// True when the available bytes at p (fewer than the pattern's length) match the
/// pattern's first bytes.
bool matchesPrefix(const uint8_t* p, int64_t available, const SearchPlan& plan);

namespace scan {
struct Pace;
}  // namespace scan

/// The scan's loops for one plan on this processor, chosen on first use.
struct ScanLoops {
  int64_t (*thin)(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan,
                  scan::Pace& pace) = nullptr;
  int64_t (*dense)(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan) = nullptr;
  const SearchPlan* plan = nullptr;  ///< the plan and the instruction set they are for
  int set = -1;
};

/// What the window scan has seen of the data so far: whether candidates come dense, and
/// the counts that decide when to change the filter. It carries over from call to call
/// (one instance per reader); it only steers the speed, never the result.
struct ScanGuard {
  bool dense = false;
  int32_t failures = 0;   ///< failed candidates of the thin filter in the current stretch
  int64_t stretch = 0;    ///< bytes scanned in the current stretch
  int64_t thinRun = 0;    ///< bytes the thin filter has scanned since it was last chosen
  int64_t denseLeft = 0;  ///< bytes the dense filter scans before the thin one is tried again
  int64_t probe = 0;      ///< the dense stretch after the next switch; grows while data stays dense
  uint64_t switches = 0;  ///< changes of filter so far (benchmarks and tests read it)
  ScanLoops loops;
  /// The file bytes a capped plan's linear scan fed to the pieces' prefix tables: tests
  /// read it (it stays within a small multiple of the bytes searched, whatever the data).
  uint64_t linearBytes = 0;
  /// The linear scan's working memory: for each piece but the first, the next byte its
  /// table reads and its state there; the order in which the pieces are asked.
  struct PieceStream {
    int64_t next = 0;
    int32_t state = 0;
  };
  std::vector<PieceStream> streams;
  std::vector<int32_t> order;
};

/// The first index s in [from, to) at which the pattern matches wholly, or -1. Its time
/// grows with to - from + length times the number of the pattern's pieces between joker
/// positions (one without jokers), never with the pattern's length times the range. The
/// caller guarantees that data holds to - 1 + length valid bytes and that it may be read
/// for 64 bytes beyond them.
int64_t findInBuffer(const uint8_t* data, int64_t from, int64_t to, const SearchPlan& plan,
                     ScanGuard& guard);

/// The instruction sets the scan has code for. The best one that the processor has is
/// used unless a lower one is asked for.
enum class ScanInstructions : uint8_t { kPortable, kSse2, kAvx2 };
ScanInstructions bestScanInstructions();
/// Makes the scan use at most `most` (tests and benchmarks compare the paths on one
/// machine); returns the set now in use.
ScanInstructions limitScanInstructions(ScanInstructions most);

/// The letter-case folding of the search: a-z to A-Z, nothing else.
inline uint8_t foldLetterCase(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

}  // namespace tfile
