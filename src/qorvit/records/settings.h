// The run's records: the settings read from the command line and the run-wide counters.
// Plain structs, passed to whoever needs them. Settings are fixed once the command line is
// parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal_text.h"

namespace qorvit {

/// The conversion applied to both strings after they are compiled.
enum class Encoding : uint8_t { Ascii = 0, Ansi = 1, Unicode = 2, Both = 3 };

/// What standard output carries of the files: the report lines, JSON Lines, or nothing.
enum class ReportFormat : uint8_t { Text, Json, None };

struct Settings {
  bool waitForKey = false;
  bool recurse = false;
  bool patchInPlace = false;
  bool newGiven = false;  ///< set even when the new string is empty
  bool jokerOn = false;
  bool ignoreCase = false;
  std::string pathMustContain;     ///< upper-cased; empty: no test
  std::string pathMustNotContain;  ///< upper-cased; empty: no test
  bool sectionGiven = false;
  bool verbose = false;
  std::string sectionName;  ///< as typed, zero bytes appended up to 8; longer names kept
  std::string extensionRule = ".$$$";
  int32_t maxHits = 0xFFFFFF;
  std::string oldString;  ///< as typed
  std::string newString;  ///< as typed
  Encoding encoding = Encoding::Ansi;
  bool encodingNamed = false;  ///< an encoding option was given, -ANSI included
  uint8_t jokerChar = 0;
  /// What followed "J=" when it gave the joker as a character (not as "\\xx"): the joker
  /// is its first character, which the compile may still convert with the strings.
  std::string jokerTyped;
  /// Threads of the run (the walk's workers, the search of one big file), as --threads=N says
  /// (threadsGiven); otherwise the run chooses the count (ThreadPlan).
  int32_t threads = 1;
  bool threadsGiven = false;
  /// --dry-run: the whole run, every decision included, but nothing created, written,
  /// renamed or removed.
  bool dryRun = false;
  /// --json gives Json, --quiet None (it wins); Text otherwise.
  ReportFormat reportFormat = ReportFormat::Text;
  bool hitsOnly = false;  ///< --hits-only: only the files with hits or with an error
  bool summary = false;   ///< --summary: the line "Summe: ..." after the last
  /// Lines for standard error, one per option word that is longer than the flag it is
  /// taken as ("Hinweis: -Preview gilt als -P").
  std::vector<platform::MixedText> notices;
  /// The positional arguments in command-line order, each one a path of its own.
  std::vector<std::string> positional;
};

struct RunTotals {
  int32_t filesSeen = 0;
  int32_t directoriesEntered = 0;
  int32_t filesAccepted = 0;
  /// Held at INT32_MAX once the run's hits reach it (see addHits): only whether it is 0
  /// is ever looked at.
  int32_t totalHits = 0;
  /// Files whose copy or patch could not be written ("###" in the report line); any of
  /// them makes the run end with exit code 2.
  int32_t failedWrites = 0;
  /// For the summary: the files that got a report (a line, an object), those of them with
  /// at least one hit, and their hits, not held at any bound.
  int32_t filesReported = 0;
  int32_t filesWithHits = 0;
  int64_t reportedHits = 0;
};

/// total + hits (hits not negative), held at INT32_MAX instead of overflowing: a run over
/// files of any size may count more hits than a 32-bit counter holds.
constexpr int32_t addHits(int32_t total, int32_t hits) {
  return hits > INT32_MAX - total ? INT32_MAX : total + hits;
}

/// Adds what the per-file step counted for some files (a worker's) to the run's totals.
inline void addFileTotals(RunTotals& run, const RunTotals& files) {
  run.totalHits = addHits(run.totalHits, files.totalHits);
  run.failedWrites += files.failedWrites;
  run.filesReported += files.filesReported;
  run.filesWithHits += files.filesWithHits;
  run.reportedHits += files.reportedHits;
}

}  // namespace qorvit
