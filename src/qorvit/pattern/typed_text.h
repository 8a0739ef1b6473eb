// The typed strings read in the user's terminal encoding before they are compiled.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal_text.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// The old and new strings and the joker character as the pattern compiler reads them.
struct TypedStrings {
  std::string oldString;
  std::string newString;
  uint8_t jokerChar = 0;
  /// UTF-8 as typed (a UTF-8 terminal, nothing converted): a fault line then counts the
  /// characters before an escape, not the bytes.
  bool utf8 = false;
};

/// The typed strings of settings. On a UTF-8 terminal, when an encoding option was given
/// by name, the old and new strings and the joker character are converted from UTF-8 to
/// Windows-1252, so that every encoding then does what it does on a German Windows.
/// Hexadecimal escapes are text of ASCII characters and stay as they are; bytes that are no
/// UTF-8 pass unchanged. Without an encoding option, and on any other terminal, they are
/// the bytes as typed. Ends the run with the usage text when a character has no
/// Windows-1252 form.
TypedStrings typedStrings(const Settings& settings, platform::TerminalEncoding terminal);

}  // namespace qorvit
