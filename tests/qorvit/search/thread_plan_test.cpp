// The thread plan's decisions from the settings and the count: when the walk takes workers,
// and who searches a big file.
#include "qorvit/search/thread_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace qorvit {
namespace {

TEST(ThreadPlan, TheWalkTakesWorkersFromTwoThreadsUnlessACopyMayLandElsewhere) {
  struct Case {
    int32_t threads;
    bool writes;
    std::string extensionRule;
    bool walksWithWorkers;
  };
  const std::string separator(1, platform::directorySeparator());
  const Case cases[] = {
      {1, false, ".$$$", false},
      {2, false, ".$$$", true},
      {3, false, ".$$$", true},
      {16, true, ".$$$", true},
      {3, true, "==.." + separator + "x", false},
      {3, true, "+" + separator + "x", false},
      // A search-only run writes no copy, whatever the rule says.
      {3, false, "==.." + separator + "x", true},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.newGiven = c.writes;
    settings.extensionRule = c.extensionRule;
    EXPECT_EQ(ThreadPlan(settings, c.threads).walksWithWorkers(), c.walksWithWorkers)
        << c.threads << " threads, writes " << c.writes << ", rule " << c.extensionRule;
  }
}

TEST(ThreadPlan, OnlyASearchOnlyRunHandsABigFileToTheCommittersThreads) {
  Settings search;
  ThreadPlan plan(search, 4);
  plan.perWorker = 100;
  EXPECT_FALSE(plan.searchedByCommitter(199));
  EXPECT_TRUE(plan.searchedByCommitter(200));
  EXPECT_TRUE(plan.threadsPay(200));
  EXPECT_EQ(plan.split().threads, 4);

  Settings write;
  write.newGiven = true;
  ThreadPlan writing(write, 4);
  writing.perWorker = 100;
  EXPECT_FALSE(writing.searchedByCommitter(1000));
  EXPECT_FALSE(writing.searchesByThreads());
  EXPECT_TRUE(writing.threadsPay(200));  // the rest of a clone

  ThreadPlan one(search, 1);
  one.perWorker = 100;
  EXPECT_FALSE(one.searchedByCommitter(1000));
  EXPECT_FALSE(one.threadsPay(1000));
}

}  // namespace
}  // namespace qorvit
