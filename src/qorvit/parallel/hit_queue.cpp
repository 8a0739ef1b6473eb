/*
 * Passes hits between two threads in batches: push fills waiting_ under the mutex, and pop swaps
 * that whole vector for its own emptied taken_, then serves hits from it without locking. finish
 * and stop end the exchange from either side.
 */
#include "qorvit/parallel/hit_queue.h"

#include <algorithm>

namespace qorvit {

// At least 1: with a capacity of 0, push would find the queue full forever.
HitQueue::HitQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
  waiting_.reserve(capacity_);
  taken_.reserve(capacity_);
}

bool HitQueue::push(int64_t hit) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_ && waiting_.size() >= capacity_) {
    searcherWaits_ = true;
    changed_.wait(lock);
    searcherWaits_ = false;
  }
  if (stopped_) return false;
  waiting_.push_back(hit);
  // Only a waiting writer needs the wake-up: dense hits cost no system call each.
  if (writerWaits_) changed_.notify_all();
  return true;
}

void HitQueue::finish(std::exception_ptr error) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  error_ = std::move(error);
  changed_.notify_all();
}

bool HitQueue::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

bool HitQueue::pop(int64_t& hit) {
  if (used_ == taken_.size()) {
    taken_.clear();
    used_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (waiting_.empty() && !finished_) {
      writerWaits_ = true;
      changed_.wait(lock);
      writerWaits_ = false;
    }
    // Tested before error_, so hits pushed ahead of finish are still handed out; error_ stays set,
    // and a further pop raises it again.
    if (waiting_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return false;
    }
    taken_.swap(waiting_);
    if (searcherWaits_) changed_.notify_all();
  }
  hit = taken_[used_++];
  return true;
}

void HitQueue::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace qorvit
