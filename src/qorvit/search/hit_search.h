// The hits of one file, in file order, as the per-file step takes them: each search begins
// behind the whole previous hit, and the search stops at the maximum number of hits. Where
// they come from is the source's business: a search on the writer's own thread
// (SearchHere), worker threads that search a big file by blocks (SearchByThreads), or one
// running ahead on a thread of its own (search_ahead.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tfile/hit_finder.h"
#include "tfile/tfile.h"

namespace qorvit {

/// What one file is searched for, and where.
struct HitSearch {
  std::string pattern;  ///< the compiled old string, at least one byte
  uint8_t jokerByte = 0;
  bool ignoreCase = false;
  int64_t rangeStart = 0;  ///< the first offset at which a hit may begin
  int64_t rangeEnd = 0;    ///< one past the last such offset
  int32_t maxHits = 0;     ///< the search stops at this many hits (at least one)
};

/// The first hit that begins in [from, limit) and before the range's end, searched with
/// file. False when there is none. An I/O error of the reader is raised.
bool findHit(tfile::Tfile& file, const HitSearch& search, int64_t from, int64_t limit,
             int64_t& hit);

/// The hits of one file, one at a time. A source keeps its own copy of the HitSearch it
/// was made with: the caller may go on changing its own (the rest of a range, the hits
/// still allowed) without moving the source's limits.
class HitSource {
 public:
  virtual ~HitSource() = default;
  /// The next hit; false when there is none (the range is searched, or the maximum is
  /// reached). Raises what the search raised, after every hit found before it.
  virtual bool next(int64_t& hit) = 0;
};

/// The hits searched on the caller's thread, with the caller's reader.
class SearchHere final : public HitSource {
 public:
  SearchHere(tfile::Tfile& file, const HitSearch& search)
      : file_(file), search_(search), from_(search.rangeStart) {}
  bool next(int64_t& hit) override;

 private:
  tfile::Tfile& file_;
  const HitSearch search_;
  int64_t from_;
  int32_t found_ = 0;
};

/// The hits searched by worker threads where the range is long (tfile::HitFinder), taken on
/// the caller's thread in file order: the same hits as SearchHere's.
class SearchByThreads final : public HitSource {
 public:
  SearchByThreads(tfile::Tfile& file, const HitSearch& search, const tfile::SearchThreads& split);
  bool next(int64_t& hit) override;

 private:
  const HitSearch search_;
  tfile::HitFinder finder_;
  int64_t from_;
  int32_t found_ = 0;
};

}  // namespace qorvit
