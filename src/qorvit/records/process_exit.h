// The ways in which the program ends early on its own account. Each is an exception that
// main catches in one place, so that tests can observe the ending.
#pragma once

#include <string>
#include <utility>

#include "platform/errors.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// The usage text, exit code 1; with waitForKey one character is read after it. The
/// fault, when there is one, is the line on standard error that names what was wrong.
/// --help (help) shows the same text and the help lines, exit code 0 and no wait.
struct UsageExit {
  bool waitForKey = false;
  platform::MixedText fault;
  int exitCode = 1;
  bool help = false;
};

/// --version: "qorvit <version>" on standard output, exit code 0.
struct VersionExit {};

/// The version of this build, as CMake's project() states it.
constexpr const char* kVersion = QORVIT_VERSION;

/// --quiet on a search: the run's first hit decides its exit code (0), so the run ends
/// there.
struct FirstHitFound {};

/// The warning box with its text, then the exit code.
struct FatalExit {
  std::string text;  ///< the program's own text
  int exitCode = 4;
  std::string fileName;  ///< a file's name that follows the text, as its bytes; may be empty
};

/// Ends the run with the usage text after the line that names the fault.
[[noreturn]] void showUsage(const Settings& settings, platform::MixedText fault);
[[noreturn]] void fatalMessage(const std::string& text, int exitCode);
/// The warning box with the program's text followed by the name of the file it is about.
[[noreturn]] void fatalMessage(const std::string& text, const std::string& fileName, int exitCode);

/// A value that is not an integer: "'%s' ist kein gültiger Integerwert", the value as typed.
/// The fault is the line on standard error that says which option held it.
class EConvertError : public platform::RunError {
 public:
  explicit EConvertError(platform::MixedText message)
      : RunError("EConvertError", std::move(message)) {}
  platform::MixedText fault;
};

}  // namespace qorvit
