#include "qorvit/parallel/task_stack.h"

#include <algorithm>
#include <chrono>

namespace qorvit {

namespace {
// A worker held back looks again after this long even without a wake-up: a safety net, not
// the way it is woken.
constexpr std::chrono::milliseconds kHeldBackLooksAgain{20};
/// Tasks below the top that a worker looks at for one that may run.
constexpr std::size_t kTasksLookedAt = 64;
}  // namespace

void TaskStack::push(const std::vector<StackTask*>& tasks) {
  if (tasks.empty()) return;
  std::size_t sleeping = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.insert(tasks_.end(), tasks.rbegin(), tasks.rend());
    unfinished_ += tasks.size();
    sleeping = sleeping_;
  }
  for (std::size_t i = 0; i < std::min(sleeping, tasks.size()); ++i) wake_.notify_one();
}

bool TaskStack::takeUrgent(StackTask*& task) {
  StackTask* urgent = urgent_.load();
  if (urgent == nullptr) return false;
  const auto at = std::find(tasks_.rbegin(), tasks_.rend(), urgent);
  if (at == tasks_.rend()) return false;
  tasks_.erase(std::next(at).base());
  urgent_.compare_exchange_strong(urgent, nullptr);
  task = urgent;
  return true;
}

bool TaskStack::takeAllowed(StackTask*& task) {
  const std::size_t looked = std::min(kTasksLookedAt, tasks_.size());
  for (std::size_t i = 0; i < looked; ++i) {
    const auto at = tasks_.end() - 1 - static_cast<std::ptrdiff_t>(i);
    if (!mayRunAhead_(**at)) continue;
    task = *at;
    tasks_.erase(at);
    return true;
  }
  return false;
}

void TaskStack::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return;
    StackTask* task = nullptr;
    if (tasks_.empty()) {
      if (unfinished_ == 0) {
        wake_.notify_all();  // the others end too
        return;
      }
      ++sleeping_;
      wake_.wait(lock);
      --sleeping_;
      continue;
    }
    // Counted before mayRunAhead is asked: whoever changes its answer and then looks for
    // workers held back finds this one, or this one sees the change.
    ++heldBack_;
    if (takeAllowed(task) || takeUrgent(task)) {
      --heldBack_;
    } else {
      ++sleeping_;
      wake_.wait_for(lock, kHeldBackLooksAgain);
      --sleeping_;
      --heldBack_;
      continue;
    }
    lock.unlock();
    task->run();
    lock.lock();
    if (--unfinished_ == 0) wake_.notify_all();
  }
}

void TaskStack::holdOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++unfinished_;
}

void TaskStack::letClose() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--unfinished_ != 0) return;
  }
  wake_.notify_all();
}

void TaskStack::setUrgent(StackTask* task) {
  urgent_.store(task);
  reconsider();
}

void TaskStack::reconsider() {
  if (heldBack_.load() == 0) return;
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

void TaskStack::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

}  // namespace qorvit
