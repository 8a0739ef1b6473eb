// Random searches for the tests that compare hit sources with the search on the writer's
// thread: a file of one of the search's scenarios and a search of its kind over it.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "qorvit/search/hit_search.h"
#include "support/fake_file_system.h"
#include "tfile/random_search_cases.h"

namespace qorvit {

/// A pattern taken from content, a joker now and then, folding half the time, and now and
/// then a range that begins or ends inside the file; where the scenario has a base, the
/// bytes and the range lie that far into the file (beyond 32-bit offsets).
inline HitSearch randomHitSearch(std::mt19937& rng, const testing_support::Scenario& scenario,
                                 const std::string& content) {
  const std::size_t size = content.size();
  const uint8_t joker = rng() % 2 ? '?' : 0;
  HitSearch search{testing_support::scenarioPattern(rng, scenario, content, joker), joker,
                   rng() % 2 == 0};
  const int64_t base = scenario.base;
  search.rangeStart = base + (rng() % 4 == 0 ? static_cast<int64_t>(rng() % (size + 2)) : 0);
  search.rangeEnd =
      base + (rng() % 4 == 0 ? static_cast<int64_t>(rng() % (size + 3)) : int64_t(size));
  return search;
}

/// The file "/f" holding content at the scenario's base, zero bytes before it.
inline void addScenarioFile(testing_support::FakeFileSystem& fs,
                            const testing_support::Scenario& scenario, const std::string& content) {
  if (scenario.base == 0) {
    fs.addFile("/f", content);
  } else {
    fs.addSparseFile("/f", scenario.base + static_cast<int64_t>(content.size()),
                     {{scenario.base, content}});
  }
}

}  // namespace qorvit
