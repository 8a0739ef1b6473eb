// The pattern search of Tfile. Its results are those of the plain byte-by-byte scan
// through the window (each candidate compared byte by byte, a step back after a failed
// one); it computes them a window at a time, and goes byte by byte only for a candidate
// whose bytes run past the window's end, so that the window is refilled at exactly the
// offsets where the plain scan refills it. A pattern longer than the scan's checked words
// reads the candidates that run past the window's end into a buffer of their own instead:
// the plain scan would compare them, and refill the window, byte by byte up to
// pattern-length times each.
#include <algorithm>

#include "tfile/tfile.h"

namespace tfile {

const SearchPlan& Tfile::planFor(const std::string& pattern, uint8_t jokerByte, bool ignoreCase) {
  // The run searches with one pattern, once per hit: compile it once.
  if (!havePlan_ || plan_.pattern != pattern || plan_.jokerByte != jokerByte ||
      plan_.ignoreCase != ignoreCase) {
    plan_ = makeSearchPlan(pattern, jokerByte, ignoreCase);
    havePlan_ = true;
    scanGuard_ = ScanGuard{};
  }
  return plan_;
}

bool Tfile::matchesAcrossWindow(int64_t f, const SearchPlan& plan) {
  // The candidate's first bytes matched inside the window; read the rest as the plain
  // scan does, byte by byte from the byte behind the first.
  position_ = f + 1;
  bool delivered = true;
  bool matched = true;
  for (int32_t k = 1; k < plan.length; ++k) {
    uint8_t c = 0;
    if (!readAt(position_, 1, &c)) delivered = false;
    if (plan.ignoreCase) c = foldLetterCase(c);
    const uint8_t want = static_cast<uint8_t>(plan.folded[static_cast<std::size_t>(k)]);
    if (c != want && !(plan.jokerByte != 0 && want == plan.jokerByte)) {
      matched = false;
      break;
    }
  }
  // A byte that the file could not deliver never completes a hit.
  if (matched && delivered && f + plan.length <= fileSize_) return true;
  (void)seek(f + 1);
  return false;
}

int64_t Tfile::searchAcrossWindows(int64_t f, int64_t until, const SearchPlan& plan, bool& shrank) {
  const int64_t m = plan.length;
  const int64_t wanted = until - f + m - 1;
  const std::size_t size = static_cast<std::size_t>(wanted + ReadAhead::kSlack);
  if (acrossWindows_.size() < size) acrossWindows_.resize(size);
  const int64_t got = deliver(f, wanted, acrossWindows_.data());
  if (got < wanted) {
    // The file ended early: only the candidates whose bytes all came can be hits.
    shrank = true;
    until = f + got - m + 1;
  }
  const int64_t found = findInBuffer(acrossWindows_.data(), 0, until - f, plan, scanGuard_);
  return found < 0 ? -1 : f + found;
}

bool Tfile::search(int64_t start, int64_t count, const std::string& pattern, int64_t& hitOffset,
                   uint8_t jokerByte, bool ignoreCase) {
  hitOffset = -1;
  if (pattern.empty()) return false;
  const SearchPlan& plan = planFor(pattern, jokerByte, ignoreCase);
  if (!isOpen_) (void)open(fileName_);
  if (!isOpen_) return false;
  if (fileSize_ < start) return false;
  if (!seek(start)) return false;
  // start now lies in [0, fileSize]: the sum cannot overflow, whatever count is.
  const int64_t end = start + std::min(count, fileSize_ - start);

  const int64_t m = plan.length;
  // A hit lies wholly inside the file.
  const int64_t lastHitStart = fileSize_ - m;
  int64_t f = start;
  while (f < end) {
    if (!holds(f) && !refill(f)) {
      // The file ended early (it shrank since it was opened): no later offset can
      // deliver a byte either, so the rest of the range holds no hit.
      hitOffset = end + 1;
      return false;
    }
    const int64_t windowEnd = windowStart_ + windowLength_;
    const uint8_t* window = windowData_;

    // Candidates whose bytes all lie in the window: no file access, so any order of
    // comparison gives the plain scan's result.
    const int64_t wholeEnd = std::min(end, windowEnd - m + 1);
    if (f < wholeEnd) {
      const int64_t hitEnd = std::min(wholeEnd, lastHitStart + 1);
      if (f < hitEnd) {
        const int64_t found =
            findInBuffer(window, f - windowStart_, hitEnd - windowStart_, plan, scanGuard_);
        if (found >= 0) {
          hitOffset = windowStart_ + found;
          position_ = windowStart_ + found + m;
          return true;
        }
      }
      f = wholeEnd;
    }

    if (plan.capped) {
      // A long pattern's candidates that run past the window's end, the pattern's length of
      // them at most: none is compared byte by byte, and the window the buffer's read leaves
      // starts where they end, so the next candidates are searched in it.
      const int64_t until = std::min({end, lastHitStart + 1, std::max(windowEnd, f + m)});
      if (f >= until) break;  // no later candidate lies wholly inside the file
      bool shrank = false;
      const int64_t found = searchAcrossWindows(f, until, plan, shrank);
      if (found >= 0) {
        hitOffset = found;
        position_ = found + m;
        return true;
      }
      if (shrank) {
        hitOffset = end + 1;
        return false;
      }
      f = until;
      continue;
    }

    // Candidates that run past the window's end: the plain scan reads past it only for
    // those whose bytes match up to the end, and only those take the careful path.
    const int64_t tailEnd = std::min(end, windowEnd);
    bool windowChanged = false;
    for (; f < tailEnd && !windowChanged; ++f) {
      if (!matchesPrefix(window + (f - windowStart_), windowEnd - f, plan)) continue;
      if (matchesAcrossWindow(f, plan)) {
        hitOffset = f;
        return true;
      }
      windowChanged = true;
    }
  }
  if (end > start) position_ = end;
  hitOffset = std::max(end, start) + 1;
  return false;
}

}  // namespace tfile
