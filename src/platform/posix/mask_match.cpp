#include "platform/posix/mask_match.h"

namespace platform {

namespace {

// Greedy wildcard match that backtracks only to the last "*": linear in practice and
// never exponential, whatever the mask.
bool globMatches(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    // A "*" of the mask is a wildcard before it is a character: tested first, so that it
    // never stands for a literal "*" in the name.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool maskMatches(std::string_view mask, std::string_view name) {
  if (mask.empty() || name.empty()) return false;
  if (globMatches(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    return globMatches(mask.substr(0, mask.size() - 2), name);
  }
  return false;
}

}  // namespace platform
