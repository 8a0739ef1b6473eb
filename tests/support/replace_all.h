// Every occurrence of a text replaced, for output that the tests compare without the parts
// that differ from run to run (a scratch directory's name) or between two runs on purpose.
#pragma once

#include <string>

namespace testing_support {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace testing_support
