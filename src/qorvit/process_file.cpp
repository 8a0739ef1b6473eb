#include "qorvit/process_file.h"

#include "qorvit/pattern_compiler.h"
#include "utility/ascii_case.h"

namespace qorvit {

bool passesPathFilters(const std::string& directory, const Settings& settings) {
  // Only the directory path is looked at, never the file's name; exclusion comes first.
  if (settings.pathMustNotContain.empty() && settings.pathMustContain.empty()) return true;
  const std::string upper = utility::upperAscii(directory);
  if (!settings.pathMustNotContain.empty() &&
      upper.find(settings.pathMustNotContain) != std::string::npos) {
    return false;
  }
  if (!settings.pathMustContain.empty() &&
      upper.find(settings.pathMustContain) == std::string::npos) {
    return false;
  }
  return true;
}

void processFile(const std::string& directory, const platform::DirEntry& entry, RunContext& run) {
  if (!passesPathFilters(directory, run.settings)) return;
  ++run.totals.filesAccepted;

  const std::string fullName = directory + entry.name;
  // The name stands on the screen while the file is searched.
  run.console.write(toOemDisplay(fullName));
  run.console.flush();

  run.console.endLine();
}

}  // namespace qorvit
