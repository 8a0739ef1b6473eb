#include "qorvit/hit_search.h"

#include <algorithm>
#include <climits>

namespace qorvit {

bool findHit(tfile::Tfile& file, const HitSearch& search, int64_t from, int64_t limit,
             int64_t& hit) {
  // A range that begins beyond what the reader's offsets reach holds no hit.
  if (from > INT32_MAX) return false;
  const int64_t count = std::min(limit, search.rangeEnd) - from;
  int32_t found = -1;
  if (!file.search(static_cast<int32_t>(from),
                   static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), search.pattern, found,
                   search.jokerByte, search.ignoreCase)) {
    return false;
  }
  hit = found;
  return true;
}

bool SearchHere::next(int64_t& hit) {
  // With a maximum of 0 or less the first hit is still found.
  if (found_ > 0 && found_ >= search_.maxHits) return false;
  if (!findHit(file_, search_, from_, search_.rangeEnd, hit)) return false;
  ++found_;
  from_ = hit + static_cast<int64_t>(search_.pattern.size());
  return true;
}

}  // namespace qorvit
