#include "qorvit/pattern/typed_text.h"

#include <cstdio>

#include "qorvit/records/process_exit.h"

namespace qorvit {

namespace {

// The typed text in Windows-1252, or the usage text naming the character it cannot hold.
std::string toWindows1252(const std::string& typed, const char* option, const Settings& settings,
                          bool firstCharacterOnly) {
  const platform::Windows1252Text converted = platform::utf8ToWindows1252(typed);
  if (!converted.unmappable.empty() && (!firstCharacterOnly || converted.unmappableAt == 0)) {
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X",
                  static_cast<unsigned>(converted.unmappableCodePoint));
    showUsage(settings, platform::MixedText("Das Zeichen ")
                            .bytes(converted.unmappable)
                            .text(std::string(" (") + codePoint + ") in " + option +
                                  " gibt es in Windows-1252 nicht"));
  }
  return converted.text;
}

}  // namespace

TypedStrings typedStrings(const Settings& settings, platform::TerminalEncoding terminal) {
  TypedStrings typed{settings.oldString, settings.newString, settings.jokerChar, false};
  if (terminal != platform::TerminalEncoding::Utf8) return typed;
  // Without an encoding option the bytes are searched as typed: UTF-8 finds UTF-8 text.
  typed.utf8 = !settings.encodingNamed;
  if (!settings.encodingNamed) return typed;
  typed.oldString = toWindows1252(settings.oldString, "-O=", settings, false);
  typed.newString = toWindows1252(settings.newString, "-N=", settings, false);
  if (!settings.jokerTyped.empty()) {
    // Only the first character is the joker; what follows it is never looked at.
    typed.jokerChar =
        static_cast<uint8_t>(toWindows1252(settings.jokerTyped, "-J=", settings, true).front());
  }
  return typed;
}

}  // namespace qorvit
