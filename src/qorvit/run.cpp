#include "qorvit/run.h"

#include <cstdio>
#include <new>
#include <optional>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "qorvit/cli/command_line.h"
#include "qorvit/cli/thread_count.h"
#include "qorvit/cli/usage.h"
#include "qorvit/file/name_display.h"
#include "qorvit/file/run_context.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/report/run_report.h"
#include "qorvit/walk/accept.h"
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

// One path of the run, made absolute and split; a path beyond the platform's limit is not
// searched, and the no-file line then names it as it was typed.
struct PreparedPath {
  SearchPath split;
  bool walked = false;
};

PreparedPath preparePath(const std::string& searchPath, platform::FileSystem& fileSystem) {
  const auto absolute = platform::fullPath(searchPath);
  PreparedPath path{splitSearchPath(absolute ? *absolute : searchPath), absolute.has_value()};
  if (absolute) searchNamedDirectoryWhole(*absolute, path.split, fileSystem);
  return path;
}

// The no-file line of a path that nothing passed the path filters in.
void reportNoFile(const SearchPath& split, const RunContext& context) {
  writeRunLine(context.settings, context.console,
               platform::MixedText("Keine passende Datei mit ")
                   .bytes(shownOnConsole(split.directoryPrefix + split.nameMask, context.console))
                   .text(" gefunden"));
}

// The paths of the run in turn, walked by one thread or with workers.
void walkSearchPaths(const std::vector<std::string>& searchPaths, RunContext& context) {
  std::vector<PreparedPath> paths;
  for (const std::string& searchPath : searchPaths) {
    paths.push_back(preparePath(searchPath, context.fileSystem));
  }
  if (context.threads.walksWithWorkers()) {
    std::vector<WalkedPath> walked;
    for (const PreparedPath& path : paths) {
      walked.push_back({path.split.directoryPrefix, path.split.nameMask, path.walked});
    }
    int32_t acceptedBefore = 0;
    walkWithWorkers(walked, context.threads.count(), context, [&](std::size_t i, bool begins) {
      if (begins) {
        acceptedBefore = context.totals.filesAccepted;
      } else if (context.totals.filesAccepted == acceptedBefore) {
        reportNoFile(paths[i].split, context);
      }
    });
    return;
  }
  const FileVisitor visitor = [&context](const std::string& directory,
                                         const std::shared_ptr<platform::Directory>& handle,
                                         const platform::DirEntry& entry) {
    processAccepted(directory, *handle, entry, context);
  };
  for (const PreparedPath& path : paths) {
    const int32_t acceptedBefore = context.totals.filesAccepted;
    if (path.walked) {
      walkDirectory(path.split.directoryPrefix, path.split.nameMask, context.settings.recurse,
                    visitor, context.totals, context.fileSystem);
    }
    if (context.totals.filesAccepted == acceptedBefore) reportNoFile(path.split, context);
  }
}

// A replacement of another length shifts everything behind each hit: harmless in a text,
// fatal to the offsets of an executable. The run says so before it starts.
void noteLengthChange(const CompiledPatterns& patterns, platform::Console& console) {
  const auto oldLength = static_cast<int64_t>(patterns.oldPattern.size());
  const auto newLength = static_cast<int64_t>(patterns.newPattern.size());
  if (newLength == oldLength) return;
  const int64_t difference = newLength > oldLength ? newLength - oldLength : oldLength - newLength;
  console.errorLine(platform::MixedText("Hinweis: der neue String ist " +
                                        std::to_string(difference) +
                                        (difference == 1 ? " Byte " : " Bytes ") +
                                        (newLength > oldLength ? "l\xE4nger" : "k\xFCrzer") +
                                        " als der alte; alles hinter jedem Treffer verschiebt "
                                        "sich"));
}

}  // namespace

int run(const Settings& settings, platform::Console& console, platform::FileSystem& fileSystem) {
  if (settings.positional.empty()) showUsage(settings, platform::MixedText("Kein Pfad angegeben"));
  if (settings.oldString.empty()) {
    showUsage(settings, platform::MixedText("Kein Suchstring angegeben (-O=...)"));
  }

  RunTotals totals;
  if (settings.dryRun) {
    console.errorLine(platform::MixedText("Probelauf: es wird nichts geschrieben"));
  }
  for (const platform::MixedText& notice : settings.notices) console.errorLine(notice);
  if (standardOutputIsText(settings)) echoSearchLine(settings, console);
  // A run that writes copies or patches finds out before its first file that its report
  // cannot be written, and then ends without having changed anything.
  if (settings.newGiven) console.flush();

  const CompiledPatterns patterns = compilePatterns(settings, console.encoding());
  if (settings.newGiven) noteLengthChange(patterns, console);

  tfile::Tfile sharedFile(kWindowSize, fileSystem);
  exe::ExeAnalysis exe(fileSystem);
  RunContext context{settings, patterns, totals, sharedFile, console, fileSystem, exe, {}, {}};
  context.threads =
      ThreadPlan(settings, settings.threadsGiven
                               ? settings.threads
                               : defaultThreadCount(platform::environmentVariable("QORVIT_THREADS"),
                                                    platform::processorsAvailable()));
  // The run's own report is never its input.
  for (const platform::FileIdentity& file : console.outputFiles()) context.ownFiles.insert(file);
  // A name is handled once: only a second search path may bring it again.
  context.rememberNames = settings.positional.size() > 1;
  bool firstHitFound = false;
  try {
    // Every path, in command-line order: the shell's expansion of a mask on POSIX, the
    // user's own list on Windows (dropping all but the first lost a user's input silently).
    walkSearchPaths(settings.positional, context);
  } catch (const FirstHitFound&) {
    firstHitFound = true;
  }
  writeSummary(settings, console, totals);

  if (settings.waitForKey || console.debuggerAttached()) {
    writeRunLine(settings, console, platform::MixedText("weiter mit Taste"));
    console.readCharacter();
  }
  if (firstHitFound) return 0;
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
  std::optional<Settings> settings;
  platform::MixedText cause;  // the line on standard error that names what failed, and why
  try {
    // Every ending shows what standard output still holds; a failure of that last write
    // is an error of the run like any other, with its report and exit code.
    try {
      settings.emplace(parseCommandLine(arguments));
      const int exitCode = run(*settings, console, fileSystem);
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
    if (!error.subject().empty())
      cause = platform::MixedText(error.subject()).text(": ").append(error.message());
  } catch (const std::bad_alloc&) {
    report =
        unhandledErrorReport("EOutOfMemory", platform::MixedText("Zu wenig Arbeitsspeicher"), 0);
  } catch (const std::exception& error) {
    report = unhandledErrorReport("Exception", platform::MixedText().bytes(error.what()), 0);
  }
  try {
    if (!fault.empty()) console.errorLine(fault);
    // Standard error first: standard output may be the very thing that failed.
    if (!cause.empty()) console.errorLine(cause);
    // Where standard output carries JSON or nothing, the report goes to standard error.
    if (settings && !standardOutputIsText(*settings)) {
      console.errorLine(report);
      return 1;
    }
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
