// Building the output that the program is expected to write, with the line end that the
// tests themselves spell out for this build (e2e_platform.h).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/e2e_platform.h"

namespace testing_support {

/// The lines, each followed by this build's line end.
inline std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += text + lineEnd();
  return out;
}
inline std::string lines(std::initializer_list<std::string> texts) {
  return lines(std::vector<std::string>(texts));
}

/// The 20-line usage text as this build writes it: the lines of tests/data/usage.txt, a fixed
/// copy of the Windows build's bytes, each followed by this build's line end. Raises
/// std::runtime_error when the file cannot be read or is not 20 lines that end in CR LF.
std::string usageText();

/// What --help writes: the usage text, then a line on each long option (Windows-1252).
std::string helpText();

}  // namespace testing_support
