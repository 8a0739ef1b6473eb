// Random files and patterns on which a fast search is compared with a plain one: the
// scenarios of the search's differential test, shared with the tests that compare whole
// runs built on the search.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "tfile/scan_test_data.h"

namespace testing_support {

struct Scenario {
  const char* name;
  int32_t windowSize;
  int32_t maxFileSize;
  std::string alphabet;  ///< file bytes are drawn from it
  /// When not empty: the file alternates stretches of the alphabet with dense stretches
  /// of runs of these bytes (at most longestRun long), and half the patterns are runs.
  std::string fill = {};
  int longestRun = 0;
  /// The file's bytes begin this far into it, behind zero bytes, and so do the ranges
  /// searched: offsets beyond what 32 bits hold.
  int64_t base = 0;
};

// Small alphabets make candidates and near misses frequent; small windows make
// candidates that cross the window's end frequent; bytes that are rare in typical data
// make the scan test the rarest one alone first; dense stretches make the scan change
// its filter, inside a window and from one window to the next.
inline const Scenario kScenarios[] = {
    {"tiny window", 7, 200, "aAbB?"},
    {"small window", 64, 2000, std::string("aAbBxX?\0", 8)},
    {"odd window", 100, 3000, "aAzZ@[`{\xE4\xC4"},
    {"default window", 8192, 40000, "abAB"},
    {"rare bytes", 8192, 40000, "\xA7\xD5QZq?"},
    {"zero-rich stretches", 8192, 30000, "abc\x01?", std::string(1, '\0'), 14},
    {"letter runs, small window", 256, 20000, "xyXY?", "aA", 10},
    {"across 2^31", 8192, 40000, "abAB", "", 0, (int64_t{1} << 31) - 3001},
    {"across 2^32, small window", 100, 20000, "aAzZ", "", 0, (int64_t{1} << 32) - 5003},
};

inline std::string randomBytes(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
  std::string bytes(length, '\0');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : bytes) c = alphabet[pick(rng)];
  return bytes;
}

/// A file of the scenario's kind.
inline std::string randomContent(std::mt19937& rng, std::size_t length, const Scenario& scenario) {
  return scenario.fill.empty() ? randomBytes(rng, length, scenario.alphabet)
                               : stretchedData(rng, length, scenario.fill, scenario.longestRun,
                                               scenario.alphabet, 200, 4000);
}

/// A pattern taken from the file (so that hits exist), mutated now and then: case flips,
/// joker positions, a changed byte.
inline std::string randomPattern(std::mt19937& rng, const std::string& content, uint8_t joker) {
  std::uniform_int_distribution<int> lengthPick(1, 12);
  const std::size_t length = static_cast<std::size_t>(lengthPick(rng));
  std::string pattern;
  if (content.size() >= length) {
    std::uniform_int_distribution<std::size_t> at(0, content.size() - length);
    pattern = content.substr(at(rng), length);
  } else {
    pattern = content + std::string(length - content.size(), 'a');
  }
  std::uniform_int_distribution<int> percent(0, 99);
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const int roll = percent(rng);
    if (roll < 10)
      pattern[k] = static_cast<char>(pattern[k] ^ 0x20);
    else if (roll < 20 && joker != 0)
      pattern[k] = static_cast<char>(joker);
    else if (roll < 23)
      pattern[k] = static_cast<char>(rng());
  }
  return pattern;
}

/// A run of one fill byte, now and then with a joker or another byte in it.
inline std::string runPattern(std::mt19937& rng, const Scenario& scenario, uint8_t joker) {
  const std::size_t length = 2 + rng() % 20;
  std::string pattern(length, scenario.fill[rng() % scenario.fill.size()]);
  if (rng() % 3 == 0) pattern[rng() % length] = scenario.alphabet[rng() % scenario.alphabet.size()];
  if (rng() % 3 == 0 && joker != 0) pattern[rng() % length] = static_cast<char>(joker);
  return pattern;
}

/// A pattern for the scenario: half of them runs where the scenario has dense stretches.
inline std::string scenarioPattern(std::mt19937& rng, const Scenario& scenario,
                                   const std::string& content, uint8_t joker) {
  return !scenario.fill.empty() && rng() % 2 == 0 ? runPattern(rng, scenario, joker)
                                                  : randomPattern(rng, content, joker);
}

}  // namespace testing_support
