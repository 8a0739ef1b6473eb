#include "qorvit/walk/accept.h"

#include "platform/temporary_name.h"
#include "platform/terminal_text.h"
#include "qorvit/file/name_display.h"
#include "utility/ascii_case.h"

namespace qorvit {

bool passesPathFilters(const std::string& directoryPath, const Settings& settings) {
  // Only the directory path is looked at, never the file's name; exclusion comes first.
  if (settings.pathMustNotContain.empty() && settings.pathMustContain.empty()) return true;
  const std::string upper = utility::upperAscii(directoryPath);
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

bool accept(const std::string& directoryPath, platform::Directory& directory,
            const platform::DirEntry& entry, RunContext& run) {
  if (!passesPathFilters(directoryPath, run.settings)) return false;
  // Within one walk every name comes once (each directory is entered once, and a listing
  // names each entry once); only a later search path may bring one again.
  const bool firstTime =
      !run.rememberNames || run.namesHandled.insert(directory.identity(), entry.name);
  if (platform::isTemporaryName(entry.name)) {
    if (firstTime) {
      run.console.errorLine(
          platform::MixedText("Hinweis: \xFC"
                              "brig gebliebene Arbeitsdatei eines abgebrochenen Laufs: ")
              .bytes(toOemDisplay(directoryPath + entry.name, run.console)));
    }
    return false;
  }
  ++run.totals.filesAccepted;
  // A dry run's copy would stand under this name by now: the real run passes over it as
  // its own output.
  return firstTime && !isNameOfCopy(run, directory, entry.name);
}

bool acceptOpened(const std::optional<platform::FileIdentity>& identity, const RunContext& run) {
  return !identity || run.ownFiles.count(*identity) == 0;
}

bool acceptOpened(const OpenedEntry& file, const RunContext& run) {
  return acceptOpened(file.identity, run);
}

void processAccepted(const std::string& directoryPath, platform::Directory& directory,
                     const platform::DirEntry& entry, RunContext& run) {
  if (!accept(directoryPath, directory, entry, run)) return;
  // The file is opened before its name is shown: one of the run's own files is passed over
  // without a line.
  OpenedEntry file = openEntry(directory, entry);
  if (!acceptOpened(file, run)) return;
  processOpenedFile(directoryPath, directory, entry, std::move(file), run);
}

}  // namespace qorvit
