#include "qorvit/search/thread_plan.h"

#include <algorithm>

#include "platform/paths.h"

namespace qorvit {

ThreadPlan::ThreadPlan(const Settings& settings, int32_t count)
    : count_(std::max<int32_t>(count, 1)),
      writes_(settings.newGiven && !settings.dryRun),
      copiesInOtherDirectories_(settings.newGiven &&
                                std::any_of(settings.extensionRule.begin(),
                                            settings.extensionRule.end(),
                                            [](char c) { return platform::isPathBoundary(c); })) {}

bool ThreadPlan::walksWithWorkers() const {
  // The walk's threads never wait for each other's output: on two processors two threads
  // took 0.67-0.73x the one-thread walk's time.
  return count_ >= kFewestThreadsToWalkWith && !copiesInOtherDirectories_;
}

}  // namespace qorvit
