// Building the output that the program is expected to write, with the platform's line end.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"
#include "qorvit/process_exit.h"
#include "qorvit/usage.h"

namespace testing_support {

/// The lines, each followed by the platform's line end.
inline std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += text + platform::lineEnd();
  return out;
}
inline std::string lines(std::initializer_list<std::string> texts) {
  return lines(std::vector<std::string>(texts));
}

/// The 20-line usage text as the program writes it.
inline std::string usageText() {
  std::string out;
  for (const char* line : qorvit::kUsageLines) out += std::string(line) + platform::lineEnd();
  return out;
}

}  // namespace testing_support
