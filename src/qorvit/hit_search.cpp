#include "qorvit/hit_search.h"

#include <algorithm>

namespace qorvit {

bool findHit(tfile::Tfile& file, const HitSearch& search, int64_t from, int64_t limit,
             int64_t& hit) {
  return file.search(from, std::min(limit, search.rangeEnd) - from, search.pattern, hit,
                     search.jokerByte, search.ignoreCase);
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
