/*
 * Turns names and other bytes into console text; both functions share one terminal check.
 */
#include "qorvit/file/name_display.h"

#include "platform/code_pages.h"
#include "platform/terminal_text.h"

namespace qorvit {

std::string toOemDisplay(const std::string& text, platform::Console& console) {
  // Conversion comes first, so escaping works on the converted bytes.
  return shownOnConsole(platform::fileNameForConsole(text), console);
}

std::string shownOnConsole(const std::string& bytes, platform::Console& console) {
  return console.outputIsTerminal() ? platform::controlBytesEscaped(bytes) : bytes;
}

}  // namespace qorvit
