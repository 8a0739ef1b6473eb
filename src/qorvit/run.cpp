#include "qorvit/run.h"

#include <cstdio>
#include <new>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "qorvit/cli/command_line.h"
#include "qorvit/cli/thread_count.h"
#include "qorvit/cli/usage.h"
#include "qorvit/file/process_file.h"
#include "qorvit/file/run_context.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/walk/ordered_walk.h"
#include "qorvit/walk/search_path.h"
#include "qorvit/walk/walk.h"
#include "tfile/tfile.h"

namespace qorvit {

namespace {

void echoSearchLine(const Settings& settings, platform::Console& console) {
  console.write(settings.oldString);
  if (settings.newGiven) {
    console.writeText(" =>");
    console.write(settings.newString);
  }
  console.endLine();
}

// A path that names an existing directory, with or without a separator at its end, is
// that directory with the mask "*" (what a user of grep -r types first); a path that ends
// in a mask stays as it is.
void searchNamedDirectoryWhole(const std::string& absolute, SearchPath& split,
                               platform::FileSystem& fileSystem) {
  if (split.nameMask.find_first_of("*?") != std::string::npos) return;
  const auto entry = fileSystem.lookupEntry(absolute);
  if (!entry || (entry->attributes & platform::kDirectory) == 0) return;
  if (!split.nameMask.empty()) split.directoryPrefix = absolute + platform::directorySeparator();
  split.nameMask = "*";
}

// One path of the run: made absolute, split, walked; the no-file line when nothing
// passed the path filters.
void walkSearchPath(const std::string& searchPath, RunContext& context) {
  // A path beyond the platform's limit is not searched; the no-file line then names it
  // as it was typed.
  const auto absolute = platform::fullPath(searchPath);
  SearchPath split = splitSearchPath(absolute ? *absolute : searchPath);
  if (absolute) searchNamedDirectoryWhole(*absolute, split, context.fileSystem);

  const int32_t acceptedBefore = context.totals.filesAccepted;
  if (absolute) {
    const FileVisitor visitor = [&context](const std::string& directory,
                                           const std::shared_ptr<platform::Directory>& handle,
                                           const platform::DirEntry& entry) {
      processFile(directory, *handle, entry, context);
    };
    if (walksWithWorkers(context.settings, context.searchThreads)) {
      walkWithWorkers(split.directoryPrefix, split.nameMask, context.searchThreads, context);
    } else {
      walkDirectory(split.directoryPrefix, split.nameMask, context.settings.recurse, visitor,
                    context.totals, context.fileSystem);
    }
  }
  if (context.totals.filesAccepted == acceptedBefore) {
    context.console.write(platform::MixedText("Keine passende Datei mit ")
                              .bytes(split.directoryPrefix + split.nameMask)
                              .text(" gefunden"));
    context.console.endLine();
  }
}

}  // namespace

int run(const std::vector<std::string>& arguments, platform::Console& console,
        platform::FileSystem& fileSystem) {
  const Settings settings = parseCommandLine(arguments);
  if (settings.positional.empty()) showUsage(settings, platform::MixedText("Kein Pfad angegeben"));
  if (settings.oldString.empty()) {
    showUsage(settings, platform::MixedText("Kein Suchstring angegeben (-O=...)"));
  }

  RunTotals totals;
  echoSearchLine(settings, console);
  // A run that writes copies or patches finds out before its first file that its report
  // cannot be written, and then ends without having changed anything.
  if (settings.newGiven) console.flush();

  const CompiledPatterns patterns = compilePatterns(settings, console.encoding());

  tfile::Tfile sharedFile(kWindowSize, fileSystem);
  exe::ExeAnalysis exe(fileSystem);
  RunContext context{settings, patterns, totals, sharedFile, console, fileSystem, exe, {}, {}};
  context.searchThreads = settings.threadsGiven
                              ? settings.threads
                              : defaultThreadCount(platform::environmentVariable("QORVIT_THREADS"),
                                                   platform::processorsAvailable());
  // Every path, in command-line order: the shell's expansion of a mask on POSIX, the
  // user's own list on Windows (dropping all but the first lost a user's input silently).
  for (const std::string& path : settings.positional) walkSearchPath(path, context);

  if (settings.waitForKey || console.debuggerAttached()) {
    console.writeText("weiter mit Taste");
    console.endLine();
    console.readCharacter();
  }
  // A copy or patch that could not be written outweighs any hit: the run did not do its job.
  if (totals.failedWrites > 0) return kExitWriteFailed;
  return totals.totalHits == 0 ? 1 : 0;
}

platform::MixedText unhandledErrorReport(const std::string& kind,
                                         const platform::MixedText& message, uint32_t place) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(place));
  platform::MixedText report("Exception " + kind + " in Modul ");
  report.bytes(platform::programBaseName())
      .text(std::string(" bei ") + address + "." + platform::lineEnd())
      .append(message);
  const std::string text = message.flat();
  if (text.empty() || text.back() != '.') report.text(".");
  return report;
}

int mainEntry(const std::vector<std::string>& arguments, platform::Console& console,
              platform::FileSystem& fileSystem) {
  platform::MixedText fault;  // the line on standard error that names a bad -M value
  platform::MixedText report;
  try {
    // Every ending shows what standard output still holds; a failure of that last write
    // is an error of the run like any other, with its report and exit code.
    try {
      const int exitCode = run(arguments, console, fileSystem);
      console.flush();
      return exitCode;
    } catch (const UsageExit& usage) {
      if (!usage.fault.empty()) console.errorLine(usage.fault);
      writeUsage(console, usage.help);
      if (usage.waitForKey) console.readCharacter();
      console.flush();
      return usage.exitCode;
    } catch (const VersionExit&) {
      console.writeText(std::string("qorvit ") + kVersion);
      console.endLine();
      console.flush();
      return 0;
    } catch (const FatalExit& fatal) {
      console.warningBox(platform::MixedText(fatal.text).bytes(fatal.fileName));
      console.flush();
      return fatal.exitCode;
    }
  } catch (const EConvertError& error) {
    fault = error.fault;
    report = unhandledErrorReport(error.kind(), error.message(), error.place());
  } catch (const platform::RunError& error) {
    report = unhandledErrorReport(error.kind(), error.message(), error.place());
  } catch (const std::bad_alloc&) {
    report =
        unhandledErrorReport("EOutOfMemory", platform::MixedText("Zu wenig Arbeitsspeicher"), 0);
  } catch (const std::exception& error) {
    report = unhandledErrorReport("Exception", platform::MixedText().bytes(error.what()), 0);
  }
  try {
    if (!fault.empty()) console.errorLine(fault);
    // A file's name may stand on the line already: the report begins a line of its own.
    console.endLineIfStarted();
    console.write(report);
    console.endLine();
    console.flush();
  } catch (const platform::RunError&) {
    // Standard output itself failed; the exit code still tells.
  }
  return 1;
}

}  // namespace qorvit
