#include "qorvit/cli/thread_count.h"

#include <algorithm>

namespace qorvit {

std::optional<int32_t> parseThreadCount(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMostThreads) return std::nullopt;
  return value;
}

int32_t defaultThreadCount(const std::optional<std::string>& environment, int processors) {
  // A value that is no count is passed over: the variable may be meant for another version.
  if (environment) {
    if (const auto count = parseThreadCount(*environment)) return *count;
  }
  return std::clamp<int32_t>(processors, 1, kMostThreads);
}

}  // namespace qorvit
