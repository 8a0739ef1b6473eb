// The ways in which the program ends early on its own account. Each is an exception that
// main catches in one place, so that tests can observe the ending.
#pragma once

#include <string>
#include <utility>

#include "platform/platform.h"
#include "qorvit/settings.h"

namespace qorvit {

/// The usage text, exit code 1; with waitForKey one character is read after it.
struct UsageExit {
  bool waitForKey = false;
};

/// The warning box with its text, then the exit code.
struct FatalExit {
  std::string text;
  int exitCode = 4;
};

[[noreturn]] void showUsage(const Settings& settings);
[[noreturn]] void fatalMessage(const std::string& text, int exitCode);

/// The 20 lines of the usage text, without their line ends.
extern const char* const kUsageLines[20];

/// Writes the usage text, each line with the platform's line end.
void writeUsage(platform::Console& console);

/// A value that is not an integer: "'%s' ist kein gültiger Integerwert", the value as typed.
class EConvertError : public platform::RunError {
 public:
  explicit EConvertError(platform::MixedText message)
      : RunError("EConvertError", std::move(message)) {}
};

}  // namespace qorvit
