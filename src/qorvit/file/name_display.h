// How the user's bytes, file names above all, are shown on the console: the one place
// where they are prepared for it.
#pragma once

#include <string>

#include "platform/console.h"

namespace qorvit {

/// A file's name for standard output: converted from the ANSI to the OEM code page, and,
/// when standard output is a terminal, with its control bytes escaped ("\x1B", "\n"), so
/// that a name can neither rewrite the screen nor split its line. Through a pipe or into a
/// file the bytes stay as they are.
std::string toOemDisplay(const std::string& text, platform::Console& console);

/// The user's bytes (a copy's name, a typed path) for standard output, not converted: on
/// a terminal with their control bytes escaped, elsewhere as they are.
std::string shownOnConsole(const std::string& bytes, platform::Console& console);

}  // namespace qorvit
