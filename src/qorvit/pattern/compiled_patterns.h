// The old and new strings as the search and the copy use them.
#pragma once

#include <cstdint>
#include <string>

namespace qorvit {

/// The old and new strings compiled from their escapes, in the encoding the user chose:
/// what every file is searched for and what its hits are replaced by. Made once, by
/// compilePatterns, before the walk.
struct CompiledPatterns {
  std::string oldPattern;  ///< the bytes searched for
  std::string newPattern;  ///< the bytes written for a hit (composed per hit when needed)
  std::string oldMask;     ///< one letter per byte: "S", "?", "1" to "8"
  std::string newMask;
  uint8_t jokerByte = 0;  ///< 0: no byte of the old pattern is a joker
  /// The new pattern has a letter other than "S": each hit's replacement is composed from
  /// the hit's bytes.
  bool needsComposition = false;
};

}  // namespace qorvit
