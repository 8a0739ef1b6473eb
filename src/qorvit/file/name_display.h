// How a file's name is shown on the console.
#pragma once

#include <string>

namespace qorvit {

/// A text converted from the ANSI to the OEM code page for the console, same length.
std::string toOemDisplay(const std::string& text);

}  // namespace qorvit
