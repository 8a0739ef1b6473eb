/*
 * Takes the outcome at one thread as the reference and compares each other count with it; the
 * checks do not stop at a mismatch, and the trace names the count that failed.
 */
#include "support/every_thread_count.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

void expectEveryThreadCountAsOne(const std::function<RunOutcome(int threads)>& run,
                                 const std::vector<int>& counts) {
  const RunOutcome one = run(1);
  for (const int threads : counts) {
    SCOPED_TRACE("--threads=" + std::to_string(threads));
    const RunOutcome many = run(threads);
    EXPECT_EQ(many.result.out, one.result.out);
    EXPECT_EQ(many.result.err, one.result.err);
    EXPECT_EQ(many.result.exitCode, one.result.exitCode);
    EXPECT_TRUE(many.files == one.files);
  }
}

}  // namespace testing_support
