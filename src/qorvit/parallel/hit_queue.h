// The bounded hand-over of hits from the thread that searches a file to the thread that
// writes its copy. The searcher waits while the queue is full, so memory stays the same
// however dense the hits are; the writer takes whatever has come in one step.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace qorvit {

class HitQueue {
 public:
  /// Hits that may wait in the queue.
  static constexpr std::size_t kCapacity = 4096;

  explicit HitQueue(std::size_t capacity = kCapacity);
  HitQueue(const HitQueue&) = delete;
  HitQueue& operator=(const HitQueue&) = delete;

  /// Searcher: adds a hit, waiting while the queue is full. False, with nothing added,
  /// once the writer has stopped taking hits.
  bool push(int64_t hit);
  /// Searcher: there are no more hits. error is what ended the search early (null when it
  /// ended as it should); the writer meets it after the last hit.
  void finish(std::exception_ptr error);
  /// True once the writer has stopped taking hits.
  bool stopped() const;

  /// Writer: the next hit, waiting for it. False at the end; the end's error is raised
  /// then, once every hit before it was taken.
  bool pop(int64_t& hit);
  /// Writer: takes no more hits; a searcher waiting in push returns at once.
  void stop();

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int64_t> waiting_;  ///< pushed, not yet taken; at most capacity_
  bool finished_ = false;
  bool stopped_ = false;
  bool writerWaits_ = false;
  bool searcherWaits_ = false;
  std::exception_ptr error_;
  /// The writer's own: the hits taken in its last step, and how many of them it used.
  std::vector<int64_t> taken_;
  std::size_t used_ = 0;
};

}  // namespace qorvit
