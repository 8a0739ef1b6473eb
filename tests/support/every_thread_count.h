// A run at one thread against the same run at other thread counts: what it writes on each
// stream, its exit code and the files it leaves must be the same.
#pragma once

#include <functional>
#include <vector>

#include "support/program_runner.h"
#include "support/tree_listing.h"

namespace testing_support {

struct RunOutcome {
  ProgramResult result;
  TreeSnapshot files;  ///< empty where the run writes nothing
};

/// Calls run with 1 and then with each of counts, and expects every outcome to be the
/// first one.
void expectEveryThreadCountAsOne(const std::function<RunOutcome(int threads)>& run,
                                 const std::vector<int>& counts = {2, 3, 8, 15});

}  // namespace testing_support
