#include "qorvit/search/search_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/threads.h"

namespace qorvit {

SearchAhead::SearchAhead(std::unique_ptr<tfile::Tfile> reader, const HitSearch& search,
                         int64_t stretch)
    : reader_(std::move(reader)), search_(search), stretch_(std::max<int64_t>(stretch, 1)) {
  thread_ = platform::startWorkerThread([this] { searchAll(); });
}

SearchAhead::~SearchAhead() {
  queue_.stop();
  thread_.join();
  (void)reader_->close();
}

bool SearchAhead::next(int64_t& hit) { return queue_.pop(hit); }

void SearchAhead::searchAll() {
  try {
    const int64_t length = static_cast<int64_t>(search_.pattern.size());
    int64_t from = search_.rangeStart;
    // No hit begins at or behind the end of the file.
    const int64_t end = std::min<int64_t>(search_.rangeEnd, reader_->fileSize());
    int32_t found = 0;
    // The range is searched a stretch at a time: the first hit that begins in the range
    // is the first one that begins in the first stretch that has one, so the hits are
    // the same, and a writer that stopped is noticed soon.
    while (from < end && !queue_.stopped()) {
      const int64_t limit = from + stretch_;
      int64_t hit = 0;
      if (!findHit(*reader_, search_, from, limit, hit)) {
        from = limit;
        continue;
      }
      if (!queue_.push(hit)) break;
      from = hit + length;
      // With a maximum of 0 or less the first hit is still found.
      if (++found >= search_.maxHits) break;
    }
    queue_.finish(nullptr);
  } catch (...) {
    queue_.finish(std::current_exception());
  }
}

}  // namespace qorvit
