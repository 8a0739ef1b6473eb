// Which filter a pattern gets. The results never depend on it (the differential tests
// show that); the speed does, and a wrong choice would show nowhere else.
#include <gtest/gtest.h>

#include "TfileUnit2/search_plan.h"

namespace {

struct PlanCase {
  const char* what;
  std::string pattern;
  uint8_t joker;
  bool ignoreCase;
  ThinFilter thin;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

const PlanCase kCases[] = {
    {"a rare first byte: tested alone first", "qZxJvKwY", 0, false, ThinFilter::kRareFirst},
    {"a common rarest byte: the pair", std::string("\0\x48\x8B\0", 4), 0, false, ThinFilter::kPair},
    {"a single byte: memchr", std::string(1, '\0'), 0, false, ThinFilter::kOneByte},
    {"a single letter under folding: no memchr", "a", 0, true, ThinFilter::kPair},
};

class SearchPlanChoice : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SearchPlanChoice, IsTheExpectedOne) {
  const PlanCase& c = GetParam();
  const SearchPlan plan = makeSearchPlan(c.pattern, c.joker, c.ignoreCase);
  EXPECT_EQ(plan.thin, c.thin);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchPlanChoice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
