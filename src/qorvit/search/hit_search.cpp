#include "qorvit/search/hit_search.h"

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

SearchByThreads::SearchByThreads(tfile::Tfile& file, const HitSearch& search,
                                 const tfile::SearchThreads& split)
    : search_(search),
      finder_(file, search.pattern, search.jokerByte, search.ignoreCase, search.rangeStart,
              search.rangeEnd, split),
      from_(search.rangeStart) {}

bool SearchByThreads::next(int64_t& hit) {
  // With a maximum of 0 or less the first hit is still found.
  if (found_ > 0 && found_ >= search_.maxHits) return false;
  const int64_t found = finder_.next(from_);
  if (found < 0) return false;
  hit = found;
  ++found_;
  from_ = hit + static_cast<int64_t>(search_.pattern.size());
  return true;
}

}  // namespace qorvit
