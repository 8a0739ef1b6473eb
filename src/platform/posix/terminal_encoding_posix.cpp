// The terminal's encoding on POSIX: what the user's locale says, read once.
#include <langinfo.h>
#include <strings.h>

#include <clocale>

#include "platform/terminal_text.h"

namespace platform {

TerminalEncoding terminalEncoding() {
  static const TerminalEncoding encoding = [] {
    // Without a locale of the environment's name (not installed, or "C"), the program's
    // bytes go out as they are, as they always did.
    if (std::setlocale(LC_CTYPE, "") == nullptr) return TerminalEncoding::Windows1252;
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    return utf8 ? TerminalEncoding::Utf8 : TerminalEncoding::Windows1252;
  }();
  return encoding;
}

}  // namespace platform
