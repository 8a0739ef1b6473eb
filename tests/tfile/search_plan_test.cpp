// Which filters a pattern gets. The results never depend on it (the differential tests
// show that); the speed does, and a wrong choice would show nowhere else.
#include <gtest/gtest.h>

#include "tfile/search_plan.h"

namespace {

// Builds a search plan for each pattern of a table and compares the chosen filters with the
// expected ones. The thin filter is checked in each row; the run and the other position of the
// dense filter are checked only where the row expects one.
struct PlanCase {
  const char* what;
  std::string pattern;
  uint8_t joker;
  bool ignoreCase;
  tfile::ThinFilter thin;
  bool dense;  ///< a dense filter is usable; then:
  int32_t runStart = 0, runLength = 0, other = -1;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

// Run positions are indexes into the pattern, and -1 means that no byte outside the run is used.
// In the joker row the joker at 2 splits the zeros into runs of 2 and 3, so the longer run starts
// at 3. Of the 70 equal bytes the run takes 64, which leaves index 64 for the other position.
const PlanCase kCases[] = {
    {"a rare first byte: tested alone first", "qZxJvKwY", 0, false, tfile::ThinFilter::kRareFirst,
     false},
    {"a common rarest byte: the pair", std::string("\0\x48\x8B\0", 4), 0, false,
     tfile::ThinFilter::kPair, false},
    {"a single byte: memchr", std::string(1, '\0'), 0, false, tfile::ThinFilter::kOneByte, false},
    {"a single letter under folding: no memchr", "a", 0, true, tfile::ThinFilter::kPair, false},
    {"zero bytes: one run", std::string(8, '\0'), 0, false, tfile::ThinFilter::kPair, true, 0, 8,
     -1},
    {"two zero bytes: no better than the pair", std::string(2, '\0'), 0, false,
     tfile::ThinFilter::kPair, false},
    {"a run and the rarest byte outside it", std::string("\xE8\0\0\0\0", 5), 0, false,
     tfile::ThinFilter::kPair, true, 1, 4, 0},
    {"the longest run, cut at 64", std::string(70, '\xFF'), 0, false, tfile::ThinFilter::kPair,
     true, 0, 64, 64},
    {"a joker ends a run", std::string("\0\0?\0\0\0", 6), '?', false, tfile::ThinFilter::kPair,
     true, 3, 3, 0},
    {"a folded letter's run", "aAaAb", 0, true, tfile::ThinFilter::kPair, true, 0, 4, 4},
};

class SearchPlanChoice : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SearchPlanChoice, IsTheExpectedOne) {
  const PlanCase& c = GetParam();
  const tfile::SearchPlan plan = tfile::makeSearchPlan(c.pattern, c.joker, c.ignoreCase);
  EXPECT_EQ(plan.thin, c.thin);
  ASSERT_EQ(plan.dense.usable, c.dense);
  if (!c.dense) return;
  EXPECT_EQ(plan.dense.runStart, c.runStart);
  EXPECT_EQ(plan.dense.runLength, c.runLength);
  EXPECT_EQ(plan.dense.other, c.other);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchPlanChoice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and refuses duplicates, so two rows must still differ after
                           // this replacement.
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
