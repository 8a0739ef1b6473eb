// The typed strings read in the user's terminal encoding before they are compiled.
#pragma once

#include "platform/terminal_text.h"
#include "qorvit/settings.h"

namespace qorvit {

/// On a UTF-8 terminal, when an encoding option was given by name, converts the typed old
/// and new strings and the joker character from UTF-8 to Windows-1252, so that every
/// encoding then does what it does on a German Windows. Hexadecimal escapes are text of
/// ASCII characters and stay as they are; bytes that are no UTF-8 pass unchanged. Without
/// an encoding option, and on any other terminal, nothing changes. Ends the run with the
/// usage text when a character has no Windows-1252 form.
void convertTypedText(Settings& settings, platform::TerminalEncoding terminal);

}  // namespace qorvit
