// The tasks of a parallel walk on one stack, taken by any number of worker threads, the last
// pushed first: the work stays close to where the output is being written. One lock, and at
// most one wake-up per task pushed; a worker that finds nothing to do sleeps until a task
// comes or every task has ended.
//
// Threads: any thread may push; every worker thread runs work() until no task is left and
// none runs, or until stop(). A task runs on one worker at a time and is never touched by the
// stack once it is taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace qorvit {

class StackTask {
 public:
  virtual ~StackTask() = default;
  virtual void run() = 0;
};

class TaskStack {
 public:
  /// mayRunAhead is asked (under the stack's lock) before a worker takes a task that is not
  /// the urgent one: false holds the task back, as when the results waiting to be written, or
  /// the handles held open for them, are as many as may be. A worker then looks for another
  /// task near the top that may run.
  explicit TaskStack(std::function<bool(const StackTask&)> mayRunAhead)
      : mayRunAhead_(std::move(mayRunAhead)) {}
  TaskStack(const TaskStack&) = delete;
  TaskStack& operator=(const TaskStack&) = delete;

  /// Pushes the tasks so that the first of them is taken first.
  void push(const std::vector<StackTask*>& tasks);
  void push(StackTask* task) { push(std::vector<StackTask*>{task}); }

  /// The loop of one worker: takes and runs tasks until none is left and none runs, or until
  /// stop(). A task counts as running until its run() returns.
  void work();

  /// Workers do not end while the stack is held open, even with no task left: more may come
  /// from whoever holds it (the output's front pushes the next path of a write run).
  void holdOpen();
  void letClose();

  /// The task that the output waits for: taken even while no other task may be; nothing
  /// clears it. Its wake-up goes only to workers held back.
  void setUrgent(StackTask* task);
  /// Wakes the workers held back, to ask mayRunAhead again.
  void reconsider();
  /// Workers take no more tasks; those left on the stack are never run.
  void stop();

 private:
  bool takeUrgent(StackTask*& task);
  bool takeAllowed(StackTask*& task);

  std::function<bool(const StackTask&)> mayRunAhead_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<StackTask*> tasks_;  ///< the next one at the back
  std::size_t unfinished_ = 0;     ///< pushed and not yet run to its end, and holds
  std::size_t sleeping_ = 0;
  std::atomic<std::size_t> heldBack_{0};  ///< sleepers that mayRunAhead held back
  std::atomic<StackTask*> urgent_{nullptr};
  bool stopping_ = false;
};

}  // namespace qorvit
