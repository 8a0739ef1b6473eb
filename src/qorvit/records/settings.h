// The run's records: the settings read from the command line and the run-wide counters.
// Plain structs, passed to whoever needs them. Settings are fixed once the command line is
// parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorvit {

/// The conversion applied to both strings after they are compiled.
enum class Encoding : uint8_t { Ascii = 0, Ansi = 1, Unicode = 2, Both = 3 };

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
  /// (threadsGiven); otherwise the run chooses the count (RunContext::searchThreads).
  int32_t threads = 1;
  bool threadsGiven = false;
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
};

/// total + hits (hits not negative), held at INT32_MAX instead of overflowing: a run over
/// files of any size may count more hits than a 32-bit counter holds.
constexpr int32_t addHits(int32_t total, int32_t hits) {
  return hits > INT32_MAX - total ? INT32_MAX : total + hits;
}

}  // namespace qorvit
