// The search of a file on a thread of its own, running ahead of the writer of its copy:
// while the writer copies the stretch before one hit, the next ones are being found. The
// hits and their order are those of SearchHere; the writer takes them through a bounded
// queue, and when it stops taking them (a failed write, an error), the search stops too.
//
// Threads: one, started by the constructor and joined by the destructor; it touches only
// its own reader and the queue. The console, the copy and the run's records stay with the
// writer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "qorvit/parallel/hit_queue.h"
#include "qorvit/search/hit_search.h"
#include "tfile/tfile.h"

namespace qorvit {

class SearchAhead final : public HitSource {
 public:
  /// Starting offsets that one search call covers: the searcher looks at the writer's
  /// stop between two of them.
  static constexpr int64_t kStretch = int64_t{4} << 20;

  /// Starts the search with reader, the searcher's own, open on the file. Raises std::system_error
  /// when no thread can be started.
  SearchAhead(std::unique_ptr<tfile::Tfile> reader, const HitSearch& search,
              int64_t stretch = kStretch);
  /// Stops the search and waits for its thread; its reader is closed then.
  ~SearchAhead() override;
  SearchAhead(const SearchAhead&) = delete;
  SearchAhead& operator=(const SearchAhead&) = delete;

  bool next(int64_t& hit) override;

 private:
  void searchAll();

  std::unique_ptr<tfile::Tfile> reader_;
  const HitSearch search_;
  const int64_t stretch_;
  HitQueue queue_;
  std::thread thread_;
};

}  // namespace qorvit
