// The terminal's encoding on Windows: the console speaks the ANSI code page, the program's
// own.
#include "platform/terminal_text.h"

namespace platform {

TerminalEncoding terminalEncoding() { return TerminalEncoding::Windows1252; }

}  // namespace platform
