// The early endings: each is thrown, and main turns it into its output and exit code.
#include "qorvit/records/process_exit.h"

#include <utility>

namespace qorvit {

void showUsage(const Settings& settings, platform::MixedText fault) {
  throw UsageExit{settings.waitForKey, std::move(fault), 1};
}

void fatalMessage(const std::string& text, int exitCode) { throw FatalExit{text, exitCode, {}}; }

void fatalMessage(const std::string& text, const std::string& fileName, int exitCode) {
  throw FatalExit{text, exitCode, fileName};
}

}  // namespace qorvit
