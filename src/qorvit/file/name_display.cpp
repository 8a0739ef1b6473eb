#include "qorvit/file/name_display.h"

#include "platform/code_pages.h"

namespace qorvit {

std::string toOemDisplay(const std::string& text) { return platform::fileNameForConsole(text); }

}  // namespace qorvit
